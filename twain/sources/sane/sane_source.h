#pragma once
// One SANE device opened by one application: the protocol's states 4 to 7
// (a call out of order fails with TWCC_SEQERROR), the capabilities its
// options give, and its pages through native, memory and file transfers.
//
// Pages are scanned on a worker thread. Enabling the source without its
// window starts the first page at once (with the window, its Scan button
// does); XFERREADY is posted when that page is complete. Every further page
// of a batch is started when the application ends the one before, and a
// transfer waits for it. The batch ends when the application's count is
// reached, when a flatbed gave its page, or when the feeder is empty.
#include "platform/window_handles.h"
#include "twain/protocol/twain_constants.h"
#include "twain/protocol/twain_types.h"
#include "twain/sources/kit/capability_store.h"
#include "twain/sources/kit/file_setup.h"
#include "twain/sources/kit/kept_settings.h"
#include "twain/sources/kit/source_base.h"
#include "twain/sources/sane/option_mapping.h"
#include "twain/sources/sane/options_dialog.h"
#include "twain/sources/sane/sane_device.h"
#include "twain/sources/sane/scan_worker.h"

#include <QPointer>
#include <memory>
#include <optional>

namespace sane_source {


// The window message that carries the source's news to the application.
inline constexpr uint32_t kSourceMessage = platform::WM_USER + 0x2a3;

// The condition code a transfer fails with when SANE stops a page so.
TW_UINT16 ConditionOf(SANE_Status status);

class SaneSource : public source_kit::SourceBase {
public:
    // Takes the open device; Ok() tells whether it opened. The capabilities'
    // defaults are read from the device unless given.
    explicit SaneSource(std::unique_ptr<SaneDevice> device,
                        const std::optional<OptionMapping::Defaults>& defaults = std::nullopt);
    OptionMapping::Defaults Defaults() const { return mapping_.TakenDefaults(); }
    ~SaneSource();
    SaneSource(const SaneSource&) = delete;
    SaneSource& operator=(const SaneSource&) = delete;

    // One triplet from the application (never DAT_IDENTITY, which the module
    // answers). Fills the condition code on failure.
    TW_UINT16 Entry(TW_UINT32 dg, TW_UINT16 dat, TW_UINT16 msg, TW_MEMREF data);
    // MSG_CLOSEDS: allowed in state 4 only (TWCC_SEQERROR otherwise).
    TW_UINT16 Close();
    // What the next opening of this device starts from.
    source_kit::KeptSettings Keep() const;
    void Restore(const source_kit::KeptSettings& kept);

    int State() const { return state_; }
    SaneDevice& Device() { return *device_; }
    source_kit::CapabilityStore& Caps() { return caps_; }
    OptionsDialog* Dialog() const { return dialog_; }

    // What the source's window does: Scan starts the first page of a batch
    // (state 5 only), Cancel asks the application to close the source.
    bool Scan();
    void RequestClose();

private:
    TW_UINT16 Control(TW_UINT16 dat, TW_UINT16 msg, TW_MEMREF data);
    TW_UINT16 Image(TW_UINT16 dat, TW_UINT16 msg, TW_MEMREF data);
    TW_UINT16 Capability(TW_UINT16 msg, TW_CAPABILITY& cap);
    TW_UINT16 Enable(const TW_USERINTERFACE& ui);
    TW_UINT16 Disable();
    TW_UINT16 ProcessEvent(TW_EVENT& event);
    TW_UINT16 Pending(TW_UINT16 msg, TW_PENDINGXFERS& pending);
    TW_UINT16 FileSetupCall(TW_UINT16 dat, TW_UINT16 msg, TW_MEMREF data);
    TW_UINT16 Layout(TW_UINT16 msg, TW_IMAGELAYOUT& layout);
    TW_UINT16 Palette(TW_UINT16 msg, TW_PALETTE8& palette);
    TW_UINT16 ImageInfo(TW_IMAGEINFO& info);
    TW_UINT16 SetupMemory(TW_SETUPMEMXFER& setup);
    TW_UINT16 Native(TW_HANDLE* out);
    TW_UINT16 Memory(TW_IMAGEMEMXFER& strip);
    TW_UINT16 File();

    // The page the next transfer delivers, waiting for the worker; a
    // failure (with its condition set) when the page did not come.
    TW_UINT16 AwaitPage();
    // The scanned page once the worker is done; nullptr when it failed.
    const SanePage* ReadyPage();
    // Ends the transfer of a page: the batch goes on or ends.
    void PageEnded();
    bool StartPage();
    void EndBatch();
    int PagesWanted() const;
    void CloseDialog();

    std::unique_ptr<SaneDevice> device_;
    OptionMapping mapping_;
    source_kit::CapabilityStore caps_;
    int state_ = 4;
    QPointer<OptionsDialog> dialog_;
    std::unique_ptr<ScanWorker> worker_;
    std::optional<SanePage> page_;  // the page being transferred
    SANE_Status pageStatus_ = SANE_STATUS_GOOD;
    int ended_ = 0;       // pages ended in this batch, transferred or skipped
    bool batchOver_ = false;  // nothing follows the current page
    bool deviceLost_ = false;
    int nextRow_ = 0;     // of a memory transfer in progress
    source_kit::FileSetup file_;
    bool fileNamed_ = false;  // the application set file_ up
};

}  // namespace sane_source
