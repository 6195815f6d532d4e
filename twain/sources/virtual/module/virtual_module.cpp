// The virtual scanner as a source module for the manager's source folders.
// Its fault switches come from the user's fault file, read once when the
// manager first calls in.
#include "twain/sources/virtual/fault_file.h"
#include "twain/sources/virtual/virtual_entry.h"

extern "C" __attribute__((visibility("default"))) TW_UINT16 DS_EntryTo(pTW_IDENTITY origin, pTW_IDENTITY dest,
                                                                       TW_UINT32 dg, TW_UINT16 dat, TW_UINT16 msg,
                                                                       TW_MEMREF data) {
    static const bool faultsRead = [] {
        virtual_scanner::Faults() = virtual_scanner::ReadFaultFile(virtual_scanner::FaultFilePath());
        return true;
    }();
    (void)faultsRead;
    return virtual_scanner::EntryTo(origin, dest, dg, dat, msg, data);
}
