#include "twain/sources/sane/scan_worker.h"

#include "twain/sources/sane/sane_api.h"
#include "twain/sources/sane/sane_device.h"

#include <atomic>
#include <utility>
#include <vector>

namespace sane_source {
namespace {

// A megabyte a read: the helper gathers a backend's small pieces into one
// request of up to that (helper_wire.h's shared pages).
constexpr SANE_Int kReadChunk = 1 << 20;

std::atomic<int> g_running{0};

}  // namespace

// What the thread and the worker share; the thread keeps it (and the
// device) alive until it ends.
struct ScanWorker::Shared {
    std::shared_ptr<SaneDevice> device;
    double xResolution = 0, yResolution = 0;
    mutable std::mutex mutex;
    std::condition_variable changed;
    std::optional<SANE_Status> started;
    std::optional<SANE_Parameters> parameters;
    std::optional<SANE_Status> done;
    std::optional<SanePage> page;
    bool cancelled = false;
    // onDone is called under its own lock, so the worker can take it back
    // knowing it is not being called.
    std::mutex doneMutex;
    std::function<void(SANE_Status)> onDone;

    void AwaitDone() {
        std::unique_lock lock(mutex);
        changed.wait(lock, [this] { return done.has_value(); });
    }
    SaneApi& Api() const { return device->Api(); }
    SANE_Handle Handle() const { return device->Handle(); }
    bool Cancelled() const {
        std::lock_guard lock(mutex);
        return cancelled;
    }
    void Run();
    SANE_Status ScanFrames(PageAssembler& assembler);
    void Finish(SANE_Status status, std::optional<SanePage> page);
};

ScanWorker::ScanWorker(std::shared_ptr<SaneDevice> device, double xResolution, double yResolution,
                       std::function<void(SANE_Status)> onDone, std::unique_ptr<ScanWorker> previous)
    : xResolution_(xResolution), yResolution_(yResolution), shared_(std::make_shared<Shared>()) {
    shared_->device = std::move(device);
    shared_->xResolution = xResolution;
    shared_->yResolution = yResolution;
    shared_->onDone = std::move(onDone);
    std::shared_ptr<Shared> before = previous ? previous->shared_ : nullptr;
    previous.reset();
    ++g_running;
    thread_ = std::thread([shared = shared_, before = std::move(before)] {
        // The device takes one page at a time: the one before ends first,
        // however long it takes the device to stop it.
        if (before) before->AwaitDone();
        // A page cancelled while it waited is never started.
        if (before && shared->Cancelled())
            shared->Finish(SANE_STATUS_CANCELLED, std::nullopt);
        else
            shared->Run();
        --g_running;
    });
}

ScanWorker::~ScanWorker() {
    Cancel();
    {
        std::lock_guard lock(shared_->doneMutex);
        shared_->onDone = nullptr;
    }
    // A thread that finished is joined; one still waiting on the device
    // goes on alone and ends when the device answers or is given up.
    if (Done())
        thread_.join();
    else
        thread_.detach();
}

int ScanWorker::Running() { return g_running; }

void ScanWorker::Cancel() {
    {
        std::lock_guard lock(shared_->mutex);
        if (shared_->cancelled || shared_->done) return;
        shared_->cancelled = true;
    }
    // SANE lets a front end cancel while a read blocks on another thread.
    shared_->Api().Cancel(shared_->Handle());
}

SANE_Status ScanWorker::WaitStarted() {
    std::unique_lock lock(shared_->mutex);
    shared_->changed.wait(lock, [this] { return shared_->started.has_value(); });
    return *shared_->started;
}

SANE_Status ScanWorker::WaitDone() {
    std::unique_lock lock(shared_->mutex);
    shared_->changed.wait(lock, [this] { return shared_->done.has_value(); });
    return *shared_->done;
}

bool ScanWorker::Started() const {
    std::lock_guard lock(shared_->mutex);
    return shared_->started.has_value();
}

void ScanWorker::WaitChange(std::chrono::milliseconds limit) {
    std::unique_lock lock(shared_->mutex);
    const bool started = shared_->started.has_value();
    shared_->changed.wait_for(lock, limit,
                              [&] { return shared_->done.has_value() || shared_->started.has_value() != started; });
}

void ScanWorker::Settle(std::chrono::milliseconds limit) {
    std::unique_lock lock(shared_->mutex);
    shared_->changed.wait_for(lock, limit, [this] { return shared_->done.has_value(); });
}

bool ScanWorker::Done() const {
    std::lock_guard lock(shared_->mutex);
    return shared_->done.has_value();
}

std::optional<SANE_Parameters> ScanWorker::Parameters() const {
    std::lock_guard lock(shared_->mutex);
    return shared_->parameters;
}

std::optional<SanePage> ScanWorker::TakePage() {
    std::lock_guard lock(shared_->mutex);
    return std::exchange(shared_->page, std::nullopt);
}

void ScanWorker::Shared::Run() {
    PageAssembler assembler;
    SANE_Status status = ScanFrames(assembler);
    std::optional<SanePage> taken;
    if (status == SANE_STATUS_GOOD) {
        taken = assembler.Take(xResolution, yResolution);
        if (!taken) status = SANE_STATUS_IO_ERROR;  // the device ended the page before its first row
    }
    // The device is left ready for the next page (or idle after a failure);
    // one that does not stop when told is not answering.
    if (status != SANE_STATUS_GOOD && Api().Answering(Handle())) {
        Api().Cancel(Handle());
        Api().AwaitCancel(Handle());
    }
    if (status != SANE_STATUS_GOOD && !Api().Answering(Handle())) status = kStatusNotAnswering;
    Finish(status, std::move(taken));
}

SANE_Status ScanWorker::Shared::ScanFrames(PageAssembler& assembler) {
    // Read into only by a device that does not hand over bytes of its own.
    std::vector<SANE_Byte> scratch;
    for (bool first = true;; first = false) {
        SANE_Status start = Api().Start(Handle());
        // A cancel that reached the device before this start was lost on it:
        // the page just started would be read to its end, or forever.
        if (start == SANE_STATUS_GOOD && Cancelled()) start = SANE_STATUS_CANCELLED;
        if (first) {
            std::lock_guard lock(mutex);
            started = start;
        }
        if (first) changed.notify_all();
        if (start != SANE_STATUS_GOOD) return start;
        SANE_Parameters frame{};
        if (const SANE_Status asked = Api().Parameters(Handle(), &frame); asked != SANE_STATUS_GOOD)
            return asked == kStatusNotAnswering ? asked : SANE_STATUS_IO_ERROR;
        if (first) {
            std::lock_guard lock(mutex);
            parameters = frame;
        }
        if (!assembler.BeginFrame(frame)) return SANE_STATUS_UNSUPPORTED;
        const SaneApi::TakeBytes add = [&assembler](const SANE_Byte* data, size_t length) {
            return assembler.Add(data, length);
        };
        for (;;) {
            const SANE_Status read = Api().ReadTo(Handle(), kReadChunk, add, scratch);
            if (read == SANE_STATUS_EOF) break;
            if (read != SANE_STATUS_GOOD) return read;
        }
        if (frame.last_frame) return SANE_STATUS_GOOD;
    }
}

void ScanWorker::Shared::Finish(SANE_Status status, std::optional<SanePage> taken) {
    {
        std::lock_guard lock(mutex);
        if (!started) started = status;
        // A page cut short by our own cancel is a cancel, whatever the
        // device made of it; a cancel nobody here asked for is the device's.
        if (cancelled && status != SANE_STATUS_GOOD) status = SANE_STATUS_CANCELLED;
        else if (status == SANE_STATUS_CANCELLED) status = kStatusCancelledAtDevice;
        done = status;
        page = std::move(taken);
    }
    changed.notify_all();
    std::lock_guard lock(doneMutex);
    if (onDone) onDone(status);
}

}  // namespace sane_source
