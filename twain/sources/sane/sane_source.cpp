#include "twain/sources/sane/sane_source.h"

#include "twain/protocol/twain_constants.h"
#include "twain/sources/kit/page_blocks.h"
#include "twain/sources/kit/standard_caps.h"
#include "twain/sources/sane/options_dialog.h"
#include "twain/sources/sane/remembered_options.h"

#include <sane/saneopts.h>

namespace sane_source {

using namespace source_kit;

namespace {

// The resolution the device scans at; a device without the option scans
// at what the capabilities say.
double ScanResolution(const SaneDevice& device, double fallback) {
    return device.Number(SANE_NAME_SCAN_RESOLUTION).value_or(fallback);
}

// How long closing the source waits for a cancelled page to end.
constexpr std::chrono::milliseconds kClosingWait{1000};


}  // namespace

PageFailure FailureOf(SANE_Status status, bool fromFeeder) {
    using Reason = TwStatusReason;
    // Our own outcomes lie beside SANE's statuses, outside its enumeration.
    switch (int(status)) {
    case SANE_STATUS_JAMMED: return {TWCC_PAPERJAM};
    // The device is no longer there.
    case SANE_STATUS_IO_ERROR: return {TWCC_CHECKDEVICEONLINE, Reason::ConnectionFailed};
    // The device is there, but would not scan for us or with these settings.
    case SANE_STATUS_ACCESS_DENIED: return {TWCC_DENIED, Reason::AccessDenied};
    case SANE_STATUS_INVAL: return {TWCC_BADVALUE, Reason::SettingsRefused};
    case SANE_STATUS_NO_MEM: return {TWCC_LOWMEMORY};
    case SANE_STATUS_COVER_OPEN: return {TWCC_OPERATIONERROR, Reason::CoverOpen};
    case SANE_STATUS_DEVICE_BUSY: return {TWCC_OPERATIONERROR, Reason::DeviceBusy};
    case SANE_STATUS_NO_DOCS:
        return {TWCC_OPERATIONERROR, fromFeeder ? Reason::NoPaperInFeeder : Reason::NoDocument};
    // The scanner's own cancel button: the page and the batch end with words.
    case kStatusCancelledAtDevice: return {TWCC_OPERATIONERROR, Reason::CancelledAtScanner};
    case kStatusNotAnswering: return {TWCC_CHECKDEVICEONLINE, Reason::NotAnswering};
    default: return {TWCC_OPERATIONERROR};
    }
}

SaneSource::SaneSource(std::unique_ptr<SaneDevice> device, const std::optional<OptionMapping::Defaults>& defaults,
                       const std::vector<std::string>& restored)
    : device_(std::move(device)), mapping_(*device_), session_(*this, kSourceMessage) {
    if (defaults) mapping_.UseDefaults(*defaults);
    mapping_.Build(caps_);
    caps_.OnChanged = [this](TW_UINT16 cap) {
        if (cap == ICAP_PIXELTYPE) BitDepthFollowsPixelType(caps_);
    };
    BitDepthFollowsPixelType(caps_);
    // The user's settings put back on the device are where the capabilities
    // start. What else a device kept from an earlier opening in this run
    // (what an application set then) is no choice: the capabilities set it
    // again at enabling.
    mapping_.Follow(*device_, caps_, &restored);
}

void SaneSource::UserSet(int option) {
    RememberOption(*device_, option);
    mapping_.Follow(*device_, caps_);
}

SaneSource::~SaneSource() {
    CloseWindow();
    // A device that answers has stopped within moments, and is closed
    // before the next opening reaches it; one that does not is left to
    // end on its own thread, which closes it after.
    for (ScanWorker* worker : {worker_.get(), stopping_.get()})
        if (worker) {
            worker->Cancel();
            worker->Settle(kClosingWait);
        }
    worker_.reset();
    stopping_.reset();
}

std::string SaneSource::Title() const { return device_->Name(); }

bool SaneSource::Answering() {
    if (!deviceLost_ && !device_->Api().Answering(device_->Handle())) {
        deviceLost_ = true;
        caps_.SetCurrent(CAP_DEVICEONLINE, 0);
    }
    return !deviceLost_;
}

TW_UINT16 SaneSource::Enable(bool) {
    if (!Answering()) return TWCC_CHECKDEVICEONLINE;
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
    // A device given up for not answering is tried all the same: its page
    // fails at once and says why, where a refusal would leave Scan mute.
    if (worker_) return false;
    // One batch at a time: Scan waits until this one ended.
    if (dialog_) dialog_->SetScanning(true);
    StartPage(true);
    return true;
}

void SaneSource::StartPage(bool announce) {
    page_.reset();
    worker_.reset();
    const double resolution = ScanResolution(*device_, caps_.Current(ICAP_XRESOLUTION));
    const double yResolution = device_->Number(SANE_NAME_SCAN_Y_RESOLUTION).value_or(resolution);
    // The first page of a batch is announced when it ended, unless the
    // user cancelled it; the session waits for the later ones itself.
    // Posting reads only what stays fixed while the worker lives.
    if (stopping_ && stopping_->Done()) stopping_.reset();
    worker_ = std::make_unique<ScanWorker>(
        device_, resolution, yResolution,
        [this, announce](SANE_Status status) {
            if (announce && status != SANE_STATUS_CANCELLED) session_.Announce();
        },
        std::move(stopping_));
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
    // A page still coming is cancelled and left to end on its thread: the
    // device may take its time, or never answer.
    if (worker_ && !worker_->Done()) {
        worker_->Cancel();
        stopping_ = std::move(worker_);
    }
    worker_.reset();
    page_.reset();
    // SANE wants every batch ended, whether its last page came or not.
    if (scanned && !stopping_ && Answering()) device_->Api().Cancel(device_->Handle());
    if (dialog_) dialog_->SetScanning(false);
}

bool SaneSource::PageArrived() { return page_ || !worker_ || worker_->Done(); }

void SaneSource::Wait(std::chrono::milliseconds limit) {
    if (worker_) worker_->WaitChange(limit);
}

void SaneSource::CancelPage() {
    if (worker_) worker_->Cancel();
}

TW_UINT16 SaneSource::TakePage(ReadyPage& out, PageFailure& failure) {
    if (!page_ && worker_) {
        pageStatus_ = worker_->WaitDone();
        if (pageStatus_ == SANE_STATUS_GOOD) page_ = worker_->TakePage();
    }
    if (page_) {
        out = ReadyPage{page_->shape, page_->pixelType, page_->BgrRows(), page_->RgbRowsOnce(), page_->BgrRowsOnce()};
        return TWRC_SUCCESS;
    }
    if (!worker_) {
        failure = {TWCC_SEQERROR};
        return TWRC_FAILURE;
    }
    Answering();
    if (pageStatus_ == SANE_STATUS_CANCELLED) return TWRC_CANCEL;
    failure = FailureOf(pageStatus_, FromFeeder());
    if (failure.condition == TWCC_CHECKDEVICEONLINE) {
        deviceLost_ = true;
        caps_.SetCurrent(CAP_DEVICEONLINE, 0);
    }
    if (pageStatus_ == SANE_STATUS_NO_DOCS && caps_.Has(CAP_FEEDERLOADED)) caps_.SetCurrent(CAP_FEEDERLOADED, 0);
    return TWRC_FAILURE;
}

bool SaneSource::FromFeeder() const { return mapping_.HasFeeder() && caps_.Current(CAP_FEEDERENABLED) != 0; }

std::optional<SANE_Parameters> SaneSource::PageParameters() const {
    if (worker_)
        if (const auto started = worker_->Parameters()) return started;
    // What the device will send, before it sent it.
    SANE_Parameters p{};
    if (device_->Api().Parameters(device_->Handle(), &p) != SANE_STATUS_GOOD) return std::nullopt;
    return p;
}

std::optional<PageShape> SaneSource::ExpectedShape() {
    // Also the information of a page that did not come: it tells what the
    // page was scanned with, not what the capabilities last said.
    const auto p = PageParameters();
    const auto type = p ? PixelTypeOf(*p) : std::nullopt;
    if (!type) return std::nullopt;
    const double x = worker_ ? worker_->XResolution() : ScanResolution(*device_, caps_.Current(ICAP_XRESOLUTION));
    const double y = worker_ ? worker_->YResolution() : device_->Number(SANE_NAME_SCAN_Y_RESOLUTION).value_or(x);
    return PageShape{.width = p->pixels_per_line,
                     .height = p->lines,  // -1 when the device cannot tell
                     .bitsPerPixel = *type == TWPT_BW ? 1 : *type == TWPT_GRAY ? 8 : 24,
                     .xResolution = x,
                     .yResolution = y};
}

TW_UINT16 SaneSource::ExpectedPixelType() {
    const auto p = PageParameters();
    const auto type = p ? PixelTypeOf(*p) : std::nullopt;
    return type ? *type : TW_UINT16(caps_.Current(ICAP_PIXELTYPE));
}

}  // namespace sane_source
