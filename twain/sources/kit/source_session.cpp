#include "twain/sources/kit/source_session.h"

#include "platform/global_memory.h"
#include "twain/sources/kit/layout_call.h"
#include "twain/sources/kit/source_window.h"

#include <QWidget>
#include <algorithm>

namespace source_kit {
namespace {

// How long one wait for the device lasts before the windows get a turn.
constexpr std::chrono::milliseconds kWaitSlice{20};

bool IsTransfer(TW_UINT16 dat) {
    return dat == DAT_IMAGENATIVEXFER || dat == DAT_IMAGEMEMXFER || dat == DAT_IMAGEFILEXFER;
}

}  // namespace

TW_UINT16 PageProvider::Palette(TW_UINT16 pixelType, TW_PALETTE8& palette, TW_UINT16& condition) {
    // Grey pages are the only ones with a table of their own.
    if (pixelType != TWPT_GRAY) {
        condition = TWCC_BADPROTOCOL;
        return TWRC_FAILURE;
    }
    palette.NumColors = 256;
    palette.PaletteType = TWPA_GRAY;
    for (int i = 0; i < 256; ++i) palette.Colors[i] = TW_ELEMENT8{uint8_t(i), uint8_t(i), uint8_t(i), uint8_t(i)};
    return TWRC_SUCCESS;
}

TW_UINT16 PageProvider::Other(TW_UINT32, TW_UINT16, TW_UINT16, TW_MEMREF, TW_UINT16& condition) {
    condition = TWCC_BADPROTOCOL;
    return TWRC_FAILURE;
}

SourceSession::SourceSession(PageProvider& provider, uint32_t message) : SourceBase(message), provider_(provider) {}

SourceSession::~SourceSession() { EndProgress(); }

TW_UINT16 SourceSession::Close() { return state_ == SessionState::Open ? TW_UINT16(TWRC_SUCCESS) : SeqError(); }

KeptSettings SourceSession::Keep() const {
    KeptSettings kept{.caps = provider_.Caps().Kept()};
    if (fileNamed_) kept.file = file_;
    return kept;
}

void SourceSession::Restore(const KeptSettings& kept) {
    provider_.Caps().Restore(kept.caps);
    if (kept.file) {
        file_ = *kept.file;
        fileNamed_ = true;
    }
}

void SourceSession::Announce() const { Post(MSG_XFERREADY); }

void SourceSession::RequestClose() const { Post(MSG_CLOSEDSREQ); }

bool SourceSession::Scan() { return state_ == SessionState::Enabled && StartBatch(); }

bool SourceSession::StartBatch() {
    if (!provider_.StartBatch()) return false;
    // A real device may take long over the first page (all of it at a high
    // resolution), while the application runs on: the window shows from
    // the start, and its Cancel reaches the device at once.
    if (provider_.PageArrived()) return true;
    if (ProgressWindow* progress = ProgressFor()) {
        progress->Show(PageNumber(), 0);
        progress->OnCancel([this] { CancelFirstPage(); });
    }
    return true;
}

void SourceSession::CancelFirstPage() {
    // Answered inside the window's Cancel: the window goes once control is
    // back in the event loop.
    if (ProgressWindow* progress = progress_) {
        progress_ = nullptr;
        progress->hide();
        progress->deleteLater();
    }
    EndBatch();
    // Without a window of its own the source has nothing left to offer the
    // user, and the application, which never heard of the batch, would wait.
    if (!provider_.Window()) RequestClose();
}

// --- routing ---------------------------------------------------------------------

TW_UINT16 SourceSession::Entry(TW_UINT32 dg, TW_UINT16 dat, TW_UINT16 msg, TW_MEMREF data) {
    if (dg == DG_CONTROL && dat == DAT_STATUS) return AnswerStatus(data);
    // A file transfer has no record: the file was named at set-up.
    if (!data && dat != DAT_IMAGEFILEXFER) return Fail(TWCC_BADVALUE);
    if (dg == DG_CONTROL) return Control(dat, msg, data);
    if (dg == DG_IMAGE) return Image(dat, msg, data);
    return Fail(TWCC_BADPROTOCOL);
}

TW_UINT16 SourceSession::Control(TW_UINT16 dat, TW_UINT16 msg, TW_MEMREF data) {
    switch (dat) {
    case DAT_CAPABILITY: return Capability(msg, *static_cast<TW_CAPABILITY*>(data));
    case DAT_PENDINGXFERS: return Pending(msg, *static_cast<TW_PENDINGXFERS*>(data));
    case DAT_SETUPFILEXFER:
    case DAT_SETUPFILEXFER2: return FileSetupCall(dat, msg, data);
    case DAT_USERINTERFACE:
        if (msg == MSG_ENABLEDS) return Enable(*static_cast<TW_USERINTERFACE*>(data));
        if (msg == MSG_DISABLEDS) return Disable();
        return Fail(TWCC_BADPROTOCOL);
    case DAT_EVENT:
        if (msg != MSG_PROCESSEVENT) return Fail(TWCC_BADPROTOCOL);
        return ProcessEvent(*static_cast<TW_EVENT*>(data));
    case DAT_SETUPMEMXFER:
        if (msg != MSG_GET) return Fail(TWCC_BADPROTOCOL);
        return SetupMemory(*static_cast<TW_SETUPMEMXFER*>(data));
    case DAT_XFERGROUP:
        if (msg != MSG_GET) return Fail(TWCC_BADPROTOCOL);
        *static_cast<TW_UINT32*>(data) = DG_IMAGE;
        return TWRC_SUCCESS;
    default: {
        TW_UINT16 condition = TWCC_SUCCESS;
        const TW_UINT16 rc = provider_.Other(DG_CONTROL, dat, msg, data, condition);
        return rc == TWRC_FAILURE ? Fail(condition) : rc;
    }
    }
}

TW_UINT16 SourceSession::Image(TW_UINT16 dat, TW_UINT16 msg, TW_MEMREF data) {
    if (dat == DAT_IMAGELAYOUT) return Layout(msg, *static_cast<TW_IMAGELAYOUT*>(data));
    if (dat == DAT_PALETTE8) return Palette(msg, *static_cast<TW_PALETTE8*>(data));
    if (msg != MSG_GET && (dat == DAT_IMAGEINFO || IsTransfer(dat))) return Fail(TWCC_BADPROTOCOL);
    switch (dat) {
    case DAT_IMAGEINFO: return ImageInfo(*static_cast<TW_IMAGEINFO*>(data));
    case DAT_IMAGENATIVEXFER: return Native(static_cast<TW_HANDLE*>(data));
    case DAT_IMAGEMEMXFER: return Memory(*static_cast<TW_IMAGEMEMXFER*>(data));
    case DAT_IMAGEFILEXFER: return File();
    default: {
        TW_UINT16 condition = TWCC_SUCCESS;
        const TW_UINT16 rc = provider_.Other(DG_IMAGE, dat, msg, data, condition);
        return rc == TWRC_FAILURE ? Fail(condition) : rc;
    }
    }
}

// --- states 4 and 5 -------------------------------------------------------------------

TW_UINT16 SourceSession::Capability(TW_UINT16 msg, TW_CAPABILITY& cap) {
    // Settings change only while the source is open but not enabled.
    const bool changes = msg == MSG_SET || msg == MSG_RESET || msg == MSG_RESETALL;
    if (changes && state_ != SessionState::Open) return SeqError();
    TW_UINT16 condition = TWCC_SUCCESS;
    const TW_UINT16 rc = provider_.Capability(msg, cap, condition);
    return rc == TWRC_FAILURE ? Fail(condition) : rc;
}

TW_UINT16 SourceSession::Enable(const TW_USERINTERFACE& ui) {
    if (state_ != SessionState::Open) return SeqError();
    if (const TW_UINT16 refused = provider_.Enable(ui.ShowUI != 0); refused != TWCC_SUCCESS) return Fail(refused);
    // The window id travels in the handle field.
    SetParent(ui);
    state_ = SessionState::Enabled;
    ended_ = started_ = 0;
    batchOver_ = false;
    if (ui.ShowUI)
        provider_.OpenWindow(OwnerWindow(Parent()));
    else
        StartBatch();
    provider_.Enabled();
    return TWRC_SUCCESS;
}

TW_UINT16 SourceSession::Disable() {
    if (state_ != SessionState::Enabled) return SeqError();
    provider_.CloseWindow();
    EndBatch();
    state_ = SessionState::Open;
    return TWRC_SUCCESS;
}

TW_UINT16 SourceSession::ProcessEvent(TW_EVENT& event) {
    if (state_ == SessionState::Open) return SeqError();
    if (Claim(event) == TWRC_NOTDSEVENT) return TWRC_NOTDSEVENT;
    if (event.TWMessage != MSG_XFERREADY) return TWRC_DSEVENT;
    // A batch announced when the application already left state 5 (it
    // disabled the source meanwhile) is spent.
    if (state_ != SessionState::Enabled || !provider_.HasBatch()) {
        event.TWMessage = MSG_NULL;
        return TWRC_DSEVENT;
    }
    state_ = SessionState::Ready;
    pending_ = provider_.BatchSize();
    batchOver_ = false;
    // The application holds the batch now: a cancel from here on ends the
    // transfer it starts next.
    if (progress_) progress_->OnCancel(nullptr);
    return TWRC_DSEVENT;
}

// --- the batch ---------------------------------------------------------------------------

TW_UINT16 SourceSession::Pending(TW_UINT16 msg, TW_PENDINGXFERS& pending) {
    switch (msg) {
    case MSG_GET: break;
    case MSG_ENDXFER:
        if (state_ != SessionState::Ready && state_ != SessionState::Transferring) return SeqError();
        PageEnded();
        break;
    case MSG_RESET:
        if (state_ != SessionState::Ready) return SeqError();
        EndBatch();
        state_ = SessionState::Enabled;
        break;
    default: return Fail(TWCC_BADPROTOCOL);
    }
    const bool inBatch = state_ == SessionState::Ready || state_ == SessionState::Transferring;
    pending.Count = inBatch ? provider_.ReportedCount(pending_) : TW_INT16(0);
    pending.EOJ = 0;
    return TWRC_SUCCESS;
}

void SourceSession::PageEnded() {
    // A cancel at any moment of a batch ends it: also one made while the
    // application was busy with the page just handed over, or while the
    // device is still busy below.
    bool cancelled = progress_ && progress_->Cancelled();
    // A page skipped while it is still being scanned is scanned to its end
    // all the same, so the device is ready for the next.
    if (!cancelled && !provider_.PageArrived())
        cancelled = !WaitUntil([this] { return provider_.PageArrived(); });
    page_.reset();
    nextRow_ = 0;
    ++ended_;  // the image is used up whether it was transferred or skipped
    if (pending_ > 0) --pending_;
    bool more = !cancelled && !batchOver_ && pending_ != 0;
    if (more) {
        provider_.StartNextPage();
        // An empty feeder says so when the page is started.
        if (!provider_.NextPageSettled()) more = WaitUntil([this] { return provider_.NextPageSettled(); });
        more = more && provider_.NextPageComes();
    }
    if (more) {
        // The application may ask its user before the next page.
        if (progress_) progress_->hide();
        state_ = SessionState::Ready;
        return;
    }
    EndBatch();
    state_ = SessionState::Enabled;
}

void SourceSession::EndBatch() {
    EndProgress();
    provider_.EndBatch();
    page_.reset();
    pending_ = 0;
    nextRow_ = 0;
    batchOver_ = false;
}

// --- waiting for a page ---------------------------------------------------------------------

ProgressWindow* SourceSession::ProgressFor() {
    const bool wanted = provider_.Caps().Current(CAP_INDICATORS) != 0 || provider_.Window();
    if (!wanted || !ProgressWindow::Possible()) return nullptr;
    // Over the source's own window when it is open, else over the
    // application's.
    QWidget* owner = provider_.Window() ? provider_.Window() : OwnerWindow(Parent());
    if (!progress_) progress_ = new ProgressWindow(QString::fromStdString(provider_.Title()), owner);
    return progress_;
}

ProgressWindow* SourceSession::BeginProgress(int rows) {
    ProgressWindow* progress = ProgressFor();
    if (!progress) return nullptr;
    // Inside a call the call itself answers Cancel, through Step.
    progress->OnCancel(nullptr);
    progress->Begin(PageNumber(), rows);
    return progress;
}

void SourceSession::EndProgress() { delete progress_.data(); }

RowProgress SourceSession::ProgressOf(ProgressWindow* window) {
    // The window's bar follows the rows; without a window nothing is asked.
    if (!window) return {};
    return [window](int rowsDone) { return window->Step(rowsDone); };
}

bool SourceSession::WaitUntil(const std::function<bool()>& done) {
    ProgressWindow* progress = BeginProgress(0);
    while (!done()) {
        provider_.Wait(kWaitSlice);
        if (progress) {
            if (!progress->Step(0)) return false;
        } else {
            // Without a window to keep the user out, the application's
            // windows are kept painted but take no input meanwhile.
            ProgressWindow::KeepPainted();
        }
    }
    return true;
}

TW_UINT16 SourceSession::FetchPage(PageFailure& failure) {
    if (page_) return TWRC_SUCCESS;
    if (!provider_.PageArrived() && !WaitUntil([this] { return provider_.PageArrived(); })) {
        // Cancelled by the user: the page arrives cancelled once the device
        // stopped (the provider bounds how long that takes), with the
        // window painted meanwhile.
        provider_.CancelPage();
        while (!provider_.PageArrived()) {
            provider_.Wait(kWaitSlice);
            if (progress_) ProgressWindow::KeepPainted();
        }
    }
    ReadyPage page;
    const TW_UINT16 rc = provider_.TakePage(page, failure);
    if (rc == TWRC_SUCCESS) page_ = std::move(page);
    return rc;
}

TW_UINT16 SourceSession::AwaitPage() {
    PageFailure failure;
    const TW_UINT16 rc = FetchPage(failure);
    if (rc == TWRC_SUCCESS) return rc;
    batchOver_ = true;
    if (rc == TWRC_CANCEL) return Cancelled();
    return Fail(failure.condition, failure.reason);
}

TW_UINT16 SourceSession::Cancelled() {
    EndProgress();
    // The application ends a cancelled transfer with ENDXFER, as any, and
    // nothing more of the batch is scanned.
    state_ = SessionState::Transferring;
    batchOver_ = true;
    nextRow_ = 0;
    return TWRC_CANCEL;
}

// --- state 6 and 7 -----------------------------------------------------------------------

TW_UINT16 SourceSession::ImageInfo(TW_IMAGEINFO& info) {
    if (state_ != SessionState::Ready && state_ != SessionState::Transferring) return SeqError();
    PageFailure failure;
    if (FetchPage(failure) == TWRC_SUCCESS) {
        FillImageInfo(info, page_->shape, page_->pixelType);
        provider_.AdjustInfo(info);
        return TWRC_SUCCESS;
    }
    // A page that did not come is reported as the device announced it; its
    // transfer then tells why it failed.
    const auto shape = provider_.ExpectedShape();
    if (!shape)
        return Fail(failure.condition == TWCC_SUCCESS ? TW_UINT16(TWCC_OPERATIONERROR) : failure.condition,
                    failure.reason);
    FillImageInfo(info, *shape, provider_.ExpectedPixelType());
    provider_.AdjustInfo(info);
    return TWRC_SUCCESS;
}

TW_UINT16 SourceSession::SetupMemory(TW_SETUPMEMXFER& setup) {
    if (state_ == SessionState::Transferring) return SeqError();
    PageFailure failure;
    const bool known = state_ == SessionState::Ready && FetchPage(failure) == TWRC_SUCCESS;
    const auto shape = known ? std::optional<PageShape>(page_->shape) : provider_.ExpectedShape();
    FillSetupMemXfer(setup, shape ? provider_.MemoryRowBytes(*shape) : 1);
    return TWRC_SUCCESS;
}

TW_UINT16 SourceSession::Layout(TW_UINT16 msg, TW_IMAGELAYOUT& layout) {
    if ((msg == MSG_SET || msg == MSG_RESET) && state_ != SessionState::Open) return SeqError();
    TW_UINT16 condition = TWCC_SUCCESS;
    const TW_UINT16 rc = LayoutCall(provider_.Caps(), msg, layout, TW_UINT32(PageNumber()), condition);
    return rc == TWRC_FAILURE ? Fail(condition) : rc;
}

TW_UINT16 SourceSession::Palette(TW_UINT16 msg, TW_PALETTE8& palette) {
    if (msg != MSG_GET && msg != MSG_GETDEFAULT) return Fail(TWCC_BADPROTOCOL);
    // A page scanned is what it is, whatever was chosen in the source's
    // window meanwhile.
    const TW_UINT16 type = page_ ? page_->pixelType : provider_.ExpectedPixelType();
    TW_UINT16 condition = TWCC_SUCCESS;
    const TW_UINT16 rc = provider_.Palette(type, palette, condition);
    return rc == TWRC_FAILURE ? Fail(condition) : rc;
}

TW_UINT16 SourceSession::FileSetupCall(TW_UINT16 dat, TW_UINT16 msg, TW_MEMREF data) {
    if (dat == DAT_SETUPFILEXFER2 && !provider_.KnowsSecondFileSetup()) return Fail(TWCC_BADPROTOCOL);
    if (msg != MSG_GET && msg != MSG_GETDEFAULT && msg != MSG_SET) return Fail(TWCC_BADPROTOCOL);
    if (state_ == SessionState::Transferring) return SeqError();
    if (msg != MSG_SET) {
        AnswerFileSetup(dat, data, msg == MSG_GET ? file_ : DefaultFileSetup());
        return TWRC_SUCCESS;
    }
    const std::optional<FileSetup> asked = ReadFileSetup(dat, data);
    const auto& formats = provider_.Caps().Choices(ICAP_IMAGEFILEFORMAT);
    const bool known = asked && std::find(formats.begin(), formats.end(), double(asked->format)) != formats.end();
    if (!known || asked->name.empty()) return Fail(TWCC_BADVALUE);
    file_ = *asked;
    fileNamed_ = true;
    file_.format = provider_.FileFormatFor(asked->format);
    return file_.format == asked->format ? TWRC_SUCCESS : TWRC_CHECKSTATUS;
}

TW_UINT16 SourceSession::StartTransfer() {
    if (state_ != SessionState::Ready) return SeqError();
    TW_UINT16 condition = TWCC_SUCCESS;
    const TW_UINT16 rc = provider_.StartTransfer(++started_, condition);
    if (rc == TWRC_CANCEL) {
        // The application ends a cancelled transfer with ENDXFER, as any.
        state_ = SessionState::Transferring;
        return TWRC_CANCEL;
    }
    if (rc != TWRC_SUCCESS) return Fail(condition);
    return AwaitPage();
}

TW_UINT16 SourceSession::Native(TW_HANDLE* out) {
    if (const TW_UINT16 rc = StartTransfer(); rc != TWRC_SUCCESS) return rc;
    ProgressWindow* progress = BeginProgress(page_->shape.height);
    platform::HGLOBAL block =
        NewPackedDib(page_->shape, page_->nativeRows ? page_->nativeRows : page_->bgrRows, ProgressOf(progress));
    if (progress && progress->Cancelled()) return Cancelled();
    if (!block) return Fail(TWCC_LOWMEMORY);
    *out = block;
    state_ = SessionState::Transferring;
    return TWRC_XFERDONE;
}

TW_UINT16 SourceSession::Memory(TW_IMAGEMEMXFER& strip) {
    if (state_ == SessionState::Ready) {
        if (const TW_UINT16 rc = StartTransfer(); rc != TWRC_SUCCESS) return rc;
        nextRow_ = 0;
        BeginProgress(page_->shape.height);
    } else if (state_ != SessionState::Transferring || nextRow_ == 0 || !page_) {
        return SeqError();
    }
    state_ = SessionState::Transferring;  // the image was started; ENDXFER ends it whatever follows
    const int rows = FillStrip(strip, page_->shape, provider_.MemoryRowBytes(page_->shape), nextRow_, page_->rgbRows);
    if (rows < 0) return Fail(TWCC_BADVALUE);
    nextRow_ += rows;
    if (progress_ && !progress_->Step(nextRow_)) return Cancelled();
    if (nextRow_ < page_->shape.height) return TWRC_SUCCESS;
    nextRow_ = 0;  // a further strip call in state 7 is out of order
    return TWRC_XFERDONE;
}

TW_UINT16 SourceSession::File() {
    if (file_.name.empty()) return state_ == SessionState::Ready ? Fail(TWCC_BADVALUE) : SeqError();
    if (const TW_UINT16 rc = StartTransfer(); rc != TWRC_SUCCESS) return rc;
    ProgressWindow* progress = BeginProgress(page_->shape.height);
    const bool written = WriteImageFile(page_->shape, page_->bgrRows, file_.name, file_.format, ProgressOf(progress));
    if (progress && progress->Cancelled()) return Cancelled();
    if (!written) return Fail(TWCC_FILEWRITEERROR);
    state_ = SessionState::Transferring;
    return TWRC_XFERDONE;
}

}  // namespace source_kit
