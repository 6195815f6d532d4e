#pragma once
// Source modules on disk: every "*.so" in the source folders that exports
// DS_Entry or DS_EntryTo. A module is loaded once and stays loaded for the
// life of the process (sources may keep threads and Qt types alive).
//
// Loading a module runs its code, so only modules that no other user could
// have placed are loaded: the folder and the file must belong to the user or
// to root and must not be writable by group or others.
#include "twain/dsm/source_code.h"

#include <QString>
#include <QStringList>
#include <map>
#include <vector>

namespace dsm {

// True when path (after links) belongs to the user or root and is not
// writable by group or others.
bool IsTrustedPath(const QString& path);

class ModuleLoader {
public:
    // The sources of every usable module in folders: folder by folder, files
    // in name order, each module's sources in its own order.
    std::vector<SourceInfo> Discover(const QStringList& folders);

private:
    SourceCode Load(const QString& path);

    std::map<QString, SourceCode> loaded_;  // by canonical path
};

}  // namespace dsm
