/*
 * Implements the PageProvider hooks that the kit's SourceSession calls. Capabilities are built
 * once from the profile and the process-wide FaultSwitches. NextImage describes each page from the
 * current capability values, and the page is rendered row by row as it is handed over. Fault
 * switches inject failures, cancels and odd reports at chosen points. Device events wait in
 * events_ until Other hands them out in arrival order.
 */
#include "twain/sources/virtual/virtual_source.h"

#include "platform/global_memory.h"
#include "twain/protocol/twain_constants.h"
#include "twain/protocol/twain_strings.h"
#include "twain/sources/kit/container_blocks.h"
#include "twain/sources/kit/standard_caps.h"
#include "twain/sources/virtual/fault_switches.h"
#include "twain/sources/virtual/scan_dialog.h"
#include "twain/sources/virtual/transfer_images.h"

#include <QWidget>
#include <algorithm>
#include <cmath>

namespace virtual_scanner {

FaultSwitches& Faults() {
    static FaultSwitches switches;
    return switches;
}

VirtualSource::VirtualSource(const Profile& profile) : profile_(profile), session_(*this, kSourceMessage) {
    sheets_ = profile.pages;
    BuildCapabilities();
    // The hook is set after BuildCapabilities, which calls BitDepthFollowsPixelType itself. From
    // then on, each ICAP_PIXELTYPE change re-runs it.
    caps_.OnChanged = [this](TW_UINT16 cap) {
        if (cap == ICAP_PIXELTYPE) BitDepthFollowsPixelType(caps_);
    };
}

VirtualSource::~VirtualSource() { CloseWindow(); }

void VirtualSource::BuildCapabilities() {
    const FaultSwitches& faults = Faults();
    const bool feeder = profile_.feeder;
    std::vector<double> mechs{TWSX_NATIVE, TWSX_FILE, TWSX_MEMORY};
    // FILE2 needs protocol minor 9 or more and no refuseFile2: the flatbed (9) offers it, the
    // feeder (8) does not. KnowsSecondFileSetup applies the same test.
    if (profile_.protocolMinor >= 9 && !faults.refuseFile2) mechs.push_back(TWSX_FILE2);
    AddCommonCapabilities(caps_, mechs);
    AddOneValue(caps_, CAP_PAPERDETECTABLE, TWTY_BOOL, feeder ? 1 : 0, false);
    std::vector<double> pixelTypes{TWPT_BW, TWPT_GRAY, TWPT_RGB, TWPT_PALETTE};
    // With RGB removed, the default falls back to gray so that the default stays among the
    // choices.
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
        // Added with no items: QueueDeviceEvent drops every event until the application sets this
        // capability.
        caps_.Add({.cap = CAP_DEVICEEVENT, .itemType = TWTY_UINT16, .kind = TWON_ARRAY});
    }
    // Hidden capabilities are still held and answered by the store, only left out of the supported
    // list.
    for (uint16_t cap : faults.unlisted) caps_.HideFromSupported(cap);
    BitDepthFollowsPixelType(caps_);
}

TW_UINT16 VirtualSource::Capability(TW_UINT16 msg, TW_CAPABILITY& cap, TW_UINT16& condition) {
    FaultSwitches& faults = Faults();
    // offlineReads counts reads that report offline. With 2, the first two non-QUERYSUPPORT
    // requests get false and the third goes to the store. A failed container allocation gives
    // TWCC_LOWMEMORY.
    if (cap.Cap == CAP_DEVICEONLINE && faults.offlineReads > 0 && msg != MSG_QUERYSUPPORT) {
        --faults.offlineReads;
        cap.ConType = TWON_ONEVALUE;
        cap.hContainer = NewOneValue(TWTY_BOOL, 0);
        if (cap.hContainer) return TWRC_SUCCESS;
        condition = TWCC_LOWMEMORY;
        return TWRC_FAILURE;
    }
    return caps_.Handle(msg, cap, condition);
}

TW_UINT16 VirtualSource::Enable(bool showUi) {
    // The result is a condition code: TWCC_SUCCESS lets enabling go on.
    if (!showUi && Faults().cannotHideUi) return TWCC_OPERATIONERROR;
    return TWCC_SUCCESS;
}

void VirtualSource::Enabled() {
    // With postCloseRequest set, the source asks to be closed as soon as it is enabled.
    if (Faults().postCloseRequest) session_.RequestClose();
}

void VirtualSource::OpenWindow(QWidget* owner) {
    // dialog_ is a QPointer, so it reads nullptr if the dialog is destroyed elsewhere.
    dialog_ = new ScanDialog(*this, owner);
    dialog_->show();
}

void VirtualSource::CloseWindow() {
    if (dialog_) {
        // dialog_ is cleared before Detach and delete, so Window() or Dialog() called during
        // teardown return nullptr rather than a dying dialog.
        ScanDialog* dialog = dialog_;
        dialog_ = nullptr;
        dialog->Detach();
        delete dialog;
    }
}

QWidget* VirtualSource::Window() const { return dialog_; }

bool VirtualSource::StartBatch() {
    // The page is rendered as it is handed over: it is ready at once.
    // Queued, so the application sees it after the call that started it.
    session_.Announce();
    return true;
}

int VirtualSource::BatchSize() {
    const int wanted = int(caps_.Current(CAP_XFERCOUNT));
    // Flatbed: an XFERCOUNT of -1 or 0 gives 1, and 3 gives 3. Feeder with 3 sheets and duplex on:
    // -1 gives 6, 4 gives 4, and 10 is capped at 6.
    if (!profile_.feeder) return wanted < 1 ? 1 : wanted;
    const int sides = caps_.Current(CAP_DUPLEXENABLED) != 0 ? 2 : 1;
    const int available = sheets_ * sides;
    return wanted < 1 ? available : std::min(wanted, available);
}

ScanImage VirtualSource::NextImage() const {
    ScanImage image;
    image.page = session_.PageNumber();
    image.pixelType = TW_UINT16(caps_.Current(ICAP_PIXELTYPE));
    image.xResolution = caps_.Current(ICAP_XRESOLUTION);
    image.yResolution = caps_.Current(ICAP_YRESOLUTION);
    const Frame& f = caps_.CurrentFrame();
    // Frame sides are in inches times dots per inch: 8.5 by 11.7 at 100 gives 850 by 1170. The max
    // keeps at least one pixel for a tiny frame.
    image.width = std::max(1, int(std::lround((f.right - f.left) * image.xResolution)));
    image.height = std::max(1, int(std::lround((f.bottom - f.top) * image.yResolution)));
    return image;
}

TW_UINT16 VirtualSource::TakePage(ReadyPage& page, PageFailure&) {
    page_ = NextImage();
    page.shape = ShapeOf(page_);
    page.pixelType = page_.pixelType;
    // Both writers read page_ through this, so they render the current page until the next
    // TakePage replaces it.
    page.bgrRows = [this](int y, uint8_t* out) { page_.RenderRow(y, RowOrder::Bgr, out); };
    page.rgbRows = [this](int y, uint8_t* out) { page_.RenderRow(y, RowOrder::Rgb, out); };
    return TWRC_SUCCESS;
}

// Built the same way as TakePage's page, so the shapes agree unless capabilities change in
// between.
std::optional<PageShape> VirtualSource::ExpectedShape() { return ShapeOf(NextImage()); }

uint32_t VirtualSource::MemoryRowBytes(const PageShape& shape) {
    // For 850 pixels at 24 bits, packed rows are 2550 bytes and 4-byte padded rows are 2552.
    return padMemoryRows_ ? shape.PaddedRowBytes() : shape.PackedRowBytes();
}

TW_UINT16 VirtualSource::StartTransfer(int number, TW_UINT16& condition) {
    const FaultSwitches& faults = Faults();
    auto fail = [&condition](TW_UINT16 why) {
        condition = why;
        return TW_UINT16(TWRC_FAILURE);
    };
    // The checks run in order, so an image number that matches several switches gets the first:
    // fail, then jam, then gone, then empty feeder, then cancel.
    if (number == faults.failOnImage) return fail(TWCC_OPERATIONERROR);
    if (number == faults.jamOnImage) return fail(TWCC_PAPERJAM);
    if (number == faults.goneOnImage) return fail(TWCC_CHECKDEVICEONLINE);
    // A feeder without paper has no sheet to scan: ENDXFER ends the batch.
    if (faults.emptyFeeder && profile_.feeder) {
        session_.LastPage();
        return fail(TWCC_OPERATIONERROR);
    }
    // A cancel returns TWRC_CANCEL and leaves condition untouched.
    return number == faults.cancelOnImage ? TWRC_CANCEL : TWRC_SUCCESS;
}

void VirtualSource::AdjustInfo(TW_IMAGEINFO& info) {
    // Overrides SamplesPerPixel whatever the pixel type.
    if (Faults().eightSamples) info.SamplesPerPixel = 8;
}

TW_UINT16 VirtualSource::Palette(TW_UINT16 pixelType, TW_PALETTE8& palette, TW_UINT16& condition) {
    if (pixelType != TWPT_PALETTE && pixelType != TWPT_GRAY) {
        condition = TWCC_BADPROTOCOL;
        return TWRC_FAILURE;
    }
    ScanImage image = NextImage();
    image.pixelType = pixelType;
    // The colour table holds four bytes per entry in blue, green, red order, so red is read at
    // offset 2 and blue at offset 0. It must have 256 entries.
    palette.NumColors = 256;
    palette.PaletteType = pixelType == TWPT_GRAY ? TWPA_GRAY : TWPA_RGB;
    const std::vector<uint8_t> table = image.ColourTable();
    for (int i = 0; i < 256; ++i)
        palette.Colors[i] = TW_ELEMENT8{uint8_t(i), table[i * 4 + 2], table[i * 4 + 1], table[i * 4]};
    return TWRC_SUCCESS;
}

TW_INT16 VirtualSource::ReportedCount(int count) {
    // Any positive count is reported as -1 when unknownPending is on; zero stays 0.
    return TW_INT16(count > 0 && Faults().unknownPending ? -1 : count);
}

bool VirtualSource::KnowsSecondFileSetup() const { return profile_.protocolMinor >= 9 && !Faults().refuseFile2; }

// With alwaysBmp on, the requested format is ignored.
TW_UINT16 VirtualSource::FileFormatFor(TW_UINT16 format) { return Faults().alwaysBmp ? TW_UINT16(TWFF_BMP) : format; }

bool VirtualSource::QueueDeviceEvent(TW_UINT32 event) {
    const auto& wanted = caps_.Choices(CAP_DEVICEEVENT);
    // Events outside the application's chosen list are not queued.
    if (std::find(wanted.begin(), wanted.end(), double(event)) == wanted.end()) return false;
    TW_DEVICEEVENT record{};
    record.Event = event;
    SetFieldText(record.DeviceName, profile_.productName);
    events_.push_back(record);
    // The event is queued before the notice is sent, so a GET made in response finds it.
    return session_.Notify(MSG_DEVICEEVENT);
}

TW_UINT16 VirtualSource::Other(TW_UINT32 dg, TW_UINT16 dat, TW_UINT16 msg, TW_MEMREF data, TW_UINT16& condition) {
    // Only DG_CONTROL / DAT_DEVICEEVENT / MSG_GET is answered here; any other triplet reaching
    // Other fails with TWCC_BADPROTOCOL.
    if (dg != DG_CONTROL || dat != DAT_DEVICEEVENT || msg != MSG_GET) {
        condition = TWCC_BADPROTOCOL;
        return TWRC_FAILURE;
    }
    // A GET with nothing queued is out of sequence.
    if (events_.empty()) {
        condition = TWCC_SEQERROR;
        return TWRC_FAILURE;
    }
    *static_cast<TW_DEVICEEVENT*>(data) = events_.front();
    events_.pop_front();
    return TWRC_SUCCESS;
}

}  // namespace virtual_scanner
