#include "twain/sources/sane/scan_worker.h"

#include "twain/sources/sane/sane_api.h"

#include <utility>
#include <vector>

namespace sane_source {
namespace {

constexpr SANE_Int kReadChunk = 64 << 10;

}  // namespace

ScanWorker::ScanWorker(SaneApi& api, SANE_Handle handle, double xResolution, double yResolution,
                       std::function<void(SANE_Status)> onDone)
    : api_(api), handle_(handle), xResolution_(xResolution), yResolution_(yResolution), onDone_(std::move(onDone)) {
    thread_ = std::thread([this] { Run(); });
}

ScanWorker::~ScanWorker() {
    if (!Done()) Cancel();
    thread_.join();
}

void ScanWorker::Cancel() {
    {
        std::lock_guard lock(mutex_);
        if (cancelled_) return;
        cancelled_ = true;
    }
    // SANE lets a front end cancel while a read blocks on another thread.
    api_.Cancel(handle_);
}

SANE_Status ScanWorker::WaitStarted() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return started_.has_value(); });
    return *started_;
}

SANE_Status ScanWorker::WaitDone() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return done_.has_value(); });
    return *done_;
}

bool ScanWorker::Started() const {
    std::lock_guard lock(mutex_);
    return started_.has_value();
}

void ScanWorker::WaitChange(std::chrono::milliseconds limit) {
    std::unique_lock lock(mutex_);
    const bool started = started_.has_value();
    changed_.wait_for(lock, limit, [&] { return done_.has_value() || started_.has_value() != started; });
}

bool ScanWorker::Cancelled() const {
    std::lock_guard lock(mutex_);
    return cancelled_;
}

bool ScanWorker::Done() const {
    std::lock_guard lock(mutex_);
    return done_.has_value();
}

std::optional<SANE_Parameters> ScanWorker::Parameters() const {
    std::lock_guard lock(mutex_);
    return parameters_;
}

std::optional<SanePage> ScanWorker::TakePage() {
    std::lock_guard lock(mutex_);
    return std::exchange(page_, std::nullopt);
}

void ScanWorker::Run() {
    PageAssembler assembler;
    SANE_Status status = ScanFrames(assembler);
    std::optional<SanePage> page;
    if (status == SANE_STATUS_GOOD) {
        page = assembler.Take(xResolution_, yResolution_);
        if (!page) status = SANE_STATUS_IO_ERROR;  // the device ended the page before its first row
    }
    // The device is left ready for the next page (or idle after a failure).
    if (status != SANE_STATUS_GOOD) api_.Cancel(handle_);
    Finish(status, std::move(page));
}

SANE_Status ScanWorker::ScanFrames(PageAssembler& assembler) {
    std::vector<SANE_Byte> buffer(kReadChunk);
    for (bool first = true;; first = false) {
        SANE_Status start = api_.Start(handle_);
        // A cancel that reached the device before this start was lost on it:
        // the page just started would be read to its end, or forever.
        if (start == SANE_STATUS_GOOD && Cancelled()) start = SANE_STATUS_CANCELLED;
        if (first) {
            std::lock_guard lock(mutex_);
            started_ = start;
        }
        if (first) changed_.notify_all();
        if (start != SANE_STATUS_GOOD) return start;
        SANE_Parameters parameters{};
        if (api_.Parameters(handle_, &parameters) != SANE_STATUS_GOOD) return SANE_STATUS_IO_ERROR;
        if (first) {
            std::lock_guard lock(mutex_);
            parameters_ = parameters;
        }
        if (!assembler.BeginFrame(parameters)) return SANE_STATUS_UNSUPPORTED;
        for (;;) {
            SANE_Int length = 0;
            const SANE_Status read = api_.Read(handle_, buffer.data(), kReadChunk, &length);
            if (read == SANE_STATUS_EOF) break;
            if (read != SANE_STATUS_GOOD) return read;
            if (length > 0 && !assembler.Add(buffer.data(), size_t(length))) return SANE_STATUS_NO_MEM;
        }
        if (parameters.last_frame) return SANE_STATUS_GOOD;
    }
}

void ScanWorker::Finish(SANE_Status status, std::optional<SanePage> page) {
    {
        std::lock_guard lock(mutex_);
        if (!started_) started_ = status;
        // A page cut short by our own cancel is a cancel, whatever the
        // device made of it.
        if (cancelled_ && status != SANE_STATUS_GOOD) status = SANE_STATUS_CANCELLED;
        done_ = status;
        page_ = std::move(page);
    }
    changed_.notify_all();
    if (onDone_) onDone_(status);
}

}  // namespace sane_source
