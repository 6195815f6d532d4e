/*
 * Owns the session with the source manager. It loads the manager's library, opens the manager and
 * one source, enables and disables that source, and moves the TWAIN state number and open flags
 * only when the manager accepts a call. Every manager call goes through CallDSMEntry, which logs
 * it, fetches a condition code with DAT_STATUS after a failure, drops the whole session when the
 * manager throws, and raises OnFailure. While the manager is open, an application message hook
 * offers each message to the open source. The source's answer then starts an image transfer,
 * closes the session or handles a device event. Opening runs manager, source, enable in that
 * order, and CloseAll undoes them in reverse.
 */
#include "twain/app/twain_kernel.h"

#include "twain/app/log_levels.h"
#include "twain/protocol/twain_constants.h"

#include <QCoreApplication>
#include <QObject>
#include <cstring>
#include <exception>

namespace {

// Zeroes the whole field and copies at most size - 1 bytes, so the result stays terminated when
// text is longer; size must be at least 1.
void CopyField(char* field, size_t size, const char* text) {
    std::memset(field, 0, size);
    std::strncpy(field, text, size - 1);
}

// Takes the size from the array type, so no caller passes a length by hand.
template <size_t N>
void SetField(char (&field)[N], const char* text) {
    CopyField(field, N, text);
}

// The identity the manager sees for this application. Id is set to the window value passed in, and
// the supported groups are control and image.
TW_IDENTITY ApplicationIdentity(uint32_t windowId) {
    TW_IDENTITY id{};
    id.Id = windowId;
    id.Version.MajorNum = 2;
    id.Version.MinorNum = 4;
    id.Version.Language = TWLG_ENGLISH;
    id.Version.Country = TWCY_UNITEDKINGDOM;
    SetField(id.Version.Info, "Veltrane, Scanorion v 2.4");
    id.ProtocolMajor = 1;
    id.ProtocolMinor = 9;
    id.SupportedGroups = DG_CONTROL | DG_IMAGE;
    SetField(id.Manufacturer, "Veltrane");
    SetField(id.ProductFamily, "Image Capture");
    SetField(id.ProductName, "TWAIN Application");
    return id;
}

// A window for the manager: the parent's, or the application's when there
// is no parent.
uint32_t ParentWindowId(QObject* parent) {
    return platform::WindowHandle(parent ? parent : QCoreApplication::instance());
}

// Success and return codes 3 through 7 clear the stored condition; any other code goes through the
// remaining branches of ConditionAfterCall.
bool ClearsCondition(TW_UINT16 rc) { return rc == TWRC_SUCCESS || (rc >= 3 && rc <= 7); }

}  // namespace

TzalTWAINKernel::TzalTWAINKernel(QObject* parent, std::unique_ptr<TSourceManagerLibrary> manager)
    : manager_(manager ? std::move(manager) : MakeInstalledSourceManager()), parent_(parent) {
    // The parent window and the identity are worked out once here; OpenDSM refreshes parentHandle_
    // but leaves the identity's Id as set now.
    parentHandle_ = ParentWindowId(parent_);
    appIdentity_ = ApplicationIdentity(parentHandle_);
    // The hook is only bound here; StartMessagePump installs it when the manager opens.
    messageHook_ = platform::TMessageEvent::Bind<&TzalTWAINKernel::AppMessageHook>(this);
    // The log file is cleared on each construction.
    ResetLog();
}

TzalTWAINKernel::~TzalTWAINKernel() {
    LogMessage("#M Terminate zalTWAIN kernel");
    CloseAll();
    // A hook left behind would call into a dead object.
    if (platform::ApplicationOnMessage() == messageHook_) EndMessagePump();
}

void TzalTWAINKernel::SetLogFilename(const QString& name) {
    log_.SetLogFilename(name);
    // Switching to another log file also clears that file.
    ResetLog();
}

void TzalTWAINKernel::LogMessage(const QString& text) const {
    // A failure inside logging is swallowed, so it cannot abort the TWAIN call that is being
    // logged.
    try {
        ::LogMessage(log_, messageLevel_, text);
    } catch (...) {
    }
}

void TzalTWAINKernel::LogTriplet(bool toDS, int dg, TW_UINT16 dat, const void* data, TW_UINT16 msg, int rc, int cc,
                                 TTwnErrorLevel level) const {
    // The level is checked before the log is touched at all.
    if (!LevelPasses(level, messageLevel_)) return;
    try {
        log_.LogTriplet(toDS, dg, dat, data, msg, rc, cc, level);
    } catch (...) {
    }
}

void TzalTWAINKernel::ResetLog() const {
    try {
        log_.ClearLogFile();
    } catch (...) {
    }
}

// --- the one way to the manager ---------------------------------------------

TW_UINT16 TzalTWAINKernel::CallDSMEntry(pTW_IDENTITY origin, pTW_IDENTITY dest, int dg, TW_UINT16 dat,
                                        TW_UINT16 msg, TW_MEMREF data) {
    // Starts as failure, so a manager without an entry point reports TWRC_FAILURE without being
    // called.
    returnCode_ = TWRC_FAILURE;
    // Calls that change a setting, the chosen source or the user interface are logged before they
    // are made, as well as after. A call that never returns still leaves its request in the log.
    const bool preLogged = (dat == DAT_CAPABILITY && msg == MSG_SET) ||
                           (dat == DAT_IDENTITY && msg != MSG_GETFIRST && msg != MSG_GETNEXT) ||
                           dat == DAT_USERINTERFACE;
    if (preLogged) LogTriplet(dest != nullptr, dg, dat, data, msg, kPreCallMark, kPreCallMark, kPreCallLevel);

    if (manager_->HasEntry()) {
        try {
            // A throw from the manager becomes TWRC_EXCEPTION, which ConditionAfterCall turns into
            // a full reset through ForgetManager.
            returnCode_ = manager_->Entry(origin, dest, TW_UINT32(dg), dat, msg, data);
        } catch (...) {
            returnCode_ = TWRC_EXCEPTION;
        }
    }
    // Must run before the log line and OnFailure below, both of which report the condition code it
    // sets.
    ConditionAfterCall(dat);

    TW_UINT16 eventMessage = MSG_NULL;
    // Only a DAT_EVENT that the source claimed carries a message for CallLevel; all other calls
    // pass MSG_NULL.
    if (returnCode_ == TWRC_DSEVENT && dat == DAT_EVENT && data) eventMessage = static_cast<TW_EVENT*>(data)->TWMessage;
    if (const auto level = CallLevel(returnCode_, eventMessage))
        LogTriplet(dest != nullptr, dg, dat, data, msg, returnCode_, conditionCode_, *level);

    if ((conditionCode_ != 0 || returnCode_ == TWRC_EXCEPTION) && OnFailure) {
        // The capability id is read from the record only for capability calls; other calls report
        // 0.
        const TW_UINT16 cap = dat == DAT_CAPABILITY && data ? static_cast<TW_CAPABILITY*>(data)->Cap : 0;
        OnFailure(*this, dg, dat, cap, msg, returnCode_, conditionCode_);
    }
    return returnCode_;
}

void TzalTWAINKernel::ConditionAfterCall(TW_UINT16 dat) {
    // rc is saved because QueryStatus calls CallDSMEntry again, which overwrites returnCode_; it
    // is put back at the end of this branch.
    const TW_UINT16 rc = returnCode_;
    if (ClearsCondition(rc)) {
        conditionCode_ = 0;
        conditionReason_ = TwStatusReason::None;
    } else if (dat == DAT_STATUS) {
        // Asking for the status of the status call would never end.
    } else if (rc == TWRC_EXCEPTION) {
        ForgetManager();
    } else {
        try {
            // The manager answers for itself while no source is open.
            TW_UINT16 cc = conditionCode_;
            TwStatusReason reason = TwStatusReason::None;
            // The nested call goes in with DAT_STATUS, so its own ConditionAfterCall either clears
            // the code on success or takes the DAT_STATUS branch; it never asks again. The values
            // read are stored after it returns.
            QueryStatus(cc, dsOpen_ ? &sourceIdentity_ : nullptr, &reason);
            conditionCode_ = cc;
            conditionReason_ = reason;
        } catch (const std::exception& e) {
            LogMessage(QStringLiteral("#E ") + QString::fromUtf8(e.what()));
        }
        returnCode_ = rc;
    }
}

TW_UINT16 TzalTWAINKernel::QueryStatus(TW_UINT16& conditionCode, pTW_IDENTITY dest, TwStatusReason* reason) {
    TW_STATUS status{};
    // A failed status call leaves TWCC_BUMMER as the code and no reason.
    conditionCode = TWCC_BUMMER;
    const TW_UINT16 rc = CallDSMEntry(&appIdentity_, dest, DG_CONTROL, DAT_STATUS, MSG_GET, &status);
    if (rc == TWRC_SUCCESS) conditionCode = status.ConditionCode;
    if (reason) *reason = rc == TWRC_SUCCESS ? StatusReasonOf(status.Reserved) : TwStatusReason::None;
    return rc;
}

// After the manager failed inside a call nothing it said can be trusted:
// everything counts as closed and the next acquisition starts by loading.
void TzalTWAINKernel::ForgetManager() {
    dsmOpen_ = dsOpen_ = dsEnabled_ = false;
    // State and source Id are reset only when a library was actually loaded; the flags and the
    // hook are dropped either way.
    if (manager_->IsLoaded()) {
        manager_->Unload();
        state_ = 1;
        sourceIdentity_.Id = 0;
    }
    EndMessagePump();
}

// --- opening and closing -----------------------------------------------------

TW_UINT16 TzalTWAINKernel::OpenDSM() {
    if (dsmOpen_) LogMessage("#M OpenDSM, DSM already open");
    // parentHandle_ is refreshed even on a refused call.
    parentHandle_ = ParentWindowId(parent_);
    if (dsmOpen_) return TWRC_FAILURE;
    switch (manager_->Load()) {
    case TSourceManagerLibrary::TLoad::Missing:
        LogMessage("#M TWAIN DLL files may not exist.");
        return TWRC_FAILURE;
    case TSourceManagerLibrary::TLoad::NotLoadable:
        LogMessage("#M Could not load library.");
        return TWRC_FAILURE;
    case TSourceManagerLibrary::TLoad::NoEntry:
        LogMessage("#M Could not obtain address to DSM_ENTRY.");
        return TWRC_FAILURE;
    case TSourceManagerLibrary::TLoad::Loaded:
        break;
    }
    // State 2 is loaded but not open. A failed MSG_OPENDSM leaves the library loaded in that
    // state, with no hook installed.
    state_ = 2;
    const TW_UINT16 rc = CallDSMEntry(&appIdentity_, nullptr, DG_CONTROL, DAT_PARENT, MSG_OPENDSM, &parentHandle_);
    if (rc == TWRC_SUCCESS) {
        dsmOpen_ = true;
        state_ = 3;
        StartMessagePump();
    }
    return rc;
}

TW_UINT16 TzalTWAINKernel::CloseDSM() {
    // Closing needs the source closed first; CloseAll keeps that order.
    if (dsOpen_) {
        LogMessage("#M CloseDSM, A Source is Currently Open. Cannot Close Source Manager.");
        return TWRC_FAILURE;
    }
    if (!dsmOpen_) {
        LogMessage("#M Data Source Manager was not open");
        return TWRC_FAILURE;
    }
    const TW_UINT16 rc = CallDSMEntry(&appIdentity_, nullptr, DG_CONTROL, DAT_PARENT, MSG_CLOSEDSM, &parentHandle_);
    if (rc == TWRC_SUCCESS) {
        dsmOpen_ = false;
        state_ = 2;
        manager_->Unload();
        state_ = 1;
        sourceIdentity_.Id = 0;
        EndMessagePump();
    }
    return rc;
}

TW_UINT16 TzalTWAINKernel::OpenDS() {
    if (dsOpen_) {
        LogMessage("#M Data Source already open");
        return TWRC_FAILURE;
    }
    if (!dsmOpen_) {
        LogMessage("#M DSM not open, cannot open DS");
        return TWRC_FAILURE;
    }
    // dest is null because the manager itself answers MSG_OPENDS, filling sourceIdentity_ from
    // what it holds.
    const TW_UINT16 rc = CallDSMEntry(&appIdentity_, nullptr, DG_CONTROL, DAT_IDENTITY, MSG_OPENDS, &sourceIdentity_);
    if (rc == TWRC_SUCCESS) {
        dsOpen_ = true;
        state_ = 4;
        // Example: a source reporting protocol 1.9 gives 19.
        sourceProtocol_ = TW_UINT16(sourceIdentity_.ProtocolMajor * 10 + sourceIdentity_.ProtocolMinor);
        if (OnDisableMenus) OnDisableMenus(*this);
    }
    return rc;
}

TW_UINT16 TzalTWAINKernel::CloseDS() {
    if (!dsOpen_) {
        LogMessage("#M Sequence error. Cannot close source. Source not open.");
        return TWRC_FAILURE;
    }
    if (dsEnabled_) {
        LogMessage("#M Source is currently enabled. Cannot close source");
        return TWRC_FAILURE;
    }
    const TW_UINT16 rc = CallDSMEntry(&appIdentity_, nullptr, DG_CONTROL, DAT_IDENTITY, MSG_CLOSEDS, &sourceIdentity_);
    if (rc == TWRC_SUCCESS) {
        dsOpen_ = false;
        state_ = 3;
        sourceIdentity_.Id = 0;
        SetField(sourceIdentity_.ProductName, "");
        RaiseEnableMenus();
    }
    return rc;
}

TW_UINT16 TzalTWAINKernel::EnableDS(bool& showUI) {
    if (dsEnabled_) {
        LogMessage("#M Cannot enable source, already enabled");
        return TWRC_FAILURE;
    }
    if (!dsOpen_) {
        LogMessage("#M Cannot enable source. No source open.");
        return TWRC_FAILURE;
    }
    TW_USERINTERFACE ui{};
    ui.ShowUI = showUI ? 1 : 0;
    // ModalUI is always sent as 0 here.
    ui.ModalUI = 0;
    ui.hParent = reinterpret_cast<TW_HANDLE>(uintptr_t(parentHandle_));
    const TW_UINT16 rc = CallDSMEntry(&appIdentity_, &sourceIdentity_, DG_CONTROL, DAT_USERINTERFACE, MSG_ENABLEDS, &ui);
    // TWRC_CHECKSTATUS also counts as enabled. ShowUI is read back from the record, so the caller
    // learns whether the interface is shown.
    if (rc == TWRC_SUCCESS || rc == TWRC_CHECKSTATUS) {
        if (rc == TWRC_CHECKSTATUS && ui.ShowUI) LogMessage("#M Data Source does not support hidden UI.");
        state_ = 5;
        dsEnabled_ = true;
        showUI = ui.ShowUI != 0;
    }
    return rc;
}

TW_UINT16 TzalTWAINKernel::DisableDS() {
    if (!dsEnabled_) {
        LogMessage("#M Cannot disable source. Source not enabled.");
        return TWRC_FAILURE;
    }
    if (!dsOpen_) return TWRC_FAILURE;
    TW_USERINTERFACE ui{};
    ui.hParent = reinterpret_cast<TW_HANDLE>(uintptr_t(parentHandle_));
    const TW_UINT16 rc = CallDSMEntry(&appIdentity_, &sourceIdentity_, DG_CONTROL, DAT_USERINTERFACE, MSG_DISABLEDS, &ui);
    if (rc == TWRC_SUCCESS) {
        dsEnabled_ = false;
        state_ = 4;
    }
    return rc;
}

void TzalTWAINKernel::CloseAll() {
    // Each step runs only when its flag is set, and each later step checks the one before. A
    // refused DisableDS therefore leaves the manager and source open as well.
    if (dsEnabled_) DisableDS();
    if (dsOpen_) CloseDS();
    if (dsmOpen_) CloseDSM();
    // With acquireMode_ at 0, a later MSG_XFERREADY moves to state 6 but starts no transfer.
    acquireMode_ = 0;
}

TW_UINT16 TzalTWAINKernel::UserSelectDS() {
    if (dsOpen_) {
        LogMessage("#M A Source is already open.  Close Source before Selecting a New Source");
        return TWRC_FAILURE;
    }
    TW_IDENTITY chosen{};
    // This call's result is not checked. chosen reaches sourceIdentity_ only when MSG_USERSELECT
    // succeeds, so a cancelled selection keeps the previous identity.
    CallDSMEntry(&appIdentity_, nullptr, DG_CONTROL, DAT_IDENTITY, MSG_GETDEFAULT, &chosen);
    const TW_UINT16 rc = CallDSMEntry(&appIdentity_, nullptr, DG_CONTROL, DAT_IDENTITY, MSG_USERSELECT, &chosen);
    if (rc == TWRC_SUCCESS) sourceIdentity_ = chosen;
    return rc;
}

TW_UINT16 TzalTWAINKernel::GetSourcePath(QString& path) {
    TW_TWUNKIDENTITY unknown{};
    unknown.identity = sourceIdentity_;
    const TW_UINT16 rc = CallDSMEntry(&appIdentity_, nullptr, DG_CONTROL, DAT_TWUNKIDENTITY, MSG_GET, &unknown);
    // strnlen stops at the field's size, so a path that fills the field with no terminator is
    // still bounded.
    path = rc == TWRC_SUCCESS
               ? QString::fromLocal8Bit(unknown.dsPath, qsizetype(strnlen(unknown.dsPath, sizeof unknown.dsPath)))
               : QString();
    return rc;
}

void TzalTWAINKernel::RaiseEnableMenus() {
    // Raised only when there is a parent object.
    if (OnEnableMenus && parent_) OnEnableMenus(*this);
}

// --- the message hook --------------------------------------------------------

void TzalTWAINKernel::StartMessagePump() {
    // Installing twice would make the hook its own oldOnMessage_, and it would then chain to
    // itself without end.
    if (platform::ApplicationOnMessage() == messageHook_) return;
    LogMessage("#M Start TWAIN message pump");
    if (platform::ApplicationOnMessage()) LogMessage("#M Application uses Application.OnMessage");
    oldOnMessage_ = platform::ApplicationOnMessage();
    platform::SetApplicationOnMessage(messageHook_);
}

void TzalTWAINKernel::EndMessagePump() {
    // A handler installed over ours keeps its place; it chains to us itself.
    if (platform::ApplicationOnMessage() != messageHook_) return;
    platform::SetApplicationOnMessage(oldOnMessage_);
    // Cleared, so a later AppMessageHook chains to nothing.
    oldOnMessage_ = {};
    LogMessage("#M End TWAIN message pump");
}

void TzalTWAINKernel::AppMessageHook(platform::MSG& msg, bool& handled) {
    // A message the source claimed is not passed on to the previous handler.
    if (dsOpen_ && ProcessSourceMessage(msg)) handled = true;
    if (!handled && oldOnMessage_) oldOnMessage_(msg, handled);
}

bool TzalTWAINKernel::ProcessSourceMessage(platform::MSG& msg) {
    TW_UINT16 rc = TWRC_NOTDSEVENT;
    if (dsmOpen_ && dsOpen_) {
        TW_EVENT event{};
        event.pEvent = &msg;
        event.TWMessage = MSG_NULL;
        rc = CallDSMEntry(&appIdentity_, &sourceIdentity_, DG_CONTROL, DAT_EVENT, MSG_PROCESSEVENT, &event);
        // After an exception the manager has been dropped, so the event record is not read.
        if (rc != TWRC_EXCEPTION) HandleSourceMessage(msg, event.TWMessage);
    }
    // The event may have closed the source (MSG_CLOSEDSREQ) or dropped the manager (an exception);
    // these checks tidy up after either.
    if (!dsOpen_) RaiseEnableMenus();
    if (!dsmOpen_) EndMessagePump();
    return rc == TWRC_DSEVENT;
}

void TzalTWAINKernel::HandleSourceMessage(platform::MSG& msg, TW_UINT16 sourceMessage) {
    switch (sourceMessage) {
    case MSG_XFERREADY:
        // A ready signal seen from inside a running transfer (a nested event
        // loop) waits for that transfer to end instead of starting another.
        if (transferring_) {
            platform::PostMessage(msg.hwnd, msg.message, msg.wParam, msg.lParam);
            return;
        }
        // State 6 is set even when acquireMode_ is 0 and nothing is transferred;
        // DropPendingTransfers in the derived class relies on that state to discard such images.
        state_ = 6;
        if (acquireMode_ > 0) {
            if (OnXferReady) OnXferReady(*this);
            // Reset on every way out: a transfer may end in an exception
            // that the application is meant to see.
            struct Running {
                bool& flag;
                explicit Running(bool& f) : flag(f) { flag = true; }
                ~Running() { flag = false; }
            } running(transferring_);
            // Runs inside the message hook, with transferring_ set for its whole duration.
            TransferImages();
        }
        return;
    case MSG_CLOSEDSREQ:
        // CloseAll runs before OnCloseSource, so the handler sees the session closed as far as
        // CloseAll could take it.
        CloseAll();
        if (OnCloseSource) OnCloseSource(*this);
        return;
    case MSG_DEVICEEVENT:
        DoDeviceEvent();
        return;
    default:
        return;
    }
}
