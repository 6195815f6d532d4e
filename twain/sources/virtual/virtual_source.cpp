#include "twain/sources/virtual/virtual_source.h"

#include "platform/global_memory.h"
#include "twain/protocol/fix32.h"
#include "twain/protocol/twain_constants.h"
#include "twain/protocol/twain_strings.h"
#include "twain/sources/virtual/container_blocks.h"
#include "twain/sources/virtual/fault_switches.h"
#include "twain/sources/virtual/scan_dialog.h"
#include "twain/sources/virtual/transfer_images.h"

#include <QWidget>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>

namespace virtual_scanner {
namespace {

// Tells the messages of two open sources apart.
uintptr_t NextCookie() {
    static std::atomic<uintptr_t> next{1};
    return next++;
}

// The top-level window of the object the application enabled the source
// with; that object may be a helper the window owns rather than a widget.
QWidget* OwnerWindow(platform::HWND window) {
    for (QObject* object = platform::WindowObject(window); object; object = object->parent())
        if (auto* widget = qobject_cast<QWidget*>(object)) return widget->window();
    return nullptr;
}

std::vector<double> BitDepthsFor(double pixelType) {
    switch (TW_UINT16(pixelType)) {
    case TWPT_BW: return {1};
    case TWPT_RGB: return {24};
    default: return {8};
    }
}

}  // namespace

FaultSwitches& Faults() {
    static FaultSwitches switches;
    return switches;
}

VirtualSource::VirtualSource(const Profile& profile) : profile_(profile), cookie_(NextCookie()) {
    sheets_ = profile.pages;
    BuildCapabilities();
    caps_.OnChanged = [this](TW_UINT16 cap) {
        if (cap == ICAP_PIXELTYPE) PixelTypeChanged();
    };
}

VirtualSource::~VirtualSource() {
    EndProgress();
    CloseDialog();
}

void VirtualSource::BuildCapabilities() {
    const FaultSwitches& faults = Faults();
    const bool feeder = profile_.feeder;
    auto list = [&](TW_UINT16 cap, TW_UINT16 type, std::vector<double> choices, double def) {
        caps_.Add({.cap = cap, .itemType = type, .kind = TWON_ENUMERATION, .choices = std::move(choices),
                   .defaultValue = def});
    };
    auto one = [&](TW_UINT16 cap, TW_UINT16 type, double def, bool settable, Measure m = Measure::None) {
        caps_.Add({.cap = cap, .itemType = type, .kind = TWON_ONEVALUE, .defaultValue = def, .settable = settable,
                   .measure = m});
    };
    one(CAP_XFERCOUNT, TWTY_INT16, -1, true);
    one(CAP_INDICATORS, TWTY_BOOL, 1, true);
    one(CAP_UICONTROLLABLE, TWTY_BOOL, 1, false);
    one(CAP_DEVICEONLINE, TWTY_BOOL, 1, false);
    one(CAP_PAPERDETECTABLE, TWTY_BOOL, feeder ? 1 : 0, false);
    std::vector<double> pixelTypes{TWPT_BW, TWPT_GRAY, TWPT_RGB, TWPT_PALETTE};
    if (faults.refuseRgb) std::erase(pixelTypes, double(TWPT_RGB));
    list(ICAP_PIXELTYPE, TWTY_UINT16, pixelTypes, faults.refuseRgb ? TWPT_GRAY : TWPT_RGB);
    list(ICAP_BITDEPTH, TWTY_UINT16, {24}, 24);
    list(ICAP_UNITS, TWTY_UINT16, {TWUN_INCHES, TWUN_CENTIMETERS, TWUN_PICAS, TWUN_POINTS, TWUN_TWIPS, TWUN_PIXELS},
         TWUN_INCHES);
    std::vector<double> mechs{TWSX_NATIVE, TWSX_FILE, TWSX_MEMORY};
    if (profile_.protocolMinor >= 9 && !faults.refuseFile2) mechs.push_back(TWSX_FILE2);
    list(ICAP_XFERMECH, TWTY_UINT16, mechs, TWSX_NATIVE);
    list(ICAP_COMPRESSION, TWTY_UINT16, {TWCP_NONE}, TWCP_NONE);
    list(ICAP_IMAGEFILEFORMAT, TWTY_UINT16, {TWFF_TIFF, TWFF_BMP, TWFF_JFIF}, TWFF_BMP);
    list(ICAP_PLANARCHUNKY, TWTY_UINT16, {TWPC_CHUNKY}, TWPC_CHUNKY);
    list(ICAP_PIXELFLAVOR, TWTY_UINT16, {TWPF_CHOCOLATE}, TWPF_CHOCOLATE);
    list(ICAP_BITORDER, TWTY_UINT16, {TWBO_MSBFIRST}, TWBO_MSBFIRST);
    list(ICAP_ORIENTATION, TWTY_UINT16, {TWOR_ROT0}, TWOR_ROT0);
    list(ICAP_SUPPORTEDSIZES, TWTY_UINT16, {TWSS_NONE}, TWSS_NONE);
    for (TW_UINT16 cap : {ICAP_BRIGHTNESS, ICAP_CONTRAST})
        caps_.Add({.cap = cap, .itemType = TWTY_FIX32, .kind = TWON_RANGE, .min = -1000, .max = 1000, .step = 1});
    for (TW_UINT16 cap : {ICAP_XRESOLUTION, ICAP_YRESOLUTION}) {
        CapabilityDef def{.cap = cap, .itemType = TWTY_FIX32, .defaultValue = profile_.defaultResolution,
                          .measure = Measure::Resolution};
        if (profile_.resolutionStep > 0) {
            def.kind = TWON_RANGE;
            def.min = profile_.minResolution;
            def.max = profile_.maxResolution;
            def.step = profile_.resolutionStep;
        } else {
            def.kind = TWON_ENUMERATION;
            def.choices = profile_.resolutions;
        }
        caps_.Add(def);
    }
    const double native = profile_.resolutionStep > 0 ? profile_.maxResolution : profile_.resolutions.back();
    one(ICAP_XNATIVERESOLUTION, TWTY_FIX32, native, false, Measure::Resolution);
    one(ICAP_YNATIVERESOLUTION, TWTY_FIX32, native, false, Measure::Resolution);
    one(ICAP_PHYSICALWIDTH, TWTY_FIX32, profile_.pageWidth, false, Measure::Width);
    one(ICAP_PHYSICALHEIGHT, TWTY_FIX32, profile_.pageHeight, false, Measure::Height);
    caps_.SetPage(profile_.pageWidth, profile_.pageHeight);
    if (feeder) {
        one(CAP_FEEDERENABLED, TWTY_BOOL, 1, true);
        one(CAP_FEEDERLOADED, TWTY_BOOL, 1, false);
        one(CAP_AUTOFEED, TWTY_BOOL, 1, true);
        one(CAP_DUPLEX, TWTY_UINT16, 1, false);  // one-pass duplex
        one(CAP_DUPLEXENABLED, TWTY_BOOL, 0, true);
        caps_.Add({.cap = CAP_DEVICEEVENT, .itemType = TWTY_UINT16, .kind = TWON_ARRAY});
    }
    for (uint16_t cap : faults.unlisted) caps_.HideFromSupported(cap);
    PixelTypeChanged();
}

void VirtualSource::PixelTypeChanged() {
    const std::vector<double> depths = BitDepthsFor(caps_.Current(ICAP_PIXELTYPE));
    caps_.SetChoices(ICAP_BITDEPTH, depths, depths.front());
}

TW_UINT16 VirtualSource::Fail(TW_UINT16 condition) {
    condition_ = condition;
    return TWRC_FAILURE;
}

TW_UINT16 VirtualSource::Entry(TW_UINT32 dg, TW_UINT16 dat, TW_UINT16 msg, TW_MEMREF data) {
    if (dat == DAT_STATUS && dg == DG_CONTROL) {
        if (!data) return TWRC_FAILURE;
        auto& status = *static_cast<TW_STATUS*>(data);
        status.ConditionCode = condition_;
        status.Reserved = 0;
        condition_ = TWCC_SUCCESS;
        return TWRC_SUCCESS;
    }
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
        const uint32_t row = MemoryRowBytes(NextImage());
        auto& setup = *static_cast<TW_SETUPMEMXFER*>(data);
        setup.MinBufSize = row;
        setup.MaxBufSize = std::max<uint32_t>(row, 1u << 20);
        setup.Preferred = std::max<uint32_t>(row, 64u << 10);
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
    if ((msg == MSG_SET || msg == MSG_RESET) && state_ != 4) return SeqError();
    FaultSwitches& faults = Faults();
    if (cap.Cap == CAP_DEVICEONLINE && faults.offlineReads > 0 && msg != MSG_QUERYSUPPORT) {
        --faults.offlineReads;
        cap.ConType = TWON_ONEVALUE;
        cap.hContainer = NewOneValue(TWTY_BOOL, 0);
        return cap.hContainer ? TWRC_SUCCESS : Fail(TWCC_LOWMEMORY);
    }
    TW_UINT16 condition = TWCC_SUCCESS;
    const TW_UINT16 rc = caps_.Handle(msg, cap, condition);
    if (rc == TWRC_FAILURE) return Fail(condition);
    return rc;
}

TW_UINT16 VirtualSource::UserInterface(TW_UINT16 msg, TW_USERINTERFACE& ui) {
    if (msg == MSG_ENABLEDS) {
        if (state_ != 4) return SeqError();
        if (!ui.ShowUI && Faults().cannotHideUi) return Fail(TWCC_OPERATIONERROR);
        // The window id travels in the handle field.
        parent_ = platform::HWND(reinterpret_cast<uintptr_t>(ui.hParent));
        state_ = 5;
        delivered_ = started_ = 0;
        if (ui.ShowUI) {
            dialog_ = new ScanDialog(*this, OwnerWindow(parent_));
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

bool VirtualSource::Post(TW_UINT16 twMessage) {
    return platform::PostMessage(parent_, kSourceMessage, cookie_, twMessage);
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
    const auto* msg = static_cast<const platform::MSG*>(event.pEvent);
    event.TWMessage = MSG_NULL;
    if (!msg || msg->message != kSourceMessage || msg->wParam != cookie_) return TWRC_NOTDSEVENT;
    event.TWMessage = TW_UINT16(msg->lParam);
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
    if (state_ == 5) EndProgress();
    const int count = state_ >= 6 ? pending_ : 0;
    pending.Count = TW_UINT16(count > 0 && Faults().unknownPending ? -1 : count);
    pending.EOJ = 0;
    return TWRC_SUCCESS;
}

TW_UINT16 VirtualSource::SetupFile(TW_UINT16 msg, TW_UINT16 dat, TW_MEMREF data) {
    if (dat == DAT_SETUPFILEXFER2 && (profile_.protocolMinor < 9 || Faults().refuseFile2))
        return Fail(TWCC_BADPROTOCOL);
    const bool second = dat == DAT_SETUPFILEXFER2;
    if (msg == MSG_GET || msg == MSG_GETDEFAULT) {
        if (state_ < 4 || state_ > 6) return SeqError();
        const std::string name = msg == MSG_GET ? fileName_ : std::string("TWAIN.TMP");
        const TW_UINT16 format = msg == MSG_GET ? fileFormat_ : TW_UINT16(TWFF_BMP);
        if (second) {
            auto& setup = *static_cast<TW_SETUPFILEXFER2*>(data);
            // The application owns the name buffer; 256 bytes is the
            // published minimum it provides.
            if (setup.FileName) {
                char* out = static_cast<char*>(setup.FileName);
                const size_t n = std::min<size_t>(name.size(), 255);
                std::memcpy(out, name.data(), n);
                out[n] = '\0';
            }
            setup.FileNameType = TWTY_STR255;
            setup.Format = format;
        } else {
            auto& setup = *static_cast<TW_SETUPFILEXFER*>(data);
            SetFieldText(setup.FileName, name);
            setup.Format = format;
        }
        return TWRC_SUCCESS;
    }
    if (msg != MSG_SET) return Fail(TWCC_BADPROTOCOL);
    if (state_ < 4 || state_ > 6) return SeqError();
    std::string name;
    TW_UINT16 format = 0;
    if (second) {
        const auto& setup = *static_cast<TW_SETUPFILEXFER2*>(data);
        if (setup.FileNameType != TWTY_STR255 && setup.FileNameType != TWTY_STR1024) return Fail(TWCC_BADVALUE);
        name = std::string(BoundedText(static_cast<const char*>(setup.FileName),
                                       TwainItemSize(setup.FileNameType)));
        format = setup.Format;
    } else {
        auto& setup = *static_cast<TW_SETUPFILEXFER*>(data);
        name = std::string(FieldText(setup.FileName));
        format = setup.Format;
    }
    const auto& formats = caps_.Choices(ICAP_IMAGEFILEFORMAT);
    if (name.empty() || std::find(formats.begin(), formats.end(), double(format)) == formats.end())
        return Fail(TWCC_BADVALUE);
    fileName_ = name;
    fileFormat_ = Faults().alwaysBmp ? TW_UINT16(TWFF_BMP) : format;
    return fileFormat_ == format ? TWRC_SUCCESS : TWRC_CHECKSTATUS;
}

ScanImage VirtualSource::NextImage() const {
    ScanImage image;
    image.page = delivered_ + 1;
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
    std::memset(&info, 0, sizeof info);
    info.XResolution = FloatToFIX32(image.xResolution);
    info.YResolution = FloatToFIX32(image.yResolution);
    info.ImageWidth = image.width;
    info.ImageLength = image.height;
    info.SamplesPerPixel = TW_INT16(Faults().eightSamples ? 8 : image.SamplesPerPixel());
    const int perSample = image.BitsPerPixel() / image.SamplesPerPixel();
    for (int i = 0; i < image.SamplesPerPixel(); ++i) info.BitsPerSample[i] = TW_INT16(perSample);
    info.BitsPerPixel = TW_INT16(image.BitsPerPixel());
    info.Planar = 0;
    info.PixelType = TW_INT16(image.pixelType);
    info.Compression = TWCP_NONE;
    return TWRC_SUCCESS;
}

TW_UINT16 VirtualSource::ImageLayout(TW_UINT16 msg, TW_IMAGELAYOUT& layout) {
    TW_CAPABILITY cap{ICAP_FRAMES, 0, nullptr};
    if (msg == MSG_SET || msg == MSG_RESET) {
        if (state_ != 4) return SeqError();
        TW_UINT16 condition = TWCC_SUCCESS;
        if (msg == MSG_SET) {
            cap.ConType = TWON_ONEVALUE;
            cap.hContainer = NewFrameOneValue(layout.Frame);
            if (!cap.hContainer) return Fail(TWCC_LOWMEMORY);
            const TW_UINT16 rc = caps_.Handle(MSG_SET, cap, condition);
            platform::GlobalFree(cap.hContainer);
            return rc == TWRC_FAILURE ? Fail(condition) : rc;
        }
        const TW_UINT16 rc = caps_.Handle(MSG_RESET, cap, condition);
        if (rc == TWRC_FAILURE) return Fail(condition);
        platform::GlobalFree(cap.hContainer);
        msg = MSG_GET;
    }
    if (msg != MSG_GET && msg != MSG_GETDEFAULT) return Fail(TWCC_BADPROTOCOL);
    if (state_ < 4) return SeqError();
    TW_UINT16 condition = TWCC_SUCCESS;
    if (caps_.Handle(msg == MSG_GET ? MSG_GETCURRENT : MSG_GETDEFAULT, cap, condition) != TWRC_SUCCESS)
        return Fail(condition);
    const auto proposed = ReadProposed(cap);
    platform::GlobalFree(cap.hContainer);
    if (!proposed) return Fail(TWCC_BUMMER);
    layout.Frame = proposed->frame;
    layout.DocumentNumber = 1;
    layout.PageNumber = TW_UINT32(delivered_ + 1);
    layout.FrameNumber = 1;
    return TWRC_SUCCESS;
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
    if (!progress_) progress_ = new ProgressWindow(QString::fromStdString(profile_.productName), OwnerWindow(parent_));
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
    ++delivered_;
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
    const uint32_t rowBytes = MemoryRowBytes(image);
    const bool handle = (strip.Memory.Flags & TWMF_HANDLE) != 0;
    const uint64_t capacity = handle ? std::min<uint64_t>(strip.Memory.Length, platform::GlobalSize(strip.Memory.TheMem))
                                     : strip.Memory.Length;
    if (!strip.Memory.TheMem || capacity < rowBytes) {
        state_ = 7;  // the image was started; ENDXFER ends it
        return Fail(TWCC_BADVALUE);
    }
    auto* buffer = static_cast<uint8_t*>(handle ? platform::GlobalLock(strip.Memory.TheMem) : strip.Memory.TheMem);
    if (!buffer) return Fail(TWCC_BADVALUE);
    const int rows = int(std::min<uint64_t>(capacity / rowBytes, uint64_t(image.height - nextRow_)));
    for (int i = 0; i < rows; ++i) {
        uint8_t* row = buffer + uint64_t(i) * rowBytes;
        image.RenderRow(nextRow_ + i, RowOrder::Rgb, row);
        std::memset(row + image.PackedRowBytes(), 0, rowBytes - image.PackedRowBytes());
    }
    if (handle) platform::GlobalUnlock(strip.Memory.TheMem);
    strip.Compression = TWCP_NONE;
    strip.BytesPerRow = rowBytes;
    strip.Columns = TW_UINT32(image.width);
    strip.Rows = TW_UINT32(rows);
    strip.XOffset = 0;
    strip.YOffset = TW_UINT32(nextRow_);
    strip.BytesWritten = rowBytes * TW_UINT32(rows);
    nextRow_ += rows;
    state_ = 7;
    if (progress_ && !progress_->Step(nextRow_)) return CancelledByUser();
    if (nextRow_ < image.height) return TWRC_SUCCESS;
    nextRow_ = 0;  // a further strip call in state 7 is out of order
    ++delivered_;
    return TWRC_XFERDONE;
}

TW_UINT16 VirtualSource::FileTransfer() {
    if (fileName_.empty()) return state_ == 6 ? Fail(TWCC_BADVALUE) : SeqError();
    if (const TW_UINT16 rc = StartTransfer(); rc != TWRC_SUCCESS) return rc;
    const ScanImage image = NextImage();
    ProgressWindow* progress = BeginProgress(image);
    const bool written = WriteImageFile(image, fileName_, fileFormat_, ProgressOf(progress));
    if (progress && progress->Cancelled()) return CancelledByUser();
    if (!written) return Fail(TWCC_FILEWRITEERROR);
    ++delivered_;
    state_ = 7;
    return TWRC_XFERDONE;
}

}  // namespace virtual_scanner
