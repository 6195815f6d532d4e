#include "platform/rgb_order.h"

#if (defined(__x86_64__) || defined(__i386__)) && defined(__SSE2__)
#include <immintrin.h>
#define VELTRANE_RGB_SHUFFLE 1
#endif

namespace platform {
namespace {

// Pixel by pixel: also the tail of a row the vector path leaves.
void SwapPlain(const uint8_t* in, uint8_t* out, int64_t from, int64_t bytes) {
    for (int64_t i = from; i < bytes; i += 3) {
        const uint8_t first = in[i], third = in[i + 2];
        out[i] = third;
        out[i + 1] = in[i + 1];
        out[i + 2] = first;
    }
}

#ifdef VELTRANE_RGB_SHUFFLE
// Four pixels per byte shuffle, from one row into another. Each step
// reads and writes 16 bytes but moves on by 12: the last four bytes
// written are the next step's first four, still unswapped. The step stops
// where 16 bytes would pass the row's end.
__attribute__((target("avx2"))) int64_t SwapShuffled(const uint8_t* in, uint8_t* out, int64_t bytes) {
    const __m128i order = _mm_setr_epi8(2, 1, 0, 5, 4, 3, 8, 7, 6, 11, 10, 9, 12, 13, 14, 15);
    int64_t i = 0;
    for (; i + 16 <= bytes; i += 12) {
        const __m128i pixels = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_shuffle_epi8(pixels, order));
    }
    return i;
}

// Sixteen pixels a step without a byte shuffle, in three vectors: each
// byte takes the one two places after it (the first of a pixel), two
// places before it (the third) or its own, by the place it holds in its
// pixel; the neighbours across a vector's edge come from the next or the
// one before. All three are loaded before any is stored, so that a row
// swapped in place never loads what the step before only just stored (the
// shuffle's overlapping steps do, and wait on every store there).
struct SwapMasks {
    alignas(16) uint8_t bytes[3][3][16] = {};  // [place in pixel][vector][byte]
    constexpr SwapMasks() {
        for (int v = 0; v < 3; ++v)
            for (int j = 0; j < 16; ++j) bytes[(16 * v + j) % 3][v][j] = 0xFF;
    }
};
constexpr SwapMasks kSwapMasks;

int64_t SwapShifted(const uint8_t* in, uint8_t* out, int64_t bytes) {
    const auto mask = [](int place, int v) {
        return _mm_load_si128(reinterpret_cast<const __m128i*>(kSwapMasks.bytes[place][v]));
    };
    const auto pick = [&](int v, __m128i own, __m128i after, __m128i before) {
        return _mm_or_si128(_mm_and_si128(own, mask(1, v)),
                            _mm_or_si128(_mm_and_si128(after, mask(0, v)), _mm_and_si128(before, mask(2, v))));
    };
    int64_t i = 0;
    for (; i + 48 <= bytes; i += 48) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i + 16));
        const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i + 32));
        const __m128i aAfter = _mm_or_si128(_mm_srli_si128(a, 2), _mm_slli_si128(b, 14));
        const __m128i bAfter = _mm_or_si128(_mm_srli_si128(b, 2), _mm_slli_si128(c, 14));
        const __m128i bBefore = _mm_or_si128(_mm_slli_si128(b, 2), _mm_srli_si128(a, 14));
        const __m128i cBefore = _mm_or_si128(_mm_slli_si128(c, 2), _mm_srli_si128(b, 14));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), pick(0, a, aAfter, _mm_slli_si128(a, 2)));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i + 16), pick(1, b, bAfter, bBefore));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i + 32), pick(2, c, _mm_srli_si128(c, 2), cBefore));
    }
    return i;
}
#endif

}  // namespace

void SwapRedBlueRow(const uint8_t* in, uint8_t* out, int32_t width, SimdLevel level) {
    if (width <= 0) return;
    const int64_t bytes = int64_t(width) * 3;
    int64_t done = 0;
#ifdef VELTRANE_RGB_SHUFFLE
    done = level >= SimdLevel::Avx2 && in != out ? SwapShuffled(in, out, bytes) : SwapShifted(in, out, bytes);
#else
    (void)level;
#endif
    SwapPlain(in, out, done, bytes);
}

void SwapRedBlueRow(const uint8_t* in, uint8_t* out, int32_t width) {
    SwapRedBlueRow(in, out, width, ActiveSimd());
}

}  // namespace platform
