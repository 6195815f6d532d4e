#include "imaging/formats/png_filters.h"

#include "platform/simd_level.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__)
#include <immintrin.h>
#define VELTRANE_PNG_AVX2 1
#endif

namespace png {

uint8_t PaethPredictor(uint8_t a, uint8_t b, uint8_t c) {
    const int p = int(a) + int(b) - int(c);
    const int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
    if (pa <= pb && pa <= pc) return a;
    if (pb <= pc) return b;
    return c;
}

namespace {

// The same choice without branches: the compiler turns it into selects,
// which matters because Paeth rows are the slowest part of decoding.
inline uint8_t Paeth(int a, int b, int c) {
    const int pa = std::abs(b - c), pb = std::abs(a - c), pc = std::abs(a + b - 2 * c);
    const int ab = pb < pa ? b : a;
    const int best = pb < pa ? pb : pa;
    return uint8_t(pc < best ? c : ab);
}

#if defined(__SSE2__)
// Pixels of three or four bytes: each byte depends on the pixel to its
// left, so these rows go a pixel a step, its bytes side by side in 16-bit
// lanes. Pixels are loaded four bytes at once straight from the row (for
// three-byte pixels the fourth lane takes the next pixel's first byte and
// is never stored); assembling them from single bytes would pass through
// memory and stall every step on the store that was just made.
template <unsigned Bpp>
inline __m128i LoadPixel(const uint8_t* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return _mm_unpacklo_epi8(_mm_cvtsi32_si128(int(v)), _mm_setzero_si128());
}

// The last pixel of a row, where four bytes would reach past its end.
template <unsigned Bpp>
inline __m128i LoadLastPixel(const uint8_t* p) {
    uint32_t v = 0;
    for (unsigned k = 0; k < Bpp; ++k) v |= uint32_t(p[k]) << (8 * k);
    return _mm_unpacklo_epi8(_mm_cvtsi32_si128(int(v)), _mm_setzero_si128());
}

// Lanes hold bytes (high halves zero), so adding bytewise wraps as the
// filters do and keeps the high halves zero without masking.
inline void StorePixel3(uint8_t* p, __m128i x) {
    const uint32_t v = uint32_t(_mm_cvtsi128_si32(_mm_packus_epi16(x, x)));
    std::memcpy(p, &v, 2);
    p[2] = uint8_t(v >> 16);
}
template <unsigned Bpp>
inline void StorePixel(uint8_t* p, __m128i x) {
    if constexpr (Bpp == 3) {
        StorePixel3(p, x);
    } else {
        const uint32_t v = uint32_t(_mm_cvtsi128_si32(_mm_packus_epi16(x, x)));
        std::memcpy(p, &v, 4);
    }
}

inline __m128i Abs16(__m128i x) { return _mm_max_epi16(x, _mm_sub_epi16(_mm_setzero_si128(), x)); }

inline __m128i Select(__m128i mask, __m128i yes, __m128i no) {
    return _mm_or_si128(_mm_and_si128(mask, yes), _mm_andnot_si128(mask, no));
}

// One pixel of Paeth: a is the pixel to the left, b above, c above left;
// chosen as PaethPredictor does.
inline __m128i PaethPixel(__m128i a, __m128i b, __m128i c, __m128i residual) {
    const __m128i bc = _mm_sub_epi16(b, c), ac = _mm_sub_epi16(a, c);
    const __m128i pa = Abs16(bc), pb = Abs16(ac), pc = Abs16(_mm_add_epi16(bc, ac));
    const __m128i notA = _mm_or_si128(_mm_cmpgt_epi16(pa, pb), _mm_cmpgt_epi16(pa, pc));
    const __m128i pred = Select(notA, Select(_mm_cmpgt_epi16(pb, pc), c, b), a);
    return _mm_add_epi8(residual, pred);
}

template <unsigned Bpp>
void UnPaethPixels(uint8_t* row, const uint8_t* prev, size_t n) {
    __m128i a = _mm_setzero_si128(), c = _mm_setzero_si128();
    size_t i = 0;
    for (; i + 4 <= n; i += Bpp) {
        const __m128i b = LoadPixel<Bpp>(prev + i);
        a = PaethPixel(a, b, c, LoadPixel<Bpp>(row + i));
        StorePixel<Bpp>(row + i, a);
        c = b;
    }
    if (i + Bpp <= n) {
        const __m128i b = LoadLastPixel<Bpp>(prev + i);
        StorePixel<Bpp>(row + i, PaethPixel(a, b, c, LoadLastPixel<Bpp>(row + i)));
        i += Bpp;
    }
    for (; i < n; ++i) row[i] = uint8_t(row[i] + (i >= Bpp ? Paeth(row[i - Bpp], prev[i], prev[i - Bpp]) : prev[i]));
}

// Two Paeth rows at once: pixel s of `row` (against `prev`) in the low
// lanes beside pixel s - 1 of `next` (against `row`) in the high ones.
// What the second row's pixel needs from the first (above and above left)
// was made one and two steps before, so one step does the work of two and
// the lanes the single-row loop leaves empty are used.
template <unsigned Bpp>
void UnPaethPairPixels(uint8_t* row, uint8_t* next, const uint8_t* prev, size_t n) {
    const size_t w = n / Bpp;  // at least 2
    const __m128i zero = _mm_setzero_si128();
    __m128i out = zero;  // row[s - 1] | next[s - 2]
    __m128i c = zero;    // prev[s - 1] | row[s - 2]
    const auto step = [&](__m128i above, __m128i residual) {
        const __m128i b = _mm_unpacklo_epi64(above, out);  // prev[s] | row[s - 1]
        out = PaethPixel(out, b, c, residual);
        c = b;
    };
    const auto high = [](__m128i x) { return _mm_unpackhi_epi64(x, x); };
    // The second row has no pixel -1: its lanes make 0, its left and above
    // left for pixel 0.
    step(LoadPixel<Bpp>(prev), _mm_unpacklo_epi64(LoadPixel<Bpp>(row), zero));
    StorePixel<Bpp>(row, out);
    size_t s = 1;
    for (; s + 1 < w; ++s) {
        step(LoadPixel<Bpp>(prev + Bpp * s),
             _mm_unpacklo_epi64(LoadPixel<Bpp>(row + Bpp * s), LoadPixel<Bpp>(next + Bpp * (s - 1))));
        StorePixel<Bpp>(row + Bpp * s, out);
        StorePixel<Bpp>(next + Bpp * (s - 1), high(out));
    }
    step(LoadLastPixel<Bpp>(prev + Bpp * s),
         _mm_unpacklo_epi64(LoadLastPixel<Bpp>(row + Bpp * s), LoadPixel<Bpp>(next + Bpp * (s - 1))));
    StorePixel<Bpp>(row + Bpp * s, out);
    StorePixel<Bpp>(next + Bpp * (s - 1), high(out));
    // The second row's last pixel alone.
    step(zero, _mm_unpacklo_epi64(zero, LoadLastPixel<Bpp>(next + Bpp * s)));
    StorePixel<Bpp>(next + Bpp * s, high(out));
    // Bytes after the last whole pixel (rows of other kinds of pixels).
    for (size_t i = w * Bpp; i < n; ++i) row[i] = uint8_t(row[i] + Paeth(row[i - Bpp], prev[i], prev[i - Bpp]));
    for (size_t i = w * Bpp; i < n; ++i) next[i] = uint8_t(next[i] + Paeth(next[i - Bpp], row[i], row[i - Bpp]));
}

// Average: the floor of the mean of left and up, in 16-bit lanes so the
// sum cannot overflow.
inline __m128i AveragePixel(__m128i a, __m128i b, __m128i residual) {
    return _mm_add_epi8(residual, _mm_srli_epi16(_mm_add_epi16(a, b), 1));
}

template <unsigned Bpp>
void UnAveragePixels(uint8_t* row, const uint8_t* prev, size_t n) {
    __m128i a = _mm_setzero_si128();
    size_t i = 0;
    for (; i + 4 <= n; i += Bpp) {
        a = AveragePixel(a, LoadPixel<Bpp>(prev + i), LoadPixel<Bpp>(row + i));
        StorePixel<Bpp>(row + i, a);
    }
    if (i + Bpp <= n) {
        StorePixel<Bpp>(row + i, AveragePixel(a, LoadLastPixel<Bpp>(prev + i), LoadLastPixel<Bpp>(row + i)));
        i += Bpp;
    }
    for (; i < n; ++i) row[i] = uint8_t(row[i] + ((i >= Bpp ? row[i - Bpp] : 0) + prev[i]) / 2);
}
#endif

template <unsigned Bpp>
void UnPaeth(uint8_t* row, const uint8_t* prev, size_t n) {
#if defined(__SSE2__)
    if constexpr (Bpp >= 3) {
        UnPaethPixels<Bpp>(row, prev, n);
        return;
    }
#endif
    for (size_t i = 0; i < Bpp && i < n; ++i) row[i] = uint8_t(row[i] + prev[i]);
    for (size_t i = Bpp; i < n; ++i) row[i] = uint8_t(row[i] + Paeth(row[i - Bpp], prev[i], prev[i - Bpp]));
}

template <unsigned Bpp>
void UnSub(uint8_t* row, size_t n) {
    for (size_t i = Bpp; i < n; ++i) row[i] = uint8_t(row[i] + row[i - Bpp]);
}

template <unsigned Bpp>
void UnAverage(uint8_t* row, const uint8_t* prev, size_t n) {
#if defined(__SSE2__)
    if constexpr (Bpp >= 3) {
        UnAveragePixels<Bpp>(row, prev, n);
        return;
    }
#endif
    for (size_t i = 0; i < Bpp && i < n; ++i) row[i] = uint8_t(row[i] + (prev[i] >> 1));
    for (size_t i = Bpp; i < n; ++i) row[i] = uint8_t(row[i] + ((row[i - Bpp] + prev[i]) >> 1));
}

template <unsigned Bpp>
bool UnfilterFixed(uint8_t type, uint8_t* row, const uint8_t* prev, size_t n) {
    switch (type) {
    case kFilterNone: return true;
    case kFilterSub: UnSub<Bpp>(row, n); return true;
    case kFilterUp:
        for (size_t i = 0; i < n; ++i) row[i] = uint8_t(row[i] + prev[i]);
        return true;
    case kFilterAverage: UnAverage<Bpp>(row, prev, n); return true;
    case kFilterPaeth: UnPaeth<Bpp>(row, prev, n); return true;
    default: return false;
    }
}

}  // namespace

bool Unfilter(uint8_t type, uint8_t* row, const uint8_t* prev, size_t n, unsigned bpp) {
    switch (bpp) {
    case 1: return UnfilterFixed<1>(type, row, prev, n);
    case 2: return UnfilterFixed<2>(type, row, prev, n);
    case 3: return UnfilterFixed<3>(type, row, prev, n);
    default: return UnfilterFixed<4>(type, row, prev, n);
    }
}

void UnPaethTwoRows(uint8_t* row, uint8_t* next, const uint8_t* prev, size_t n, unsigned bpp) {
#if defined(__SSE2__)
    if (bpp == 3 && n >= 6) return UnPaethPairPixels<3>(row, next, prev, n);
    if (bpp == 4 && n >= 8) return UnPaethPairPixels<4>(row, next, prev, n);
#endif
    Unfilter(kFilterPaeth, row, prev, n, bpp);
    Unfilter(kFilterPaeth, next, row, n, bpp);
}

#if VELTRANE_PNG_AVX2
namespace {

// VELTRANE_SIMD=sse2 holds these to their SSE2 steps, as it does the
// processing code, so that a machine with AVX2 can show the other path.
bool HasAvx2() {
    static const bool avx2 = platform::SimdAllows(platform::SimdLevel::Avx2);
    return avx2;
}

// Paeth filtering from byte i (at least bpp) sixteen bytes a step, in
// 16-bit lanes as the eight-byte steps below; returns where it stopped.
__attribute__((target("avx2"))) size_t PaethAvx2(const uint8_t* raw, const uint8_t* prev, uint8_t* out, size_t i,
                                                 size_t n, unsigned bpp) {
#define VELTRANE_LOAD16(p) _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)))
    for (; i + 16 <= n; i += 16) {
        const __m256i a = VELTRANE_LOAD16(raw + i - bpp), b = VELTRANE_LOAD16(prev + i),
                      c = VELTRANE_LOAD16(prev + i - bpp);
        const __m256i bc = _mm256_sub_epi16(b, c), ac = _mm256_sub_epi16(a, c);
        const __m256i pa = _mm256_abs_epi16(bc), pb = _mm256_abs_epi16(ac), pc = _mm256_abs_epi16(_mm256_add_epi16(bc, ac));
        const __m256i notA = _mm256_or_si256(_mm256_cmpgt_epi16(pa, pb), _mm256_cmpgt_epi16(pa, pc));
        const __m256i bOrC = _mm256_blendv_epi8(b, c, _mm256_cmpgt_epi16(pb, pc));
        const __m256i pred = _mm256_blendv_epi8(a, bOrC, notA);
        const __m256i x = _mm256_and_si256(_mm256_sub_epi16(VELTRANE_LOAD16(raw + i), pred), _mm256_set1_epi16(0xFF));
        const __m128i packed = _mm_packus_epi16(_mm256_castsi256_si128(x), _mm256_extracti128_si256(x, 1));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), packed);
    }
#undef VELTRANE_LOAD16
    return i;
}

}  // namespace
#endif

#if defined(__SSE2__)
namespace {

// Unsigned byte comparisons and distances, which SSE2 lacks as such.
inline __m128i AtMost8(__m128i x, __m128i y) { return _mm_cmpeq_epi8(_mm_subs_epu8(x, y), _mm_setzero_si128()); }
inline __m128i Distance8(__m128i x, __m128i y) { return _mm_or_si128(_mm_subs_epu8(x, y), _mm_subs_epu8(y, x)); }

// Paeth filtering from byte i (at least bpp) sixteen bytes a step, in byte
// lanes: filtering knows all three neighbours beforehand. The distance of
// the predictor a + b - c from c is |(b - c) + (a - c)|: the sum of the
// other two distances where b - c and a - c lean the same way, their
// difference where not. A sum past 255 saturates, which no comparison
// below can tell from the true one, as each asks only whether another
// distance (at most 255) is no greater. Returns where it stopped; the
// last step ends at the range's end, computing again a few bytes done
// before (from `first` on), so that few bytes are left a byte at a time.
size_t PaethSse2(const uint8_t* raw, const uint8_t* prev, uint8_t* out, size_t first, size_t i, size_t to,
                 unsigned bpp) {
    const auto load = [](const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); };
    const auto step = [&](size_t at) {
        const __m128i a = load(raw + at - bpp), b = load(prev + at), c = load(prev + at - bpp);
        const __m128i pa = Distance8(b, c), pb = Distance8(a, c);
        const __m128i sameWay = _mm_cmpeq_epi8(AtMost8(b, c), AtMost8(a, c));
        const __m128i pc = Select(sameWay, _mm_adds_epu8(pa, pb), Distance8(pa, pb));
        // a when pa <= pb and pa <= pc, else b when pb <= pc, else c.
        const __m128i takeA = _mm_and_si128(AtMost8(pa, pb), AtMost8(pa, pc));
        const __m128i pred = Select(takeA, a, Select(AtMost8(pb, pc), b, c));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + at), _mm_sub_epi8(load(raw + at), pred));
    };
    for (; i + 16 <= to; i += 16) step(i);
    if (i == to || to < first + 16) return i;
    step(to - 16);
    return to;
}

}  // namespace
#endif

#if defined(__SSE2__)
namespace {

inline __m128i Load16(const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }

// Bytes [i, to) sixteen a step, `step` giving the sixteen filtered bytes
// at an offset (each from the unfiltered rows alone): the last step ends
// at `to`, doing again a few bytes done before (none before `first`), so
// that a short row has no bytes left a byte at a time. Returns where it
// stopped.
template <typename Step>
size_t FilterSteps(uint8_t* out, size_t first, size_t i, size_t to, Step step) {
    if (to < first + 16) return i;
    for (; i + 16 <= to; i += 16) _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), step(i));
    if (i < to) _mm_storeu_si128(reinterpret_cast<__m128i*>(out + to - 16), step(to - 16));
    return to;
}

}  // namespace
#endif

void FilterRange(uint8_t type, const uint8_t* raw, const uint8_t* prev, uint8_t* out, size_t from, size_t to,
                 unsigned bpp) {
    // One tight loop per type; "up" is 0 for the first row (prev null).
    // Bytes below bpp have no left neighbour and are done on their own.
    const size_t lead = std::min<size_t>(bpp, to), body = std::max<size_t>(bpp, from);
    switch (type) {
    case kFilterSub:
        for (size_t i = from; i < lead; ++i) out[i] = raw[i];
        for (size_t i = body; i < to; ++i) out[i] = uint8_t(raw[i] - raw[i - bpp]);
        return;
    case kFilterUp: {
        if (!prev) break;
        size_t i = from;
#if defined(__SSE2__)
        i = FilterSteps(out, from, i, to, [raw, prev](size_t at) { return _mm_sub_epi8(Load16(raw + at), Load16(prev + at)); });
#endif
        for (; i < to; ++i) out[i] = uint8_t(raw[i] - prev[i]);
        return;
    }
    case kFilterAverage:
        if (!prev) {
            for (size_t i = from; i < lead; ++i) out[i] = raw[i];
            for (size_t i = body; i < to; ++i) out[i] = uint8_t(raw[i] - (raw[i - bpp] >> 1));
            return;
        }
        for (size_t i = from; i < lead; ++i) out[i] = uint8_t(raw[i] - (prev[i] >> 1));
        {
            size_t i = body;
#if defined(__SSE2__)
            // The floor of the mean in byte lanes: the rounded-up mean
            // less the low bit of the two's difference.
            const __m128i one = _mm_set1_epi8(1);
            i = FilterSteps(out, body, i, to, [raw, prev, bpp, one](size_t at) {
                const __m128i a = Load16(raw + at - bpp), b = Load16(prev + at);
                const __m128i mean = _mm_sub_epi8(_mm_avg_epu8(a, b), _mm_and_si128(_mm_xor_si128(a, b), one));
                return _mm_sub_epi8(Load16(raw + at), mean);
            });
#endif
            for (; i < to; ++i) out[i] = uint8_t(raw[i] - ((raw[i - bpp] + prev[i]) >> 1));
        }
        return;
    case kFilterPaeth:
        if (!prev) {  // the predictor is then always the left byte
            for (size_t i = from; i < lead; ++i) out[i] = raw[i];
            for (size_t i = body; i < to; ++i) out[i] = uint8_t(raw[i] - raw[i - bpp]);
            return;
        }
        for (size_t i = from; i < lead; ++i) out[i] = uint8_t(raw[i] - prev[i]);
        {
            size_t i = body;
#if VELTRANE_PNG_AVX2
            if (HasAvx2()) i = PaethAvx2(raw, prev, out, i, to, bpp);
#endif
#if defined(__SSE2__)
            i = PaethSse2(raw, prev, out, body, i, to, bpp);
#endif
            for (; i < to; ++i) out[i] = uint8_t(raw[i] - Paeth(raw[i - bpp], prev[i], prev[i - bpp]));
        }
        return;
    default: break;
    }
    if (to > from) std::memcpy(out + from, raw + from, to - from);
}

void Filter(uint8_t type, const uint8_t* raw, const uint8_t* prev, uint8_t* out, size_t n, unsigned bpp) {
    FilterRange(type, raw, prev, out, 0, n, bpp);
}

namespace {

inline uint8_t DistanceFromZero(uint8_t b) { return std::min<uint8_t>(b, uint8_t(-b)); }

// The distance back at which a byte repeating itself counts as free (the
// pixel's, for colour rows), 0 for none.
inline size_t RepeatDistance(unsigned bpp) { return bpp >= 3 ? bpp : 0; }

// Whether bytes i - 4 .. i all equal those above them.
inline bool SameAsAbove(const uint8_t* row, const uint8_t* above, size_t i) {
    if (!above || i < 4) return false;
    for (size_t k = 0; k <= 4; ++k)
        if (row[i - k] != above[i - k]) return false;
    return true;
}

// Whether byte i ends a run of five equal bytes, or repeats the same byte
// of the two pixels before it.
inline bool FreeByte(const uint8_t* row, size_t i, size_t pixel) {
    const bool run = i >= 4 && row[i] == row[i - 1] && row[i] == row[i - 2] && row[i] == row[i - 3] && row[i] == row[i - 4];
    const bool repeat = pixel > 0 && i >= 2 * pixel && row[i] == row[i - pixel] && row[i] == row[i - 2 * pixel];
    return run || repeat;
}

// Bytes [from, to) a byte at a time.
void ScoreBytes(const uint8_t* row, const uint8_t* above, size_t from, size_t to, size_t pixel, RowScore& s) {
    for (size_t i = from; i < to; ++i) {
        const bool free = FreeByte(row, i, pixel);
        const uint8_t d = free ? 0 : DistanceFromZero(row[i]);
        s.runs += free;
        s.cost += d;
        s.offAbove += SameAsAbove(row, above, i) ? d : 0;
    }
}

}  // namespace

RowScore ScoreRowPlain(const uint8_t* row, size_t n, unsigned bpp, const uint8_t* above) {
    RowScore s;
    const size_t pixel = RepeatDistance(bpp);
    size_t same = 1, sameAbove = 0;
    for (size_t i = 0; i < n; ++i) {
        same = (i > 0 && row[i] == row[i - 1]) ? same + 1 : 1;
        sameAbove = above && row[i] == above[i] ? sameAbove + 1 : 0;
        const bool repeat = pixel > 0 && i >= 2 * pixel && row[i] == row[i - pixel] && row[i - pixel] == row[i - 2 * pixel];
        const bool free = same >= 5 || repeat;
        const unsigned d = free ? 0 : row[i] < 128 ? row[i] : 256 - row[i];
        s.runs += free;
        s.cost += d;
        s.offAbove += sameAbove >= 5 ? d : 0;
    }
    return s;
}

RowScore ScoreFlatRow(uint8_t value, size_t n) {
    const size_t lead = std::min<size_t>(n, 4);
    return RowScore{lead * DistanceFromZero(value), n - lead, 0};
}

#if VELTRANE_PNG_AVX2
namespace {

__attribute__((target("avx2"))) inline __m256i Load256(const uint8_t* p) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}

// Which of the thirty-two bytes at p are free, as FreeBytes16 below
// tells it of sixteen.
template <size_t kPixel>
__attribute__((target("avx2"))) inline __m256i FreeBytes32(const uint8_t* p) {
    const auto eq = [p](size_t back) __attribute__((target("avx2"))) { return _mm256_cmpeq_epi8(Load256(p), Load256(p - back)); };
    if constexpr (kPixel == 0) {
        return _mm256_and_si256(_mm256_and_si256(eq(1), eq(2)), _mm256_and_si256(eq(3), eq(4)));
    } else {
        constexpr size_t kOther = kPixel == 3 ? 4 : 3;  // the one of 1..4 that is not kPixel
        const __m256i run = _mm256_and_si256(_mm256_and_si256(eq(1), eq(2)), eq(kOther));
        return _mm256_and_si256(eq(kPixel), _mm256_or_si256(run, eq(2 * kPixel)));
    }
}

// Which of the thirty-two bytes at p end five bytes equal to those at q.
__attribute__((target("avx2"))) inline __m256i SameAsAbove32(const uint8_t* p, const uint8_t* q) {
    const auto eq = [p, q](size_t back) __attribute__((target("avx2"))) {
        return _mm256_cmpeq_epi8(Load256(p - back), Load256(q - back));
    };
    return _mm256_and_si256(_mm256_and_si256(_mm256_and_si256(eq(0), eq(1)), _mm256_and_si256(eq(2), eq(3))), eq(4));
}

// The sixteen-byte steps of ScoreRange below, thirty-two bytes a step,
// from byte i (at least 4, and twice the pixel); returns where it stopped.
template <size_t kPixel, bool kAbove>
__attribute__((target("avx2"))) size_t ScoreBodyAvx2(const uint8_t* row, const uint8_t* above, size_t i, size_t n,
                                                     RowScore& s) {
    const __m256i zero = _mm256_setzero_si256();
    __m256i costs = zero, offAbove = zero;
    while (i + 32 <= n) {
        __m256i runs = zero;
        for (int k = 0; k < 255 && i + 32 <= n; ++k, i += 32) {
            const uint8_t* p = row + i;
            const __m256i v = Load256(p), free = FreeBytes32<kPixel>(p);
            const __m256i d = _mm256_andnot_si256(free, _mm256_min_epu8(v, _mm256_sub_epi8(zero, v)));
            costs = _mm256_add_epi64(costs, _mm256_sad_epu8(d, zero));
            if constexpr (kAbove)
                offAbove = _mm256_add_epi64(offAbove, _mm256_sad_epu8(_mm256_and_si256(SameAsAbove32(p, above + i), d), zero));
            runs = _mm256_sub_epi8(runs, free);
        }
        const __m256i sums = _mm256_sad_epu8(runs, zero);
        alignas(32) uint64_t lanes[4];
        _mm256_store_si256(reinterpret_cast<__m256i*>(lanes), sums);
        s.runs += lanes[0] + lanes[1] + lanes[2] + lanes[3];
    }
    alignas(32) uint64_t lanes[4];
    _mm256_store_si256(reinterpret_cast<__m256i*>(lanes), costs);
    s.cost += lanes[0] + lanes[1] + lanes[2] + lanes[3];
    if constexpr (kAbove) {
        _mm256_store_si256(reinterpret_cast<__m256i*>(lanes), offAbove);
        s.offAbove += lanes[0] + lanes[1] + lanes[2] + lanes[3];
    }
    return i;
}

}  // namespace
#endif

#if defined(__SSE2__)
namespace {

// Which of the sixteen bytes at p are free: each of the four before it
// equal to it (it ends a run of five), or the same byte of the two pixels
// before it. With a pixel distance the run's test shares its comparison
// with that distance.
template <size_t kPixel>
inline __m128i FreeBytes16(const uint8_t* p) {
    const auto eq = [p](size_t back) {
        return _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)),
                              _mm_loadu_si128(reinterpret_cast<const __m128i*>(p - back)));
    };
    if constexpr (kPixel == 0) {
        return _mm_and_si128(_mm_and_si128(eq(1), eq(2)), _mm_and_si128(eq(3), eq(4)));
    } else {
        constexpr size_t kOther = kPixel == 3 ? 4 : 3;  // the one of 1..4 that is not kPixel
        const __m128i run = _mm_and_si128(_mm_and_si128(eq(1), eq(2)), eq(kOther));
        return _mm_and_si128(eq(kPixel), _mm_or_si128(run, eq(2 * kPixel)));
    }
}

// Which of the sixteen bytes at p end five bytes equal to those at q.
inline __m128i SameAsAbove16(const uint8_t* p, const uint8_t* q) {
    const auto eq = [p, q](size_t back) {
        return _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p - back)),
                              _mm_loadu_si128(reinterpret_cast<const __m128i*>(q - back)));
    };
    return _mm_and_si128(_mm_and_si128(_mm_and_si128(eq(0), eq(1)), _mm_and_si128(eq(2), eq(3))), eq(4));
}

// Scores bytes [i, to) sixteen a step: min(b, -b) of the bytes that are
// not free is the distance from zero, summed by SAD. The last step ends
// at `to`, over bytes scored before, which a mask leaves out; the caller
// sees that it starts where every neighbour the steps read is there.
template <size_t kPixel, bool kAbove>
void ScoreBodySse2(const uint8_t* row, const uint8_t* above, size_t i, size_t to, RowScore& s) {
    const __m128i zero = _mm_setzero_si128();
    __m128i costs = zero, offAbove = zero;
    const auto add = [&](const uint8_t* p, __m128i wanted, __m128i& runs) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const __m128i free = _mm_and_si128(FreeBytes16<kPixel>(p), wanted);
        const __m128i d = _mm_andnot_si128(free, _mm_and_si128(_mm_min_epu8(v, _mm_sub_epi8(zero, v)), wanted));
        costs = _mm_add_epi64(costs, _mm_sad_epu8(d, zero));
        if constexpr (kAbove)
            offAbove = _mm_add_epi64(offAbove, _mm_sad_epu8(_mm_and_si128(SameAsAbove16(p, above + (p - row)), d), zero));
        // A free byte adds one to its lane (the mask is -1).
        runs = _mm_sub_epi8(runs, free);
    };
    const auto sum = [](__m128i x) {
        return uint64_t(_mm_cvtsi128_si64(x)) + uint64_t(_mm_cvtsi128_si64(_mm_unpackhi_epi64(x, x)));
    };
    const __m128i all = _mm_set1_epi8(-1);
    while (i + 16 <= to) {
        // The lanes are summed before any can pass 255. Two steps at a
        // time, each with its own count, keep more of them in flight.
        __m128i runs = zero, runs2 = zero;
        int k = 0;
        for (; k < 255 && i + 32 <= to; ++k, i += 32) {
            add(row + i, all, runs);
            add(row + i + 16, all, runs2);
        }
        if (k < 255 && i + 16 <= to) {
            add(row + i, all, runs);
            i += 16;
        }
        s.runs += sum(_mm_sad_epu8(runs, zero)) + sum(_mm_sad_epu8(runs2, zero));
    }
    if (i < to) {
        // The last to - i lanes of the step that ends at `to`.
        alignas(16) static constexpr uint8_t kTail[32] = {0,    0,    0,    0,    0,    0,    0,    0,
                                                           0,    0,    0,    0,    0,    0,    0,    0,
                                                           0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                                           0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
        __m128i runs = zero;
        add(row + to - 16, _mm_loadu_si128(reinterpret_cast<const __m128i*>(kTail + (to - i))), runs);
        s.runs += sum(_mm_sad_epu8(runs, zero));
    }
    s.cost += sum(costs);
    s.offAbove += sum(offAbove);
}

// The first `first` bytes of a row of sixteen or more (at most eight,
// where a step of the body would read before the row): its bytes shifted
// in place of those before it. A run of five needs four bytes before it,
// and a repeat two whole pixels, which end at `first` or later, so only
// runs count there.
void ScoreLeadSse2(const uint8_t* row, size_t first, RowScore& s) {
    alignas(16) static constexpr uint8_t kLanes[32] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                                       0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    const __m128i zero = _mm_setzero_si128();
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row));
    const __m128i run = _mm_and_si128(_mm_and_si128(_mm_cmpeq_epi8(v, _mm_slli_si128(v, 1)), _mm_cmpeq_epi8(v, _mm_slli_si128(v, 2))),
                                      _mm_and_si128(_mm_cmpeq_epi8(v, _mm_slli_si128(v, 3)), _mm_cmpeq_epi8(v, _mm_slli_si128(v, 4))));
    const __m128i wanted = _mm_loadu_si128(reinterpret_cast<const __m128i*>(kLanes + 16 - first));
    const __m128i free = _mm_and_si128(_mm_and_si128(run, wanted), _mm_set_epi32(-1, -1, -1, 0));
    const __m128i d = _mm_and_si128(_mm_min_epu8(v, _mm_sub_epi8(zero, v)), wanted);
    const __m128i costs = _mm_sad_epu8(_mm_andnot_si128(free, d), zero);
    s.cost += uint64_t(_mm_cvtsi128_si64(costs)) + uint64_t(_mm_cvtsi128_si64(_mm_unpackhi_epi64(costs, costs)));
    s.runs += uint64_t(__builtin_popcount(unsigned(_mm_movemask_epi8(free))));
}

}  // namespace
#endif

namespace {

template <bool kAbove>
void ScoreRangeWith(const uint8_t* row, const uint8_t* above, size_t from, size_t to, unsigned bpp, RowScore& s) {
    const size_t pixel = RepeatDistance(bpp);
    // The first bytes lack some of the neighbours the steps read.
    const size_t first = std::max<size_t>(4, 2 * pixel);
    const size_t lead = std::min<size_t>(to, first);
#if defined(__SSE2__)
    // The lead's own steps know no row above (a byte is free there only
    // from its fifth on, and then the lead is done a byte at a time).
    if (from == 0 && to >= 16 && !kAbove)
        ScoreLeadSse2(row, lead, s);
    else
#endif
        ScoreBytes(row, above, from, lead, pixel, s);
    size_t i = std::max<size_t>(from, lead);
#if VELTRANE_PNG_AVX2
    if (HasAvx2()) {
        switch (pixel) {
        case 3: i = ScoreBodyAvx2<3, kAbove>(row, above, i, to, s); break;
        case 4: i = ScoreBodyAvx2<4, kAbove>(row, above, i, to, s); break;
        default: i = ScoreBodyAvx2<0, kAbove>(row, above, i, to, s); break;
        }
    }
#endif
#if defined(__SSE2__)
    // A range too short for one step from `first` on is left to the bytes'.
    if (to >= first + 16) {
        switch (pixel) {
        case 3: ScoreBodySse2<3, kAbove>(row, above, i, to, s); return;
        case 4: ScoreBodySse2<4, kAbove>(row, above, i, to, s); return;
        default: ScoreBodySse2<0, kAbove>(row, above, i, to, s); return;
        }
    }
#endif
    ScoreBytes(row, above, i, to, pixel, s);
}

}  // namespace

void ScoreRange(const uint8_t* row, size_t from, size_t to, unsigned bpp, RowScore& s, const uint8_t* above) {
    if (above)
        ScoreRangeWith<true>(row, above, from, to, bpp, s);
    else
        ScoreRangeWith<false>(row, nullptr, from, to, bpp, s);
}

RowScore ScoreRow(const uint8_t* row, size_t n, unsigned bpp, const uint8_t* above) {
    RowScore s;
    ScoreRange(row, 0, n, bpp, s, above);
    return s;
}

namespace {

// Bytes scored between two looks at the bound: a look costs a few
// operations, and a filter that loses mostly shows it within a few dozen
// bytes of a row. Past the first bytes of a row it looks four times as
// seldom: a filter that still runs close there mostly stays close (on
// noise every one does), and the looks would cost it a tenth more.
constexpr size_t kEstimateLook = 64, kEstimateEarly = 256, kEstimateLate = 256;

// Whether the bound is looked at after the bytes from `at` on.
inline bool LookAfter(size_t at) { return at < kEstimateEarly || at % kEstimateLate < kEstimateLook; }

#if VELTRANE_PNG_AVX2
// Each byte that is not free adds its distance from zero and one; from
// byte i (at least the lead) thirty-two a step. Returns where it stopped,
// or SIZE_MAX once `sum` passed `toBeat`.
template <size_t kPixel>
__attribute__((target("avx2"))) size_t EstimateBodyAvx2(const uint8_t* row, size_t i, size_t to, uint64_t& sum,
                                                        uint64_t toBeat) {
    const __m256i zero = _mm256_setzero_si256(), one = _mm256_set1_epi8(1);
    const auto cost = [&](const uint8_t* p) __attribute__((target("avx2"))) {
        const __m256i v = Load256(p);
        const __m256i d = _mm256_add_epi8(_mm256_min_epu8(v, _mm256_sub_epi8(zero, v)), one);
        return _mm256_sad_epu8(_mm256_andnot_si256(FreeBytes32<kPixel>(p), d), zero);
    };
    __m256i acc = zero;
    const auto total = [&]() __attribute__((target("avx2"))) {
        const __m128i x = _mm_add_epi64(_mm256_castsi256_si128(acc), _mm256_extracti128_si256(acc, 1));
        return sum + uint64_t(_mm_cvtsi128_si64(x)) + uint64_t(_mm_cvtsi128_si64(_mm_unpackhi_epi64(x, x)));
    };
    for (; i + kEstimateLook <= to; i += kEstimateLook) {
        acc = _mm256_add_epi64(acc, _mm256_add_epi64(cost(row + i), cost(row + i + 32)));
        if (LookAfter(i) && total() > toBeat) return SIZE_MAX;
    }
    if (i + 32 <= to) {
        acc = _mm256_add_epi64(acc, cost(row + i));
        i += 32;
    }
    sum = total();
    return i;
}
#endif

#if defined(__SSE2__)
// The same sixteen bytes a step, the last step ending at `to` over bytes
// counted before, which a mask leaves out; false once `sum` passed `toBeat`.
template <size_t kPixel>
bool EstimateBodySse2(const uint8_t* row, size_t i, size_t to, uint64_t& sum, uint64_t toBeat) {
    const __m128i zero = _mm_setzero_si128(), one = _mm_set1_epi8(1), all = _mm_set1_epi8(-1);
    const auto cost = [&](const uint8_t* p, __m128i wanted) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const __m128i d = _mm_and_si128(_mm_add_epi8(_mm_min_epu8(v, _mm_sub_epi8(zero, v)), one), wanted);
        return _mm_sad_epu8(_mm_andnot_si128(FreeBytes16<kPixel>(p), d), zero);
    };
    __m128i acc = zero, acc2 = zero;
    const auto total = [&] {
        const __m128i x = _mm_add_epi64(acc, acc2);
        return sum + uint64_t(_mm_cvtsi128_si64(x)) + uint64_t(_mm_cvtsi128_si64(_mm_unpackhi_epi64(x, x)));
    };
    for (; i + kEstimateLook <= to; i += kEstimateLook) {
        acc = _mm_add_epi64(acc, _mm_add_epi64(cost(row + i, all), cost(row + i + 16, all)));
        acc2 = _mm_add_epi64(acc2, _mm_add_epi64(cost(row + i + 32, all), cost(row + i + 48, all)));
        if (LookAfter(i) && total() > toBeat) return false;
    }
    for (; i + 16 <= to; i += 16) acc = _mm_add_epi64(acc, cost(row + i, all));
    if (i < to) {
        alignas(16) static constexpr uint8_t kTail[32] = {0,    0,    0,    0,    0,    0,    0,    0,
                                                           0,    0,    0,    0,    0,    0,    0,    0,
                                                           0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                                           0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
        acc = _mm_add_epi64(acc, cost(row + to - 16, _mm_loadu_si128(reinterpret_cast<const __m128i*>(kTail + (to - i)))));
    }
    sum = total();
    return sum <= toBeat;
}
#endif

template <size_t kPixel>
bool EstimateBody(const uint8_t* row, size_t i, size_t to, uint64_t& sum, uint64_t toBeat) {
#if VELTRANE_PNG_AVX2
    if (HasAvx2()) {
        i = EstimateBodyAvx2<kPixel>(row, i, to, sum, toBeat);
        if (i == SIZE_MAX) return false;
    }
#endif
#if defined(__SSE2__)
    return EstimateBodySse2<kPixel>(row, i, to, sum, toBeat);
#else
    RowScore s;
    ScoreRange(row, i, to, kPixel == 0 ? 1 : unsigned(kPixel), s);
    sum += s.cost + (to - i - s.runs);
    return sum <= toBeat;
#endif
}

}  // namespace

bool EstimateRange(const uint8_t* row, size_t from, size_t to, unsigned bpp, uint64_t& sum, uint64_t toBeat) {
    const size_t pixel = RepeatDistance(bpp);
    // The first bytes lack some of the neighbours the steps read, and a
    // range too short for a step is scored as it is.
    const size_t first = std::max<size_t>(4, 2 * pixel);
    if (to < first + 16 || to - from < 16) {
        RowScore s;
        ScoreRange(row, from, to, bpp, s);
        sum += s.cost + (to - from - s.runs);
        return sum <= toBeat;
    }
    size_t i = from;
    if (from < first) {
        RowScore s;
#if defined(__SSE2__)
        if (from == 0)
            ScoreLeadSse2(row, first, s);
        else
#endif
            ScoreRange(row, from, first, bpp, s);
        sum += s.cost + (first - from - s.runs);
        i = first;
    }
    switch (pixel) {
    case 3: return EstimateBody<3>(row, i, to, sum, toBeat);
    case 4: return EstimateBody<4>(row, i, to, sum, toBeat);
    default: return EstimateBody<0>(row, i, to, sum, toBeat);
    }
}

}  // namespace png
