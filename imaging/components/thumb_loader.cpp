#include "imaging/components/thumb_loader.h"

#include "imaging/components/thumb_jpeg.h"
#include "imaging/components/thumb_reduce.h"
#include "imaging/formats/image_file_mgr.h"

#include <QCoreApplication>

#include <pthread.h>
#include <sched.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <mutex>
#include <system_error>
#include <vector>

namespace thumbs {

struct TLoadImageFile::State {
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<TThumbRequest> requests;
    std::atomic<bool> terminated{false};
    // The hand-over: posted by the loader, running while the GUI thread's
    // handler has the picture; a posted one the GUI thread has not begun
    // is withdrawn when the loader is terminated.
    enum class Step { None, Posted, Running };
    Step step = Step::None;
    TThumbLoaded* pending = nullptr;
    std::condition_variable taken;
    bool ended = false;
    // The GUI thread's notifier watches it; each write is a notification.
    int eventFd = -1;
    ~State() {
        if (eventFd >= 0) ::close(eventFd);
    }
};

namespace {

std::atomic<bool> idlePriority{true};

// Retired loaders, owned by the GUI thread until they have ended.
std::vector<std::unique_ptr<TLoadImageFile>>& Retired() {
    static std::vector<std::unique_ptr<TLoadImageFile>> loaders;
    return loaders;
}

void ReapFinished();

bool IsReadableFile(const std::string& name) {
    std::error_code error;
    return !name.empty() && std::filesystem::is_regular_file(name, error);
}

}  // namespace

TLoadImageFile::TLoadImageFile() : state_(std::make_shared<State>()) {
    state_->eventFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (state_->eventFd < 0) throw std::system_error(errno, std::system_category(), "eventfd");
    notifier_ = std::make_unique<QSocketNotifier>(state_->eventFd, QSocketNotifier::Read);
    connect(notifier_.get(), &QSocketNotifier::activated, this, &TLoadImageFile::Notified);
    thread_ = std::thread(&TLoadImageFile::Run, this, state_);
}

TLoadImageFile::~TLoadImageFile() {
    OnImageLoaded = nullptr;
    Terminate();
    Join();
    notifier_.reset();
}

void TLoadImageFile::Notify(State& state) {
    const uint64_t one = 1;
    // The counter only overflows after 2^64 - 1 unread notifications.
    [[maybe_unused]] const ssize_t written = ::write(state.eventFd, &one, sizeof one);
}

void TLoadImageFile::Notified() {
    uint64_t count = 0;
    [[maybe_unused]] const ssize_t got = ::read(state_->eventFd, &count, sizeof count);
    TakeHandOver();
    // Freed on the next turn, not inside its own notifier's handler.
    if (HasEnded() && QCoreApplication::instance())
        QMetaObject::invokeMethod(QCoreApplication::instance(), [] { ReapFinished(); }, Qt::QueuedConnection);
}

// Never waits for the GUI thread: a terminated loader withdraws a
// hand-over the GUI thread has not begun.
void TLoadImageFile::Join() {
    if (thread_.joinable()) thread_.join();
}

bool TLoadImageFile::HasEnded() const {
    std::lock_guard lock(state_->mutex);
    return state_->ended;
}

void TLoadImageFile::SetIdlePriority(bool on) { idlePriority = on; }
bool TLoadImageFile::IdlePriority() { return idlePriority; }

void TLoadImageFile::LoadFile(TThumbRequest request) {
    {
        std::lock_guard lock(state_->mutex);
        state_->requests.push_back(std::move(request));
    }
    state_->wake.notify_one();
}

void TLoadImageFile::Terminate() {
    {
        // Under the lock, so that a loader about to wait sees it.
        std::lock_guard lock(state_->mutex);
        state_->terminated = true;
    }
    state_->wake.notify_all();
    state_->taken.notify_all();
}

void TLoadImageFile::Retire(std::unique_ptr<TLoadImageFile> loader) {
    if (!loader) return;
    loader->OnImageLoaded = nullptr;
    loader->Terminate();
    static bool joinAtExit = false;
    if (!joinAtExit) {
        joinAtExit = true;
        qAddPostRoutine(&TLoadImageFile::JoinRetired);
    }
    // A loader that has ended is freed on the GUI thread's next turn
    // after its last notification.
    Retired().push_back(std::move(loader));
    ReapFinished();
}

namespace {

void ReapFinished() {
    auto& loaders = Retired();
    std::erase_if(loaders, [](const std::unique_ptr<TLoadImageFile>& l) { return l->HasEnded(); });
}

}  // namespace

void TLoadImageFile::JoinRetired() {
    auto loaders = std::move(Retired());
    Retired().clear();
    for (auto& loader : loaders) loader->Join();
    loaders.clear();
}

int TLoadImageFile::RetiredCount() { return int(Retired().size()); }

TThumbLoaded TLoadImageFile::Load(const TThumbRequest& request, TzalImageFileMgr& fileMgr) {
    TThumbLoaded loaded;
    loaded.request = request;
    if (!IsReadableFile(request.fileName)) return loaded;
    try {
        TzalImage image;
        TReducedRead reduced;
        // Reduced decoding averages: only where the thumbnail is averaged.
        if (request.halftoned &&
            ReadReducedJpeg(request.fileName, request.boxWidth, request.boxHeight, image, reduced)) {
            loaded.width = reduced.fullSize.width;
            loaded.height = reduced.fullSize.height;
            loaded.compression = reduced.compression;
        } else {
            image.FileOpen(request.fileName, fileMgr);
            if (image.Empty()) return loaded;
            loaded.width = image.Width();
            loaded.height = image.Height();
            loaded.compression = image.Compression();
        }
        loaded.bitCount = image.BitCount();
        // Grey pictures keep their exact levels; everything else is averaged.
        const bool averaged = request.halftoned && image.ImageFormat() != IF_GREY8;
        const TThumbSize size = FitThumbSize(loaded.width, loaded.height, request.boxWidth, request.boxHeight);
        loaded.thumb = ReduceToSize(image, size, averaged);
    } catch (...) {
        // A file that cannot be read becomes "no picture"; the chain goes on.
        loaded.thumb.reset();
    }
    return loaded;
}

void TLoadImageFile::HandOver(State& state, TThumbLoaded& loaded) {
    {
        std::lock_guard lock(state.mutex);
        if (state.terminated) return;
        state.pending = &loaded;
        state.step = State::Step::Posted;
    }
    Notify(state);
    std::unique_lock lock(state.mutex);
    state.taken.wait(lock, [&] {
        return state.step == State::Step::None || (state.terminated && state.step == State::Step::Posted);
    });
    state.step = State::Step::None;
    state.pending = nullptr;
}

void TLoadImageFile::TakeHandOver() {
    State& state = *state_;
    TThumbLoaded* loaded = nullptr;
    {
        std::lock_guard lock(state.mutex);
        if (state.step != State::Step::Posted) return;  // withdrawn
        state.step = State::Step::Running;
        loaded = state.pending;
    }
    // The loader waits whatever the handler does, a throw included.
    struct Release {
        State& state;
        ~Release() {
            {
                std::lock_guard lock(state.mutex);
                state.step = State::Step::None;
            }
            state.taken.notify_all();
        }
    } release{state};
    if (OnImageLoaded) OnImageLoaded(this, *loaded);
}

void TLoadImageFile::Run(TLoadImageFile* self, std::shared_ptr<State> state) {
    Serve(self, *state);
    {
        std::lock_guard lock(state->mutex);
        state->ended = true;
    }
    Notify(*state);
}

void TLoadImageFile::Serve(TLoadImageFile* self, State& state) {
    // Made on this thread: the manager belongs to the thread that uses it.
    TzalImageFileMgr fileMgr;
    bool waited = false;
    for (;;) {
        TThumbRequest request;
        {
            std::unique_lock lock(state.mutex);
            if (state.requests.empty() && !state.terminated) {
                state.wake.wait(lock, [&] { return state.terminated || !state.requests.empty(); });
                if (!waited && idlePriority) {
                    // The scheduler's idle class: the thread runs when
                    // nothing else wants the core.
                    const sched_param param{};
                    pthread_setschedparam(pthread_self(), SCHED_IDLE, &param);
                }
                waited = true;
            }
            if (state.terminated) break;
            request = std::move(state.requests.front());
            state.requests.pop_front();
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        TThumbLoaded loaded = Load(request, fileMgr);
        if (state.terminated) break;
        self->HandOver(state, loaded);
    }
}

}  // namespace thumbs
