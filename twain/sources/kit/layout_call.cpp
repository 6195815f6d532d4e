/*
 * Serves DAT_IMAGELAYOUT through the store's ICAP_FRAMES capability by building a TW_CAPABILITY
 * and passing it to CapabilityStore::Handle. MSG_SET wraps the layout's frame in a one-value
 * block. MSG_RESET resets the capability and then reports as MSG_GET does. MSG_GET and
 * MSG_GETDEFAULT read the current or default frame back through ReadProposed.
 */
#include "twain/sources/kit/layout_call.h"

#include "platform/global_memory.h"
#include "twain/protocol/twain_constants.h"
#include "twain/sources/kit/container_blocks.h"

namespace source_kit {

TW_UINT16 LayoutCall(CapabilityStore& caps, TW_UINT16 msg, TW_IMAGELAYOUT& layout, TW_UINT32 pageNumber,
                     TW_UINT16& condition) {
    TW_CAPABILITY cap{ICAP_FRAMES, 0, nullptr};
    if (msg == MSG_SET) {
        cap.ConType = TWON_ONEVALUE;
        cap.hContainer = NewFrameOneValue(layout.Frame);
        if (!cap.hContainer) {
            condition = TWCC_LOWMEMORY;
            return TWRC_FAILURE;
        }
        const TW_UINT16 rc = caps.Handle(MSG_SET, cap, condition);
        // The block belongs to this function, so it is freed whatever the store answered.
        platform::GlobalFree(cap.hContainer);
        return rc;
    }
    if (msg == MSG_RESET) {
        // After a reset succeeds, any container it left in cap is freed and the new current frame
        // is reported.
        if (caps.Handle(MSG_RESET, cap, condition) == TWRC_FAILURE) return TWRC_FAILURE;
        platform::GlobalFree(cap.hContainer);
        msg = MSG_GET;
    }
    if (msg != MSG_GET && msg != MSG_GETDEFAULT) {
        condition = TWCC_BADPROTOCOL;
        return TWRC_FAILURE;
    }
    if (caps.Handle(msg == MSG_GET ? MSG_GETCURRENT : MSG_GETDEFAULT, cap, condition) != TWRC_SUCCESS)
        return TWRC_FAILURE;
    const auto proposed = ReadProposed(cap);
    platform::GlobalFree(cap.hContainer);
    if (!proposed) {
        condition = TWCC_BUMMER;
        return TWRC_FAILURE;
    }
    layout.Frame = proposed->frame;
    // Document and frame numbers are always 1; only the page number comes from the caller.
    layout.DocumentNumber = 1;
    layout.PageNumber = pageNumber;
    layout.FrameNumber = 1;
    return TWRC_SUCCESS;
}

}  // namespace source_kit
