/*
 * Entry takes the lock and splits each call. Calls with a destination go through SourceCall to a
 * source the application opened; DG_CONTROL calls without one go through ManagerCall. Fail records
 * each failure per application Id, so the next DAT_STATUS can report it. Refresh rebuilds the
 * source list only when the first application opens the manager, and sourceIds_ keeps each
 * path-and-name pair on one Id across rebuilds. Each Application record holds its open sources,
 * its enumeration cursor and the sources whose last call threw.
 */
#include "twain/dsm/source_manager.h"

#include "platform/window_handles.h"
#include "twain/dsm/dsm_settings.h"
#include "twain/dsm/select_source_dialog.h"
#include "twain/protocol/twain_constants.h"
#include "twain/protocol/twain_strings.h"

#include <QApplication>
#include <QPointer>
#include <QWidget>
#include <cstring>

namespace dsm {
namespace {

QString ProductName(const TW_IDENTITY& identity) {
    const std::string_view name = FieldText(identity.ProductName);
    return QString::fromUtf8(name.data(), qsizetype(name.size()));
}

// The window id an application hands to MSG_OPENDSM: 32 bits (a pointer-wide
// variable holding it reads the same).
uint32_t ParentWindow(TW_MEMREF data) {
    uint32_t id = 0;
    // A null data gives window id 0.
    if (data) std::memcpy(&id, data, sizeof id);
    return id;
}

}  // namespace

TW_UINT16 SourceManager::Entry(pTW_IDENTITY origin, pTW_IDENTITY dest, TW_UINT32 dg, TW_UINT16 dat,
                               TW_UINT16 msg, TW_MEMREF data) {
    // Without an origin there is no Id to record a condition under, so conditions_ is left
    // untouched.
    if (!origin) return TWRC_FAILURE;
    // The mutex is recursive because a source called below may call DSM_Entry again on the same
    // thread while the lock is held.
    std::lock_guard lock(mutex_);
    try {
        // A call with a destination goes to SourceCall whatever its data group; only calls without
        // one must be DG_CONTROL.
        if (dest) return SourceCall(*origin, *dest, dg, dat, msg, data);
        if (dg != DG_CONTROL) return Fail(origin->Id, TWCC_BADPROTOCOL);
        return ManagerCall(*origin, dat, msg, data);
    } catch (...) {
        // Memory running out, say: the caller sees a failure, never an exception.
        return Fail(origin->Id, TWCC_LOWMEMORY);
    }
}

TW_UINT16 SourceManager::ManagerCall(TW_IDENTITY& origin, TW_UINT16 dat, TW_UINT16 msg, TW_MEMREF data) {
    // Copied: the records are packed, and containers take their keys by reference.
    const TW_UINT32 originId = origin.Id;
    // DAT_STATUS is handled before the reset below, so it reports the previous call's outcome
    // rather than its own.
    if (dat == DAT_STATUS) {
        if (msg != MSG_GET) return Fail(originId, TWCC_BADPROTOCOL);
        if (!data) return Fail(originId, TWCC_BADVALUE);
        return Status(originId, *static_cast<TW_STATUS*>(data));
    }
    // Every other call starts from success, so a later DAT_STATUS reports only this call's
    // failure. Before MSG_OPENDSM, the key is whatever Id the application sent.
    conditions_[originId] = TWCC_SUCCESS;
    if (dat == DAT_PARENT && msg == MSG_OPENDSM) return OpenManager(origin, data);

    Application* app = FindApp(originId);
    if (!app) {
        // This application has not opened the manager: state 1 or 2.
        if (dat != DAT_PARENT && dat != DAT_IDENTITY && dat != DAT_TWUNKIDENTITY)
            return Fail(originId, TWCC_BADPROTOCOL);
        // Known triplets sent out of order, such as MSG_CLOSEDSM before MSG_OPENDSM, give a
        // sequence error.
        return Fail(originId, TWCC_SEQERROR);
    }
    switch (dat) {
    case DAT_PARENT:
        if (msg != MSG_CLOSEDSM) return Fail(app->id, TWCC_BADPROTOCOL);
        return CloseManager(*app);
    case DAT_IDENTITY:
        if (!data) return Fail(app->id, TWCC_BADVALUE);
        return Identity(*app, origin, msg, *static_cast<TW_IDENTITY*>(data));
    case DAT_TWUNKIDENTITY:
        if (msg != MSG_GET) return Fail(app->id, TWCC_BADPROTOCOL);
        if (!data) return Fail(app->id, TWCC_BADVALUE);
        return SourcePath(*app, *static_cast<TW_TWUNKIDENTITY*>(data));
    default: return Fail(app->id, TWCC_BADPROTOCOL);
    }
}

TW_UINT16 SourceManager::SourceCall(TW_IDENTITY& origin, TW_IDENTITY& dest, TW_UINT32 dg, TW_UINT16 dat,
                                    TW_UINT16 msg, TW_MEMREF data) {
    const TW_UINT32 originId = origin.Id;
    const TW_UINT32 destId = dest.Id;
    Application* app = FindApp(originId);
    // Source Ids come from NextId, which never returns 0, so a destination with Id 0 is never open
    // and its DAT_STATUS falls to the manager.
    const bool open = app && app->openSources.count(destId) != 0;
    // The kernel asks the condition of a failed call of its current source,
    // opened or not; the manager answers for a source that is not open.
    if (dg == DG_CONTROL && dat == DAT_STATUS && !open) {
        if (!data) return Fail(originId, TWCC_BADVALUE);
        return Status(originId, *static_cast<TW_STATUS*>(data));
    }
    if (!app) return Fail(originId, TWCC_SEQERROR);
    if (!open) return Fail(app->id, TWCC_BADDEST);
    Source* source = FindById(destId);
    if (!source) return Fail(app->id, TWCC_BADDEST);
    // After a call that threw, the source cannot say what went wrong: the
    // manager answers the status question for it.
    if (dg == DG_CONTROL && dat == DAT_STATUS && msg == MSG_GET && data && app->threw.erase(destId)) {
        *static_cast<TW_STATUS*>(data) = TW_STATUS{TWCC_BUMMER, 0};
        return TWRC_SUCCESS;
    }
    bool threw = false;
    // The source receives its own reported identity as own, not the manager's renumbered copy.
    const TW_UINT16 rc = source->code.Call(&origin, &source->own, dg, dat, msg, data, &threw);
    if (threw) {
        app->threw.insert(destId);
        return Fail(app->id, TWCC_BUMMER);
    }
    app->threw.erase(destId);
    // The manager's condition is not touched here, since DAT_STATUS to an open source goes to that
    // source.
    return rc == TWRC_EXCEPTION ? TWRC_FAILURE : rc;
}

TW_UINT16 SourceManager::OpenManager(TW_IDENTITY& origin, TW_MEMREF data) {
    // Before opening, an application's Id may be anything (its window, say),
    // so only the same identity record asking again is a second open.
    const TW_UINT32 originId = origin.Id;
    if (Application* app = FindApp(originId); app && app->address == &origin)
        return Fail(originId, TWCC_SEQERROR);
    // Rebuilding only when no application is open means no open source or cursor loses its entry.
    if (apps_.empty()) Refresh();
    // A different record that happens to carry a known Id is treated as a new application and gets
    // a fresh Id.
    Application app;
    app.id = NextId();
    app.address = &origin;
    app.parentWindow = ParentWindow(data);
    // The new Id is written back into the caller's record, which is how the application learns it.
    origin.Id = app.id;
    conditions_[app.id] = TWCC_SUCCESS;
    apps_.emplace(app.id, std::move(app));
    return TWRC_SUCCESS;
}

bool SourceManager::Idle() {
    std::lock_guard lock(mutex_);
    // Takes the lock itself because DSM_Entry calls it outside Entry.
    return apps_.empty() && builtins_.empty();
}

TW_UINT16 SourceManager::CloseManager(Application& app) {
    // An application must close every source it opened before the manager closes; until then its
    // record stays.
    if (!app.openSources.empty()) return Fail(app.id, TWCC_SEQERROR);
    // Once the record is gone, DAT_STATUS for this Id answers TWCC_SUCCESS, as Status does for any
    // unknown Id.
    conditions_.erase(app.id);
    apps_.erase(app.id);
    return TWRC_SUCCESS;
}

TW_UINT16 SourceManager::Identity(Application& app, TW_IDENTITY& origin, TW_UINT16 msg, TW_IDENTITY& identity) {
    switch (msg) {
    case MSG_GETFIRST:
        app.cursor = 0;
        return ListNext(app, identity);
    case MSG_GETNEXT: return ListNext(app, identity);
    case MSG_GETDEFAULT: return GetDefault(app, identity);
    case MSG_USERSELECT: return UserSelect(app.id, identity);
    case MSG_OPENDS: return OpenSource(app, origin, identity);
    case MSG_CLOSEDS: return CloseSource(app, origin, identity);
    default: return Fail(app.id, TWCC_BADPROTOCOL);
    }
}

TW_UINT16 SourceManager::ListNext(Application& app, TW_IDENTITY& identity) {
    // With three sources, MSG_GETFIRST and two MSG_GETNEXTs succeed, and the third MSG_GETNEXT
    // gives TWRC_ENDOFLIST with no condition recorded.
    if (app.cursor >= sources_.size()) return TWRC_ENDOFLIST;
    identity = sources_[app.cursor++].identity;
    return TWRC_SUCCESS;
}

TW_UINT16 SourceManager::GetDefault(Application& app, TW_IDENTITY& identity) {
    Source* source = DefaultSource();
    if (!source) {
        // The identity names the source the user chose, so that the
        // application can say which one is gone.
        identity = TW_IDENTITY{};
        SetFieldText(identity.ProductName, dsm::DefaultSource().toUtf8().toStdString());
        return Fail(app.id, TWCC_NODS);
    }
    identity = source->identity;
    return TWRC_SUCCESS;
}

TW_UINT16 SourceManager::UserSelect(TW_UINT32 appId, TW_IDENTITY& identity) {
    // Checked first, so an empty list fails with TWCC_NODS even when an answer setting is present.
    if (sources_.empty()) return Fail(appId, TWCC_NODS);
    QString chosen;
    if (const std::optional<QString> answer = dsm::SelectAnswer()) {
        chosen = *answer;
    } else {
        // QDialog needs a widget application; a core-only application cannot show the list.
        if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return Fail(appId, TWCC_OPERATIONERROR);
        QStringList names;
        for (const Source& s : sources_) names << ProductName(s.identity);
        // The preselected row follows what the application passed: its product name, else its Id,
        // else the default.
        Source* current = Resolve(identity);
        QWidget* parent = qobject_cast<QWidget*>(platform::WindowObject(FindApp(appId)->parentWindow));
        TSelectSourceDialog dialog(names, current ? ProductName(current->identity) : QString(), parent);
        // The nested loop may run calls of this application (its message
        // hook), so nothing found before it is trusted after it.
        if (dialog.exec() != QDialog::Accepted) return TWRC_CANCEL;
        chosen = dialog.SelectedName();
    }
    // An empty answer setting and a dialog accepted with no row both give TWRC_CANCEL, with the
    // condition still at success.
    if (chosen.isEmpty()) return TWRC_CANCEL;
    // Looked up by name after the dialog, since the records may have changed while it ran.
    Source* source = FindByName(chosen);
    if (!source) return Fail(appId, TWCC_NODS);
    identity = source->identity;
    dsm::SetDefaultSource(chosen);
    return TWRC_SUCCESS;
}

TW_UINT16 SourceManager::OpenSource(Application& app, TW_IDENTITY& origin, TW_IDENTITY& identity) {
    // An empty name with Id 0 opens the default source.
    Source* source = Resolve(identity);
    if (!source) return Fail(app.id, TWCC_NODS);
    // Opening the same source twice from one application is a sequence error; other applications
    // may open it too.
    if (app.openSources.count(source->id)) return Fail(app.id, TWCC_SEQERROR);
    identity = source->identity;
    bool threw = false;
    const TW_UINT16 rc =
        source->code.Call(&origin, &source->own, DG_CONTROL, DAT_IDENTITY, MSG_OPENDS, &identity, &threw);
    // Whatever the source wrote, the application keeps the manager's Id and
    // texts that end inside their fields.
    identity.Id = source->id;
    TerminateField(identity.Version.Info);
    TerminateField(identity.Manufacturer);
    TerminateField(identity.ProductFamily);
    TerminateField(identity.ProductName);
    // A throw while opening leaves the source closed, so a later DAT_STATUS to it is answered by
    // the manager with this condition.
    if (threw) return Fail(app.id, TWCC_BUMMER);
    if (rc != TWRC_SUCCESS) {
        // The source is not open, so DAT_STATUS will reach the manager: keep
        // the source's reason there.
        TW_STATUS status{};
        // Call catches an exception here too; it then returns TWRC_FAILURE, told is false and the
        // condition becomes TWCC_BUMMER.
        const bool told = source->code.Call(&origin, &source->own, DG_CONTROL, DAT_STATUS, MSG_GET, &status) ==
                          TWRC_SUCCESS;
        // A source that reports TWCC_SUCCESS as its reason is also replaced by TWCC_BUMMER, so the
        // application sees a failure reason.
        Fail(app.id, told && status.ConditionCode != TWCC_SUCCESS ? status.ConditionCode : TWCC_BUMMER);
        return rc == TWRC_EXCEPTION ? TWRC_FAILURE : rc;
    }
    app.openSources.insert(source->id);
    return TWRC_SUCCESS;
}

TW_UINT16 SourceManager::CloseSource(Application& app, TW_IDENTITY& origin, TW_IDENTITY& identity) {
    // Closing goes by Id only, so the application passes the identity MSG_OPENDS gave it.
    Source* source = FindById(identity.Id);
    if (!source || !app.openSources.count(source->id)) return Fail(app.id, TWCC_NODS);
    bool threw = false;
    const TW_UINT16 rc =
        source->code.Call(&origin, &source->own, DG_CONTROL, DAT_IDENTITY, MSG_CLOSEDS, &identity, &threw);
    if (threw) return Fail(app.id, TWCC_BUMMER);
    // A source that refuses to close stays open and keeps its threw flag.
    if (rc != TWRC_SUCCESS) return rc == TWRC_EXCEPTION ? TWRC_FAILURE : rc;
    app.openSources.erase(source->id);
    app.threw.erase(source->id);
    return TWRC_SUCCESS;
}

TW_UINT16 SourceManager::SourcePath(Application& app, TW_TWUNKIDENTITY& unknown) {
    // As with MSG_OPENDS, the source may be named, numbered or defaulted, and it need not be open.
    Source* source = Resolve(unknown.identity);
    if (!source) return Fail(app.id, TWCC_NODS);
    unknown.identity = source->identity;
    SetFieldText(unknown.dsPath, source->path.toUtf8().toStdString());
    return TWRC_SUCCESS;
}

TW_UINT16 SourceManager::Status(TW_UINT32 appId, TW_STATUS& status) {
    auto it = conditions_.find(appId);
    // An Id never seen, or one whose record was closed, reads as success.
    status.ConditionCode = it == conditions_.end() ? TWCC_SUCCESS : it->second;
    status.Reserved = 0;
    return TWRC_SUCCESS;
}

TW_UINT16 SourceManager::AddSource(DSENTRYPROC entry, DSENTRYTOPROC entryTo, const QString& path) {
    std::lock_guard lock(mutex_);
    const SourceCode code{entry, entryTo};
    // Both pointers set, or neither, is refused.
    if (bool(entry) == bool(entryTo)) return TWRC_FAILURE;
    for (const Builtin& b : builtins_)
        if (b.code == code) return TWRC_FAILURE;
    // The new source is listed only once Refresh runs, when an application opens the manager with
    // none open.
    builtins_.push_back(Builtin{code, path});
    return TWRC_SUCCESS;
}

TW_UINT16 SourceManager::RemoveSource(DSENTRYPROC entry, DSENTRYTOPROC entryTo) {
    std::lock_guard lock(mutex_);
    // sources_ is not touched here; the next MSG_OPENDSM rebuilds it without this entry.
    if (!apps_.empty()) return TWRC_FAILURE;
    const SourceCode code{entry, entryTo};
    for (auto it = builtins_.begin(); it != builtins_.end(); ++it) {
        if (it->code != code) continue;
        builtins_.erase(it);
        return TWRC_SUCCESS;
    }
    return TWRC_FAILURE;
}

void SourceManager::Refresh() {
    std::vector<SourceInfo> found;
    // Program sources are gathered before modules, so on a name clash the program's source is
    // kept.
    for (const Builtin& b : builtins_)
        for (SourceInfo& info : ListSources(b.code, b.path)) found.push_back(std::move(info));
    for (SourceInfo& info : modules_.Discover(SourceFolders())) found.push_back(std::move(info));

    sources_.clear();
    for (const SourceInfo& info : found) {
        const QString name = ProductName(info.identity);
        // The first source with a given product name wins; later ones with the same name get no
        // entry and no Id.
        if (FindByName(name)) continue;
        const QString key = info.path + u'\n' + name;
        auto [it, added] = sourceIds_.emplace(key, 0);
        // emplace leaves an existing entry alone, so a new Id is drawn only for a pair seen for
        // the first time.
        if (added) it->second = NextId();
        Source source;
        // own keeps the source's reported Id for calls into it; identity carries the manager's Id
        // for applications.
        source.own = info.identity;
        source.identity = info.identity;
        source.id = it->second;
        source.identity.Id = source.id;
        source.code = info.code;
        source.path = info.path;
        sources_.push_back(source);
    }
}

SourceManager::Source* SourceManager::FindById(TW_UINT32 id) {
    for (Source& s : sources_)
        if (s.id == id) return &s;
    return nullptr;
}

SourceManager::Source* SourceManager::FindByName(const QString& productName) {
    for (Source& s : sources_)
        if (ProductName(s.identity) == productName) return &s;
    return nullptr;
}

SourceManager::Source* SourceManager::Resolve(const TW_IDENTITY& identity) {
    const QString name = ProductName(identity);
    if (!name.isEmpty()) return FindByName(name);
    // Id 0 never names a source, so it falls through to the default.
    if (identity.Id != 0) return FindById(identity.Id);
    return DefaultSource();
}

SourceManager::Source* SourceManager::DefaultSource() {
    // A source the user chose and that is gone is not replaced by another
    // without a word: the scan would come from a device the user did not pick.
    const QString chosen = dsm::DefaultSource();
    // When the chosen default is no longer listed, this returns nullptr rather than the first
    // source.
    if (!chosen.isEmpty()) return FindByName(chosen);
    return sources_.empty() ? nullptr : &sources_.front();
}

SourceManager::Application* SourceManager::FindApp(TW_UINT32 id) {
    auto it = apps_.find(id);
    return it == apps_.end() ? nullptr : &it->second;
}

TW_UINT16 SourceManager::Fail(TW_UINT32 appId, TW_UINT16 condition) {
    conditions_[appId] = condition;
    return TWRC_FAILURE;
}

TW_UINT32 SourceManager::NextId() {
    TW_UINT32 id = nextId_++;
    // Skips 0 on wraparound: after 0xFFFFFFFF is handed out, the counter reads 0, which is passed
    // over and 1 is returned.
    if (id == 0) id = nextId_++;
    return id;
}

}  // namespace dsm
