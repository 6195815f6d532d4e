#pragma once
// How far two stretches of the compressor's window agree, shared by its
// loops: unaligned loads, and the length of a match found.
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace png {

inline uint32_t Load32(const uint8_t* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

inline uint64_t Load64(const uint8_t* p) {
    uint64_t v;
    std::memcpy(&v, p, 8);
    return v;
}

// Bytes that agree from position len on, up to maxLen, eight a step.
inline int AgreeFrom(const uint8_t* a, const uint8_t* b, int len, int maxLen) {
    while (len + 8 <= maxLen) {
        const uint64_t x = Load64(a + len) ^ Load64(b + len);
        if (x) return len + (__builtin_ctzll(x) >> 3);
        len += 8;
    }
    while (len < maxLen && a[len] == b[len]) ++len;
    return len;
}

// Bytes that agree from the start, up to maxLen.
inline int MatchLength(const uint8_t* a, const uint8_t* b, int maxLen) {
    int len = 0;
#ifdef __SSE2__
    // Sixteen bytes a step: on a render most matches found run long.
    while (len + 16 <= maxLen) {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + len));
        const __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + len));
        const unsigned differ = unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(x, y))) ^ 0xFFFFu;
        if (differ) return len + __builtin_ctz(differ);
        len += 16;
    }
#endif
    return AgreeFrom(a, b, len, maxLen);
}

// The same for matches that seldom run past a few pixels (grey noise):
// eight bytes a step from the start, which ends sooner on those.
inline int ShortMatchLength(const uint8_t* a, const uint8_t* b, int maxLen) { return AgreeFrom(a, b, 0, maxLen); }

}  // namespace png
