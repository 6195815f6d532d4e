#pragma once
// A check for objects that belong to one thread, such as a file manager:
// the locks inside keep each call whole, but the results are read after
// the call, so a second thread using the object would read the first
// one's results, or have its own overwritten. In sanitizer and debug
// builds (VELTRANE_THREAD_CHECKS) the first thread that uses the object
// becomes its thread, and a use from any other stops the program with a
// message, so a misuse fails its test every time instead of racing now and
// then. Elsewhere the check costs nothing.
#ifdef VELTRANE_THREAD_CHECKS
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <thread>
#endif

namespace platform {

class ThreadCheck {
public:
#ifdef VELTRANE_THREAD_CHECKS
    // what names the object in the message.
    void Check(const char* what) const {
        const std::thread::id self = std::this_thread::get_id();
        std::thread::id owner{};
        if (owner_.compare_exchange_strong(owner, self, std::memory_order_relaxed) || owner == self) return;
        std::fprintf(stderr, "%s used by a second thread; each thread needs its own\n", what);
        std::abort();
    }

private:
    mutable std::atomic<std::thread::id> owner_{};
#else
    void Check(const char*) const {}
#endif
};

}  // namespace platform
