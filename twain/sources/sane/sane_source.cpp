#include "twain/sources/sane/sane_source.h"

#include "platform/global_memory.h"
#include "twain/protocol/twain_constants.h"
#include "twain/sources/kit/layout_call.h"
#include "twain/sources/kit/page_blocks.h"
#include "twain/sources/kit/source_window.h"
#include "twain/sources/kit/standard_caps.h"
#include "twain/sources/sane/options_dialog.h"

#include <sane/saneopts.h>

namespace sane_source {
namespace {

using namespace source_kit;

// What the device will send, before it sent it: for the buffer sizes an
// application asks ahead, and for the image of a page that did not come.
std::optional<PageShape> ExpectedShape(SaneDevice& device, double resolution) {
    SANE_Parameters p{};
    if (device.Api().Parameters(device.Handle(), &p) != SANE_STATUS_GOOD) return std::nullopt;
    const auto type = PixelTypeOf(p);
    if (!type) return std::nullopt;
    return PageShape{.width = p.pixels_per_line,
                     .height = p.lines,  // -1 when the device cannot tell
                     .bitsPerPixel = *type == TWPT_BW ? 1 : *type == TWPT_GRAY ? 8 : 24,
                     .xResolution = resolution,
                     .yResolution = resolution};
}

}  // namespace

TW_UINT16 ConditionOf(SANE_Status status) {
    switch (status) {
    case SANE_STATUS_JAMMED: return TWCC_PAPERJAM;
    // The device is no longer there (or no longer ours).
    case SANE_STATUS_IO_ERROR:
    case SANE_STATUS_INVAL:
    case SANE_STATUS_ACCESS_DENIED: return TWCC_CHECKDEVICEONLINE;
    case SANE_STATUS_NO_MEM: return TWCC_LOWMEMORY;
    default: return TWCC_OPERATIONERROR;
    }
}

SaneSource::SaneSource(std::unique_ptr<SaneDevice> device, const std::optional<OptionMapping::Defaults>& defaults)
    : SourceBase(kSourceMessage), device_(std::move(device)), mapping_(*device_), file_(DefaultFileSetup()) {
    if (defaults) mapping_.UseDefaults(*defaults);
    mapping_.Build(caps_);
    caps_.OnChanged = [this](TW_UINT16 cap) {
        if (cap == ICAP_PIXELTYPE) BitDepthFollowsPixelType(caps_);
    };
    BitDepthFollowsPixelType(caps_);
}

SaneSource::~SaneSource() {
    CloseDialog();
    worker_.reset();
}

TW_UINT16 SaneSource::Close() { return state_ == 4 ? TW_UINT16(TWRC_SUCCESS) : SeqError(); }

KeptSettings SaneSource::Keep() const {
    KeptSettings kept{.caps = caps_.Kept()};
    if (fileNamed_) kept.file = file_;
    return kept;
}

void SaneSource::Restore(const KeptSettings& kept) {
    caps_.Restore(kept.caps);
    if (kept.file) {
        file_ = *kept.file;
        fileNamed_ = true;
    }
}

TW_UINT16 SaneSource::Entry(TW_UINT32 dg, TW_UINT16 dat, TW_UINT16 msg, TW_MEMREF data) {
    if (dg == DG_CONTROL && dat == DAT_STATUS) return AnswerStatus(data);
    const bool needsRecord = dat != DAT_IMAGEFILEXFER;  // the file was named at set-up
    if (needsRecord && !data) return Fail(TWCC_BADVALUE);
    switch (dg) {
    case DG_CONTROL: return Control(dat, msg, data);
    case DG_IMAGE: return Image(dat, msg, data);
    default: return Fail(TWCC_BADPROTOCOL);
    }
}

TW_UINT16 SaneSource::Control(TW_UINT16 dat, TW_UINT16 msg, TW_MEMREF data) {
    if (dat == DAT_CAPABILITY) return Capability(msg, *static_cast<TW_CAPABILITY*>(data));
    if (dat == DAT_PENDINGXFERS) return Pending(msg, *static_cast<TW_PENDINGXFERS*>(data));
    if (dat == DAT_SETUPFILEXFER || dat == DAT_SETUPFILEXFER2) return FileSetupCall(dat, msg, data);
    if (dat == DAT_USERINTERFACE) {
        if (msg == MSG_ENABLEDS) return Enable(*static_cast<TW_USERINTERFACE*>(data));
        if (msg == MSG_DISABLEDS) return Disable();
        return Fail(TWCC_BADPROTOCOL);
    }
    // The rest only answer MSG_GET (MSG_PROCESSEVENT for events).
    const TW_UINT16 only = dat == DAT_EVENT ? MSG_PROCESSEVENT : MSG_GET;
    if (msg != only) return Fail(TWCC_BADPROTOCOL);
    if (dat == DAT_EVENT) return ProcessEvent(*static_cast<TW_EVENT*>(data));
    if (dat == DAT_SETUPMEMXFER) return SetupMemory(*static_cast<TW_SETUPMEMXFER*>(data));
    if (dat == DAT_XFERGROUP) {
        *static_cast<TW_UINT32*>(data) = DG_IMAGE;
        return TWRC_SUCCESS;
    }
    return Fail(TWCC_BADPROTOCOL);
}

TW_UINT16 SaneSource::Image(TW_UINT16 dat, TW_UINT16 msg, TW_MEMREF data) {
    if (dat == DAT_IMAGELAYOUT) return Layout(msg, *static_cast<TW_IMAGELAYOUT*>(data));
    if (dat == DAT_PALETTE8) return Palette(msg, *static_cast<TW_PALETTE8*>(data));
    if (msg != MSG_GET) return Fail(TWCC_BADPROTOCOL);
    switch (dat) {
    case DAT_IMAGEINFO: return ImageInfo(*static_cast<TW_IMAGEINFO*>(data));
    case DAT_IMAGENATIVEXFER: return Native(static_cast<TW_HANDLE*>(data));
    case DAT_IMAGEMEMXFER: return Memory(*static_cast<TW_IMAGEMEMXFER*>(data));
    case DAT_IMAGEFILEXFER: return File();
    default: return Fail(TWCC_BADPROTOCOL);
    }
}

TW_UINT16 SaneSource::Capability(TW_UINT16 msg, TW_CAPABILITY& cap) {
    // Settings change only while the source is open but not enabled.
    if ((msg == MSG_SET || msg == MSG_RESET || msg == MSG_RESETALL) && state_ != 4) return SeqError();
    return StoreCall(caps_, msg, cap);
}

TW_UINT16 SaneSource::Enable(const TW_USERINTERFACE& ui) {
    if (state_ != 4) return SeqError();
    if (deviceLost_) return Fail(TWCC_CHECKDEVICEONLINE);
    if (!mapping_.Apply(caps_, *device_)) return Fail(TWCC_BADVALUE);
    SetParent(ui);
    state_ = 5;
    if (ui.ShowUI) {
        dialog_ = new OptionsDialog(*this, OwnerWindow(Parent()));
        dialog_->show();
        return TWRC_SUCCESS;
    }
    StartPage();
    return TWRC_SUCCESS;
}

TW_UINT16 SaneSource::Disable() {
    if (state_ != 5) return SeqError();
    CloseDialog();
    EndBatch();
    state_ = 4;
    return TWRC_SUCCESS;
}

bool SaneSource::Scan() {
    if (state_ != 5 || worker_ || deviceLost_) return false;
    return StartPage();
}

void SaneSource::RequestClose() { Post(MSG_CLOSEDSREQ); }

void SaneSource::CloseDialog() {
    if (!dialog_) return;
    OptionsDialog* dialog = dialog_;
    dialog_ = nullptr;
    dialog->Detach();
    delete dialog;
}

bool SaneSource::StartPage() {
    page_.reset();
    nextRow_ = 0;
    worker_.reset();
    const double resolution = device_->Number(SANE_NAME_SCAN_RESOLUTION).value_or(caps_.Current(ICAP_XRESOLUTION));
    const double yResolution = device_->Number(SANE_NAME_SCAN_Y_RESOLUTION).value_or(resolution);
    // The first page of a batch is announced when it is complete; the
    // application asks for the later ones itself.
    // Posting reads only what stays fixed while the worker lives.
    const bool announce = state_ == 5;
    worker_ = std::make_unique<ScanWorker>(device_->Api(), device_->Handle(), resolution, yResolution,
                                           [this, announce] {
                                               if (announce) Post(MSG_XFERREADY);
                                           });
    return true;
}

void SaneSource::EndBatch() {
    const bool scanned = worker_ != nullptr;
    worker_.reset();
    page_.reset();
    nextRow_ = 0;
    ended_ = 0;
    batchOver_ = false;
    // SANE wants every batch ended, whether its last page came or not.
    if (scanned && !deviceLost_) device_->Api().Cancel(device_->Handle());
}

TW_UINT16 SaneSource::ProcessEvent(TW_EVENT& event) {
    if (state_ < 5) return SeqError();
    if (Claim(event) == TWRC_NOTDSEVENT) return TWRC_NOTDSEVENT;
    if (event.TWMessage == MSG_XFERREADY) {
        // A page announced after the application left state 5 is spent.
        if (state_ != 5 || !worker_) event.TWMessage = MSG_NULL;
        else state_ = 6;
    }
    return TWRC_DSEVENT;
}

int SaneSource::PagesWanted() const {
    const int wanted = int(caps_.Current(CAP_XFERCOUNT));
    const bool feeder = mapping_.HasFeeder() && caps_.Current(CAP_FEEDERENABLED) != 0;
    if (wanted >= 1) return wanted;
    return feeder ? -1 : 1;  // a feeder's pages are known when it is empty
}

TW_UINT16 SaneSource::Pending(TW_UINT16 msg, TW_PENDINGXFERS& pending) {
    if (msg == MSG_ENDXFER) {
        if (state_ != 6 && state_ != 7) return SeqError();
        PageEnded();
    } else if (msg == MSG_RESET) {
        if (state_ != 6) return SeqError();
        EndBatch();
        state_ = 5;
    } else if (msg != MSG_GET) {
        return Fail(TWCC_BADPROTOCOL);
    }
    const int wanted = PagesWanted();
    const int count = state_ < 6 ? 0 : wanted < 0 ? -1 : wanted - ended_;
    pending.Count = TW_UINT16(count);
    pending.EOJ = 0;
    return TWRC_SUCCESS;
}

void SaneSource::PageEnded() {
    // A page the application skips is scanned to its end all the same, so
    // the device is ready for the next.
    if (worker_) worker_->WaitDone();
    page_.reset();
    nextRow_ = 0;
    ++ended_;
    const int wanted = PagesWanted();
    bool more = !batchOver_ && (wanted < 0 || ended_ < wanted);
    if (more) {
        StartPage();
        // An empty feeder says so when the page is started.
        if (worker_->WaitStarted() == SANE_STATUS_NO_DOCS) more = false;
    }
    if (more) {
        state_ = 6;
        return;
    }
    EndBatch();
    state_ = 5;
}

const SanePage* SaneSource::ReadyPage() {
    if (page_) return &*page_;
    if (!worker_) return nullptr;
    pageStatus_ = worker_->WaitDone();
    if (pageStatus_ == SANE_STATUS_GOOD) page_ = worker_->TakePage();
    return page_ ? &*page_ : nullptr;
}

TW_UINT16 SaneSource::AwaitPage() {
    if (ReadyPage()) return TWRC_SUCCESS;
    if (!worker_) return SeqError();
    batchOver_ = true;
    if (pageStatus_ == SANE_STATUS_CANCELLED) {
        // The application ends a cancelled transfer with ENDXFER, as any.
        state_ = 7;
        return TWRC_CANCEL;
    }
    const TW_UINT16 condition = ConditionOf(pageStatus_);
    if (condition == TWCC_CHECKDEVICEONLINE) {
        deviceLost_ = true;
        caps_.SetCurrent(CAP_DEVICEONLINE, 0);
    }
    if (pageStatus_ == SANE_STATUS_NO_DOCS && caps_.Has(CAP_FEEDERLOADED)) caps_.SetCurrent(CAP_FEEDERLOADED, 0);
    return Fail(condition);
}

TW_UINT16 SaneSource::ImageInfo(TW_IMAGEINFO& info) {
    if (state_ != 6 && state_ != 7) return SeqError();
    if (const SanePage* page = ReadyPage()) {
        FillImageInfo(info, page->shape, page->pixelType);
        return TWRC_SUCCESS;
    }
    // A page that did not come is reported as the device announced it; its
    // transfer then tells why it failed.
    const auto shape = ExpectedShape(*device_, caps_.Current(ICAP_XRESOLUTION));
    if (!shape) return Fail(ConditionOf(pageStatus_));
    FillImageInfo(info, *shape, TW_UINT16(caps_.Current(ICAP_PIXELTYPE)));
    return TWRC_SUCCESS;
}

TW_UINT16 SaneSource::SetupMemory(TW_SETUPMEMXFER& setup) {
    if (state_ < 4 || state_ > 6) return SeqError();
    const SanePage* page = state_ == 6 ? ReadyPage() : nullptr;
    const auto shape = page ? std::optional<PageShape>(page->shape)
                            : ExpectedShape(*device_, caps_.Current(ICAP_XRESOLUTION));
    FillSetupMemXfer(setup, shape ? shape->PackedRowBytes() : 1);
    return TWRC_SUCCESS;
}

TW_UINT16 SaneSource::Layout(TW_UINT16 msg, TW_IMAGELAYOUT& layout) {
    if ((msg == MSG_SET || msg == MSG_RESET) && state_ != 4) return SeqError();
    TW_UINT16 condition = TWCC_SUCCESS;
    const TW_UINT16 rc = LayoutCall(caps_, msg, layout, TW_UINT32(ended_ + 1), condition);
    return rc == TWRC_FAILURE ? Fail(condition) : rc;
}

TW_UINT16 SaneSource::Palette(TW_UINT16 msg, TW_PALETTE8& palette) {
    if (msg != MSG_GET && msg != MSG_GETDEFAULT) return Fail(TWCC_BADPROTOCOL);
    // Grey pages are the only ones with a table of their own; a page
    // scanned is what it is, whatever the user chose in the source's window.
    const TW_UINT16 type = page_ ? page_->pixelType : TW_UINT16(caps_.Current(ICAP_PIXELTYPE));
    if (type != TWPT_GRAY) return Fail(TWCC_BADPROTOCOL);
    palette.NumColors = 256;
    palette.PaletteType = TWPA_GRAY;
    for (int i = 0; i < 256; ++i) palette.Colors[i] = TW_ELEMENT8{uint8_t(i), uint8_t(i), uint8_t(i), uint8_t(i)};
    return TWRC_SUCCESS;
}

TW_UINT16 SaneSource::FileSetupCall(TW_UINT16 dat, TW_UINT16 msg, TW_MEMREF data) {
    if (state_ < 4 || state_ > 6) return SeqError();
    if (msg == MSG_GET || msg == MSG_GETDEFAULT) {
        AnswerFileSetup(dat, data, msg == MSG_GET ? file_ : DefaultFileSetup());
        return TWRC_SUCCESS;
    }
    if (msg != MSG_SET) return Fail(TWCC_BADPROTOCOL);
    const std::optional<FileSetup> asked = ReadFileSetup(dat, data);
    const auto& formats = caps_.Choices(ICAP_IMAGEFILEFORMAT);
    const bool known = asked && std::find(formats.begin(), formats.end(), double(asked->format)) != formats.end();
    if (!known || asked->name.empty()) return Fail(TWCC_BADVALUE);
    file_ = *asked;
    fileNamed_ = true;
    return TWRC_SUCCESS;
}

TW_UINT16 SaneSource::Native(TW_HANDLE* out) {
    if (state_ != 6) return SeqError();
    if (const TW_UINT16 rc = AwaitPage(); rc != TWRC_SUCCESS) return rc;
    platform::HGLOBAL block = NewPackedDib(page_->shape, page_->BgrRows());
    if (!block) return Fail(TWCC_LOWMEMORY);
    *out = block;
    state_ = 7;
    return TWRC_XFERDONE;
}

TW_UINT16 SaneSource::Memory(TW_IMAGEMEMXFER& strip) {
    if (state_ == 6) {
        if (const TW_UINT16 rc = AwaitPage(); rc != TWRC_SUCCESS) return rc;
        nextRow_ = 0;
    } else if (state_ != 7 || nextRow_ == 0) {
        return SeqError();
    }
    state_ = 7;  // the image was started; ENDXFER ends it whatever follows
    const int rows = FillStrip(strip, page_->shape, page_->shape.PackedRowBytes(), nextRow_, page_->RgbRows());
    if (rows < 0) return Fail(TWCC_BADVALUE);
    nextRow_ += rows;
    if (nextRow_ < page_->shape.height) return TWRC_SUCCESS;
    nextRow_ = 0;  // a further strip call in state 7 is out of order
    return TWRC_XFERDONE;
}

TW_UINT16 SaneSource::File() {
    if (file_.name.empty()) return state_ == 6 ? Fail(TWCC_BADVALUE) : SeqError();
    if (state_ != 6) return SeqError();
    if (const TW_UINT16 rc = AwaitPage(); rc != TWRC_SUCCESS) return rc;
    if (!WriteImageFile(page_->shape, page_->BgrRows(), file_.name, file_.format))
        return Fail(TWCC_FILEWRITEERROR);
    state_ = 7;
    return TWRC_XFERDONE;
}

}  // namespace sane_source
