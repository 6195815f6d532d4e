#pragma once
// Shared pieces of the AVX2 filter kernels (filter_simd_*.cpp).
#include "imaging/processing/filter_ring.h"

#include <immintrin.h>

#define VELTRANE_AVX2 __attribute__((target("avx2")))

namespace filterrows {

// How far ahead of the vector being stored the result row is fetched.
constexpr int32_t kWriteAhead = 1024;

// Asks for the cache lines the row loop will need soon: the source row the
// ring copies next, at the same position, and the result row a little
// ahead. Copying a row and storing a result row that are not in the cache
// otherwise stall on memory, while the loop has work to hide the wait
// behind. Prefetches are hints and never fault, also past the image's end.
VELTRANE_AVX2 inline void FetchAhead(const RowRing& ring, const uint8_t* out, int32_t x) {
    if (const uint8_t* next = ring.Upcoming()) _mm_prefetch(reinterpret_cast<const char*>(next + x), _MM_HINT_T0);
    _mm_prefetch(reinterpret_cast<const char*>(out + x + kWriteAhead), _MM_HINT_T0);
}

}  // namespace filterrows
