#pragma once
// The SANE source's entry point, with the contract of DS_EntryTo
// (twain/protocol/source_module.h): it lists one identity per device SANE
// reaches, opens one source per application and device, and hands every
// other triplet to that source.
#include "twain/protocol/twain_types.h"

#include <string>

namespace sane_source {

class SaneSource;

TW_UINT16 EntryTo(pTW_IDENTITY origin, pTW_IDENTITY dest, TW_UINT32 dg, TW_UINT16 dat, TW_UINT16 msg,
                  TW_MEMREF data);

// The product name a device is listed under: its model and SANE name, or
// the SANE name alone where both do not fit.
std::string ProductNameOf(const std::string& model, const std::string& deviceName);

// The source application appId has open on the SANE device deviceName;
// nullptr when none. For tests.
SaneSource* OpenSource(TW_UINT32 appId, const std::string& deviceName);

}  // namespace sane_source
