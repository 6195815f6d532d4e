#pragma once
// TLoadImageFile: the worker thread that reads the files of a thumbnail
// view one request at a time with a file manager of its own, reduces each
// picture to its thumbnail and hands the result to the GUI thread, waiting
// until the GUI thread has taken it.
//
// A loader lives on the GUI thread as an object and is driven from there
// only. Its thread is a standard one that never calls into Qt: it posts
// its notifications through an event counter the GUI thread watches, and
// waits on the standard library's own locks until the GUI thread has taken
// the picture, so that thread checkers see every step from start to join. Retire() detaches it (a hand-over
// already on its way does nothing), stops it after the file in hand and
// leaves it to end on its own; JoinRetired() waits for every retired
// loader and frees them.
#include "imaging/model/image.h"
#include "imaging/model/image_types.h"

#include <QObject>
#include <QSocketNotifier>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>

namespace thumbs {

// One load request. The name travels inside it and the generation tells
// the view which folder it belongs to.
struct TThumbRequest {
    uint64_t generation = 0;
    std::string fileName;
    int32_t boxWidth = 50;
    int32_t boxHeight = 50;
    bool halftoned = true;
};

// What the loader hands over for each request: the reduced picture (null
// when the file could not be read) and the facts of the file's picture.
struct TThumbLoaded {
    TThumbRequest request;
    std::unique_ptr<TzalImage> thumb;  // 24-bit, with the file's metadata
    int32_t width = 0;
    int32_t height = 0;
    int bitCount = 0;
    TzalCompress compression = CP_NONE;
};

class TLoadImageFile;
using TOnImageLoaded = std::function<void(TLoadImageFile* sender, TThumbLoaded& loaded)>;

class TLoadImageFile : public QObject {
    Q_OBJECT
public:
    // Starts the thread at once; it waits for the first request.
    TLoadImageFile();
    ~TLoadImageFile() override;

    // The hand-over target, read and written on the GUI thread only; the
    // handler may take loaded.thumb.
    TOnImageLoaded OnImageLoaded;

    // Queues one request and wakes the loader.
    void LoadFile(TThumbRequest request);
    // Detaches, terminates and wakes the loader and keeps it among the
    // retired ones until it has ended.
    static void Retire(std::unique_ptr<TLoadImageFile> loader);
    // Stops and joins every retired loader (at exit, and in tests).
    static void JoinRetired();
    static int RetiredCount();
    // True once the thread has run its last step.
    bool HasEnded() const;

    // Loaders drop to idle priority after their first wait, so that a
    // large folder leaves the desktop responsive; tests and busy machines
    // may keep them at normal priority.
    static void SetIdlePriority(bool on);
    static bool IdlePriority();

    // Reads and reduces one file with the given manager (the loader's body
    // for one request; usable on any thread with a manager of its own).
    static TThumbLoaded Load(const TThumbRequest& request, class TzalImageFileMgr& fileMgr);

private:
    struct State;
    static void Run(TLoadImageFile* self, std::shared_ptr<State> state);
    static void Serve(TLoadImageFile* self, State& state);
    void HandOver(State& state, TThumbLoaded& loaded);
    // Posts a notification to the GUI thread (any thread).
    static void Notify(State& state);
    // GUI thread, on a notification: runs the handler on the waiting
    // picture and releases the loader; has a retired loader that ended
    // freed.
    void Notified();
    void TakeHandOver();
    void Terminate();
    void Join();

    // Shared with the running body, so that nothing the thread touches
    // goes away before it ends.
    std::shared_ptr<State> state_;
    std::unique_ptr<QSocketNotifier> notifier_;
    std::thread thread_;
};

}  // namespace thumbs
