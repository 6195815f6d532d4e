#pragma once
// Scratch buffers of the processing components. Every operation allocates
// through these helpers, so tests can make one chosen allocation fail and
// check that the operation reports EC_MEMORY and leaks nothing.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>

namespace processing {

// Throws std::bad_alloc when an injected failure is due; call it before any
// allocation a processing operation makes outside these helpers.
void CheckAllocation();

// A zero-filled array of count values; throws std::bad_alloc.
template <typename T>
std::unique_ptr<T[]> NewBuffer(size_t count) {
    CheckAllocation();
    return std::make_unique<T[]>(count);
}

namespace testhooks {
// Makes the n-th allocation from now fail (1 = the next one); 0 disables.
void FailNthAllocation(int n);
// Allocations made through CheckAllocation since the last FailNthAllocation.
int AllocationCount();
}  // namespace testhooks

}  // namespace processing
