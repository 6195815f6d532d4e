/*
 * Calls a source's entry point with exceptions caught, and asks that entry point for the
 * identities it offers. Each identity becomes a SourceInfo carrying its code and path. A
 * multi-source entry point is walked with MSG_GETFIRST and then MSG_GETNEXT; a single-source one
 * is asked once with MSG_GET.
 */
#include "twain/dsm/source_code.h"

#include "twain/protocol/twain_constants.h"
#include "twain/protocol/twain_strings.h"

namespace dsm {
namespace {

// A module that never ends its list is cut off here.
constexpr int kMaxIdentitiesPerModule = 1024;

void Terminate(TW_IDENTITY& id) {
    TerminateField(id.Version.Info);
    TerminateField(id.Manufacturer);
    TerminateField(id.ProductFamily);
    TerminateField(id.ProductName);
}

}  // namespace

TW_UINT16 SourceCode::Call(pTW_IDENTITY origin, pTW_IDENTITY own, TW_UINT32 dg, TW_UINT16 dat, TW_UINT16 msg,
                           TW_MEMREF data, bool* threw) const {
    if (threw) *threw = false;
    try {
        // When both pointers are set, entryTo wins; with neither, the call falls through to
        // TWRC_FAILURE with threw left false.
        if (entryTo) return entryTo(origin, own, dg, dat, msg, data);
        if (entry) return entry(origin, dg, dat, msg, data);
    } catch (...) {
        if (threw) *threw = true;
    }
    return TWRC_FAILURE;
}

std::vector<SourceInfo> ListSources(const SourceCode& code, const QString& path) {
    std::vector<SourceInfo> sources;
    auto take = [&](TW_IDENTITY id) {
        Terminate(id);
        if (FieldText(id.ProductName).empty()) return;
        sources.push_back(SourceInfo{id, code, path});
    };
    if (code.entryTo) {
        TW_UINT16 msg = MSG_GETFIRST;
        // Each pass gets a fresh zeroed identity; the walk ends at the first result other than
        // TWRC_SUCCESS, or after 1024 identities.
        for (int i = 0; i < kMaxIdentitiesPerModule; ++i, msg = MSG_GETNEXT) {
            TW_IDENTITY id{};
            if (code.Call(nullptr, nullptr, DG_CONTROL, DAT_IDENTITY, msg, &id) != TWRC_SUCCESS) break;
            take(id);
        }
    } else if (code.entry) {
        TW_IDENTITY id{};
        if (code.Call(nullptr, nullptr, DG_CONTROL, DAT_IDENTITY, MSG_GET, &id) == TWRC_SUCCESS) take(id);
    }
    return sources;
}

}  // namespace dsm
