// The SANE source as a module for the manager's source folders, speaking to
// the SANE library the system has.
#include "twain/sources/sane/sane_entry.h"

extern "C" __attribute__((visibility("default"))) TW_UINT16 DS_EntryTo(pTW_IDENTITY origin, pTW_IDENTITY dest,
                                                                       TW_UINT32 dg, TW_UINT16 dat, TW_UINT16 msg,
                                                                       TW_MEMREF data) {
    return sane_source::EntryTo(origin, dest, dg, dat, msg, data);
}
