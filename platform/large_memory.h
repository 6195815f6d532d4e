#pragma once
// Zero-filled blocks for large pixel and coefficient buffers. Blocks of a
// few megabytes and more are aligned to 2 MB and asked for transparent huge
// pages: touching a fresh 36 MB picture then costs a few dozen page faults
// instead of thousands, which dominates decoding a large image otherwise.
// Under AddressSanitizer every block is a plain allocation of its exact
// size instead, so that overruns show. Free with FreeLarge only.
#include <cstddef>

namespace platform {

// nullptr when the memory is not available. Alignment at least 64 bytes.
void* AllocateLarge(size_t bytes);
void FreeLarge(void* p);

// Bytes of large blocks alive now, and the most alive at one time since
// the last reset (benchmarks measure a reader's peak memory with them).
size_t LargeMemoryInUse();
size_t LargeMemoryPeak();
void ResetLargeMemoryPeak();

}  // namespace platform
