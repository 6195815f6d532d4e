#pragma once
// Shared pieces of the AVX2 filter kernels (filter_simd_*.cpp).
#include "imaging/processing/filter_ring.h"

#include <immintrin.h>

#define VELTRANE_AVX2 __attribute__((target("avx2")))

namespace filterrows {

// Asks for the cache lines the row loop will need soon: the source row the
// ring copies next and the result row written next, at the same position.
// Copying a row or storing into a result row that is not in the cache
// otherwise stalls on memory, while here the loop has work to hide the wait
// behind. (A prefetch is a hint: it never faults, also past a row's end.)
struct FetchAhead {
    FetchAhead(const RowRing& ring, const RowOut& out) : source(ring.Upcoming()), result(out.next) {}
    VELTRANE_AVX2 void operator()(int32_t x) const {
        if (source) _mm_prefetch(reinterpret_cast<const char*>(source + x), _MM_HINT_T0);
        if (result) _mm_prefetch(reinterpret_cast<const char*>(result + x), _MM_HINT_T0);
    }
    const uint8_t* source;
    const uint8_t* result;
};

}  // namespace filterrows
