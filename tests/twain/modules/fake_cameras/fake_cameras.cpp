// A data source module for the source manager's tests that offers several
// sources through DS_EntryTo: "Fake Camera A" and "Fake Camera B", told apart
// by the Id the module gave them. Each call reports which camera it reached
// in the TW_STATUS it is asked for.
#include "twain/protocol/twain_constants.h"
#include "twain/protocol/twain_strings.h"

#include <cstring>

namespace {

const char* const kNames[] = {"Fake Camera A", "Fake Camera B"};
constexpr TW_UINT32 kOwnIds[] = {501, 502};
int g_cursor = 0;

}  // namespace

extern "C" __attribute__((visibility("default"))) TW_UINT16 DS_EntryTo(pTW_IDENTITY, pTW_IDENTITY dest,
                                                                       TW_UINT32 dg, TW_UINT16 dat,
                                                                       TW_UINT16 msg, TW_MEMREF data) {
    if (dg == DG_CONTROL && dat == DAT_IDENTITY && !dest) {
        if (msg == MSG_GETFIRST) g_cursor = 0;
        if (g_cursor >= 2) return TWRC_ENDOFLIST;
        auto& id = *static_cast<TW_IDENTITY*>(data);
        std::memset(&id, 0, sizeof id);
        id.Id = kOwnIds[g_cursor];
        id.ProtocolMajor = 1;
        id.ProtocolMinor = 8;
        SetFieldText(id.ProductName, kNames[g_cursor++]);
        return TWRC_SUCCESS;
    }
    if (!dest) return TWRC_FAILURE;
    if (dg == DG_CONTROL && dat == DAT_IDENTITY && (msg == MSG_OPENDS || msg == MSG_CLOSEDS)) return TWRC_SUCCESS;
    if (dg == DG_CONTROL && dat == DAT_STATUS) {
        // Which camera answered: the module's own Id of the addressed source.
        static_cast<TW_STATUS*>(data)->ConditionCode = TW_UINT16(dest->Id);
        return TWRC_SUCCESS;
    }
    return TWRC_FAILURE;
}
