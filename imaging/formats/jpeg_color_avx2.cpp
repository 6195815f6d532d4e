#include "imaging/formats/jpeg_color_avx2.h"

#include <cstddef>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>

// Everything below is built for AVX2 and runs only when the caller checked
// for it. Library headers stay above this line.
#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx2"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx2")
#endif

namespace {

// Eight pixels, each in a 32-bit lane as blue, green, red, anything.
inline __m256i LoadPixels(const uint8_t* p, int pixelBytes) {
    if (pixelBytes == 4) return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    // Bytes 0..15 hold pixels 0..3, bytes 8..23 pixels 4..7 (at 4..15):
    // two loads that stay inside the 24 bytes of the group.
    const __m128i lo = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i hi = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 8));
    const __m256i both = _mm256_inserti128_si256(_mm256_castsi128_si256(lo), hi, 1);
    constexpr char z = char(0x80);
    const __m256i spread = _mm256_setr_epi8(0, 1, 2, z, 3, 4, 5, z, 6, 7, 8, z, 9, 10, 11, z,  //
                                            4, 5, 6, z, 7, 8, 9, z, 10, 11, 12, z, 13, 14, 15, z);
    return _mm256_shuffle_epi8(both, spread);
}

inline __m256 Channel(__m256i pixels, int shift) {
    return _mm256_cvtepi32_ps(_mm256_and_si256(_mm256_srli_epi32(pixels, shift), _mm256_set1_epi32(0xFF)));
}

// Rounded to nearest even and stored as eight bytes. The saturating packs
// clamp to 0..255 as the scalar code does in float: the values stay far
// inside the 32-bit range, and rounding never moves one across 0 or 255.
inline void StoreBytes(__m256 v, uint8_t* out) {
    const __m256i i = _mm256_cvtps_epi32(v);
    const __m128i w = _mm_packs_epi32(_mm256_castsi256_si128(i), _mm256_extracti128_si256(i, 1));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out), _mm_packus_epi16(w, w));
}

inline __m256 Mul(float k, __m256 v) { return _mm256_mul_ps(_mm256_set1_ps(k), v); }

}  // namespace

int jpeg_color_avx2::BgrRowToYcc(const uint8_t* bgr, int pixelBytes, int width, uint8_t* y, uint8_t* cb,
                                 uint8_t* cr) {
    const __m256 centre = _mm256_set1_ps(128.0f);
    int x = 0;
    for (; x + 8 <= width; x += 8, bgr += 8 * pixelBytes) {
        const __m256i pixels = LoadPixels(bgr, pixelBytes);
        const __m256 B = Channel(pixels, 0), G = Channel(pixels, 8), R = Channel(pixels, 16);
        const __m256 vy = _mm256_add_ps(_mm256_add_ps(Mul(0.2989f, R), Mul(0.5867f, G)), Mul(0.1144f, B));
        const __m256 vcb =
            _mm256_add_ps(_mm256_add_ps(_mm256_sub_ps(Mul(-0.1687f, R), Mul(0.3312f, G)), Mul(0.5f, B)), centre);
        const __m256 vcr =
            _mm256_add_ps(_mm256_sub_ps(_mm256_sub_ps(Mul(0.5f, R), Mul(0.4183f, G)), Mul(0.0816f, B)), centre);
        StoreBytes(vy, y + x);
        StoreBytes(vcb, cb + x);
        StoreBytes(vcr, cr + x);
    }
    return x;
}

#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif

#else

int jpeg_color_avx2::BgrRowToYcc(const uint8_t*, int, int, uint8_t*, uint8_t*, uint8_t*) { return 0; }

#endif
