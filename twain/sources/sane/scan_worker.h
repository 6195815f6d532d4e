#pragma once
// One page scanned on a thread of its own: sane_start for every frame, then
// sane_read until the frame ends, the frames gathered into a page. The
// source learns that the device took the page (or found no paper) as soon
// as sane_start answers, and that the page ended, and how, through onDone,
// called on the worker thread. Destroying the worker cancels the scan and
// waits for the thread.
#include "twain/sources/sane/sane_page.h"

#include <sane/sane.h>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

namespace sane_source {

class SaneApi;

class ScanWorker {
public:
    ScanWorker(SaneApi& api, SANE_Handle handle, double xResolution, double yResolution,
               std::function<void(SANE_Status)> onDone);
    ~ScanWorker();
    ScanWorker(const ScanWorker&) = delete;
    ScanWorker& operator=(const ScanWorker&) = delete;

    // What sane_start answered for the page's first frame (blocks until it did).
    SANE_Status WaitStarted();
    bool Started() const;
    // How the page ended (blocks until it did): SANE_STATUS_GOOD with a
    // page, or the status that stopped it.
    SANE_Status WaitDone();
    bool Done() const;
    // Waits at most limit for the page to start or end.
    void WaitChange(std::chrono::milliseconds limit);
    // The page, once WaitDone gave SANE_STATUS_GOOD; empty afterwards.
    std::optional<SanePage> TakePage();
    // What the device said of the page's first frame once it started it;
    // empty before, or when it never started it.
    std::optional<SANE_Parameters> Parameters() const;
    // The resolution the page is scanned at.
    double XResolution() const { return xResolution_; }
    double YResolution() const { return yResolution_; }
    // Asks the device to stop; the thread ends soon after.
    void Cancel();

private:
    void Run();
    bool Cancelled() const;
    SANE_Status ScanFrames(PageAssembler& assembler);
    void Finish(SANE_Status status, std::optional<SanePage> page);

    SaneApi& api_;
    SANE_Handle handle_;
    double xResolution_, yResolution_;
    std::function<void(SANE_Status)> onDone_;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::optional<SANE_Status> started_;
    std::optional<SANE_Parameters> parameters_;
    std::optional<SANE_Status> done_;
    std::optional<SanePage> page_;
    bool cancelled_ = false;
    std::thread thread_;
};

}  // namespace sane_source
