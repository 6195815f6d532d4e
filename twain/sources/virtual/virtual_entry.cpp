#include "twain/sources/virtual/virtual_entry.h"

#include "twain/protocol/twain_constants.h"
#include "twain/protocol/twain_strings.h"
#include "twain/sources/virtual/fault_switches.h"
#include "twain/sources/virtual/virtual_source.h"

#include <map>
#include <memory>
#include <stdexcept>

namespace virtual_scanner {
namespace {

using SessionKey = std::pair<TW_UINT32, size_t>;  // application Id, profile index

std::map<SessionKey, std::unique_ptr<VirtualSource>>& Sessions() {
    static std::map<SessionKey, std::unique_ptr<VirtualSource>> sessions;
    return sessions;
}

// The module's own Ids are the profile's place in the list plus one.
void Describe(size_t index, TW_IDENTITY& id) {
    const Profile& profile = *Profiles()[index];
    std::memset(&id, 0, sizeof id);
    id.Id = TW_UINT32(index + 1);
    id.Version.MajorNum = 1;
    id.Version.Language = TWLG_ENGLISH;
    id.Version.Country = TWCY_USA;
    SetFieldText(id.Version.Info, "1.0");
    id.ProtocolMajor = TWON_PROTOCOLMAJOR;
    id.ProtocolMinor = profile.protocolMinor;
    id.SupportedGroups = DG_CONTROL | DG_IMAGE;
    SetFieldText(id.Manufacturer, "Veltrane");
    SetFieldText(id.ProductFamily, "Virtual Scanners");
    SetFieldText(id.ProductName, profile.productName);
}

TW_UINT16 List(TW_UINT16 msg, TW_IDENTITY& id) {
    static size_t cursor = 0;
    if (msg == MSG_GETFIRST) cursor = 0;
    if (cursor >= Profiles().size()) return TWRC_ENDOFLIST;
    Describe(cursor++, id);
    return TWRC_SUCCESS;
}

// Index of the profile an identity from the manager names, or -1.
int ProfileOf(const TW_IDENTITY* dest) {
    if (!dest || dest->Id < 1 || dest->Id > Profiles().size()) return -1;
    return int(dest->Id - 1);
}

TW_UINT16 Open(TW_UINT32 appId, size_t index, TW_IDENTITY& id) {
    auto& slot = Sessions()[SessionKey{appId, index}];
    if (slot) return TWRC_FAILURE;  // the manager opens a source once per application
    slot = std::make_unique<VirtualSource>(*Profiles()[index]);
    id.ProtocolMajor = TWON_PROTOCOLMAJOR;
    id.ProtocolMinor = Profiles()[index]->protocolMinor;
    id.SupportedGroups = DG_CONTROL | DG_IMAGE;
    return TWRC_SUCCESS;
}

TW_UINT16 Close(const SessionKey& key) {
    auto it = Sessions().find(key);
    if (it == Sessions().end()) return TWRC_FAILURE;
    const TW_UINT16 rc = it->second->Close();
    if (rc == TWRC_SUCCESS) Sessions().erase(it);
    return rc;
}

}  // namespace

TW_UINT16 EntryTo(pTW_IDENTITY origin, pTW_IDENTITY dest, TW_UINT32 dg, TW_UINT16 dat, TW_UINT16 msg,
                  TW_MEMREF data) {
    if (Faults().throwInEntry) throw std::runtime_error("virtual scanner fault: thrown inside the entry point");
    if (dg == DG_CONTROL && dat == DAT_IDENTITY && !origin) {
        if (!data || (msg != MSG_GETFIRST && msg != MSG_GETNEXT)) return TWRC_FAILURE;
        return List(msg, *static_cast<TW_IDENTITY*>(data));
    }
    const int index = ProfileOf(dest);
    if (!origin || index < 0) return TWRC_FAILURE;
    const SessionKey key{origin->Id, size_t(index)};
    if (dg == DG_CONTROL && dat == DAT_IDENTITY) {
        if (msg == MSG_OPENDS && data) return Open(origin->Id, size_t(index), *static_cast<TW_IDENTITY*>(data));
        if (msg == MSG_CLOSEDS) return Close(key);
        return TWRC_FAILURE;
    }
    auto it = Sessions().find(key);
    if (it == Sessions().end()) return TWRC_FAILURE;
    return it->second->Entry(dg, dat, msg, data);
}

VirtualSource* OpenSource(TW_UINT32 appId, const std::string& productName) {
    for (size_t i = 0; i < Profiles().size(); ++i) {
        if (Profiles()[i]->productName != productName) continue;
        auto it = Sessions().find(SessionKey{appId, i});
        return it == Sessions().end() ? nullptr : it->second.get();
    }
    return nullptr;
}

}  // namespace virtual_scanner
