#pragma once
// One virtual scanner opened by one application: the protocol's states 4
// to 7 (a call out of order fails with TWCC_SEQERROR), its capabilities,
// the pages it delivers through native, memory and file transfers, its
// messages to the application and its own window when ShowUI asks for one.
//
// States: 4 open; 5 enabled (ENABLEDS); 6 a transfer is ready (the
// application took the posted XFERREADY); 7 an image is being transferred.
#include "platform/window_handles.h"
#include "twain/protocol/twain_constants.h"
#include "twain/protocol/twain_types.h"
#include "twain/sources/kit/capability_store.h"
#include "twain/sources/kit/file_setup.h"
#include "twain/sources/kit/kept_settings.h"
#include "twain/sources/kit/source_base.h"
#include "twain/sources/virtual/progress_window.h"
#include "twain/sources/virtual/scan_dialog.h"
#include "twain/sources/virtual/scan_image.h"
#include "twain/sources/virtual/virtual_profile.h"

#include <QPointer>
#include <deque>
#include <string>

namespace virtual_scanner {

// The kit's capability store and containers serve the virtual scanner as
// they are.
using namespace source_kit;

// The window message that carries the source's news to the application.
inline constexpr uint32_t kSourceMessage = platform::WM_USER + 0x2a1;

class VirtualSource : public SourceBase {
public:
    explicit VirtualSource(const Profile& profile);
    ~VirtualSource();
    VirtualSource(const VirtualSource&) = delete;
    VirtualSource& operator=(const VirtualSource&) = delete;

    // One triplet from the application (never DAT_IDENTITY, which the module
    // answers). Fills Condition() on failure.
    TW_UINT16 Entry(TW_UINT32 dg, TW_UINT16 dat, TW_UINT16 msg, TW_MEMREF data);

    // MSG_CLOSEDS: allowed in state 4 only (TWCC_SEQERROR otherwise).
    TW_UINT16 Close() { return state_ == 4 ? TW_UINT16(0) : SeqError(); }
    // What the next opening of this scanner starts from.
    KeptSettings Keep() const;
    void Restore(const KeptSettings& kept);

    int State() const { return state_; }
    const Profile& ThisProfile() const { return profile_; }
    CapabilityStore& Caps() { return caps_; }
    // Sheets in the feeder (one platen for a flatbed).
    int Sheets() const { return sheets_; }
    void SetSheets(int sheets) { sheets_ = sheets > 0 ? sheets : 1; }
    // Memory transfers pad rows to 4 bytes when set.
    void SetPadMemoryRows(bool pad) { padMemoryRows_ = pad; }
    // The page the next transfer delivers, as the application would see it.
    ScanImage NextImage() const;

    // What the scanner's own window does: Scan posts XFERREADY (state 5
    // only), Cancel asks to be closed.
    bool Scan();
    void RequestClose();
    // A device event the application asked for (CAP_DEVICEEVENT) is queued
    // and announced; others are dropped. False when dropped.
    bool QueueDeviceEvent(TW_UINT32 event);
    ScanDialog* Dialog() const { return dialog_; }
    // The window shown while pages are scanned and handed over; nullptr
    // between batches or when indicators are off.
    ProgressWindow* Progress() const { return progress_; }

private:
    TW_UINT16 Control(TW_UINT16 dat, TW_UINT16 msg, TW_MEMREF data);
    TW_UINT16 Image(TW_UINT16 dat, TW_UINT16 msg, TW_MEMREF data);
    TW_UINT16 Capability(TW_UINT16 msg, TW_CAPABILITY& cap);
    TW_UINT16 UserInterface(TW_UINT16 msg, TW_USERINTERFACE& ui);
    TW_UINT16 ProcessEvent(TW_EVENT& event);
    TW_UINT16 PendingTransfers(TW_UINT16 msg, TW_PENDINGXFERS& pending);
    TW_UINT16 SetupFile(TW_UINT16 msg, TW_UINT16 dat, TW_MEMREF data);
    TW_UINT16 ImageInfo(TW_IMAGEINFO& info);
    TW_UINT16 ImageLayout(TW_UINT16 msg, TW_IMAGELAYOUT& layout);
    TW_UINT16 Palette(TW_UINT16 msg, TW_PALETTE8& palette);
    TW_UINT16 DeviceEvent(TW_DEVICEEVENT& event);
    TW_UINT16 NativeTransfer(TW_HANDLE* out);
    TW_UINT16 MemoryTransfer(TW_IMAGEMEMXFER& strip);
    TW_UINT16 FileTransfer();
    // The checks every transfer starts with: state, the fault switches.
    TW_UINT16 StartTransfer();
    // The indicator window for a page about to be scanned, when the
    // application wants indicators or the scanner's own window is open;
    // nullptr otherwise. It stays up until the batch ends.
    ProgressWindow* BeginProgress(const ScanImage& image);
    void EndProgress();
    // The user cancelled from the indicator window: this transfer ends
    // cancelled and nothing more of the batch is scanned.
    TW_UINT16 CancelledByUser();

    void BuildCapabilities();
    int TotalTransfers() const;
    void CloseDialog();
    uint32_t MemoryRowBytes(const ScanImage& image) const;

    const Profile& profile_;
    CapabilityStore caps_;
    int state_ = 4;
    QPointer<ScanDialog> dialog_;
    QPointer<ProgressWindow> progress_;
    int sheets_ = 1;
    bool padMemoryRows_ = false;
    int pending_ = 0;        // transfers left in this batch, the current one included
    int ended_ = 0;          // images ended since ENABLEDS, transferred or skipped
    int started_ = 0;        // transfers started since ENABLEDS, for the fault switches
    int nextRow_ = 0;        // of a memory transfer in progress
    FileSetup file_{.name = {}, .format = 2};  // TWFF_BMP
    bool fileNamed_ = false;  // the application set file_ up
    std::deque<TW_DEVICEEVENT> events_;
};

}  // namespace virtual_scanner
