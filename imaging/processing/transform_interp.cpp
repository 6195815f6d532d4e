/*
 * Resamples rows of 8-, 24- or 32-bit pixels at fixed-point source positions, with the integer
 * part above the low 8 bits and the fraction in them. The kernels are nearest, bilinear, Hermite,
 * a three-tap quadratic and a four-tap cubic, each with integer weights tabulated per fraction.
 * ResampleRow takes one position pair per result pixel and runs the generic KernelRow, or an AVX2
 * path that gathers eight pixels a step for two-tap kernels on 24- and 32-bit pixels.
 * AxisResampler fixes the columns once, caches horizontally filtered source rows by index and
 * finishes each result row with a vertical pass, so rising rows reuse most of the filtering. Every
 * path weighs each axis in 256ths and keeps the top byte of the clamped sum.
 */
#include "imaging/processing/transform_interp.h"

#include "imaging/processing/kernel_buffer.h"

#include <array>
#include <cstring>
#include <utility>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace transform {

namespace {

// Column (or row) weights of one interpolation for every fraction, taps
// from `first` relative to the integer position. Biquadratic keeps 256 x
// the centre sample apart and halves the weighted sum (truncating towards
// zero) before adding it.
struct Kernel {
    // Weights used per axis; 1 only for nearest, where w[f][0] is always 256.
    int taps = 1;
    // Offset of tap 0 from the integer position: -1 centres three- and four-tap kernels on the
    // sample.
    int first = 0;
    bool quad = false;
    // w[f][t] is the weight of tap t at fraction f, in 256ths: bilinear at f = 64 gives {192, 64}.
    std::array<std::array<int32_t, 4>, 256> w{};
};

// The fraction t stands for t / 256, and the results are in the same units: t = 128 gives 64 for
// the square and 32 for the cube.
int32_t Square(int t) { return (t * t) >> 8; }
int32_t Cube(int t) { return (t * t * t) >> 16; }

// Builds every row from the truncated powers, so the sums of the rows can differ from 256 by
// rounding. Kinds outside 1 .. 4 get the one-tap copy of the sample.
Kernel MakeKernel(uint8_t kind) {
    Kernel k;
    for (int f = 0; f < 256; ++f) {
        const int32_t sq = Square(f), cu = Cube(f);
        auto& w = k.w[f];
        switch (kind) {
        case 1: w = {256 - f, f, 0, 0}; break;
        // These weights sum to zero and only correct the centre, which the quad flag adds as 256 x
        // the sample: f = 128 gives {-64, -128, 192}.
        case 2: w = {sq - f, -2 * sq, sq + f, 0}; break;
        // At f = 0 this is {0, 256, 0, 0}, the sample itself; at f = 128 it is {-32, 160, 160,
        // -32}.
        case 3: w = {-f + 2 * sq - cu, 256 - 2 * sq + cu, f + sq - cu, -sq + cu}; break;
        case 4: {
            // At f = 128 the powers are 64 and 32, so h = 64 - 192 + 256 = 128 and the two taps
            // get 128 each.
            const int32_t h = 2 * cu - 3 * sq + 256;
            w = {h, 256 - h, 0, 0};
            break;
        }
        default: w = {256, 0, 0, 0}; break;
        }
    }
    switch (kind) {
    case 1:
    case 4: k.taps = 2; break;
    case 2:
        k.taps = 3;
        k.first = -1;
        k.quad = true;
        break;
    case 3:
        k.taps = 4;
        k.first = -1;
        break;
    default: break;
    }
    return k;
}

// The five kernels are built once, on the first call; any kind above 4 gets kernel 0.
const Kernel& KernelFor(uint8_t kind) {
    static const std::array<Kernel, 5> kernels = {MakeKernel(0), MakeKernel(1), MakeKernel(2), MakeKernel(3),
                                                  MakeKernel(4)};
    return kernels[kind < 5 ? kind : 0];
}

[[gnu::always_inline]] inline int32_t Clamp(int32_t v, int32_t hi) { return v < 0 ? 0 : (v > hi ? hi : v); }

// Below 0 gives 0, 256 x 65536 or more gives 255, else the top byte.
[[gnu::always_inline]] inline uint8_t Final(int32_t s) {
    // Two passes in 256ths put one unit at 65536: a full 255 on both axes gives 255 x 65536 =
    // 16711680, whose top byte is 255.
    s = s < 0 ? 0 : s;
    s = s > 16777215 ? 16777215 : s;
    return uint8_t(s >> 16);
}

// Pixels whose integer position lies outside the source keep whatever bytes dst already holds.
template <int Bpp>
[[gnu::always_inline]] inline void NearestRow(const SourceView& s, uint8_t* dst, const int32_t* px,
                                              const int32_t* py, int32_t n) {
    for (int32_t x = 0; x < n; ++x) {
        const int32_t c = px[x] >> 8, r = py[x] >> 8;
        if (uint32_t(c) >= uint32_t(s.width) || uint32_t(r) >= uint32_t(s.height)) continue;
        std::memcpy(dst + size_t(x) * Bpp, s.Row(r) + size_t(c) * Bpp, Bpp);
    }
}

// A position of 0x0A40 is column 10 at fraction 64, so bilinear weighs columns 10 and 11 by 192
// and 64. The taps are summed along each tap row into rv first, then down the column.
template <int Taps, bool Quad, int Bpp>
[[gnu::always_inline]] inline void KernelRow(const Kernel& k, const SourceView& s, uint8_t* dst,
                                             const int32_t* px, const int32_t* py, int32_t n) {
    // Matches k.first for every kernel that reaches here: two taps start at the sample, three and
    // four one before it.
    constexpr int first = Taps == 2 ? 0 : -1;
    for (int32_t x = 0; x < n; ++x) {
        const int32_t c = px[x] >> 8, r = py[x] >> 8;
        // Only the integer position must lie inside; neighbours past an edge are clamped to the
        // edge pixel just below.
        if (uint32_t(c) >= uint32_t(s.width) || uint32_t(r) >= uint32_t(s.height)) continue;
        const auto& wx = k.w[px[x] & 255];
        const auto& wy = k.w[py[x] & 255];
        int32_t co[Taps];
        const uint8_t* rows[Taps];
        for (int t = 0; t < Taps; ++t) {
            co[t] = Clamp(c + first + t, s.width - 1) * Bpp;
            rows[t] = s.Row(Clamp(r + first + t, s.height - 1));
        }
        for (int ch = 0; ch < Bpp; ++ch) {
            int32_t rv[Taps];
            for (int t = 0; t < Taps; ++t) {
                int32_t e = 0;
                for (int i = 0; i < Taps; ++i) e += wx[i] * rows[t][co[i] + ch];
                // For the quadratic kernel the halved correction is added to 256 x the centre
                // column's sample, the same form used on the column below.
                rv[t] = Quad ? 256 * rows[t][co[1] + ch] + e / 2 : e;
            }
            int32_t sum = 0;
            for (int t = 0; t < Taps; ++t) sum += wy[t] * rv[t];
            if (Quad) sum = 256 * rv[1] + sum / 2;
            dst[size_t(x) * Bpp + ch] = Final(sum);
        }
    }
}

template <int Bpp>
[[gnu::always_inline]] inline void AnyRow(uint8_t kind, const SourceView& s, uint8_t* dst, const int32_t* px,
                                          const int32_t* py, int32_t n) {
    const Kernel& k = KernelFor(kind);
    switch (kind) {
    case 1:
    case 4: KernelRow<2, false, Bpp>(k, s, dst, px, py, n); break;
    case 2: KernelRow<3, true, Bpp>(k, s, dst, px, py, n); break;
    case 3: KernelRow<4, false, Bpp>(k, s, dst, px, py, n); break;
    default: NearestRow<Bpp>(s, dst, px, py, n); break;
    }
}

// Depths other than 8, 24 and 32 bits write nothing.
[[gnu::always_inline]] inline void DispatchRow(uint8_t kind, const SourceView& s, uint8_t* dst,
                                               const int32_t* px, const int32_t* py, int32_t n) {
    switch (s.bpp) {
    case 1: AnyRow<1>(kind, s, dst, px, py, n); break;
    case 3: AnyRow<3>(kind, s, dst, px, py, n); break;
    case 4: AnyRow<4>(kind, s, dst, px, py, n); break;
    default: break;
    }
}

// The same dispatch built for AVX2, so it must only be chosen on processors that have it; RowPlain
// is the baseline build.
__attribute__((target("avx2"))) void RowAvx2(uint8_t kind, const SourceView& s, uint8_t* dst, const int32_t* px,
                                             const int32_t* py, int32_t n) {
    DispatchRow(kind, s, dst, px, py, n);
}

void RowPlain(uint8_t kind, const SourceView& s, uint8_t* dst, const int32_t* px, const int32_t* py, int32_t n) {
    DispatchRow(kind, s, dst, px, py, n);
}

#if defined(__x86_64__) || defined(__i386__)
// Helpers built for AVX2 and forced inline into their AVX2 callers.
#define TZ_AVX2 __attribute__((target("avx2"), always_inline)) inline

// 32-bit weights of pixels 0..7 to 16-bit lanes four times each, in the
// order unpacklo / unpackhi of the gathered bytes give.
TZ_AVX2 __m256i SpreadLo(__m256i w) {
    // The weights are below 65536, so or-ing a copy shifted by 16 puts two 16-bit copies in each
    // 32-bit lane. The unpack then takes pixels 0, 1 and 4, 5 for Lo, and 2, 3 and 6, 7 for Hi.
    const __m256i both = _mm256_or_si256(w, _mm256_slli_epi32(w, 16));
    return _mm256_unpacklo_epi32(both, both);
}
TZ_AVX2 __m256i SpreadHi(__m256i w) {
    const __m256i both = _mm256_or_si256(w, _mm256_slli_epi32(w, 16));
    return _mm256_unpackhi_epi32(both, both);
}
// 16-bit products wrap, so the sum is exact only while it stays below 65536. With samples up to
// 255 and weights in 0 .. 256 adding up to 256, it is at most 65280.
TZ_AVX2 __m256i Mix(__m256i a, __m256i b, __m256i wa, __m256i wb) {
    return _mm256_add_epi16(_mm256_mullo_epi16(a, wa), _mm256_mullo_epi16(b, wb));
}
// (t wa + b wb) >> 16 for 16-bit t, b, wa, wb with a sum below 2^24.
TZ_AVX2 __m256i High(__m256i t, __m256i b, __m256i wa, __m256i wb) {
    const __m256i l1 = _mm256_mullo_epi16(t, wa), l2 = _mm256_mullo_epi16(b, wb);
    const __m256i h = _mm256_add_epi16(_mm256_mulhi_epu16(t, wa), _mm256_mulhi_epu16(b, wb));
    const __m256i sum = _mm256_add_epi16(l1, l2);
    // The low halves carry exactly when their 16-bit sum is below l1: 0xF000 + 0x2000 wraps to
    // 0x1000. The mask is then 0, so the +1 adds the carry; without a carry the mask's -1 cancels
    // the +1.
    const __m256i noCarry = _mm256_cmpeq_epi16(_mm256_max_epu16(sum, l1), sum);  // -1 without a carry
    return _mm256_add_epi16(_mm256_add_epi16(h, _mm256_set1_epi16(1)), noCarry);
}

// Stores eight 32-bit pixels, or the first three bytes of each of them for
// 24-bit rows (writing exactly 24 bytes, never past the row).
template <int Bpp>
TZ_AVX2 void StoreEight(uint8_t* d, __m256i bytes) {
    if (Bpp == 4) {
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(d), bytes);
        return;
    }
    // Keeps bytes 0 .. 2 of each 4-byte pixel and drops the fourth gathered byte.
    const __m128i pack3 = _mm_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1);
    const __m128i a = _mm_shuffle_epi8(_mm256_castsi256_si128(bytes), pack3);
    const __m128i b = _mm_shuffle_epi8(_mm256_extracti128_si256(bytes, 1), pack3);
    // Four stores of 8, 4, 8 and 4 bytes cover exactly 24 bytes, so nothing is written past the
    // eighth pixel.
    _mm_storel_epi64(reinterpret_cast<__m128i*>(d), a);
    const int32_t a2 = _mm_extract_epi32(a, 2);
    std::memcpy(d + 8, &a2, 4);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(d + 12), b);
    const int32_t b2 = _mm_extract_epi32(b, 2);
    std::memcpy(d + 20, &b2, 4);
}

// Two-tap kernels (bilinear, Hermite) on 24- and 32-bit pixels, eight result
// pixels a step: each of the four neighbours is gathered as a 32-bit word
// (blue, green, red and one more byte), the row values are formed in 16-bit
// lanes (at most 255 x 256), and the weighted sum of the two rows, at most
// 24 bits, is shifted right by 16 from the exact high and low halves of its
// products. The same integers as KernelRow, so the same bytes. Groups with
// a pixel outside the source, or (24 bits) one whose 4-byte read would pass
// the end of the section, go through KernelRow.
template <int Bpp>
__attribute__((target("avx2"))) void TwoTapRowAvx2(const Kernel& k, const int32_t* w1Table, const SourceView& s,
                                                   uint8_t* dst, const int32_t* px, const int32_t* py, int32_t n) {
    const __m256i zero = _mm256_setzero_si256();
    const __m256i lastCol = _mm256_set1_epi32(s.width - 1), lastRow = _mm256_set1_epi32(s.height - 1);
    const __m256i strideV = _mm256_set1_epi32(int32_t(s.stride));
    const __m256i low8 = _mm256_set1_epi32(255);
    const __m256i w256 = _mm256_set1_epi16(256);
    // 24 bits: a read at the last pixel of the top row (the end of the
    // section) could pass the memory when the row has no padding.
    const bool guardEnd = Bpp == 3 && (size_t(s.width) * 3) % 4 == 0;
    // c > width - 3 means c is width - 2 or width - 1; at width - 2 the second tap c + 1 is
    // already the last pixel.
    const __m256i nearEnd = _mm256_set1_epi32(s.width - 3);
    const int* base = reinterpret_cast<const int*>(s.top);
    int32_t x = 0;
    for (; x + 8 <= n; x += 8) {
        const __m256i vx = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(px + x));
        const __m256i vy = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(py + x));
        // The arithmetic shift keeps negative positions negative, so the checks below catch them
        // as outside.
        const __m256i c = _mm256_srai_epi32(vx, 8), r = _mm256_srai_epi32(vy, 8);
        __m256i outside = _mm256_or_si256(_mm256_cmpgt_epi32(zero, c), _mm256_cmpgt_epi32(zero, r));
        outside = _mm256_or_si256(outside, _mm256_cmpgt_epi32(c, lastCol));
        outside = _mm256_or_si256(outside, _mm256_cmpgt_epi32(r, lastRow));
        if (guardEnd)
            outside = _mm256_or_si256(
                outside, _mm256_and_si256(_mm256_cmpeq_epi32(r, zero), _mm256_cmpgt_epi32(c, nearEnd)));
        // One outside lane sends all eight to KernelRow, which still computes the inside ones and
        // skips the rest.
        if (!_mm256_testz_si256(outside, outside)) {
            KernelRow<2, false, Bpp>(k, s, dst + size_t(x) * Bpp, px + x, py + x, 8);
            continue;
        }
        // The second tap is clamped to the last column and row, as KernelRow does.
        const __m256i c1 = _mm256_min_epi32(_mm256_add_epi32(c, _mm256_set1_epi32(1)), lastCol);
        const __m256i r1 = _mm256_min_epi32(_mm256_add_epi32(r, _mm256_set1_epi32(1)), lastRow);
        const __m256i row0 = _mm256_mullo_epi32(r, strideV), row1 = _mm256_mullo_epi32(r1, strideV);
        const __m256i col0 = _mm256_mullo_epi32(c, _mm256_set1_epi32(Bpp));
        const __m256i col1 = _mm256_mullo_epi32(c1, _mm256_set1_epi32(Bpp));
        // Scale 1 makes the indices byte offsets from the top row. Each read takes 4 bytes, so a
        // 24-bit pixel also brings the next pixel's first byte, which is later dropped.
        const __m256i g00 = _mm256_i32gather_epi32(base, _mm256_add_epi32(row0, col0), 1);
        const __m256i g01 = _mm256_i32gather_epi32(base, _mm256_add_epi32(row0, col1), 1);
        const __m256i g10 = _mm256_i32gather_epi32(base, _mm256_add_epi32(row1, col0), 1);
        const __m256i g11 = _mm256_i32gather_epi32(base, _mm256_add_epi32(row1, col1), 1);
        __m256i fx = _mm256_and_si256(vx, low8), fy = _mm256_and_si256(vy, low8);
        if (w1Table) {
            // For Hermite the fraction is replaced by the second-tap weight; bilinear uses the
            // fraction itself.
            fx = _mm256_i32gather_epi32(w1Table, fx, 4);
            fy = _mm256_i32gather_epi32(w1Table, fy, 4);
        }
        const __m256i wxLo = SpreadLo(fx), wxHi = SpreadHi(fx);
        const __m256i wyLo = SpreadLo(fy), wyHi = SpreadHi(fy);
        // The first tap gets 256 minus the second: 256 - f for bilinear, h for Hermite.
        const __m256i vxLo = _mm256_sub_epi16(w256, wxLo), vxHi = _mm256_sub_epi16(w256, wxHi);
        const __m256i vyLo = _mm256_sub_epi16(w256, wyLo), vyHi = _mm256_sub_epi16(w256, wyHi);
        const __m256i topLo = Mix(_mm256_unpacklo_epi8(g00, zero), _mm256_unpacklo_epi8(g01, zero), vxLo, wxLo);
        const __m256i topHi = Mix(_mm256_unpackhi_epi8(g00, zero), _mm256_unpackhi_epi8(g01, zero), vxHi, wxHi);
        const __m256i botLo = Mix(_mm256_unpacklo_epi8(g10, zero), _mm256_unpacklo_epi8(g11, zero), vxLo, wxLo);
        const __m256i botHi = Mix(_mm256_unpackhi_epi8(g10, zero), _mm256_unpackhi_epi8(g11, zero), vxHi, wxHi);
        // The pack leaves pixels 0 .. 3 in the low half and 4 .. 7 in the high half, already in
        // order.
        const __m256i bytes =
            _mm256_packus_epi16(High(topLo, botLo, vyLo, wyLo), High(topHi, botHi, vyHi, wyHi));
        uint8_t* d = dst + size_t(x) * Bpp;
        StoreEight<Bpp>(d, bytes);
    }
    // The last n mod 8 pixels, and all of them when n < 8.
    KernelRow<2, false, Bpp>(k, s, dst + size_t(x) * Bpp, px + x, py + x, n - x);
}

// Weight of the second tap for each fraction: f for bilinear, 256 - h for
// Hermite.
const int32_t* SecondTapWeights(uint8_t kind) {
    static const auto hermite = [] {
        std::array<int32_t, 256> t{};
        const Kernel& k = KernelFor(4);
        for (int f = 0; f < 256; ++f) t[f] = k.w[f][1];
        return t;
    }();
    // Bilinear gets null, because its second-tap weight is the fraction itself.
    return kind == 4 ? hermite.data() : nullptr;
}
#endif

}  // namespace

// Only x86 builds have the gathered two-tap path.
bool HasFastTwoTap(uint8_t kind, int bpp) {
#if defined(__x86_64__) || defined(__i386__)
    return (kind == 1 || kind == 4) && (bpp == 3 || bpp == 4);
#else
    (void)kind;
    (void)bpp;
    return false;
#endif
}

// simd must only be set on processors with AVX2. It picks the gathered path where HasFastTwoTap
// allows, and otherwise the AVX2 build of the generic row.
void ResampleRow(uint8_t kind, const SourceView& src, uint8_t* dst, const int32_t* px, const int32_t* py,
                 int32_t n, bool simd) {
#if defined(__x86_64__) || defined(__i386__)
    if (simd && HasFastTwoTap(kind, src.bpp)) {
        const Kernel& k = KernelFor(kind);
        if (src.bpp == 3) TwoTapRowAvx2<3>(k, SecondTapWeights(kind), src, dst, px, py, n);
        else TwoTapRowAvx2<4>(k, SecondTapWeights(kind), src, dst, px, py, n);
        return;
    }
#endif
    (simd ? RowAvx2 : RowPlain)(kind, src, dst, px, py, n);
}

// ---------------------------------------------------------------------------
// Axis-aligned maps. The inside columns form one run [xa, xb) (the map is
// monotonic); every byte of that run is an element e with its own source
// offsets and weights, so both passes are straight loops over elements.

struct AxisResampler::Impl {
    // Refers to a kernel in KernelFor's static table, which lives as long as the program.
    const Kernel& k;
    uint8_t kind;
    SourceView src;
    bool simd;
    // First and one past the last result column whose integer position lies inside; with no such
    // column both stay empty and m is 0.
    int32_t xa = 0, xb = 0;
    size_t m = 0;  // elements: (xb - xa) x bpp
    // Per tap and element: byte offset into the source row (clamped column x bpp + channel) and
    // the weight for that element's fraction.
    std::unique_ptr<int32_t[]> off[4];
    std::unique_ptr<int32_t[]> wt[4];
    std::unique_ptr<int32_t[]> wide;  // one source row as 32-bit samples
    // Filtered rows, one per tap slot, m values each; cacheRow names the source row in each slot
    // (-1 for none). The pair path uses the first two entries of cacheRow.
    std::unique_ptr<int32_t[]> cache[4];
    int32_t cacheRow[4] = {-1, -1, -1, -1};
    // Nearest only: the source row and the destination of the last result row, which the next row
    // from the same source row copies.
    int32_t lastRow = -1;
    const uint8_t* lastDst = nullptr;
    // Two-tap kinds on 24- and 32-bit pixels: 16-bit row values, four
    // lanes a pixel (see PairRows).
    bool pairs = false;
    size_t padded = 0;  // result pixels rounded up to a multiple of 8
    // Byte offset of each result pixel's first-tap column in the source row.
    std::unique_ptr<int32_t[]> pairCol;
    // Eight weights per pixel: first- and second-tap weight for each of up to four channels.
    std::unique_ptr<int16_t[]> pairWeight;
    std::unique_ptr<uint8_t[]> pairRow;
    // Two cached rows of filtered values, four 16-bit lanes per pixel.
    std::unique_ptr<uint16_t[]> pairCache[2];

    // Work per result row shrinks to the cached horizontal pass plus the vertical one. Everything
    // that depends only on columns is worked out here.
    Impl(uint8_t kindIn, const SourceView& s, const int32_t* colPos, int32_t n, bool simdIn)
        : k(KernelFor(kindIn)), kind(kindIn), src(s), simd(simdIn) {
        xa = n;
        xb = 0;
        for (int32_t x = 0; x < n; ++x) {
            if (uint32_t(colPos[x] >> 8) >= uint32_t(s.width)) continue;
            if (x < xa) xa = x;
            xb = x + 1;
        }
        if (xb <= xa) return;
        m = size_t(xb - xa) * size_t(s.bpp);
        // Bilinear and Hermite on 24- and 32-bit pixels take the pair path and need none of the
        // buffers below.
        if (simd && HasFastTwoTap(kind, s.bpp)) {
            MakePairs(colPos);
            return;
        }
        const int taps = kind == 0 ? 1 : k.taps;
        for (int t = 0; t < taps; ++t) {
            off[t] = processing::NewBuffer<int32_t>(m);
            wt[t] = processing::NewBuffer<int32_t>(m);
        }
        for (int32_t x = xa; x < xb; ++x) {
            const int32_t c = colPos[x] >> 8, f = colPos[x] & 255;
            for (int ch = 0; ch < s.bpp; ++ch) {
                const size_t e = size_t(x - xa) * size_t(s.bpp) + size_t(ch);
                for (int t = 0; t < taps; ++t) {
                    // Bicubic at column 0, channel 2, 24 bits: tap 0 clamps column -1 to 0, giving
                    // offset 2.
                    off[t][e] = Clamp(c + k.first + t, s.width - 1) * s.bpp + ch;
                    wt[t][e] = k.w[f][t];
                }
            }
        }
        // Nearest reads source bytes straight through off[0], so it needs no widened row or cache.
        if (kind != 0) {
            wide = processing::NewBuffer<int32_t>(size_t(s.width) * size_t(s.bpp));
            for (int t = 0; t < k.taps; ++t) cache[t] = processing::NewBuffer<int32_t>(m);
        }
    }

    // The slot holding the row values of source row r, made when missing;
    // a slot is reused only when none of the rows still needed is in it.
    const int32_t* RowValues(int32_t r, const int32_t* needed) {
        // Slots equal taps, and r is needed but not cached, so at most taps - 1 slots hold needed
        // rows and the search always finds a free one. Pointers returned for earlier needed rows
        // stay valid while Row asks for the others. Moving down one row, a four-tap kernel
        // refilters only one row.
        for (int t = 0; t < k.taps; ++t)
            if (cacheRow[t] == r) return cache[t].get();
        int slot = 0;
        for (; slot < k.taps; ++slot) {
            bool inUse = false;
            for (int t = 0; t < k.taps; ++t) inUse = inUse || cacheRow[slot] == needed[t];
            if (!inUse) break;
        }
        cacheRow[slot] = r;
        Horizontal(r, cache[slot].get());
        return cache[slot].get();
    }

    void MakePairs(const int32_t* colPos) {
        pairs = true;
        const size_t count = size_t(xb - xa);
        padded = (count + 7) & ~size_t(7);
        pairCol = processing::NewBuffer<int32_t>(padded);
        pairWeight = processing::NewBuffer<int16_t>(padded * 8);
        for (size_t i = 0; i < count; ++i) {
            const int32_t pos = colPos[xa + int32_t(i)];
            // The second tap is the next pixel in memory, so only the first column is stored.
            pairCol[i] = (pos >> 8) * src.bpp;
            const auto& w = k.w[pos & 255];
            for (int ch = 0; ch < src.bpp; ++ch) {
                pairWeight[i * 8 + size_t(ch) * 2] = int16_t(w[0]);
                pairWeight[i * 8 + size_t(ch) * 2 + 1] = int16_t(w[1]);
            }
        }
        // One source row, its last pixel repeated once (the clamped second
        // tap), and room for the 8-byte reads.
        pairRow = processing::NewBuffer<uint8_t>(size_t(src.width + 1) * size_t(src.bpp) + 16);
        // Each slot holds padded pixels of four lanes, matching the 16-byte stores of
        // PairHorizontal.
        for (auto& slot : pairCache) slot = processing::NewBuffer<uint16_t>(padded * 4);
    }
    const uint16_t* PairValues(int32_t r, int32_t other);
    void PairRow(int32_t r, int32_t fy, uint8_t* dst);
    void Horizontal(int32_t r, int32_t* out);
    void Vertical(const int32_t* const* rows, int32_t fy, uint8_t* dst);
    void Gather(int32_t r, uint8_t* dst);
};

namespace {

// Copies the row into 32-bit samples, then each element sums its taps through its own offsets and
// weights. Quad keeps 256 x the centre and halves the sum, as KernelRow does.
template <int Taps, bool Quad>
[[gnu::always_inline]] inline void HorizontalPass(const uint8_t* row, int32_t* wide, size_t wideCount,
                                                  const std::unique_ptr<int32_t[]>* off,
                                                  const std::unique_ptr<int32_t[]>* wt, int32_t* out, size_t m) {
    for (size_t i = 0; i < wideCount; ++i) wide[i] = row[i];
    const int32_t* o[Taps];
    const int32_t* w[Taps];
    for (int t = 0; t < Taps; ++t) {
        o[t] = off[t].get();
        w[t] = wt[t].get();
    }
    for (size_t e = 0; e < m; ++e) {
        int32_t acc = 0;
        for (int t = 0; t < Taps; ++t) acc += wide[o[t][e]] * w[t][e];
        out[e] = Quad ? 256 * wide[o[1][e]] + acc / 2 : acc;
    }
}

// Weighs the cached row values of each element by the row fraction's taps and keeps the top byte
// through Final.
template <int Taps, bool Quad>
[[gnu::always_inline]] inline void VerticalPass(const int32_t* const* rows, const int32_t* wy, uint8_t* dst,
                                                size_t m) {
    const int32_t* r[Taps];
    int32_t w[Taps];
    for (int t = 0; t < Taps; ++t) {
        r[t] = rows[t];
        w[t] = wy[t];
    }
    for (size_t e = 0; e < m; ++e) {
        int32_t sum = 0;
        for (int t = 0; t < Taps; ++t) sum += w[t] * r[t][e];
        if (Quad) sum = 256 * r[1][e] + sum / 2;
        dst[e] = Final(sum);
    }
}

using HorizontalFn = void (*)(const uint8_t*, int32_t*, size_t, const std::unique_ptr<int32_t[]>*,
                              const std::unique_ptr<int32_t[]>*, int32_t*, size_t);
using VerticalFn = void (*)(const int32_t* const*, const int32_t*, uint8_t*, size_t);

// The same loops built for AVX2 and for the baseline; Passes picks between the builds with the
// simd flag.
template <int Taps, bool Quad>
__attribute__((target("avx2"))) void HorizontalAvx2(const uint8_t* row, int32_t* wide, size_t wc,
                                                    const std::unique_ptr<int32_t[]>* off,
                                                    const std::unique_ptr<int32_t[]>* wt, int32_t* out, size_t m) {
    HorizontalPass<Taps, Quad>(row, wide, wc, off, wt, out, m);
}
template <int Taps, bool Quad>
void HorizontalPlain(const uint8_t* row, int32_t* wide, size_t wc, const std::unique_ptr<int32_t[]>* off,
                     const std::unique_ptr<int32_t[]>* wt, int32_t* out, size_t m) {
    HorizontalPass<Taps, Quad>(row, wide, wc, off, wt, out, m);
}
template <int Taps, bool Quad>
__attribute__((target("avx2"))) void VerticalAvx2(const int32_t* const* rows, const int32_t* wy, uint8_t* dst,
                                                  size_t m) {
    VerticalPass<Taps, Quad>(rows, wy, dst, m);
}
template <int Taps, bool Quad>
void VerticalPlain(const int32_t* const* rows, const int32_t* wy, uint8_t* dst, size_t m) {
    VerticalPass<Taps, Quad>(rows, wy, dst, m);
}

template <int Taps, bool Quad>
void PickPasses(bool simd, HorizontalFn& h, VerticalFn& v) {
    h = simd ? HorizontalAvx2<Taps, Quad> : HorizontalPlain<Taps, Quad>;
    v = simd ? VerticalAvx2<Taps, Quad> : VerticalPlain<Taps, Quad>;
}

// Only the quadratic kernel has three taps and the quad flag. Any other count is taken as four
// taps.
void Passes(const Kernel& k, bool simd, HorizontalFn& h, VerticalFn& v) {
    if (k.taps == 2) PickPasses<2, false>(simd, h, v);
    else if (k.taps == 3) PickPasses<3, true>(simd, h, v);
    else PickPasses<4, false>(simd, h, v);
}

}  // namespace

// Picks the pass functions on every call from the kernel's taps and the simd flag.
void AxisResampler::Impl::Horizontal(int32_t r, int32_t* out) {
    HorizontalFn h;
    VerticalFn v;
    Passes(k, simd, h, v);
    h(src.Row(r), wide.get(), size_t(src.width) * size_t(src.bpp), off, wt, out, m);
}

void AxisResampler::Impl::Vertical(const int32_t* const* rows, int32_t fy, uint8_t* dst) {
    HorizontalFn h;
    VerticalFn v;
    Passes(k, simd, h, v);
    v(rows, k.w[fy].data(), dst, m);
}

// Nearest: each element is one source byte at its clamped offset.
void AxisResampler::Impl::Gather(int32_t r, uint8_t* dst) {
    const uint8_t* row = src.Row(r);
    const int32_t* o = off[0].get();
    for (size_t e = 0; e < m; ++e) dst[e] = row[o[e]];
}

#if defined(__x86_64__) || defined(__i386__)
namespace {

// Row values of one source row: for every result pixel the 8 bytes at its
// first tap (both taps of a 24- or 32-bit pixel), paired channel by channel
// and multiplied by the tap weights with madd: P0 w0 + P1 w1 per channel,
// at most 65280, kept as 16 bits; four lanes a pixel.
// Both taps of result pixels i and i + 1, weighted: four 32-bit sums each.
TZ_AVX2 __m256i PairTaps(const uint8_t* row, const int32_t* col, const int16_t* weight, __m256i pick, size_t i) {
    // Loads 8 bytes from each pixel's first tap, which hold both taps of a 24- or 32-bit pixel.
    // The shuffle pairs the taps channel by channel in 16-bit lanes, and madd adds P0 w0 + P1 w1
    // into one 32-bit sum per channel.
    const __m128i a = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(row + col[i]));
    const __m128i b = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(row + col[i + 1]));
    const __m256i v = _mm256_shuffle_epi8(_mm256_set_m128i(b, a), pick);
    return _mm256_madd_epi16(v, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(weight + i * 8)));
}

TZ_AVX2 __m256i Load16(const uint16_t* p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)); }

template <int Bpp>
__attribute__((target("avx2"))) void PairHorizontal(const uint8_t* row, const int32_t* col, const int16_t* weight,
                                                    uint16_t* out, size_t padded) {
    // Each channel's byte from the first pixel, then from the second. The 24-bit pattern zeroes
    // the fourth pair, so its sum is 0 whatever its weights.
    const __m128i pick3 = _mm_setr_epi8(0, -1, 3, -1, 1, -1, 4, -1, 2, -1, 5, -1, -1, -1, -1, -1);
    const __m128i pick4 = _mm_setr_epi8(0, -1, 4, -1, 1, -1, 5, -1, 2, -1, 6, -1, 3, -1, 7, -1);
    const __m256i pick = _mm256_broadcastsi128_si256(Bpp == 3 ? pick3 : pick4);
    for (size_t i = 0; i < padded; i += 4) {
        const __m256i lo = PairTaps(row, col, weight, pick, i), hi = PairTaps(row, col, weight, pick, i + 2);
        // packus_epi32 interleaves the halves as pixels i, i + 2, i + 1, i + 3. Reordering the
        // 64-bit parts 0, 2, 1, 3 restores i .. i + 3, four 16-bit values each.
        const __m256i packed = _mm256_permute4x64_epi64(_mm256_packus_epi32(lo, hi), 0xD8);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i * 4), packed);
    }
}

// (T0 w0 + T1 w1) >> 16 for eight result pixels a step; the last ones
// one element at a time with the same integers.
template <int Bpp>
__attribute__((target("avx2"))) void PairVertical(const uint16_t* t0, const uint16_t* t1, int32_t w0, int32_t w1,
                                                  uint8_t* dst, size_t count) {
    // The row weights are at most 256 and fit the 16-bit lanes.
    const __m256i wa = _mm256_set1_epi16(int16_t(w0)), wb = _mm256_set1_epi16(int16_t(w1));
    size_t i = 0;
    for (; i + 8 <= count; i += 8) {
        const __m256i va = High(Load16(t0 + i * 4), Load16(t1 + i * 4), wa, wb);
        const __m256i vb = High(Load16(t0 + i * 4 + 16), Load16(t1 + i * 4 + 16), wa, wb);
        // The pack leaves pixel pairs in the order (0,1), (4,5), (2,3), (6,7); 0xD8 puts them back
        // as 0 .. 7.
        const __m256i bytes = _mm256_permute4x64_epi64(_mm256_packus_epi16(va, vb), 0xD8);
        uint8_t* d = dst + i * Bpp;
        StoreEight<Bpp>(d, bytes);
    }
    for (; i < count; ++i)
        for (int ch = 0; ch < Bpp; ++ch) dst[i * Bpp + ch] = Final(t0[i * 4 + ch] * w0 + t1[i * 4 + ch] * w1);
}

}  // namespace

// Refilters the row into the slot that does not hold other, the row this result row also needs.
const uint16_t* AxisResampler::Impl::PairValues(int32_t r, int32_t other) {
    for (int t = 0; t < 2; ++t)
        if (cacheRow[t] == r) return pairCache[t].get();
    const int slot = cacheRow[0] == other ? 1 : 0;
    cacheRow[slot] = r;
    const size_t bytes = size_t(src.width) * size_t(src.bpp);
    // The copy gets the repeated last pixel as the clamped second tap, plus slack, so the 8-byte
    // reads at the last pixel stay in the buffer.
    std::memcpy(pairRow.get(), src.Row(r), bytes);
    std::memcpy(pairRow.get() + bytes, src.Row(r) + bytes - src.bpp, size_t(src.bpp));
    if (src.bpp == 3) PairHorizontal<3>(pairRow.get(), pairCol.get(), pairWeight.get(), pairCache[slot].get(), padded);
    else PairHorizontal<4>(pairRow.get(), pairCol.get(), pairWeight.get(), pairCache[slot].get(), padded);
    return pairCache[slot].get();
}

void AxisResampler::Impl::PairRow(int32_t r, int32_t fy, uint8_t* dst) {
    // On the last source row both taps are that row, and the second lookup finds it already
    // cached.
    const int32_t r1 = Clamp(r + 1, src.height - 1);
    const uint16_t* t0 = PairValues(r, r1);
    const uint16_t* t1 = PairValues(r1, r);
    const auto& w = k.w[fy];
    if (src.bpp == 3) PairVertical<3>(t0, t1, w[0], w[1], dst, size_t(xb - xa));
    else PairVertical<4>(t0, t1, w[0], w[1], dst, size_t(xb - xa));
}
#else
// Never reached: pairs is only set when HasFastTwoTap holds, which it never does here.
const uint16_t* AxisResampler::Impl::PairValues(int32_t, int32_t) { return nullptr; }
void AxisResampler::Impl::PairRow(int32_t, int32_t, uint8_t*) {}
#endif

// Always built with simd set, so the AVX2 passes run and the processor must have AVX2.
AxisResampler::AxisResampler(uint8_t kind, const SourceView& src, const int32_t* colPos, int32_t n)
    : impl_(std::make_unique<Impl>(kind, src, colPos, n, true)) {}

AxisResampler::~AxisResampler() = default;

void AxisResampler::Row(int32_t rowPos, uint8_t* dst) {
    Impl& d = *impl_;
    const int32_t r = rowPos >> 8;
    // Rows whose integer position lies outside the source, and every row when no column is inside,
    // leave dst untouched. So do the columns outside [xa, xb).
    if (d.m == 0 || uint32_t(r) >= uint32_t(d.src.height)) return;
    uint8_t* out = dst + size_t(d.xa) * size_t(d.src.bpp);
    if (d.kind == 0) {
        // Result rows from the same source row are the same bytes.
        if (r == d.lastRow && d.lastDst) std::memcpy(out, d.lastDst, d.m);
        else d.Gather(r, out);
        d.lastRow = r;
        d.lastDst = out;
        return;
    }
    if (d.pairs) {
        d.PairRow(r, rowPos & 255, out);
        return;
    }
    int32_t needed[4];
    // Tap rows past the top or bottom clamp to the edge row, so the same row can appear twice in
    // needed.
    for (int t = 0; t < d.k.taps; ++t) needed[t] = Clamp(r + d.k.first + t, d.src.height - 1);
    const int32_t* rows[4];
    for (int t = 0; t < d.k.taps; ++t) rows[t] = d.RowValues(needed[t], needed);
    d.Vertical(rows, rowPos & 255, out);
}

}  // namespace transform
