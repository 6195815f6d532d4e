/*
 * Opens the library the settings name with dlopen and looks up DSM_Entry, which Entry forwards to.
 * Load may run again: an open handle is kept and only the symbol is looked up anew. Unload, also
 * run by the destructor, clears the entry before closing the handle.
 */
#include "twain/app/source_manager_library.h"

#include "twain/data/twain_settings.h"
#include "twain/protocol/twain_constants.h"

#include <QFileInfo>
#include <dlfcn.h>

namespace {

class TInstalledSourceManager final : public TSourceManagerLibrary {
public:
    ~TInstalledSourceManager() override { Unload(); }

    TLoad Load() override {
        const QString path = twain::SourceManagerPath();
        // Checked on every Load, so a file removed since the last load gives Missing even while a
        // handle is still open.
        if (!QFileInfo(path).isFile()) return TLoad::Missing;
        if (!handle_) handle_ = dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_LOCAL);
        if (!handle_) return TLoad::NotLoadable;
        entry_ = reinterpret_cast<DSMENTRYPROC>(dlsym(handle_, "DSM_Entry"));
        return entry_ ? TLoad::Loaded : TLoad::NoEntry;
    }
    bool IsLoaded() const override { return handle_ != nullptr; }
    bool HasEntry() const override { return entry_ != nullptr; }
    void Unload() override {
        entry_ = nullptr;
        if (handle_) dlclose(handle_);
        handle_ = nullptr;
    }
    TW_UINT16 Entry(pTW_IDENTITY origin, pTW_IDENTITY dest, TW_UINT32 dg, TW_UINT16 dat, TW_UINT16 msg,
                    TW_MEMREF data) override {
        // Without an entry the call returns TWRC_FAILURE instead of calling through null.
        return entry_ ? entry_(origin, dest, dg, dat, msg, data) : TWRC_FAILURE;
    }

private:
    void* handle_ = nullptr;
    DSMENTRYPROC entry_ = nullptr;
};

}  // namespace

std::unique_ptr<TSourceManagerLibrary> MakeInstalledSourceManager() {
    return std::make_unique<TInstalledSourceManager>();
}
