#pragma once
// TLoadImageFile: the worker thread that reads the files of a thumbnail
// view one request at a time with a file manager of its own, reduces each
// picture to its thumbnail and hands the result to the GUI thread, waiting
// until the GUI thread has taken it.
//
// A loader lives on the GUI thread as an object and is driven from there
// only. Retire() detaches it (a hand-over already on its way does
// nothing), stops it after the file in hand and leaves it to end on its
// own; JoinRetired() waits for every retired loader, running the
// hand-overs they are blocked in, and frees them.
#include "imaging/model/image.h"
#include "imaging/model/image_types.h"

#include <QThread>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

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

class TLoadImageFile : public QThread {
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

    // Loaders drop to idle priority after their first wait, so that a
    // large folder leaves the desktop responsive; tests and busy machines
    // may keep them at normal priority.
    static void SetIdlePriority(bool on);
    static bool IdlePriority();

    // Reads and reduces one file with the given manager (the loader's body
    // for one request; usable on any thread with a manager of its own).
    static TThumbLoaded Load(const TThumbRequest& request, class TzalImageFileMgr& fileMgr);

protected:
    void run() override;

private:
    struct State;
    void HandOver(TThumbLoaded& loaded);
    void Terminate();

    // Shared with the running body, so that nothing the thread touches
    // goes away before it ends.
    std::shared_ptr<State> state_;
};

}  // namespace thumbs
