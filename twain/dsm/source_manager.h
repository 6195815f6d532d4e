#pragma once
// The TWAIN source manager: what DSM_Entry answers. It keeps one record per
// application that opened it (states 1-3 of the protocol: an application is
// in state 3 between MSG_OPENDSM and MSG_CLOSEDSM), lists the sources,
// assigns Ids to applications and sources, opens and closes sources for
// applications, and routes every call with a destination to the open source
// of that Id.
//
// - Sources: those added by the program (AddSource) first, then the modules
//   of the source folders (dsm_settings.h); the list is read when the first
//   application opens the manager. A source keeps its Id for the life of the
//   manager. Product names are unique: a later source with a name already
//   listed is left out.
// - MSG_OPENDS opens the source named by the identity's ProductName, else by
//   its Id, else the user's default source.
// - The default source is kept per user (dsm_settings.h); without one it is
//   the first source listed. A default the user chose that is no longer
//   listed is not replaced: MSG_GETDEFAULT and MSG_OPENDS of the default
//   fail with TWCC_NODS, and MSG_GETDEFAULT's identity then carries that
//   source's product name (Id 0), so the application can name it; the
//   setting is kept for when the source is back. MSG_USERSELECT
//   shows a list (a modal dialog, also under the offscreen platform: runs
//   without a user set the answer setting instead) and makes the choice the
//   default. Without a QApplication and without that setting it fails with
//   TWCC_OPERATIONERROR.
// - DAT_STATUS sent to the manager, to Id 0 or to a source the application
//   has not opened answers the manager's own last condition code for that
//   application.
// - Nothing is thrown out of Entry, and it never returns the application
//   side's own code 10: a source that throws gives TWRC_FAILURE and the next
//   DAT_STATUS to it answers TWCC_BUMMER; a 10 from a source becomes
//   TWRC_FAILURE.
//
// Applications are known by the Id the manager gave them at MSG_OPENDSM.
// Entry is meant for the GUI thread; one lock guards the state, held across
// calls into sources (a source may call back on the same thread).
#include "twain/dsm/source_code.h"
#include "twain/dsm/source_modules.h"
#include "twain/protocol/twain_types.h"

#include <QString>
#include <cstdint>
#include <map>
#include <mutex>
#include <set>
#include <vector>

namespace dsm {

class SourceManager {
public:
    TW_UINT16 Entry(pTW_IDENTITY origin, pTW_IDENTITY dest, TW_UINT32 dg, TW_UINT16 dat, TW_UINT16 msg,
                    TW_MEMREF data);

    // Sources that live in the program. Exactly one of entry and entryTo;
    // path is what DAT_TWUNKIDENTITY reports. Removing is refused while any
    // application has the manager open.
    TW_UINT16 AddSource(DSENTRYPROC entry, DSENTRYTOPROC entryTo, const QString& path);
    TW_UINT16 RemoveSource(DSENTRYPROC entry, DSENTRYTOPROC entryTo);
    // No application has the manager open and the program added no source.
    bool Idle();

private:
    struct Source {
        TW_UINT32 id = 0;        // the manager's Id, also in identity
        TW_IDENTITY identity{};  // as applications see it
        TW_IDENTITY own{};       // as the source reported it
        SourceCode code;
        QString path;
    };
    struct Application {
        TW_UINT32 id = 0;
        const TW_IDENTITY* address = nullptr;  // the record that opened: tells a second MSG_OPENDSM
        uint32_t parentWindow = 0;
        size_t cursor = 0;                     // MSG_GETNEXT's place in the list
        std::set<TW_UINT32> openSources;
        std::set<TW_UINT32> threw;  // open sources whose last call threw
    };
    struct Builtin {
        SourceCode code;
        QString path;
    };

    TW_UINT16 ManagerCall(TW_IDENTITY& origin, TW_UINT16 dat, TW_UINT16 msg, TW_MEMREF data);
    TW_UINT16 SourceCall(TW_IDENTITY& origin, TW_IDENTITY& dest, TW_UINT32 dg, TW_UINT16 dat, TW_UINT16 msg,
                         TW_MEMREF data);
    TW_UINT16 OpenManager(TW_IDENTITY& origin, TW_MEMREF data);
    TW_UINT16 CloseManager(Application& app);
    TW_UINT16 Identity(Application& app, TW_IDENTITY& origin, TW_UINT16 msg, TW_IDENTITY& identity);
    TW_UINT16 ListNext(Application& app, TW_IDENTITY& identity);
    TW_UINT16 GetDefault(Application& app, TW_IDENTITY& identity);
    TW_UINT16 UserSelect(TW_UINT32 appId, TW_IDENTITY& identity);
    TW_UINT16 OpenSource(Application& app, TW_IDENTITY& origin, TW_IDENTITY& identity);
    TW_UINT16 CloseSource(Application& app, TW_IDENTITY& origin, TW_IDENTITY& identity);
    TW_UINT16 SourcePath(Application& app, TW_TWUNKIDENTITY& unknown);
    TW_UINT16 Status(TW_UINT32 appId, TW_STATUS& status);

    // Reads the list of sources again (only while no application has the
    // manager open, so open sources keep their entries).
    void Refresh();
    Source* FindById(TW_UINT32 id);
    Source* FindByName(const QString& productName);
    // The identity's source: by ProductName, else by Id, else the default.
    Source* Resolve(const TW_IDENTITY& identity);
    Source* DefaultSource();
    Application* FindApp(TW_UINT32 id);
    TW_UINT16 Fail(TW_UINT32 appId, TW_UINT16 condition);
    TW_UINT32 NextId();

    std::recursive_mutex mutex_;
    std::vector<Builtin> builtins_;
    ModuleLoader modules_;
    std::vector<Source> sources_;
    std::map<QString, TW_UINT32> sourceIds_;  // path + product name -> Id, for the manager's life
    std::map<TW_UINT32, Application> apps_;
    // The manager's last condition code per origin Id (also for origins that
    // never opened it).
    std::map<TW_UINT32, TW_UINT16> conditions_;
    TW_UINT32 nextId_ = 1;
};

}  // namespace dsm
