// The manager library's exported C entry points (see
// twain/protocol/source_module.h). Everything else in the library is hidden.
#include "twain/dsm/source_manager.h"
#include "twain/protocol/twain_constants.h"

#define DSM_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

// The kernel loads the library for each acquisition and unloads it again, so
// the manager lives only while an application has it open or the program has
// sources added to it, and never longer than the library. Like every entry
// point, this is for the GUI thread.
dsm::SourceManager* manager = nullptr;

dsm::SourceManager& Manager() {
    if (!manager) manager = new dsm::SourceManager;
    return *manager;
}

void ReleaseWhenIdle() {
    if (manager && manager->Idle()) {
        delete manager;
        manager = nullptr;
    }
}

// Unloaded while an application still had it open (after an exception in a
// source, the kernel unloads without closing).
__attribute__((destructor)) void LibraryUnloaded() {
    delete manager;
    manager = nullptr;
}

}  // namespace

DSM_EXPORT TW_UINT16 DSM_Entry(pTW_IDENTITY pOrigin, pTW_IDENTITY pDest, TW_UINT32 DG, TW_UINT16 DAT,
                               TW_UINT16 MSG, TW_MEMREF pData) {
    const TW_UINT16 rc = Manager().Entry(pOrigin, pDest, DG, DAT, MSG, pData);
    if (DAT == DAT_PARENT && MSG == MSG_CLOSEDSM) ReleaseWhenIdle();
    return rc;
}

DSM_EXPORT TW_UINT16 DSM_AddSource(DSENTRYPROC entry, DSENTRYTOPROC entryTo, const char* path) {
    const TW_UINT16 rc = Manager().AddSource(entry, entryTo, QString::fromUtf8(path ? path : ""));
    ReleaseWhenIdle();
    return rc;
}

DSM_EXPORT TW_UINT16 DSM_RemoveSource(DSENTRYPROC entry, DSENTRYTOPROC entryTo) {
    const TW_UINT16 rc = Manager().RemoveSource(entry, entryTo);
    ReleaseWhenIdle();
    return rc;
}
