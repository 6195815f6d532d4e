#pragma once
// Runs out of memory on purpose. While an AllocationFailure is armed, the
// n-th allocation that the calling thread makes through the throwing forms
// of operator new (our code's and the standard library's alike) throws
// std::bad_alloc, once; every other allocation, and every other thread's,
// goes through as usual.
// Walking n from 1 up until nothing fails any more shows how an operation
// copes with each of its allocations failing in turn.
//
// A test program that uses it replaces the global operator new and delete
// (with malloc and free, which the sanitizers still watch).
#include <cstdint>

namespace testsupport {

class AllocationFailure {
public:
    explicit AllocationFailure(int n);
    ~AllocationFailure();
    AllocationFailure(const AllocationFailure&) = delete;
    AllocationFailure& operator=(const AllocationFailure&) = delete;

    // Ends the failure early (before checking results, say).
    void Disarm();
    // True when the n-th allocation came and was made to fail.
    bool Happened() const;
};

// Watches the heap of the calling thread through the same replaced
// operator new: the most bytes its allocations held at one time, beyond
// what they held when the watch began.
class HeapPeak {
public:
    HeapPeak();
    int64_t Bytes() const;

private:
    int64_t base_;
};

}  // namespace testsupport
