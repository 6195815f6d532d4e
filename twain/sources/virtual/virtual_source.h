#pragma once
// One virtual scanner opened by one application: a page provider for the
// kit's source session (which keeps the protocol's states and order), with
// its capabilities, the pages it renders from the pixel function, its
// fault switches, its device events and its own window when ShowUI asks
// for one.
#include "platform/window_handles.h"
#include "twain/protocol/twain_constants.h"
#include "twain/protocol/twain_types.h"
#include "twain/sources/kit/capability_store.h"
#include "twain/sources/kit/kept_settings.h"
#include "twain/sources/kit/source_session.h"
#include "twain/sources/virtual/scan_dialog.h"
#include "twain/sources/virtual/scan_image.h"
#include "twain/sources/virtual/virtual_profile.h"

#include <QPointer>
#include <deque>
#include <string>

namespace virtual_scanner {

// The kit's capability store, containers and session serve the virtual
// scanner as they are.
using namespace source_kit;

// The window message that carries the source's news to the application.
inline constexpr uint32_t kSourceMessage = platform::WM_USER + 0x2a1;

class VirtualSource : private PageProvider {
public:
    explicit VirtualSource(const Profile& profile);
    ~VirtualSource() override;
    VirtualSource(const VirtualSource&) = delete;
    VirtualSource& operator=(const VirtualSource&) = delete;

    // One triplet from the application (never DAT_IDENTITY, which the module
    // answers). Fills Condition() on failure.
    TW_UINT16 Entry(TW_UINT32 dg, TW_UINT16 dat, TW_UINT16 msg, TW_MEMREF data) {
        return session_.Entry(dg, dat, msg, data);
    }
    TW_UINT16 Condition() const { return session_.Condition(); }
    // MSG_CLOSEDS: allowed in state 4 only (TWCC_SEQERROR otherwise).
    TW_UINT16 Close() { return session_.Close(); }
    // What the next opening of this scanner starts from.
    KeptSettings Keep() const { return session_.Keep(); }
    void Restore(const KeptSettings& kept) { session_.Restore(kept); }

    // The protocol's state number, 4 to 7.
    int State() const { return int(session_.State()); }
    const Profile& ThisProfile() const { return profile_; }
    CapabilityStore& Caps() override { return caps_; }
    // Sheets in the feeder (one platen for a flatbed).
    int Sheets() const { return sheets_; }
    void SetSheets(int sheets) { sheets_ = sheets > 0 ? sheets : 1; }
    // Memory transfers pad rows to 4 bytes when set.
    void SetPadMemoryRows(bool pad) { padMemoryRows_ = pad; }
    // The page the next transfer delivers, as the application would see it.
    ScanImage NextImage() const;

    // What the scanner's own window does: Scan posts XFERREADY (state 5
    // only), Cancel asks to be closed.
    bool Scan() { return session_.Scan(); }
    void RequestClose() { session_.RequestClose(); }
    // A device event the application asked for (CAP_DEVICEEVENT) is queued
    // and announced; others are dropped. False when dropped.
    bool QueueDeviceEvent(TW_UINT32 event);
    ScanDialog* Dialog() const { return dialog_; }
    // The window shown while pages are scanned and handed over; nullptr
    // between batches or when indicators are off.
    ProgressWindow* Progress() const { return session_.Progress(); }

private:
    // The page provider.
    TW_UINT16 Capability(TW_UINT16 msg, TW_CAPABILITY& cap, TW_UINT16& condition) override;
    TW_UINT16 Enable(bool showUi) override;
    void Enabled() override;
    void OpenWindow(QWidget* owner) override;
    void CloseWindow() override;
    QWidget* Window() const override;
    bool StartBatch() override;
    int BatchSize() override;
    void StartNextPage() override {}
    void EndBatch() override {}
    bool PageArrived() override { return true; }
    TW_UINT16 TakePage(ReadyPage& page, PageFailure& failure) override;
    std::optional<PageShape> ExpectedShape() override;
    uint32_t MemoryRowBytes(const PageShape& shape) override;
    TW_UINT16 StartTransfer(int number, TW_UINT16& condition) override;
    void AdjustInfo(TW_IMAGEINFO& info) override;
    TW_UINT16 Palette(TW_UINT16 pixelType, TW_PALETTE8& palette, TW_UINT16& condition) override;
    TW_INT16 ReportedCount(int count) override;
    bool KnowsSecondFileSetup() const override;
    TW_UINT16 FileFormatFor(TW_UINT16 format) override;
    TW_UINT16 Other(TW_UINT32 dg, TW_UINT16 dat, TW_UINT16 msg, TW_MEMREF data, TW_UINT16& condition) override;
    std::string Title() const override { return profile_.productName; }

    void BuildCapabilities();

    const Profile& profile_;
    CapabilityStore caps_;
    SourceSession session_;
    QPointer<ScanDialog> dialog_;
    int sheets_ = 1;
    bool padMemoryRows_ = false;
    ScanImage page_;  // the page being handed over
    std::deque<TW_DEVICEEVENT> events_;
};

}  // namespace virtual_scanner
