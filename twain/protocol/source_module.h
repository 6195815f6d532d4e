#pragma once
// How the source manager and a data source module meet. Both sides include
// this file; nothing else of either side is shared (platform/ aside).
//
// A source module is a shared object (*.so) in one of the manager's source
// folders that exports one of two C entry points:
//
// - DS_Entry (DSENTRYPROC): one source per module. The manager learns its
//   identity with pOrigin nullptr and DG_CONTROL / DAT_IDENTITY / MSG_GET
//   into a TW_IDENTITY; the manager assigns the Id.
// - DS_EntryTo (DSENTRYTOPROC): several sources in one module (one per
//   device, say). The manager lists them with pOrigin and pDest nullptr and
//   DG_CONTROL / DAT_IDENTITY / MSG_GETFIRST, then MSG_GETNEXT until
//   TWRC_ENDOFLIST. Every later call names the addressed source in pDest, as
//   the module reported it (the module's own Id kept there, so it can tell
//   its sources apart).
//
// After that both kinds see the same calls:
// - DG_CONTROL / DAT_IDENTITY / MSG_OPENDS with pOrigin the application's
//   identity and pData the source's identity as the application sees it
//   (the manager's Id in it); the source may fill in its protocol numbers.
//   MSG_CLOSEDS ends it. One module may be open for several applications.
// - Every other triplet an application sends to an open source arrives
//   unchanged, with pOrigin the application's identity; DAT_STATUS asks the
//   condition code of the source's last failed call.
// - A source tells the application that a transfer is ready (or that it
//   wants to be closed, or that a device event waits) by posting a window
//   message (platform::PostMessage) to the window id in hParent of the
//   TW_USERINTERFACE it was enabled with. The application's message hook offers
//   that message back through DG_CONTROL / DAT_EVENT / MSG_PROCESSEVENT, and
//   the source answers TWRC_DSEVENT with MSG_XFERREADY, MSG_CLOSEDSREQ or
//   MSG_DEVICEEVENT in TWMessage (TWRC_NOTDSEVENT for messages not its own).
// - Handles handed across (capability containers, native images) are global
//   blocks of platform/global_memory.h; platform/ is one shared library in
//   the process, so a block made by a source is the application's to free.
// - Nothing may be thrown out of an entry point: the manager catches what is
//   and answers TWRC_FAILURE with TWCC_BUMMER.
//
// The manager library itself exports DSM_Entry (DSMENTRYPROC) and, for
// sources that live in the calling program instead of a module,
// DSM_AddSource and DSM_RemoveSource.
#include "twain/protocol/twain_types.h"

inline constexpr char kDsmEntryName[] = "DSM_Entry";
inline constexpr char kDsEntryName[] = "DS_Entry";
inline constexpr char kDsEntryToName[] = "DS_EntryTo";
inline constexpr char kDsmAddSourceName[] = "DSM_AddSource";
inline constexpr char kDsmRemoveSourceName[] = "DSM_RemoveSource";

// Adds a source that lives in the calling program: exactly one of entry and
// entryTo is given, and path is what DAT_TWUNKIDENTITY reports for it.
// Sources added this way are listed before the modules, in the order added;
// the list is read again at each MSG_OPENDSM. TWRC_FAILURE for a bad call.
using DSMADDSOURCEPROC = TW_UINT16 (*)(DSENTRYPROC entry, DSENTRYTOPROC entryTo, const char* path);
// Removes a source added by DSM_AddSource; refused while it is open.
using DSMREMOVESOURCEPROC = TW_UINT16 (*)(DSENTRYPROC entry, DSENTRYTOPROC entryTo);
