// A data source module for the source manager's tests: one source, "Fake
// Scanner", that opens and closes and answers a capability query with a
// global block it allocates, which the application then frees. It links the
// protocol and platform/ only, as every source does.
#include "platform/global_memory.h"
#include "twain/protocol/twain_constants.h"
#include "twain/protocol/twain_strings.h"

#include <cstring>

namespace {

TW_UINT16 g_condition = TWCC_SUCCESS;

TW_UINT16 Fail(TW_UINT16 condition) {
    g_condition = condition;
    return TWRC_FAILURE;
}

TW_UINT16 Capability(TW_CAPABILITY& cap) {
    platform::HGLOBAL block = platform::GlobalAlloc(platform::GHND, sizeof(TW_ONEVALUE));
    if (!block) return Fail(TWCC_LOWMEMORY);
    auto* value = static_cast<TW_ONEVALUE*>(platform::GlobalLock(block));
    value->ItemType = TWTY_INT16;
    value->Item = 7;
    platform::GlobalUnlock(block);
    cap.ConType = TWON_ONEVALUE;
    cap.hContainer = block;
    return TWRC_SUCCESS;
}

}  // namespace

extern "C" __attribute__((visibility("default"))) TW_UINT16 DS_Entry(pTW_IDENTITY, TW_UINT32 dg, TW_UINT16 dat,
                                                                     TW_UINT16 msg, TW_MEMREF data) {
    if (dg == DG_CONTROL && dat == DAT_IDENTITY) {
        auto& id = *static_cast<TW_IDENTITY*>(data);
        if (msg == MSG_GET) {
            std::memset(&id, 0, sizeof id);
            id.Version.MajorNum = 1;
            SetFieldText(id.Version.Info, "fake 1.0");
            id.ProtocolMajor = 1;
            id.ProtocolMinor = 9;
            id.SupportedGroups = DG_CONTROL | DG_IMAGE;
            SetFieldText(id.Manufacturer, "Veltrane Tests");
            SetFieldText(id.ProductFamily, "Fakes");
            SetFieldText(id.ProductName, "Fake Scanner");
            return TWRC_SUCCESS;
        }
        if (msg == MSG_OPENDS || msg == MSG_CLOSEDS) return TWRC_SUCCESS;
    }
    if (dg == DG_CONTROL && dat == DAT_CAPABILITY && msg == MSG_GET)
        return Capability(*static_cast<TW_CAPABILITY*>(data));
    if (dg == DG_CONTROL && dat == DAT_STATUS) {
        static_cast<TW_STATUS*>(data)->ConditionCode = g_condition;
        g_condition = TWCC_SUCCESS;
        return TWRC_SUCCESS;
    }
    return Fail(TWCC_BADPROTOCOL);
}
