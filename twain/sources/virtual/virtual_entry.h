#pragma once
// The virtual scanner's entry point, with the contract of DS_EntryTo
// (twain/protocol/source_module.h): it lists its two profiles, opens one
// source per application and profile, and hands every other triplet to
// that source. A program adds it to its source manager with DSM_AddSource;
// the module form exports it as DS_EntryTo.
#include "twain/protocol/twain_types.h"

#include <string>

namespace virtual_scanner {

class VirtualSource;

TW_UINT16 EntryTo(pTW_IDENTITY origin, pTW_IDENTITY dest, TW_UINT32 dg, TW_UINT16 dat, TW_UINT16 msg,
                  TW_MEMREF data);

// The source application appId has open under productName; nullptr when
// none. For the program's tests and its own settings.
VirtualSource* OpenSource(TW_UINT32 appId, const std::string& productName);

}  // namespace virtual_scanner
