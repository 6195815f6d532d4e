#pragma once
// The protocol's side of one open source, alike for every scanner: the
// states 4 to 7 and the triplets each allows (any other fails with
// TWCC_SEQERROR and changes nothing), the pending count of a batch, the
// file set-up, the image layout, and the wait for a page, which keeps the
// application's windows alive (behind the progress window when indicators
// are on or the source's own window is open) instead of blocking inside
// the manager call. What is scanned comes from a PageProvider: it starts a
// batch, says when a page is ready, hands it over and ends the batch, and
// its capability store holds the settings.
#include "twain/protocol/status_reason.h"
#include "twain/protocol/twain_constants.h"
#include "twain/protocol/twain_types.h"
#include "twain/sources/kit/capability_store.h"
#include "twain/sources/kit/file_setup.h"
#include "twain/sources/kit/kept_settings.h"
#include "twain/sources/kit/page_blocks.h"
#include "twain/sources/kit/progress_window.h"
#include "twain/sources/kit/source_base.h"

#include <QPointer>
#include <chrono>
#include <optional>
#include <string>

class QWidget;

namespace source_kit {

// The protocol's states of an open source.
enum class SessionState { Open = 4, Enabled = 5, Ready = 6, Transferring = 7 };

// A page that can be handed over: its shape and kind, and its rows in the
// two orders the transfers want. The rows stay valid until the page ends,
// except those a memory transfer (rgbRows) or a native one (nativeRows when
// given, else bgrRows) has read: such a transfer reads each row once, top
// row first, and cannot be repeated, so a provider may give their memory
// back as it goes.
struct ReadyPage {
    PageShape shape{};
    TW_UINT16 pixelType = 0;
    RowWriter bgrRows{};
    RowWriter rgbRows{};
    RowWriter nativeRows{};
};

// Why a page did not come: the condition code its transfer fails with, and
// the device's own reason where the code does not say it.
struct PageFailure {
    TW_UINT16 condition = TWCC_SUCCESS;
    TwStatusReason reason = TwStatusReason::None;
};

class PageProvider {
public:
    virtual ~PageProvider() = default;

    virtual CapabilityStore& Caps() = 0;
    // A capability triplet; the store answers unless the provider knows
    // better. TWRC_FAILURE with condition set on error.
    virtual TW_UINT16 Capability(TW_UINT16 msg, TW_CAPABILITY& cap, TW_UINT16& condition) {
        const TW_UINT16 rc = Caps().Handle(msg, cap, condition);
        return rc;
    }

    // ENABLEDS: TWCC_SUCCESS, or the condition it is refused with;
    // Enabled follows once the source is in state 5.
    virtual TW_UINT16 Enable(bool showUi) = 0;
    virtual void Enabled() {}
    // The provider's own window for ENABLEDS with ShowUI; closed at
    // DISABLEDS. Window() is nullptr while none is open.
    virtual void OpenWindow(QWidget* owner) = 0;
    virtual void CloseWindow() = 0;
    virtual QWidget* Window() const = 0;

    // A batch starts: the provider begins its first page and calls
    // SourceSession::Announce once it can be transferred; false when it
    // cannot start one now.
    virtual bool StartBatch() = 0;
    // Whether a batch was started (an announcement may outlive its batch).
    virtual bool HasBatch() { return true; }
    // When the batch is announced: how many images it holds, -1 unknown.
    virtual int BatchSize() = 0;
    // Another page of the batch is wanted. The device may take a while to
    // say whether it has one: NextPageSettled tells when it did, and
    // NextPageComes whether a page follows (false for an empty feeder).
    virtual void StartNextPage() = 0;
    virtual bool NextPageSettled() { return true; }
    virtual bool NextPageComes() { return true; }
    // The batch ends: after its last page, at MSG_RESET or DISABLEDS.
    virtual void EndBatch() = 0;

    // Whether the page at hand has come (or failed), without waiting.
    virtual bool PageArrived() = 0;
    // Waits at most this long for news from the device.
    virtual void Wait(std::chrono::milliseconds) {}
    // Stops the page at hand; it then arrives cancelled.
    virtual void CancelPage() {}
    // The page at hand once it arrived: TWRC_SUCCESS with page filled,
    // TWRC_CANCEL, or TWRC_FAILURE with failure set. A failure ends the
    // batch with this page.
    virtual TW_UINT16 TakePage(ReadyPage& page, PageFailure& failure) = 0;
    // The page as the device announces it before it comes (buffer sizes
    // asked ahead, the information of a page that did not come).
    virtual std::optional<PageShape> ExpectedShape() = 0;
    virtual TW_UINT16 ExpectedPixelType() { return TW_UINT16(Caps().Current(ICAP_PIXELTYPE)); }
    // Bytes of a memory transfer's row.
    virtual uint32_t MemoryRowBytes(const PageShape& shape) { return shape.PackedRowBytes(); }
    // The number-th transfer since ENABLEDS starts: TWRC_SUCCESS, or how it
    // ends at once (TWRC_FAILURE with condition, TWRC_CANCEL).
    virtual TW_UINT16 StartTransfer(int /*number*/, TW_UINT16& /*condition*/) { return TWRC_SUCCESS; }
    // The information of the page at hand, for a provider to correct.
    virtual void AdjustInfo(TW_IMAGEINFO&) {}
    // DAT_PALETTE8 of a page of pixelType.
    virtual TW_UINT16 Palette(TW_UINT16 pixelType, TW_PALETTE8& palette, TW_UINT16& condition);
    // The pending count as reported.
    virtual TW_INT16 ReportedCount(int count) { return TW_INT16(count); }

    // File set-up: whether DAT_SETUPFILEXFER2 is known, and the format a
    // file asked in format is written in.
    virtual bool KnowsSecondFileSetup() const = 0;
    virtual TW_UINT16 FileFormatFor(TW_UINT16 format) { return format; }

    // Triplets of the provider's own (device events); TWCC_BADPROTOCOL by
    // default.
    virtual TW_UINT16 Other(TW_UINT32 dg, TW_UINT16 dat, TW_UINT16 msg, TW_MEMREF data, TW_UINT16& condition);

    // The title of the progress window.
    virtual std::string Title() const = 0;
};

class SourceSession : public SourceBase {
public:
    // message is the window message the source posts its news with.
    SourceSession(PageProvider& provider, uint32_t message);
    ~SourceSession();
    SourceSession(const SourceSession&) = delete;
    SourceSession& operator=(const SourceSession&) = delete;

    // One triplet from the application (never DAT_IDENTITY, which the
    // module answers). Fills Condition() on failure.
    TW_UINT16 Entry(TW_UINT32 dg, TW_UINT16 dat, TW_UINT16 msg, TW_MEMREF data);
    // MSG_CLOSEDS: allowed in state 4 only.
    TW_UINT16 Close();

    SessionState State() const { return state_; }
    // The number of the image the next transfer delivers in this enabling,
    // counting every image ended, transferred or skipped.
    int PageNumber() const { return ended_ + 1; }
    // The first page of a batch can be transferred: XFERREADY is posted.
    // Safe from any thread.
    void Announce() const;
    // Nothing of the batch follows the page at hand: its ENDXFER ends the
    // batch.
    void LastPage() { batchOver_ = true; }
    // The source's own window asks for a batch (state 5 only).
    bool Scan();
    void RequestClose() const;
    // Posted to the application's window (device events).
    bool Notify(TW_UINT16 twMessage) const { return Post(twMessage); }
    // The window shown while pages are waited for and handed over;
    // nullptr between batches or when indicators are off.
    ProgressWindow* Progress() const { return progress_; }

    // What the next opening of the source starts from, and putting it back.
    KeptSettings Keep() const;
    void Restore(const KeptSettings& kept);

private:
    TW_UINT16 Control(TW_UINT16 dat, TW_UINT16 msg, TW_MEMREF data);
    TW_UINT16 Image(TW_UINT16 dat, TW_UINT16 msg, TW_MEMREF data);
    TW_UINT16 Capability(TW_UINT16 msg, TW_CAPABILITY& cap);
    TW_UINT16 Enable(const TW_USERINTERFACE& ui);
    TW_UINT16 Disable();
    TW_UINT16 ProcessEvent(TW_EVENT& event);
    TW_UINT16 Pending(TW_UINT16 msg, TW_PENDINGXFERS& pending);
    TW_UINT16 FileSetupCall(TW_UINT16 dat, TW_UINT16 msg, TW_MEMREF data);
    TW_UINT16 SetupMemory(TW_SETUPMEMXFER& setup);
    TW_UINT16 Layout(TW_UINT16 msg, TW_IMAGELAYOUT& layout);
    TW_UINT16 Palette(TW_UINT16 msg, TW_PALETTE8& palette);
    TW_UINT16 ImageInfo(TW_IMAGEINFO& info);
    TW_UINT16 Native(TW_HANDLE* out);
    TW_UINT16 Memory(TW_IMAGEMEMXFER& strip);
    TW_UINT16 File();

    // The checks a transfer starts with, and the page it hands over.
    TW_UINT16 StartTransfer();
    // The page at hand, waited for while the application's windows live
    // on: TWRC_SUCCESS with page_ set, TWRC_CANCEL, or TWRC_FAILURE with
    // failure set. Asking again gives the same answer.
    TW_UINT16 FetchPage(PageFailure& failure);
    // FetchPage for a transfer: a page that did not come ends it and the
    // batch.
    TW_UINT16 AwaitPage();
    // Waits until done() while the user can still reach Cancel (false when
    // the user cancelled meanwhile).
    bool WaitUntil(const std::function<bool()>& done);
    void PageEnded();
    void EndBatch();
    TW_UINT16 Cancelled();
    // A batch starts in state 5; while its first page is read the progress
    // window shows, and its Cancel ends the batch before it is announced.
    bool StartBatch();
    void CancelFirstPage();

    // The progress window of the batch, when indicators are on or the
    // source's window is open; it stays until the batch ends.
    ProgressWindow* ProgressFor();
    // The window for the page at hand, inside a call.
    ProgressWindow* BeginProgress(int rows);
    void EndProgress();
    RowProgress ProgressOf(ProgressWindow* window);

    PageProvider& provider_;
    SessionState state_ = SessionState::Open;
    QPointer<ProgressWindow> progress_;
    int pending_ = 0;          // images left in the batch, the current one included; -1 unknown
    bool batchOver_ = false;   // nothing follows the current image
    int ended_ = 0;            // images ended since ENABLEDS, transferred or skipped
    int started_ = 0;          // transfers started since ENABLEDS
    int nextRow_ = 0;          // of a memory transfer in progress
    std::optional<ReadyPage> page_;  // the page being transferred
    FileSetup file_{.name = {}, .format = TWFF_BMP};
    bool fileNamed_ = false;   // the application set file_ up
};

}  // namespace source_kit
