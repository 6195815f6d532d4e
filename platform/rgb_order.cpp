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
// Four pixels per byte shuffle. Each step reads and writes 16 bytes but
// moves on by 12: the last four bytes written are the next step's first
// four, still unswapped, so the rows may be the same row. The step stops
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

// The same steps without a byte shuffle: each byte takes the one two
// places after it, two places before it or its own, by the place it holds
// in its pixel.
int64_t SwapShifted(const uint8_t* in, uint8_t* out, int64_t bytes) {
    const __m128i first = _mm_setr_epi8(-1, 0, 0, -1, 0, 0, -1, 0, 0, -1, 0, 0, 0, 0, 0, 0);
    const __m128i third = _mm_setr_epi8(0, 0, -1, 0, 0, -1, 0, 0, -1, 0, 0, -1, 0, 0, 0, 0);
    const __m128i kept = _mm_setr_epi8(0, -1, 0, 0, -1, 0, 0, -1, 0, 0, -1, 0, -1, -1, -1, -1);
    int64_t i = 0;
    for (; i + 16 <= bytes; i += 12) {
        const __m128i pixels = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i));
        const __m128i swapped = _mm_or_si128(_mm_and_si128(pixels, kept),
                                             _mm_or_si128(_mm_and_si128(_mm_srli_si128(pixels, 2), first),
                                                          _mm_and_si128(_mm_slli_si128(pixels, 2), third)));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), swapped);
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
    done = level >= SimdLevel::Avx2 ? SwapShuffled(in, out, bytes) : SwapShifted(in, out, bytes);
#else
    (void)level;
#endif
    SwapPlain(in, out, done, bytes);
}

void SwapRedBlueRow(const uint8_t* in, uint8_t* out, int32_t width) {
    SwapRedBlueRow(in, out, width, ActiveSimd());
}

}  // namespace platform
