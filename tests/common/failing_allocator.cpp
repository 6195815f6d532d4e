#include "common/failing_allocator.h"

#include <cstdlib>
#include <malloc.h>
#include <new>

namespace {

// Per thread: allocations left before the one that fails (0: none armed),
// and whether it has failed.
thread_local int t_left = 0;
thread_local bool t_failed = false;
// Per thread: bytes its allocations hold (frees of another thread's blocks
// count here too) and the most they held since the last HeapPeak began.
thread_local int64_t t_live = 0;
thread_local int64_t t_peak = 0;

void* Counted(void* p) {
    t_live += int64_t(malloc_usable_size(p));
    if (t_live > t_peak) t_peak = t_live;
    return p;
}

void Free(void* p) {
    if (!p) return;
    t_live -= int64_t(malloc_usable_size(p));
    std::free(p);
}

void* Allocate(std::size_t size) {
    if (t_left > 0 && --t_left == 0) {
        t_failed = true;
        throw std::bad_alloc();
    }
    if (void* p = std::malloc(size ? size : 1)) return Counted(p);
    throw std::bad_alloc();
}

// Callers of the nothrow forms have a way round a refusal (a sort without
// its buffer sorts in place): those allocations are never made to fail.
void* AllocateNoThrow(std::size_t size) noexcept {
    void* p = std::malloc(size ? size : 1);
    return p ? Counted(p) : nullptr;
}

}  // namespace

namespace testsupport {

AllocationFailure::AllocationFailure(int n) {
    t_failed = false;
    t_left = n > 0 ? n : 0;
}

AllocationFailure::~AllocationFailure() { Disarm(); }

void AllocationFailure::Disarm() { t_left = 0; }

bool AllocationFailure::Happened() const { return t_failed; }

HeapPeak::HeapPeak() : base_(t_live) { t_peak = t_live; }

int64_t HeapPeak::Bytes() const { return t_peak - base_; }

}  // namespace testsupport

// The replaced global forms. The aligned forms stay the library's: they are
// a pair of their own.
void* operator new(std::size_t size) { return Allocate(size); }
void* operator new[](std::size_t size) { return Allocate(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return AllocateNoThrow(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return AllocateNoThrow(size); }
void operator delete(void* p) noexcept { Free(p); }
void operator delete[](void* p) noexcept { Free(p); }
void operator delete(void* p, std::size_t) noexcept { Free(p); }
void operator delete[](void* p, std::size_t) noexcept { Free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { Free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { Free(p); }
