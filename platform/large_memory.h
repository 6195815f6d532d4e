#pragma once
// Blocks for large pixel and coefficient buffers. Blocks of a quarter of a
// megabyte and more are mappings of their own: those of a few megabytes
// and more are aligned to 2 MB and asked for transparent huge pages
// (touching a fresh 36 MB picture then costs a few dozen page faults
// instead of thousands, which otherwise dominates decoding a large image).
// A freed mapping is kept, up to a bound, and handed out again, so that a
// program opening and saving one picture after another does not have the
// system clear fresh memory for every call; ReleaseKeptMemory gives the
// kept ones back when the program rests. Under AddressSanitizer the bytes
// past the size asked for and every kept block are poisoned, so that an
// overrun or a use after free still stops the program, and a freed block
// is handed out again only once several blocks were freed after it, so
// that a stale pointer is caught for a while as it is for any heap block.
// Free with FreeLarge only.
#include <cstddef>
#include <cstdint>
#include <new>

namespace platform {

// Zero-filled; nullptr when the memory is not available. Alignment at
// least 64 bytes.
void* AllocateLarge(size_t bytes);
void FreeLarge(void* p);
// The same for a buffer its user fills completely before reading it: the
// content is undefined, which saves clearing a kept block. `zeroed`, when
// given, tells whether the block happens to be all zeros (a fresh
// mapping), so a caller that needs zeros can skip clearing it.
void* AllocateLargeUncleared(size_t bytes, bool* zeroed = nullptr);

// The first `bytes` of block p (from AllocateLarge) are no longer wanted:
// the whole huge pages (2 MB) among them go back to the system and read as
// zeros from then on. Blocks not mapped of their own (small ones) keep
// their memory.
void DiscardLarge(void* p, size_t bytes);

// Gives every kept block back to the system and the heap's free memory
// too: for a program that has closed its last picture and rests.
void ReleaseKeptMemory();
// The heap keeps what a call frees for the next one while the program
// works, as the kept mappings do: blocks up to 32 MB come from the heap,
// and up to 64 MB free at its top stay there. Left to itself, glibc raises
// those limits only as it meets each larger block freed, so that a
// program's first calls of a codec grow and trim the heap, or map a block
// afresh, five or six times before they settle. A program that works on
// pictures calls this once as it starts; the library never does by itself,
// so that a program that merely loads it (with a scanning source, say)
// keeps its heap as it was.
void SetHeapLimitsForPictures();
// Bytes of freed blocks kept for reuse now.
size_t KeptLargeMemory();
// How many blocks must be freed after a kept one before it is handed out
// again: several under AddressSanitizer, 0 otherwise.
size_t KeptBlocksHeldBack();

// Bytes of large blocks alive now, and the most alive at one time since
// the last reset (benchmarks measure a reader's peak memory with them).
size_t LargeMemoryInUse();
size_t LargeMemoryPeak();
// Of that peak, the bytes by which blocks were rounded up to whole huge
// pages: memory spent on fewer page faults rather than on the data.
size_t LargeMemoryPeakRounding();
void ResetLargeMemoryPeak();

// A std::vector allocator whose buffers are large blocks: a buffer of a
// whole picture goes back to the system when it is freed, instead of
// leaving the heap of the thread that made it larger with every picture.
template <typename T>
struct LargeAllocator {
    using value_type = T;
    LargeAllocator() = default;
    template <typename U>
    LargeAllocator(const LargeAllocator<U>&) noexcept {}
    T* allocate(size_t n) {
        if (n > SIZE_MAX / sizeof(T)) throw std::bad_array_new_length();
        void* p = AllocateLarge(n * sizeof(T));
        if (!p) throw std::bad_alloc();
        return static_cast<T*>(p);
    }
    void deallocate(T* p, size_t) noexcept { FreeLarge(p); }
    friend bool operator==(const LargeAllocator&, const LargeAllocator&) { return true; }
};

}  // namespace platform
