/*
 * Makes a chosen allocation fail for tests: CheckAllocation counts each call and, when the
 * countdown set by FailNthAllocation is due, throws std::bad_alloc.
 */
#include "imaging/processing/kernel_buffer.h"

#include <atomic>

namespace processing {

namespace {
std::atomic<int> g_failCountdown{0};
std::atomic<int> g_allocations{0};
}  // namespace

void CheckAllocation() {
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    int left = g_failCountdown.load(std::memory_order_relaxed);
    while (left > 0) {
        // The countdown drops only while it is above zero, so just the call taking it from 1 to 0
        // throws, even across threads: with n = 2 the first call returns and the second throws.
        if (g_failCountdown.compare_exchange_weak(left, left - 1, std::memory_order_relaxed)) {
            if (left == 1) throw std::bad_alloc();
            return;
        }
    }
}

namespace testhooks {
void FailNthAllocation(int n) {
    g_failCountdown.store(n > 0 ? n : 0, std::memory_order_relaxed);
    g_allocations.store(0, std::memory_order_relaxed);
}
int AllocationCount() { return g_allocations.load(std::memory_order_relaxed); }
}  // namespace testhooks

}  // namespace processing
