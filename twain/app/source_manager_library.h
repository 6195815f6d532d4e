#pragma once
// The source manager as the kernel sees it: a library to load, one entry
// point to call and a way to let go of it. The installed manager is opened
// with dlopen; tests put a scripted manager in its place.
#include "twain/protocol/twain_types.h"

#include <QString>
#include <memory>

class TSourceManagerLibrary {
public:
    enum class TLoad { Loaded, Missing, NotLoadable, NoEntry };

    virtual ~TSourceManagerLibrary() = default;
    // Loads the library and takes its entry point. After NoEntry the library
    // stays loaded until Unload.
    virtual TLoad Load() = 0;
    virtual bool IsLoaded() const = 0;
    virtual bool HasEntry() const = 0;
    virtual void Unload() = 0;
    // DSM_Entry. May throw: the kernel counts that as the manager failing.
    virtual TW_UINT16 Entry(pTW_IDENTITY origin, pTW_IDENTITY dest, TW_UINT32 dg, TW_UINT16 dat, TW_UINT16 msg,
                            TW_MEMREF data) = 0;
};

// The library the settings name (twain_settings.h), opened with dlopen.
std::unique_ptr<TSourceManagerLibrary> MakeInstalledSourceManager();
