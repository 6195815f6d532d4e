// The SIMD path of the weighted-sum filters, on interleaved pixels: each
// byte of a pixel is a sample of its own channel, and its neighbour one
// window column over is pixelBytes bytes away, so one pass over a row
// filters every channel at once without splitting the image into planes.
//
// The sums are exact integers: 16-bit lanes when no window can reach
// +-32767, 32-bit lanes below 2^24, and the plane path (64-bit sums)
// beyond. 16-bit sums are divided by a multiply-high whose exactness over
// the whole range of sums is checked before use (exact_divisor.h). Other
// sums truncate a float quotient, which is the integer quotient whenever
// |sum| < 2^24: a quotient that is not a whole number lies at least
// 1 / |scale| from the nearest one, while the rounding of the division
// moves it by at most |sum / scale| x 2^-24, less than that.
#include "imaging/processing/filter_simd.h"

#include "imaging/processing/exact_divisor.h"
#include "imaging/processing/filter_simd_common.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <vector>

namespace filterrows {
namespace {

#define AVX2 VELTRANE_AVX2

struct Tap {
    int32_t row;     // window row
    int32_t offset;  // window column x pixel bytes
    int32_t weight;
};

struct Finish {
    bool absolute;
    bool divide;
    float scale;
    int32_t bias;  // limited to +-2^25: any larger bias clamps every sum alike
};

// The 16-bit lanes' finish, where the scale has an exact multiply-high
// divisor and the bias fits 16 bits.
struct Finish16 {
    bool absolute;
    bool divide;
    bool negate;  // a negative scale
    ExactDivisor16 divisor;
    int16_t bias;
};

// 8 sums -> clamp((|sum|) div scale + bias), still 32-bit.
AVX2 inline __m256i Quotients(__m256i sums, const Finish& f) {
    if (f.absolute) sums = _mm256_abs_epi32(sums);
    if (f.divide) sums = _mm256_cvttps_epi32(_mm256_div_ps(_mm256_cvtepi32_ps(sums), _mm256_set1_ps(f.scale)));
    return _mm256_add_epi32(sums, _mm256_set1_epi32(f.bias));
}

// 4 x 8 quotients -> 32 bytes in order, saturated to 0..255.
AVX2 inline void StoreBytes(uint8_t* out, __m256i a, __m256i b, __m256i c, __m256i d) {
    // The packs work within 128-bit halves; the permutes restore the order.
    const __m256i ab = _mm256_permute4x64_epi64(_mm256_packs_epi32(a, b), 0xD8);
    const __m256i cd = _mm256_permute4x64_epi64(_mm256_packs_epi32(c, d), 0xD8);
    const __m256i bytes = _mm256_permute4x64_epi64(_mm256_packus_epi16(ab, cd), 0xD8);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), bytes);
}

// Where each tap's samples start in the ring's current rows.
struct TapRows {
    TapRows(const RowRing& ring, const std::vector<Tap>& taps) {
        for (const Tap& t : taps) at.push_back(PointedTap{ring.Row(t.row) + t.offset, t.weight});
    }
    struct PointedTap {
        const uint8_t* samples;
        int32_t weight;
    };
    std::vector<PointedTap> at;
};

// The sums of the 32 samples from byte x on, in two vectors of 16.
AVX2 inline void Sums16(const TapRows& taps, int32_t x, __m256i& lo, __m256i& hi) {
    lo = _mm256_setzero_si256();
    hi = _mm256_setzero_si256();
    for (const auto& t : taps.at) {
        const uint8_t* p = t.samples + x;
        __m256i a = _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
        __m256i b = _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16)));
        if (t.weight != 1) {  // the smoothing kernels are mostly ones
            const __m256i w = _mm256_set1_epi16(int16_t(t.weight));
            a = _mm256_mullo_epi16(a, w);
            b = _mm256_mullo_epi16(b, w);
        }
        lo = _mm256_add_epi16(lo, a);
        hi = _mm256_add_epi16(hi, b);
    }
}

// 16 sums -> (|S|) div scale + bias, saturated to 16 bits (which clamps
// alike). The quotient of |S| comes from the multiply-high, its sign from
// S and the scale, so it truncates toward zero.
AVX2 inline __m256i Quotients16(__m256i sums, const Finish16& f) {
    if (f.absolute) sums = _mm256_abs_epi16(sums);
    __m256i q = sums;
    if (f.divide) {
        q = _mm256_mulhi_epu16(_mm256_abs_epi16(sums), _mm256_set1_epi16(int16_t(f.divisor.multiplier)));
        q = _mm256_sign_epi16(_mm256_srl_epi16(q, _mm_cvtsi32_si128(f.divisor.shift)), sums);
    }
    if (f.negate) q = _mm256_sub_epi16(_mm256_setzero_si256(), q);
    return _mm256_adds_epi16(q, _mm256_set1_epi16(f.bias));
}

AVX2 void Row16Exact(const RowRing& ring, const TapRows& taps, const Finish16& f, const RowOut& out, int32_t begin,
                     int32_t end) {
    const FetchAhead fetch(ring, out);
    for (int32_t x = begin; x < end; x += 32) {
        fetch(x);
        __m256i lo, hi;
        Sums16(taps, x, lo, hi);
        const __m256i packed = _mm256_packus_epi16(Quotients16(lo, f), Quotients16(hi, f));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out.bytes + x), _mm256_permute4x64_epi64(packed, 0xD8));
    }
}

AVX2 void Row16(const RowRing& ring, const TapRows& taps, const Finish& f, const RowOut& out, int32_t begin,
               int32_t end) {
    const FetchAhead fetch(ring, out);
    for (int32_t x = begin; x < end; x += 32) {
        fetch(x);
        __m256i lo, hi;
        Sums16(taps, x, lo, hi);
        StoreBytes(out.bytes + x, Quotients(_mm256_cvtepi16_epi32(_mm256_castsi256_si128(lo)), f),
                   Quotients(_mm256_cvtepi16_epi32(_mm256_extracti128_si256(lo, 1)), f),
                   Quotients(_mm256_cvtepi16_epi32(_mm256_castsi256_si128(hi)), f),
                   Quotients(_mm256_cvtepi16_epi32(_mm256_extracti128_si256(hi, 1)), f));
    }
}

AVX2 void Row32(const RowRing& ring, const TapRows& taps, const Finish& f, const RowOut& out, int32_t begin,
               int32_t end) {
    const FetchAhead fetch(ring, out);
    for (int32_t x = begin; x < end; x += 32) {
        fetch(x);
        __m256i s[4] = {_mm256_setzero_si256(), _mm256_setzero_si256(), _mm256_setzero_si256(),
                        _mm256_setzero_si256()};
        for (const auto& t : taps.at) {
            const uint8_t* p = t.samples + x;
            const __m256i w = _mm256_set1_epi32(t.weight);
            for (int k = 0; k < 4; ++k) {
                const __m128i v = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p + 8 * k));
                s[k] = _mm256_add_epi32(s[k], _mm256_mullo_epi32(_mm256_cvtepu8_epi32(v), w));
            }
        }
        StoreBytes(out.bytes + x, Quotients(s[0], f), Quotients(s[1], f), Quotients(s[2], f), Quotients(s[3], f));
    }
}

}  // namespace

bool Convolve(const TzalImage& source, TzalImage& result, int pixelBytes, const filterplane::Window& w,
              const int32_t* weights, int32_t scale, int32_t bias, filterplane::SumMode mode) {
    std::vector<Tap> taps;
    int64_t bound = 0;
    for (int i = 0; i < w.height; ++i)
        for (int j = 0; j < w.width; ++j) {
            const int32_t weight = weights[i * w.width + j];
            if (weight == 0) continue;
            taps.push_back(Tap{i, j * pixelBytes, weight});
            bound += std::llabs(int64_t(weight)) * 255;
        }
    if (bound >= (int64_t(1) << 24)) return false;
    const bool absolute = mode == filterplane::SumMode::Absolute;
    const Finish finish{absolute, scale != 1, float(scale), std::clamp(bias, -(1 << 25), 1 << 25)};
    const bool narrow = bound <= 32767;
    // A scale of -2^31 divides every 16-bit sum to 0, as INT32_MAX does.
    const int32_t magnitude = scale == INT32_MIN ? INT32_MAX : std::abs(scale);
    std::optional<ExactDivisor16> divisor;
    if (narrow && magnitude > 1) divisor = FindExactDivisor16(magnitude, int32_t(bound));
    const bool exact16 = narrow && bias >= -32768 && bias <= 32767 && (magnitude == 1 || divisor);
    const Finish16 finish16{absolute, magnitude > 1, scale < 0, divisor.value_or(ExactDivisor16{1, 0}), int16_t(bias)};
    ForEachRow(source, result, pixelBytes, w.width, w.halfWidth, w.height, w.halfHeight,
               [&](const RowRing& ring, const RowOut& out, int32_t begin, int32_t end) {
                   const TapRows at(ring, taps);
                   if (exact16)
                       Row16Exact(ring, at, finish16, out, begin, end);
                   else if (narrow)
                       Row16(ring, at, finish, out, begin, end);
                   else
                       Row32(ring, at, finish, out, begin, end);
               });
    return true;
}

}  // namespace filterrows
