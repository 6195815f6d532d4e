// The manager library's exported C entry points (see
// twain/protocol/source_module.h). Everything else in the library is hidden.
#include "twain/dsm/source_manager.h"

#define DSM_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

dsm::SourceManager& Manager() {
    // Never destroyed: sources may still be called while the process ends.
    static dsm::SourceManager* manager = new dsm::SourceManager;
    return *manager;
}

}  // namespace

DSM_EXPORT TW_UINT16 DSM_Entry(pTW_IDENTITY pOrigin, pTW_IDENTITY pDest, TW_UINT32 DG, TW_UINT16 DAT,
                               TW_UINT16 MSG, TW_MEMREF pData) {
    return Manager().Entry(pOrigin, pDest, DG, DAT, MSG, pData);
}

DSM_EXPORT TW_UINT16 DSM_AddSource(DSENTRYPROC entry, DSENTRYTOPROC entryTo, const char* path) {
    return Manager().AddSource(entry, entryTo, QString::fromUtf8(path ? path : ""));
}

DSM_EXPORT TW_UINT16 DSM_RemoveSource(DSENTRYPROC entry, DSENTRYTOPROC entryTo) {
    return Manager().RemoveSource(entry, entryTo);
}
