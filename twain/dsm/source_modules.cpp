/*
 * Finds source modules on disk and loads each at most once. Discover walks the folders in the
 * order given and skips any folder or *.so file that IsTrustedPath rejects. It loads the rest
 * through Load and appends whatever ListSources reports for each one. Load caches by canonical
 * path, so a module reached under two names is opened once, and a failed load is cached too.
 */
#include "twain/dsm/source_modules.h"

#include "twain/protocol/source_module.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

namespace dsm {

bool IsTrustedPath(const QString& path) {
    struct stat st;
    if (::stat(QFile::encodeName(path).constData(), &st) != 0) return false;
    const bool owner = st.st_uid == ::geteuid() || st.st_uid == 0;
    // The owner may write, but a mode that lets group or others write, such as 0664, fails.
    return owner && (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

std::vector<SourceInfo> ModuleLoader::Discover(const QStringList& folders) {
    std::vector<SourceInfo> sources;
    for (const QString& folder : folders) {
        if (!IsTrustedPath(folder)) continue;
        const QDir dir(folder);
        const QStringList files = dir.entryList({QStringLiteral("*.so")}, QDir::Files, QDir::Name);
        for (const QString& file : files) {
            const QString path = dir.absoluteFilePath(file);
            if (!IsTrustedPath(path)) continue;
            const SourceCode code = Load(path);
            if (!code) continue;
            for (SourceInfo& info : ListSources(code, path)) sources.push_back(std::move(info));
        }
    }
    return sources;
}

SourceCode ModuleLoader::Load(const QString& path) {
    // Symlinks resolve here, so the cache key and the path passed to dlopen are the same real
    // file.
    const QString canonical = QFileInfo(path).canonicalFilePath();
    auto it = loaded_.find(canonical);
    if (it != loaded_.end()) return it->second;
    SourceCode code;
    // Local symbols: two modules may well define the same names.
    if (void* handle = ::dlopen(QFile::encodeName(canonical).constData(), RTLD_NOW | RTLD_LOCAL)) {
        code.entryTo = reinterpret_cast<DSENTRYTOPROC>(::dlsym(handle, kDsEntryToName));
        // DS_EntryTo is tried first, and DS_Entry is looked up only when DS_EntryTo is absent.
        if (!code.entryTo) code.entry = reinterpret_cast<DSENTRYPROC>(::dlsym(handle, kDsEntryName));
        if (!code) ::dlclose(handle);  // no source in it: nothing of it is kept
    }
    // Empty results are stored too, so a module without an entry point is never opened again.
    loaded_.emplace(canonical, code);
    return code;
}

}  // namespace dsm
