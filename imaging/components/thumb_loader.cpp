#include "imaging/components/thumb_loader.h"

#include "imaging/components/thumb_reduce.h"
#include "imaging/formats/image_file_mgr.h"

#include <QCoreApplication>
#include <QDeadlineTimer>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <mutex>
#include <vector>

namespace thumbs {

struct TLoadImageFile::State {
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<TThumbRequest> requests;
    std::atomic<bool> terminated{false};
};

namespace {

std::atomic<bool> idlePriority{true};

// Retired loaders, owned by the GUI thread until they have ended.
std::vector<std::unique_ptr<TLoadImageFile>>& Retired() {
    static std::vector<std::unique_ptr<TLoadImageFile>> loaders;
    return loaders;
}

// A loader may be blocked in a hand-over: run it (the handler is detached,
// so it does nothing) until the thread has ended.
void JoinPumping(QThread& thread) {
    while (!thread.wait(QDeadlineTimer(5))) QCoreApplication::sendPostedEvents(&thread, QEvent::MetaCall);
}

void ReapFinished() {
    auto& loaders = Retired();
    std::erase_if(loaders, [](const std::unique_ptr<TLoadImageFile>& l) { return l->isFinished(); });
}

bool IsReadableFile(const std::string& name) {
    std::error_code error;
    return !name.empty() && std::filesystem::is_regular_file(name, error);
}

}  // namespace

TLoadImageFile::TLoadImageFile() : state_(std::make_shared<State>()) {
    start();
}

TLoadImageFile::~TLoadImageFile() {
    OnImageLoaded = nullptr;
    Terminate();
    JoinPumping(*this);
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
    TLoadImageFile* raw = loader.get();
    Retired().push_back(std::move(loader));
    // A loader that has ended is freed on the GUI thread's next turn.
    QObject::connect(raw, &QThread::finished, QCoreApplication::instance(), [] { ReapFinished(); },
                     Qt::QueuedConnection);
    ReapFinished();
}

void TLoadImageFile::JoinRetired() {
    auto loaders = std::move(Retired());
    Retired().clear();
    for (auto& loader : loaders) JoinPumping(*loader);
    loaders.clear();
}

int TLoadImageFile::RetiredCount() { return int(Retired().size()); }

TThumbLoaded TLoadImageFile::Load(const TThumbRequest& request, TzalImageFileMgr& fileMgr) {
    TThumbLoaded loaded;
    loaded.request = request;
    if (!IsReadableFile(request.fileName)) return loaded;
    try {
        TzalImage image;
        image.FileOpen(request.fileName, fileMgr);
        if (image.Empty()) return loaded;
        loaded.width = image.Width();
        loaded.height = image.Height();
        loaded.bitCount = image.BitCount();
        loaded.compression = image.Compression();
        // Grey pictures keep their exact levels; everything else is averaged.
        const bool averaged = request.halftoned && image.ImageFormat() != IF_GREY8;
        loaded.thumb = ReduceToThumb(image, request.boxWidth, request.boxHeight, averaged);
    } catch (...) {
        // A file that cannot be read becomes "no picture"; the chain goes on.
        loaded.thumb.reset();
    }
    return loaded;
}

void TLoadImageFile::HandOver(TThumbLoaded& loaded) {
    QMetaObject::invokeMethod(
        this,
        [this, &loaded] {
            if (OnImageLoaded) OnImageLoaded(this, loaded);
        },
        Qt::BlockingQueuedConnection);
}

void TLoadImageFile::run() {
    const std::shared_ptr<State> state = state_;
    // Made on this thread: the manager belongs to the thread that uses it.
    TzalImageFileMgr fileMgr;
    bool waited = false;
    for (;;) {
        TThumbRequest request;
        {
            std::unique_lock lock(state->mutex);
            if (state->requests.empty() && !state->terminated) {
                state->wake.wait(lock, [&] { return state->terminated || !state->requests.empty(); });
                if (!waited && idlePriority) {
                    lock.unlock();
                    setPriority(QThread::IdlePriority);
                    lock.lock();
                }
                waited = true;
            }
            if (state->terminated) break;
            request = std::move(state->requests.front());
            state->requests.pop_front();
        }
        msleep(1);
        TThumbLoaded loaded = Load(request, fileMgr);
        if (state->terminated) break;
        HandOver(loaded);
    }
}

}  // namespace thumbs
