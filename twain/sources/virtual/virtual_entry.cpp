/*
 * Sends each triplet through one process-wide SourceSessions keyed by application and profile
 * index, and builds a VirtualSource from the profile at that index. Source listing is answered
 * with a cursor over Profiles(). OpenSource and ForgetKeptSettings reach the same sessions.
 */
#include "twain/sources/virtual/virtual_entry.h"

#include "twain/protocol/twain_constants.h"
#include "twain/sources/kit/source_sessions.h"
#include "twain/sources/virtual/fault_switches.h"
#include "twain/sources/virtual/forget_settings.h"
#include "twain/sources/virtual/virtual_source.h"

#include <stdexcept>

namespace virtual_scanner {
namespace {

SourceSessions<VirtualSource>& Sessions() {
    // Function-local static: built on first use and shared by every application in the process.
    static SourceSessions<VirtualSource> sessions;
    return sessions;
}

TW_UINT16 List(TW_UINT16 msg, TW_IDENTITY& id) {
    // One cursor for all callers: GETFIRST resets it to 0 and each call advances it. With two
    // profiles, the third call after GETFIRST returns TWRC_ENDOFLIST.
    static size_t cursor = 0;
    if (msg == MSG_GETFIRST) cursor = 0;
    if (cursor >= Profiles().size()) return TWRC_ENDOFLIST;
    const Profile& profile = *Profiles()[cursor];
    DescribeSource(id, cursor++, profile.protocolMinor, {"Veltrane", "Virtual Scanners", profile.productName});
    return TWRC_SUCCESS;
}

}  // namespace

TW_UINT16 EntryTo(pTW_IDENTITY origin, pTW_IDENTITY dest, TW_UINT32 dg, TW_UINT16 dat, TW_UINT16 msg,
                  TW_MEMREF data) {
    // With the throwInEntry switch on, the call throws before any session is touched.
    if (Faults().throwInEntry) throw std::runtime_error("virtual scanner fault: thrown inside the entry point");
    return Sessions().Route(
        origin, dest, dg, dat, msg, data, Profiles().size(), List,
        [](size_t index) { return std::make_unique<VirtualSource>(*Profiles()[index]); },
        [](size_t index) { return Profiles()[index]->protocolMinor; });
}

VirtualSource* OpenSource(TW_UINT32 appId, const std::string& productName) {
    for (size_t i = 0; i < Profiles().size(); ++i)
        if (Profiles()[i]->productName == productName) return Sessions().Find({appId, i});
    return nullptr;
}

void ForgetKeptSettings() { Sessions().ForgetKept(); }

}  // namespace virtual_scanner
