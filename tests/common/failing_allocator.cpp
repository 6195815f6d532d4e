#include "common/failing_allocator.h"

#include <cstdlib>
#include <new>

namespace {

// Per thread: allocations left before the one that fails (0: none armed),
// and whether it has failed.
thread_local int t_left = 0;
thread_local bool t_failed = false;

void* Allocate(std::size_t size) {
    if (t_left > 0 && --t_left == 0) {
        t_failed = true;
        throw std::bad_alloc();
    }
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}

// Callers of the nothrow forms have a way round a refusal (a sort without
// its buffer sorts in place): those allocations are never made to fail.
void* AllocateNoThrow(std::size_t size) noexcept { return std::malloc(size ? size : 1); }

}  // namespace

namespace testsupport {

AllocationFailure::AllocationFailure(int n) {
    t_failed = false;
    t_left = n > 0 ? n : 0;
}

AllocationFailure::~AllocationFailure() { Disarm(); }

void AllocationFailure::Disarm() { t_left = 0; }

bool AllocationFailure::Happened() const { return t_failed; }

}  // namespace testsupport

// The replaced global forms. The aligned forms stay the library's: they are
// a pair of their own.
void* operator new(std::size_t size) { return Allocate(size); }
void* operator new[](std::size_t size) { return Allocate(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return AllocateNoThrow(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return AllocateNoThrow(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
