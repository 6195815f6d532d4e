#pragma once
// The code behind a source: the entry point of a module or of a source that
// lives in the program, and the identities it offers.
#include "twain/protocol/twain_types.h"

#include <QString>
#include <vector>

namespace dsm {

struct SourceCode {
    DSENTRYPROC entry = nullptr;      // one source
    DSENTRYTOPROC entryTo = nullptr;  // several sources, told apart by pDest

    explicit operator bool() const { return entry || entryTo; }
    bool operator==(const SourceCode&) const = default;

    // Calls the source; own is the identity as the source reported it. An
    // exception thrown out of the source becomes TWRC_FAILURE with threw set,
    // so nothing crosses the manager's own entry point.
    TW_UINT16 Call(pTW_IDENTITY origin, pTW_IDENTITY own, TW_UINT32 dg, TW_UINT16 dat, TW_UINT16 msg,
                   TW_MEMREF data, bool* threw = nullptr) const;
};

// One source as its code reports it.
struct SourceInfo {
    TW_IDENTITY identity{};  // the source's own Id kept
    SourceCode code;
    QString path;  // what DAT_TWUNKIDENTITY reports
};

// The identities code offers: the one DS_Entry reports, or the list of
// DS_EntryTo. Identities without a product name are left out (they could not
// be opened by name); texts are cut at their field's end.
std::vector<SourceInfo> ListSources(const SourceCode& code, const QString& path);

}  // namespace dsm
