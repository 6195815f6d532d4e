#pragma once
// The lowest layer of the scanning component: it loads the source manager,
// sends every call through one routine that logs it and asks for the
// condition code of failures, keeps the TWAIN state (1 to 7) and what is
// open, owns the application's identity and the current source's, and hooks
// the application's message handler so that an enabled source sees the
// messages posted to it.
#include "platform/message_hook.h"
#include "twain/app/source_manager_library.h"
#include "twain/data/twain_enums.h"
#include "twain/data/twain_log.h"
#include "twain/protocol/status_reason.h"
#include "twain/protocol/twain_types.h"

#include <QString>
#include <functional>
#include <memory>

class QObject;

class TzalTWAINKernel {
public:
    // (kernel, DG, DAT, Cap, MSG, return code, condition code)
    using TFailureEvent = std::function<void(TzalTWAINKernel&, int, TW_UINT16, TW_UINT16, TW_UINT16, TW_UINT16, TW_UINT16)>;
    using TNotifyEvent = std::function<void(TzalTWAINKernel&)>;

    // parent is the window handed to the manager and to the source's user
    // interface; without one the application object stands in. manager
    // defaults to the installed source manager.
    explicit TzalTWAINKernel(QObject* parent = nullptr, std::unique_ptr<TSourceManagerLibrary> manager = nullptr);
    virtual ~TzalTWAINKernel();
    TzalTWAINKernel(const TzalTWAINKernel&) = delete;
    TzalTWAINKernel& operator=(const TzalTWAINKernel&) = delete;

    TW_UINT16 CallDSMEntry(pTW_IDENTITY origin, pTW_IDENTITY dest, int dg, TW_UINT16 dat, TW_UINT16 msg,
                           TW_MEMREF data);
    // reason, when given, gets the source's reason beside the code.
    TW_UINT16 QueryStatus(TW_UINT16& conditionCode, pTW_IDENTITY dest, TwStatusReason* reason = nullptr);

    TW_UINT16 OpenDSM();
    TW_UINT16 CloseDSM();
    TW_UINT16 OpenDS();
    TW_UINT16 CloseDS();
    TW_UINT16 EnableDS(bool& showUI);
    TW_UINT16 DisableDS();
    void CloseAll();
    TW_UINT16 UserSelectDS();
    TW_UINT16 GetSourcePath(QString& path);

    bool ProcessSourceMessage(platform::MSG& msg);
    void AppMessageHook(platform::MSG& msg, bool& handled);
    void StartMessagePump();
    void EndMessagePump();

    void SetTWAINState(TW_UINT16 state) { state_ = state; }
    void LogMessage(const QString& text) const;
    void LogTriplet(bool toDS, int dg, TW_UINT16 dat, const void* data, TW_UINT16 msg, int rc, int cc,
                    TTwnErrorLevel level) const;
    void ResetLog() const;

    bool DSMOpen() const { return dsmOpen_; }
    bool DSOpen() const { return dsOpen_; }
    bool DSEnabled() const { return dsEnabled_; }
    TW_UINT16 TWAINState() const { return state_; }
    TW_UINT16 ReturnCode() const { return returnCode_; }
    TW_UINT16 ConditionCode() const { return conditionCode_; }
    // What the source said of the last failed call beyond its code (this
    // kit's sources only; None from others).
    TwStatusReason ConditionReason() const { return conditionReason_; }
    TTwnErrorLevel MessageLevel() const { return messageLevel_; }
    void SetMessageLevel(TTwnErrorLevel level) { messageLevel_ = level; }
    bool LogToFile() const { return logToFile_; }
    void SetLogToFile(bool on) { logToFile_ = on; }
    QString LogFilename() const { return log_.LogFilename(); }
    void SetLogFilename(const QString& name);
    const TzalTWAINLog& Log() const { return log_; }

    // The window handle the manager and the source's user interface get.
    uint32_t ParentHandle() const { return parentHandle_; }
    QObject* Parent() const { return parent_; }
    TW_IDENTITY& AppIdentity() { return appIdentity_; }
    const TW_IDENTITY& AppIdentity() const { return appIdentity_; }
    TW_IDENTITY& SourceIdentity() { return sourceIdentity_; }
    const TW_IDENTITY& SourceIdentity() const { return sourceIdentity_; }
    TW_UINT16 SourceProtocol() const { return sourceProtocol_; }
    // What ends an acquisition: 0 none running, 1 close everything after the
    // last image, 3 leave the source enabled.
    TW_UINT16 AcquireMode() const { return acquireMode_; }
    void SetAcquireMode(TW_UINT16 mode) { acquireMode_ = mode; }

    TFailureEvent OnFailure;
    TNotifyEvent OnCloseSource, OnEnableMenus, OnDisableMenus, OnXferReady;

protected:
    virtual void DoDeviceEvent() = 0;
    virtual void TransferImages() = 0;

private:
    void ConditionAfterCall(TW_UINT16 dat);
    void ForgetManager();
    void RaiseEnableMenus();
    void HandleSourceMessage(platform::MSG& msg, TW_UINT16 sourceMessage);

    std::unique_ptr<TSourceManagerLibrary> manager_;
    QObject* parent_ = nullptr;
    bool dsmOpen_ = false, dsOpen_ = false, dsEnabled_ = false;
    TW_UINT16 state_ = 1;
    TW_UINT16 returnCode_ = 0;
    TW_UINT16 conditionCode_ = 0;
    TwStatusReason conditionReason_ = TwStatusReason::None;
    TTwnErrorLevel messageLevel_ = ML_NONE;
    bool logToFile_ = false;
    TzalTWAINLog log_;
    uint32_t parentHandle_ = 0;
    TW_IDENTITY appIdentity_{};
    TW_IDENTITY sourceIdentity_{};
    TW_UINT16 sourceProtocol_ = 0;
    TW_UINT16 acquireMode_ = 0;
    bool transferring_ = false;
    platform::TMessageEvent oldOnMessage_;
    platform::TMessageEvent messageHook_;
};
