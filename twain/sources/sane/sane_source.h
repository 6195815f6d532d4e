#pragma once
// One SANE device opened by one application: a page provider for the kit's
// source session (which keeps the protocol's states and order), with the
// capabilities its options give and its pages scanned on a worker thread.
//
// Enabling the source without its window starts the first page at once
// (with the window, its Scan button does); XFERREADY is posted when that
// page is complete, unless the user cancelled it in the progress window
// meanwhile. Every further page of a batch is started when the
// application ends the one before, and the session waits for it while the
// application's windows stay alive. The batch ends when the application's
// count is reached, when a flatbed gave its page, or when the feeder is
// empty.
#include "platform/window_handles.h"
#include "twain/protocol/twain_constants.h"
#include "twain/protocol/twain_types.h"
#include "twain/sources/kit/capability_store.h"
#include "twain/sources/kit/kept_settings.h"
#include "twain/sources/kit/source_session.h"
#include "twain/sources/sane/option_mapping.h"
#include "twain/sources/sane/options_dialog.h"
#include "twain/sources/sane/sane_device.h"
#include "twain/sources/sane/scan_worker.h"

#include <QPointer>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace sane_source {

// The window message that carries the source's news to the application.
inline constexpr uint32_t kSourceMessage = platform::WM_USER + 0x2a3;

// How a transfer fails when SANE stops a page so: the condition code, and
// the device's own reason where TWAIN 1.9 has no code for it. An empty
// feeder is named only when the page was to come from the feeder.
source_kit::PageFailure FailureOf(SANE_Status status, bool fromFeeder);

class SaneSource : private source_kit::PageProvider {
public:
    // Takes the open device; Ok() tells whether it opened. The capabilities'
    // defaults are read from the device unless given; the capabilities of
    // the options named in restored (the user's, put back on the device)
    // start from the device.
    explicit SaneSource(std::unique_ptr<SaneDevice> device,
                        const std::optional<OptionMapping::Defaults>& defaults = std::nullopt,
                        const std::vector<std::string>& restored = {});
    ~SaneSource() override;
    SaneSource(const SaneSource&) = delete;
    SaneSource& operator=(const SaneSource&) = delete;

    // One triplet from the application (never DAT_IDENTITY, which the module
    // answers). Fills the condition code on failure.
    TW_UINT16 Entry(TW_UINT32 dg, TW_UINT16 dat, TW_UINT16 msg, TW_MEMREF data) {
        return session_.Entry(dg, dat, msg, data);
    }
    // MSG_CLOSEDS: allowed in state 4 only (TWCC_SEQERROR otherwise).
    TW_UINT16 Close() { return session_.Close(); }
    // What the next opening of this device starts from.
    source_kit::KeptSettings Keep() const { return session_.Keep(); }
    void Restore(const source_kit::KeptSettings& kept) { session_.Restore(kept); }

    // The protocol's state number, 4 to 7.
    int State() const { return int(session_.State()); }
    SaneDevice& Device() { return *device_; }
    source_kit::CapabilityStore& Caps() override { return caps_; }
    OptionsDialog* Dialog() const { return dialog_; }
    // The window shown while pages are waited for and handed over.
    source_kit::ProgressWindow* Progress() const { return session_.Progress(); }

    // The user set the option in the source's window: it is kept for this
    // device, and the capabilities follow the device.
    void UserSet(int option);

    // What the source's window does: Scan starts the first page of a batch
    // (state 5 only), Cancel asks the application to close the source.
    bool Scan() { return session_.Scan(); }
    void RequestClose() { session_.RequestClose(); }

private:
    // The page provider.
    TW_UINT16 Enable(bool showUi) override;
    void OpenWindow(QWidget* owner) override;
    void CloseWindow() override;
    QWidget* Window() const override;
    bool StartBatch() override;
    bool HasBatch() override { return worker_ != nullptr; }
    int BatchSize() override;
    void StartNextPage() override { StartPage(false); }
    bool NextPageSettled() override;
    bool NextPageComes() override;
    void EndBatch() override;
    bool PageArrived() override;
    void Wait(std::chrono::milliseconds limit) override;
    void CancelPage() override;
    TW_UINT16 TakePage(source_kit::ReadyPage& page, source_kit::PageFailure& failure) override;
    std::optional<source_kit::PageShape> ExpectedShape() override;
    TW_UINT16 ExpectedPixelType() override;
    bool KnowsSecondFileSetup() const override { return true; }
    std::string Title() const override;

    // A page is scanned; the first of a batch is announced when complete.
    void StartPage(bool announce);
    // What the page at hand is scanned with, as the device announced it:
    // once the page started, what it started with.
    std::optional<SANE_Parameters> PageParameters() const;
    bool FromFeeder() const;
    // Whether the device still answers; one that went silent is lost.
    bool Answering();

    std::shared_ptr<SaneDevice> device_;  // shared with a scan thread winding down
    OptionMapping mapping_;
    source_kit::CapabilityStore caps_;
    source_kit::SourceSession session_;
    QPointer<OptionsDialog> dialog_;
    std::unique_ptr<ScanWorker> worker_;
    std::unique_ptr<ScanWorker> stopping_;  // a cancelled page the device has not ended yet: the next waits for it
    std::optional<SanePage> page_;  // the page being transferred
    SANE_Status pageStatus_ = SANE_STATUS_GOOD;
    bool deviceLost_ = false;
};

}  // namespace sane_source
