#include "twain/sources/virtual/virtual_source.h"

#include "platform/global_memory.h"
#include "twain/protocol/fix32.h"
#include "twain/protocol/twain_constants.h"
#include "twain/protocol/twain_strings.h"
#include "twain/sources/kit/container_blocks.h"
#include "twain/sources/kit/layout_call.h"
#include "twain/sources/kit/page_blocks.h"
#include "twain/sources/kit/source_window.h"
#include "twain/sources/kit/standard_caps.h"
#include "twain/sources/virtual/fault_switches.h"
#include "twain/sources/virtual/scan_dialog.h"
#include "twain/sources/virtual/transfer_images.h"

#include <QWidget>
#include <algorithm>
#include <cmath>
#include <cstring>

namespace virtual_scanner {

FaultSwitches& Faults() {
    static FaultSwitches switches;
    return switches;
}

VirtualSource::VirtualSource(const Profile& profile) : SourceBase(kSourceMessage), profile_(profile) {
    sheets_ = profile.pages;
    BuildCapabilities();
    caps_.OnChanged = [this](TW_UINT16 cap) {
        if (cap == ICAP_PIXELTYPE) BitDepthFollowsPixelType(caps_);
    };
}

VirtualSource::~VirtualSource() {
    EndProgress();
    CloseDialog();
}

void VirtualSource::BuildCapabilities() {
    const FaultSwitches& faults = Faults();
    const bool feeder = profile_.feeder;
    std::vector<double> mechs{TWSX_NATIVE, TWSX_FILE, TWSX_MEMORY};
    if (profile_.protocolMinor >= 9 && !faults.refuseFile2) mechs.push_back(TWSX_FILE2);
    AddCommonCapabilities(caps_, mechs);
    AddOneValue(caps_, CAP_PAPERDETECTABLE, TWTY_BOOL, feeder ? 1 : 0, false);
    std::vector<double> pixelTypes{TWPT_BW, TWPT_GRAY, TWPT_RGB, TWPT_PALETTE};
    if (faults.refuseRgb) std::erase(pixelTypes, double(TWPT_RGB));
    AddList(caps_, ICAP_PIXELTYPE, TWTY_UINT16, pixelTypes, faults.refuseRgb ? TWPT_GRAY : TWPT_RGB);
    AddList(caps_, ICAP_BITDEPTH, TWTY_UINT16, {24}, 24);
    for (TW_UINT16 cap : {ICAP_BRIGHTNESS, ICAP_CONTRAST})
        caps_.Add({.cap = cap, .itemType = TWTY_FIX32, .kind = TWON_RANGE, .min = -1000, .max = 1000, .step = 1});
    const Resolutions resolutions{.min = profile_.minResolution,
                                  .max = profile_.maxResolution,
                                  .step = profile_.resolutionStep,
                                  .list = profile_.resolutions,
                                  .defaultValue = profile_.defaultResolution};
    AddResolutions(caps_, resolutions);
    AddPage(caps_, profile_.pageWidth, profile_.pageHeight, resolutions.Native());
    if (feeder) {
        AddOneValue(caps_, CAP_FEEDERENABLED, TWTY_BOOL, 1, true);
        AddOneValue(caps_, CAP_FEEDERLOADED, TWTY_BOOL, faults.emptyFeeder ? 0 : 1, false);
        AddOneValue(caps_, CAP_AUTOFEED, TWTY_BOOL, 1, true);
        AddOneValue(caps_, CAP_DUPLEX, TWTY_UINT16, 1, false);  // one-pass duplex
        AddOneValue(caps_, CAP_DUPLEXENABLED, TWTY_BOOL, 0, true);
        caps_.Add({.cap = CAP_DEVICEEVENT, .itemType = TWTY_UINT16, .kind = TWON_ARRAY});
    }
    for (uint16_t cap : faults.unlisted) caps_.HideFromSupported(cap);
    BitDepthFollowsPixelType(caps_);
}

KeptSettings VirtualSource::Keep() const {
    KeptSettings kept{.caps = caps_.Kept()};
    if (fileNamed_) kept.file = file_;
    return kept;
}

void VirtualSource::Restore(const KeptSettings& kept) {
    caps_.Restore(kept.caps);
    if (kept.file) {
        file_ = *kept.file;
        fileNamed_ = true;
    }
}

TW_UINT16 VirtualSource::Entry(TW_UINT32 dg, TW_UINT16 dat, TW_UINT16 msg, TW_MEMREF data) {
    if (dat == DAT_STATUS && dg == DG_CONTROL) return AnswerStatus(data);
    // A file transfer has no record: the file was named at set-up.
    if (!data && dat != DAT_IMAGEFILEXFER) return Fail(TWCC_BADVALUE);
    if (dg == DG_CONTROL) return Control(dat, msg, data);
    if (dg == DG_IMAGE) return Image(dat, msg, data);
    return Fail(TWCC_BADPROTOCOL);
}

TW_UINT16 VirtualSource::Control(TW_UINT16 dat, TW_UINT16 msg, TW_MEMREF data) {
    switch (dat) {
    case DAT_CAPABILITY: return Capability(msg, *static_cast<TW_CAPABILITY*>(data));
    case DAT_USERINTERFACE: return UserInterface(msg, *static_cast<TW_USERINTERFACE*>(data));
    case DAT_EVENT:
        if (msg != MSG_PROCESSEVENT) return Fail(TWCC_BADPROTOCOL);
        return ProcessEvent(*static_cast<TW_EVENT*>(data));
    case DAT_PENDINGXFERS: return PendingTransfers(msg, *static_cast<TW_PENDINGXFERS*>(data));
    case DAT_SETUPMEMXFER: {
        if (msg != MSG_GET) return Fail(TWCC_BADPROTOCOL);
        if (state_ < 4 || state_ > 6) return SeqError();
        FillSetupMemXfer(*static_cast<TW_SETUPMEMXFER*>(data), MemoryRowBytes(NextImage()));
        return TWRC_SUCCESS;
    }
    case DAT_SETUPFILEXFER:
    case DAT_SETUPFILEXFER2: return SetupFile(msg, dat, data);
    case DAT_DEVICEEVENT:
        if (msg != MSG_GET) return Fail(TWCC_BADPROTOCOL);
        return DeviceEvent(*static_cast<TW_DEVICEEVENT*>(data));
    case DAT_XFERGROUP:
        if (msg != MSG_GET) return Fail(TWCC_BADPROTOCOL);
        *static_cast<TW_UINT32*>(data) = DG_IMAGE;
        return TWRC_SUCCESS;
    default: return Fail(TWCC_BADPROTOCOL);
    }
}

TW_UINT16 VirtualSource::Image(TW_UINT16 dat, TW_UINT16 msg, TW_MEMREF data) {
    switch (dat) {
    case DAT_IMAGEINFO:
        if (msg != MSG_GET) return Fail(TWCC_BADPROTOCOL);
        return ImageInfo(*static_cast<TW_IMAGEINFO*>(data));
    case DAT_IMAGELAYOUT: return ImageLayout(msg, *static_cast<TW_IMAGELAYOUT*>(data));
    case DAT_PALETTE8: return Palette(msg, *static_cast<TW_PALETTE8*>(data));
    case DAT_IMAGENATIVEXFER:
        if (msg != MSG_GET) return Fail(TWCC_BADPROTOCOL);
        return NativeTransfer(static_cast<TW_HANDLE*>(data));
    case DAT_IMAGEMEMXFER:
        if (msg != MSG_GET) return Fail(TWCC_BADPROTOCOL);
        return MemoryTransfer(*static_cast<TW_IMAGEMEMXFER*>(data));
    case DAT_IMAGEFILEXFER:
        if (msg != MSG_GET) return Fail(TWCC_BADPROTOCOL);
        return FileTransfer();
    default: return Fail(TWCC_BADPROTOCOL);
    }
}

TW_UINT16 VirtualSource::Capability(TW_UINT16 msg, TW_CAPABILITY& cap) {
    // Settings change only while the source is open but not enabled.
    if ((msg == MSG_SET || msg == MSG_RESET || msg == MSG_RESETALL) && state_ != 4) return SeqError();
    FaultSwitches& faults = Faults();
    if (cap.Cap == CAP_DEVICEONLINE && faults.offlineReads > 0 && msg != MSG_QUERYSUPPORT) {
        --faults.offlineReads;
        cap.ConType = TWON_ONEVALUE;
        cap.hContainer = NewOneValue(TWTY_BOOL, 0);
        return cap.hContainer ? TWRC_SUCCESS : Fail(TWCC_LOWMEMORY);
    }
    return StoreCall(caps_, msg, cap);
}

TW_UINT16 VirtualSource::UserInterface(TW_UINT16 msg, TW_USERINTERFACE& ui) {
    if (msg == MSG_ENABLEDS) {
        if (state_ != 4) return SeqError();
        if (!ui.ShowUI && Faults().cannotHideUi) return Fail(TWCC_OPERATIONERROR);
        // The window id travels in the handle field.
        SetParent(ui);
        state_ = 5;
        ended_ = started_ = 0;
        if (ui.ShowUI) {
            dialog_ = new ScanDialog(*this, OwnerWindow(Parent()));
            dialog_->show();
        } else {
            // Queued, so the application sees it after ENABLEDS returns.
            Post(MSG_XFERREADY);
        }
        if (Faults().postCloseRequest) Post(MSG_CLOSEDSREQ);
        return TWRC_SUCCESS;
    }
    if (msg == MSG_DISABLEDS) {
        if (state_ != 5) return SeqError();
        EndProgress();
        CloseDialog();
        state_ = 4;
        return TWRC_SUCCESS;
    }
    return Fail(TWCC_BADPROTOCOL);
}

bool VirtualSource::Scan() {
    if (state_ != 5) return false;
    return Post(MSG_XFERREADY);
}

void VirtualSource::RequestClose() { Post(MSG_CLOSEDSREQ); }

void VirtualSource::CloseDialog() {
    if (dialog_) {
        ScanDialog* dialog = dialog_;
        dialog_ = nullptr;
        dialog->Detach();
        delete dialog;
    }
}

TW_UINT16 VirtualSource::ProcessEvent(TW_EVENT& event) {
    if (state_ < 5) return SeqError();
    if (Claim(event) == TWRC_NOTDSEVENT) return TWRC_NOTDSEVENT;
    if (event.TWMessage == MSG_XFERREADY) {
        // A request that arrives when the application already left state 5
        // (it disabled the source meanwhile) is spent.
        if (state_ != 5) {
            event.TWMessage = MSG_NULL;
            return TWRC_DSEVENT;
        }
        state_ = 6;
        pending_ = TotalTransfers();
    }
    return TWRC_DSEVENT;
}

int VirtualSource::TotalTransfers() const {
    const int wanted = int(caps_.Current(CAP_XFERCOUNT));
    if (!profile_.feeder) return wanted < 1 ? 1 : wanted;
    const int sides = caps_.Current(CAP_DUPLEXENABLED) != 0 ? 2 : 1;
    const int available = sheets_ * sides;
    return wanted < 1 ? available : std::min(wanted, available);
}

TW_UINT16 VirtualSource::PendingTransfers(TW_UINT16 msg, TW_PENDINGXFERS& pending) {
    switch (msg) {
    case MSG_GET:
        if (state_ < 4) return SeqError();
        break;
    case MSG_ENDXFER:
        if (state_ != 6 && state_ != 7) return SeqError();
        pending_ = std::max(pending_ - 1, 0);
        // The image is used up whether it was transferred or skipped.
        ++ended_;
        nextRow_ = 0;
        state_ = pending_ > 0 ? 6 : 5;
        break;
    case MSG_RESET:
        if (state_ != 6) return SeqError();
        pending_ = 0;
        state_ = 5;
        break;
    default: return Fail(TWCC_BADPROTOCOL);
    }
    if (state_ == 5)
        EndProgress();
    else if (progress_ && msg == MSG_ENDXFER)
        progress_->hide();  // the application may ask its user before the next page
    const int count = state_ >= 6 ? pending_ : 0;
    pending.Count = TW_UINT16(count > 0 && Faults().unknownPending ? -1 : count);
    pending.EOJ = 0;
    return TWRC_SUCCESS;
}

TW_UINT16 VirtualSource::SetupFile(TW_UINT16 msg, TW_UINT16 dat, TW_MEMREF data) {
    if (dat == DAT_SETUPFILEXFER2 && (profile_.protocolMinor < 9 || Faults().refuseFile2))
        return Fail(TWCC_BADPROTOCOL);
    if (msg == MSG_GET || msg == MSG_GETDEFAULT) {
        if (state_ < 4 || state_ > 6) return SeqError();
        AnswerFileSetup(dat, data, msg == MSG_GET ? file_ : DefaultFileSetup());
        return TWRC_SUCCESS;
    }
    if (msg != MSG_SET) return Fail(TWCC_BADPROTOCOL);
    if (state_ < 4 || state_ > 6) return SeqError();
    const std::optional<FileSetup> asked = ReadFileSetup(dat, data);
    if (!asked) return Fail(TWCC_BADVALUE);
    const auto& formats = caps_.Choices(ICAP_IMAGEFILEFORMAT);
    if (asked->name.empty() || std::find(formats.begin(), formats.end(), double(asked->format)) == formats.end())
        return Fail(TWCC_BADVALUE);
    file_ = *asked;
    fileNamed_ = true;
    if (Faults().alwaysBmp) file_.format = TWFF_BMP;
    return file_.format == asked->format ? TWRC_SUCCESS : TWRC_CHECKSTATUS;
}

ScanImage VirtualSource::NextImage() const {
    ScanImage image;
    image.page = ended_ + 1;
    image.pixelType = TW_UINT16(caps_.Current(ICAP_PIXELTYPE));
    image.xResolution = caps_.Current(ICAP_XRESOLUTION);
    image.yResolution = caps_.Current(ICAP_YRESOLUTION);
    const Frame& f = caps_.CurrentFrame();
    image.width = std::max(1, int(std::lround((f.right - f.left) * image.xResolution)));
    image.height = std::max(1, int(std::lround((f.bottom - f.top) * image.yResolution)));
    return image;
}

TW_UINT16 VirtualSource::ImageInfo(TW_IMAGEINFO& info) {
    if (state_ != 6 && state_ != 7) return SeqError();
    const ScanImage image = NextImage();
    FillImageInfo(info, ShapeOf(image), image.pixelType);
    if (Faults().eightSamples) info.SamplesPerPixel = 8;
    return TWRC_SUCCESS;
}

TW_UINT16 VirtualSource::ImageLayout(TW_UINT16 msg, TW_IMAGELAYOUT& layout) {
    const bool changes = msg == MSG_SET || msg == MSG_RESET;
    if (changes ? state_ != 4 : state_ < 4) return SeqError();
    TW_UINT16 condition = TWCC_SUCCESS;
    const TW_UINT16 rc = LayoutCall(caps_, msg, layout, TW_UINT32(ended_ + 1), condition);
    return rc == TWRC_FAILURE ? Fail(condition) : rc;
}

TW_UINT16 VirtualSource::Palette(TW_UINT16 msg, TW_PALETTE8& palette) {
    if (msg != MSG_GET && msg != MSG_GETDEFAULT) return Fail(TWCC_BADPROTOCOL);
    if (state_ < 4) return SeqError();
    const ScanImage image = NextImage();
    if (image.pixelType != TWPT_PALETTE && image.pixelType != TWPT_GRAY) return Fail(TWCC_BADPROTOCOL);
    palette.NumColors = 256;
    palette.PaletteType = image.pixelType == TWPT_GRAY ? TWPA_GRAY : TWPA_RGB;
    const std::vector<uint8_t> table = image.ColourTable();
    for (int i = 0; i < 256; ++i)
        palette.Colors[i] = TW_ELEMENT8{uint8_t(i), table[i * 4 + 2], table[i * 4 + 1], table[i * 4]};
    return TWRC_SUCCESS;
}

bool VirtualSource::QueueDeviceEvent(TW_UINT32 event) {
    const auto& wanted = caps_.Choices(CAP_DEVICEEVENT);
    if (std::find(wanted.begin(), wanted.end(), double(event)) == wanted.end()) return false;
    TW_DEVICEEVENT record{};
    record.Event = event;
    SetFieldText(record.DeviceName, profile_.productName);
    events_.push_back(record);
    return Post(MSG_DEVICEEVENT);
}

TW_UINT16 VirtualSource::DeviceEvent(TW_DEVICEEVENT& event) {
    if (events_.empty()) return SeqError();
    event = events_.front();
    events_.pop_front();
    return TWRC_SUCCESS;
}

TW_UINT16 VirtualSource::StartTransfer() {
    if (state_ != 6) return SeqError();
    const int number = ++started_;
    const FaultSwitches& faults = Faults();
    if (number == faults.failOnImage) return Fail(TWCC_OPERATIONERROR);
    if (number == faults.jamOnImage) return Fail(TWCC_PAPERJAM);
    if (number == faults.goneOnImage) return Fail(TWCC_CHECKDEVICEONLINE);
    // A feeder without paper has no sheet to scan: ENDXFER ends the batch.
    if (faults.emptyFeeder && profile_.feeder) {
        pending_ = 1;
        return Fail(TWCC_OPERATIONERROR);
    }
    if (number == faults.cancelOnImage) {
        // The application ends a cancelled transfer with ENDXFER, as any.
        state_ = 7;
        return TWRC_CANCEL;
    }
    return TWRC_SUCCESS;
}

ProgressWindow* VirtualSource::BeginProgress(const ScanImage& image) {
    const bool wanted = caps_.Current(CAP_INDICATORS) != 0 || dialog_;
    if (!wanted || !ProgressWindow::Possible()) return nullptr;
    // Over the scanner's own window when it is open, else over the
    // application's.
    QWidget* owner = dialog_ ? static_cast<QWidget*>(dialog_.data()) : OwnerWindow(Parent());
    if (!progress_) progress_ = new ProgressWindow(QString::fromStdString(profile_.productName), owner);
    progress_->Begin(image.page, image.height);
    return progress_;
}

void VirtualSource::EndProgress() { delete progress_.data(); }

TW_UINT16 VirtualSource::CancelledByUser() {
    EndProgress();
    state_ = 7;       // the application ends it with ENDXFER, as any transfer
    pending_ = 1;     // which ends the batch
    nextRow_ = 0;
    return TWRC_CANCEL;
}

namespace {

// The window's bar follows the rows; without a window nothing is asked.
RowProgress ProgressOf(ProgressWindow* window) {
    if (!window) return {};
    return [window](int rowsDone) { return window->Step(rowsDone); };
}

}  // namespace

TW_UINT16 VirtualSource::NativeTransfer(TW_HANDLE* out) {
    if (const TW_UINT16 rc = StartTransfer(); rc != TWRC_SUCCESS) return rc;
    const ScanImage image = NextImage();
    ProgressWindow* progress = BeginProgress(image);
    platform::HGLOBAL block = NewPackedDib(image, ProgressOf(progress));
    if (progress && progress->Cancelled()) return CancelledByUser();
    if (!block) return Fail(TWCC_LOWMEMORY);
    *out = block;
    state_ = 7;
    return TWRC_XFERDONE;
}

uint32_t VirtualSource::MemoryRowBytes(const ScanImage& image) const {
    return padMemoryRows_ ? image.PaddedRowBytes() : image.PackedRowBytes();
}

TW_UINT16 VirtualSource::MemoryTransfer(TW_IMAGEMEMXFER& strip) {
    const ScanImage image = NextImage();
    if (state_ == 6) {
        if (const TW_UINT16 rc = StartTransfer(); rc != TWRC_SUCCESS) return rc;
        nextRow_ = 0;
        BeginProgress(image);
    } else if (state_ != 7 || nextRow_ == 0) {
        return SeqError();
    }
    const int rows = FillStrip(strip, ShapeOf(image), MemoryRowBytes(image), nextRow_,
                               [&image](int y, uint8_t* out) { image.RenderRow(y, RowOrder::Rgb, out); });
    if (rows < 0) {
        state_ = 7;  // the image was started; ENDXFER ends it
        return Fail(TWCC_BADVALUE);
    }
    nextRow_ += rows;
    state_ = 7;
    if (progress_ && !progress_->Step(nextRow_)) return CancelledByUser();
    if (nextRow_ < image.height) return TWRC_SUCCESS;
    nextRow_ = 0;  // a further strip call in state 7 is out of order
    return TWRC_XFERDONE;
}

TW_UINT16 VirtualSource::FileTransfer() {
    if (file_.name.empty()) return state_ == 6 ? Fail(TWCC_BADVALUE) : SeqError();
    if (const TW_UINT16 rc = StartTransfer(); rc != TWRC_SUCCESS) return rc;
    const ScanImage image = NextImage();
    ProgressWindow* progress = BeginProgress(image);
    const bool written = WriteImageFile(image, file_.name, file_.format, ProgressOf(progress));
    if (progress && progress->Cancelled()) return CancelledByUser();
    if (!written) return Fail(TWCC_FILEWRITEERROR);
    state_ = 7;
    return TWRC_XFERDONE;
}

}  // namespace virtual_scanner
