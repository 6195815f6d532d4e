#include "imaging/formats/dct_avx2.h"

#include <cmath>
#include <cstddef>
#include <cstdint>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>

bool dct_avx2::Available() {
    static const bool avx2 = __builtin_cpu_supports("avx2");
    return avx2;
}

// Everything below is built for AVX2 and runs only after Available().
// Library headers stay above this line, so no inline function of theirs is
// emitted with AVX2 instructions for callers elsewhere.
#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx2"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx2")
#endif

#include "imaging/formats/dct_flow.h"

namespace {

// Eight single-precision lanes; lane-wise operations only.
struct W8 {
    __m256 v;
};
inline W8 operator+(W8 a, W8 b) { return {_mm256_add_ps(a.v, b.v)}; }
inline W8 operator-(W8 a, W8 b) { return {_mm256_sub_ps(a.v, b.v)}; }
inline W8 operator*(W8 a, W8 b) { return {_mm256_mul_ps(a.v, b.v)}; }
inline W8 operator*(W8 a, float k) { return {_mm256_mul_ps(a.v, _mm256_set1_ps(k))}; }

// Rows become columns: m[r] lane c -> m[c] lane r.
inline void Transpose8(W8* m) {
    const __m256 t0 = _mm256_unpacklo_ps(m[0].v, m[1].v), t1 = _mm256_unpackhi_ps(m[0].v, m[1].v);
    const __m256 t2 = _mm256_unpacklo_ps(m[2].v, m[3].v), t3 = _mm256_unpackhi_ps(m[2].v, m[3].v);
    const __m256 t4 = _mm256_unpacklo_ps(m[4].v, m[5].v), t5 = _mm256_unpackhi_ps(m[4].v, m[5].v);
    const __m256 t6 = _mm256_unpacklo_ps(m[6].v, m[7].v), t7 = _mm256_unpackhi_ps(m[6].v, m[7].v);
    const __m256 s0 = _mm256_shuffle_ps(t0, t2, _MM_SHUFFLE(1, 0, 1, 0));
    const __m256 s1 = _mm256_shuffle_ps(t0, t2, _MM_SHUFFLE(3, 2, 3, 2));
    const __m256 s2 = _mm256_shuffle_ps(t1, t3, _MM_SHUFFLE(1, 0, 1, 0));
    const __m256 s3 = _mm256_shuffle_ps(t1, t3, _MM_SHUFFLE(3, 2, 3, 2));
    const __m256 s4 = _mm256_shuffle_ps(t4, t6, _MM_SHUFFLE(1, 0, 1, 0));
    const __m256 s5 = _mm256_shuffle_ps(t4, t6, _MM_SHUFFLE(3, 2, 3, 2));
    const __m256 s6 = _mm256_shuffle_ps(t5, t7, _MM_SHUFFLE(1, 0, 1, 0));
    const __m256 s7 = _mm256_shuffle_ps(t5, t7, _MM_SHUFFLE(3, 2, 3, 2));
    m[0].v = _mm256_permute2f128_ps(s0, s4, 0x20);
    m[1].v = _mm256_permute2f128_ps(s1, s5, 0x20);
    m[2].v = _mm256_permute2f128_ps(s2, s6, 0x20);
    m[3].v = _mm256_permute2f128_ps(s3, s7, 0x20);
    m[4].v = _mm256_permute2f128_ps(s0, s4, 0x31);
    m[5].v = _mm256_permute2f128_ps(s1, s5, 0x31);
    m[6].v = _mm256_permute2f128_ps(s2, s6, 0x31);
    m[7].v = _mm256_permute2f128_ps(s3, s7, 0x31);
}

inline W8 Widen(__m128i words) { return {_mm256_cvtepi32_ps(_mm256_cvtepi16_epi32(words))}; }

inline __m128i LoadBytes8(const uint8_t* p) {
    return _mm_cvtepu8_epi16(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)));
}

// Eight 32-bit lanes to eight signed 16-bit values (saturating; the values
// are already clamped).
inline __m128i Narrow(__m256i v) {
    return _mm_packs_epi32(_mm256_castsi256_si128(v), _mm256_extracti128_si256(v, 1));
}

}  // namespace

void dct_avx2::Forward(const uint8_t* src, ptrdiff_t stride, const float* mult, int16_t* out) {
    W8 m[8];
    // First butterfly in exact 16-bit integers, level shift folded into sums.
    const __m128i k256 = _mm_set1_epi16(256);
    for (int i = 0; i < 4; ++i) {
        const __m128i a = LoadBytes8(src + i * stride), b = LoadBytes8(src + (7 - i) * stride);
        m[i] = Widen(_mm_sub_epi16(_mm_add_epi16(a, b), k256));
        m[7 - i] = Widen(_mm_sub_epi16(a, b));
    }
    W8 d[8];
    ForwardRest(m, d);
    Transpose8(d);
    Forward1D(d);
    Transpose8(d);
    const __m256 lo = _mm256_set1_ps(-32768.0f), hi = _mm256_set1_ps(32767.0f);
    for (int r = 0; r < 8; ++r) {
        const __m256 v = _mm256_mul_ps(d[r].v, _mm256_loadu_ps(mult + r * 8));
        const __m256i rounded = _mm256_cvtps_epi32(_mm256_min_ps(_mm256_max_ps(v, lo), hi));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + r * 8), Narrow(rounded));
    }
}

namespace {

// Eight rows of coefficients (or, transposed, eight columns) times their
// multipliers.
inline void LoadScaled(const int16_t* in, const float* mult, W8* m) {
    for (int r = 0; r < 8; ++r) {
        const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + r * 8));
        m[r] = Widen(c) * W8{_mm256_loadu_ps(mult + r * 8)};
    }
}

// From m[c] lane r = scaled coefficient (r, c): rows, then columns, then
// the samples.
inline void InverseFromColumns(W8* m, uint8_t* dst, ptrdiff_t stride) {
    Inverse1D(m);
    Transpose8(m);
    Inverse1D(m);
    const __m256 shift = _mm256_set1_ps(128.0f), zero = _mm256_setzero_ps(), top = _mm256_set1_ps(255.0f);
    for (int r = 0; r < 8; ++r) {
        // Clamp in float (max/min also turn a NaN into a bound), then round.
        const __m256 a = _mm256_min_ps(_mm256_max_ps(_mm256_add_ps(m[r].v, shift), zero), top);
        const __m128i w = Narrow(_mm256_cvtps_epi32(a));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(dst + r * stride), _mm_packus_epi16(w, w));
    }
}

}  // namespace

void dct_avx2::Inverse(const int16_t* in, const float* mult, uint8_t* dst, ptrdiff_t stride) {
    W8 m[8];
    LoadScaled(in, mult, m);
    Transpose8(m);  // rows first: lanes now run along the original rows
    InverseFromColumns(m, dst, stride);
}

void dct_avx2::InverseTransposed(const int16_t* in, const float* mult, uint8_t* dst, ptrdiff_t stride) {
    W8 m[8];
    LoadScaled(in, mult, m);
    InverseFromColumns(m, dst, stride);
}

#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif

#else

bool dct_avx2::Available() { return false; }
void dct_avx2::Forward(const uint8_t*, ptrdiff_t, const float*, int16_t*) {}
void dct_avx2::Inverse(const int16_t*, const float*, uint8_t*, ptrdiff_t) {}
void dct_avx2::InverseTransposed(const int16_t*, const float*, uint8_t*, ptrdiff_t) {}

#endif
