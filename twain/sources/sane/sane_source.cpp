#include "twain/sources/sane/sane_source.h"

#include "twain/protocol/twain_constants.h"
#include "twain/sources/kit/page_blocks.h"
#include "twain/sources/kit/standard_caps.h"
#include "twain/sources/sane/options_dialog.h"

#include <sane/saneopts.h>

namespace sane_source {

using namespace source_kit;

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
    : device_(std::move(device)), mapping_(*device_), session_(*this, kSourceMessage) {
    if (defaults) mapping_.UseDefaults(*defaults);
    mapping_.Build(caps_);
    caps_.OnChanged = [this](TW_UINT16 cap) {
        if (cap == ICAP_PIXELTYPE) BitDepthFollowsPixelType(caps_);
    };
    BitDepthFollowsPixelType(caps_);
}

SaneSource::~SaneSource() {
    CloseWindow();
    worker_.reset();
}

std::string SaneSource::Title() const { return device_->Name(); }

TW_UINT16 SaneSource::Enable(bool) {
    if (deviceLost_) return TWCC_CHECKDEVICEONLINE;
    if (!mapping_.Apply(caps_, *device_)) return TWCC_BADVALUE;
    return TWCC_SUCCESS;
}

void SaneSource::OpenWindow(QWidget* owner) {
    dialog_ = new OptionsDialog(*this, owner);
    dialog_->show();
}

void SaneSource::CloseWindow() {
    if (!dialog_) return;
    OptionsDialog* dialog = dialog_;
    dialog_ = nullptr;
    dialog->Detach();
    delete dialog;
}

QWidget* SaneSource::Window() const { return dialog_; }

bool SaneSource::StartBatch() {
    if (worker_ || deviceLost_) return false;
    // One batch at a time: Scan waits until this one ended.
    if (dialog_) dialog_->SetScanning(true);
    StartPage(true);
    return true;
}

void SaneSource::StartPage(bool announce) {
    page_.reset();
    worker_.reset();
    const double resolution = device_->Number(SANE_NAME_SCAN_RESOLUTION).value_or(caps_.Current(ICAP_XRESOLUTION));
    const double yResolution = device_->Number(SANE_NAME_SCAN_Y_RESOLUTION).value_or(resolution);
    // The first page of a batch is announced when it ended, unless the
    // user cancelled it; the session waits for the later ones itself.
    // Posting reads only what stays fixed while the worker lives.
    worker_ = std::make_unique<ScanWorker>(device_->Api(), device_->Handle(), resolution, yResolution,
                                           [this, announce](SANE_Status status) {
                                               if (announce && status != SANE_STATUS_CANCELLED) session_.Announce();
                                           });
}

int SaneSource::BatchSize() {
    const int wanted = int(caps_.Current(CAP_XFERCOUNT));
    const bool feeder = mapping_.HasFeeder() && caps_.Current(CAP_FEEDERENABLED) != 0;
    if (wanted >= 1) return wanted;
    return feeder ? -1 : 1;  // a feeder's pages are known when it is empty
}

bool SaneSource::NextPageSettled() { return !worker_ || worker_->Started(); }

bool SaneSource::NextPageComes() { return worker_ && worker_->WaitStarted() != SANE_STATUS_NO_DOCS; }

void SaneSource::EndBatch() {
    const bool scanned = worker_ != nullptr;
    worker_.reset();
    page_.reset();
    if (dialog_) dialog_->SetScanning(false);
    // SANE wants every batch ended, whether its last page came or not.
    if (scanned && !deviceLost_) device_->Api().Cancel(device_->Handle());
}

bool SaneSource::PageArrived() { return page_ || !worker_ || worker_->Done(); }

void SaneSource::Wait(std::chrono::milliseconds limit) {
    if (worker_) worker_->WaitChange(limit);
}

void SaneSource::CancelPage() {
    if (worker_) worker_->Cancel();
}

TW_UINT16 SaneSource::TakePage(ReadyPage& out, TW_UINT16& condition) {
    if (!page_ && worker_) {
        pageStatus_ = worker_->WaitDone();
        if (pageStatus_ == SANE_STATUS_GOOD) page_ = worker_->TakePage();
    }
    if (page_) {
        out = ReadyPage{page_->shape, page_->pixelType, page_->BgrRows(), page_->RgbRowsOnce(), page_->BgrRowsOnce()};
        return TWRC_SUCCESS;
    }
    if (!worker_) {
        condition = TWCC_SEQERROR;
        return TWRC_FAILURE;
    }
    if (pageStatus_ == SANE_STATUS_CANCELLED) return TWRC_CANCEL;
    condition = ConditionOf(pageStatus_);
    if (condition == TWCC_CHECKDEVICEONLINE) {
        deviceLost_ = true;
        caps_.SetCurrent(CAP_DEVICEONLINE, 0);
    }
    if (pageStatus_ == SANE_STATUS_NO_DOCS && caps_.Has(CAP_FEEDERLOADED)) caps_.SetCurrent(CAP_FEEDERLOADED, 0);
    return TWRC_FAILURE;
}

std::optional<PageShape> SaneSource::ExpectedShape() {
    // What the device will send, before it sent it.
    SANE_Parameters p{};
    if (device_->Api().Parameters(device_->Handle(), &p) != SANE_STATUS_GOOD) return std::nullopt;
    const auto type = PixelTypeOf(p);
    if (!type) return std::nullopt;
    const double resolution = caps_.Current(ICAP_XRESOLUTION);
    return PageShape{.width = p.pixels_per_line,
                     .height = p.lines,  // -1 when the device cannot tell
                     .bitsPerPixel = *type == TWPT_BW ? 1 : *type == TWPT_GRAY ? 8 : 24,
                     .xResolution = resolution,
                     .yResolution = resolution};
}

}  // namespace sane_source
