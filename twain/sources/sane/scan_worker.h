#pragma once
// One page scanned on a thread of its own: sane_start for every frame, then
// sane_read until the frame ends, the frames gathered into a page. The
// source learns that the device took the page (or found no paper) as soon
// as sane_start answers, and that the page ended, and how, through onDone,
// called on the worker thread.
//
// Destroying the worker cancels the scan and never waits for the device:
// a thread still busy finishes on its own, keeping the device open until
// it did, and no longer calls onDone. A page started while an earlier one
// of the device still winds down waits for it on its own thread.
#include "twain/sources/sane/sane_page.h"

#include <sane/sane.h>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

namespace sane_source {

class SaneDevice;

class ScanWorker {
public:
    ScanWorker(std::shared_ptr<SaneDevice> device, double xResolution, double yResolution,
               std::function<void(SANE_Status)> onDone, std::unique_ptr<ScanWorker> previous = nullptr);
    ~ScanWorker();
    ScanWorker(const ScanWorker&) = delete;
    ScanWorker& operator=(const ScanWorker&) = delete;

    // What sane_start answered for the page's first frame (blocks until it did).
    SANE_Status WaitStarted();
    bool Started() const;
    // How the page ended (blocks until it did): SANE_STATUS_GOOD with a
    // page, SANE_STATUS_CANCELLED after Cancel, kStatusCancelledAtDevice
    // for a cancel of the device's own, kStatusNotAnswering for a device
    // that went silent, or the status that stopped it.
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
    // Asks the device to stop, without waiting; the thread ends soon after.
    void Cancel();
    // Waits at most limit for the page to end.
    void Settle(std::chrono::milliseconds limit);

    // Scan threads still running, those of destroyed workers included.
    static int Running();

private:
    struct Shared;

    double xResolution_, yResolution_;
    std::shared_ptr<Shared> shared_;
    std::thread thread_;
};

}  // namespace sane_source
