#pragma once
// The helper process the SANE source drives its devices through (the
// program veltrane-sane-helper, twain/sources/sane/helper/): started with
// fork and exec, spoken to over its control socket one request at a time,
// with cancels on a socket of their own and pages in shared memory. Every
// wait has a deadline; a helper that misses one is killed, and everything
// driven through it reads as not answering from then on.
#include "twain/sources/sane/wire/helper_wire.h"

#include <sys/types.h>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace sane_source {

class HelperProcess {
public:
    // A started helper; nullptr when the program could not be found or
    // started. A cancel not acknowledged within patience gives it up.
    static std::unique_ptr<HelperProcess> Start(std::chrono::milliseconds patience);
    ~HelperProcess();
    HelperProcess(const HelperProcess&) = delete;
    HelperProcess& operator=(const HelperProcess&) = delete;

    // One request and its reply; false, with the helper given up, when it
    // did not answer by the deadline or is gone. Callers take turns.
    bool Call(const sane_wire::Writer& request, std::vector<uint8_t>& reply, sane_wire::Clock::time_point deadline);
    // Asks the helper to cancel the device's scan; never waits.
    void Cancel(uint32_t id);
    // Waits until every cancel sent was acknowledged or the helper was given up.
    void AwaitCancels();
    bool Alive() const { return alive_; }
    // Kills the helper: whoever waits on it hears at once.
    void GiveUp();
    pid_t Pid() const { return pid_; }
    // The shared pages a read leaves its bytes in.
    const uint8_t* Pages() const { return pages_; }

private:
    HelperProcess() = default;
    void Watch();

    pid_t pid_ = -1;
    int control_ = -1, cancel_ = -1;
    uint8_t* pages_ = nullptr;
    std::chrono::milliseconds patience_{};
    std::atomic<bool> alive_{true};

    std::mutex cancelMutex_;
    std::condition_variable cancelChanged_;
    uint32_t sent_ = 0, acknowledged_ = 0;
    sane_wire::Clock::time_point cancelDeadline_{};
    bool stopping_ = false;
    std::thread watchdog_;
};

// Where the helper program is: $VELTRANE_SANE_HELPER, else beside the
// library this code is in (the source module lies in <libdir>/veltrane/sources,
// the helper in <libdir>/veltrane), else where the build puts it.
std::string HelperProgram();

}  // namespace sane_source
