#pragma once
// DAT_IMAGELAYOUT answered from a capability store's frame: MSG_SET and
// MSG_RESET change the frame (the caller checks the state), MSG_GET and
// MSG_GETDEFAULT report it with the number of the page that comes next.
#include "twain/sources/kit/capability_store.h"

namespace source_kit {

// TWRC_FAILURE with condition set on error.
TW_UINT16 LayoutCall(CapabilityStore& caps, TW_UINT16 msg, TW_IMAGELAYOUT& layout, TW_UINT32 pageNumber,
                     TW_UINT16& condition);

}  // namespace source_kit
