// Bayer demosaicing row by row: every result pixel is computed straight
// from the mosaic rows above, at and below it, so the result is written
// once, in order, with no second pass over its interleaved bytes. The
// means are those of the scatter-and-fill path, which reads the same
// mosaic samples from the result after scattering them; the border rules
// (first and last rows, column 0, the last column) follow it exactly.
#include "imaging/processing/color_bayer_tables.h"

#include <immintrin.h>

#include <array>
#include <cstring>

namespace bayer {
namespace {

// What a result byte holds: the site's own sample, one of the four means,
// or nothing (0).
enum Pick : uint8_t { kSample, kH, kV, kX, kD, kNone };

struct RowPlan {
    uint8_t pick[2][3];  // [column parity][channel]
};

constexpr RowPlan PlanRow(int p, int rowParity) {
    RowPlan plan{};
    for (auto& picks : plan.pick)
        for (uint8_t& pick : picks) pick = kNone;
    for (int parity = 0; parity < 2; ++parity) plan.pick[parity][kSites[p][rowParity][parity]] = kSample;
    for (int i = 0; i < 4; ++i) {
        const Entry& e = kRules[p][rowParity].entries[i];
        plan.pick[i / 2][e.channel] = uint8_t(kH + int(e.mean));
    }
    return plan;
}

struct MosaicRows {
    const uint8_t* up;
    const uint8_t* mid;
    const uint8_t* down;
};

uint8_t MeanOf(Mean mean, const MosaicRows& in, int32_t x, int32_t right) {
    const int32_t left = x - 1;
    switch (mean) {
    case Mean::H: return uint8_t((in.mid[left] + in.mid[right]) >> 1);
    case Mean::V: return uint8_t((in.up[x] + in.down[x]) >> 1);
    case Mean::X: return uint8_t((in.up[x] + in.down[x] + in.mid[left] + in.mid[right]) >> 2);
    case Mean::D: return uint8_t((in.up[left] + in.up[right] + in.down[left] + in.down[right]) >> 2);
    }
    return 0;
}

// One pixel of an interpolated row by the full rule, borders included: an
// entry starts at its first column, and a right neighbour past the last
// column is the left one (the pixel itself for V).
void Pixel(const MosaicRows& in, int32_t width, int32_t x, int p, int rowParity, uint8_t* out) {
    out[0] = out[1] = out[2] = 0;
    const int parity = x & 1;
    out[kSites[p][rowParity][parity]] = in.mid[x];
    for (int i = 2 * parity; i < 2 * parity + 2; ++i) {
        const Entry& e = kRules[p][rowParity].entries[i];
        if (x < e.start) continue;
        const int32_t right = x + 1 < width ? x + 1 : (e.mean == Mean::V ? x : x - 1);
        if (right < 0) continue;
        out[e.channel] = MeanOf(e.mean, in, x, right);
    }
}

// pshufb masks that interleave 16 blue, green and red bytes into 48 bytes
// of pixels: masks[j][c] places plane c's bytes into output vector j.
struct InterleaveMasks {
    alignas(16) uint8_t bytes[3][3][16];
    InterleaveMasks() {
        for (int j = 0; j < 3; ++j)
            for (int c = 0; c < 3; ++c)
                for (int t = 0; t < 16; ++t) {
                    const int k = 16 * j + t;
                    bytes[j][c][t] = k % 3 == c ? uint8_t(k / 3) : 0x80;
                }
    }
};
const InterleaveMasks kInterleave;

#define AVX2 __attribute__((target("avx2")))

AVX2 inline __m128i Load(const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }

// Eight bytes from p, widened to 16 bits.
AVX2 inline __m128i Wide(const uint8_t* p) {
    return _mm_cvtepu8_epi16(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)));
}

// Sixteen pixels from column x on; x >= 1 and x + 16 < width, so every
// neighbour lies inside the row and no border rule applies. Every value
// stays in a register: the plan is known when compiling, and each half
// of the group reads its neighbours widened straight from memory. Values
// picked by an index known only when running, or more of them than the
// registers hold, would go through the stack, and the time would then
// change from one run of a program to the next with where the stack
// happens to lie against the rows.
template <int p, int rowParity>
AVX2 inline __attribute__((always_inline)) void Group16(const MosaicRows& in, int32_t x, uint8_t* out) {
    constexpr RowPlan plan = PlanRow(p, rowParity);
    const __m128i zero = _mm_setzero_si128();
    const __m128i mc = Load(in.mid + x);
    __m128i means[2][4];
    for (int half = 0; half < 2; ++half) {
        const int32_t at = x + 8 * half;
        const __m128i hs = _mm_add_epi16(Wide(in.mid + at - 1), Wide(in.mid + at + 1));
        const __m128i vs = _mm_add_epi16(Wide(in.up + at), Wide(in.down + at));
        const __m128i ds = _mm_add_epi16(_mm_add_epi16(Wide(in.up + at - 1), Wide(in.up + at + 1)),
                                         _mm_add_epi16(Wide(in.down + at - 1), Wide(in.down + at + 1)));
        means[half][0] = _mm_srli_epi16(hs, 1);
        means[half][1] = _mm_srli_epi16(vs, 1);
        means[half][2] = _mm_srli_epi16(_mm_add_epi16(hs, vs), 2);
        means[half][3] = _mm_srli_epi16(ds, 2);
    }
    __m128i values[6];
    values[kSample] = mc;
    for (int m = 0; m < 4; ++m) values[size_t(kH + m)] = _mm_packus_epi16(means[0][m], means[1][m]);
    values[kNone] = zero;
    // Lanes of odd columns: every other lane, starting with lane 0 when x is odd.
    const __m128i oddLanes = (x & 1) ? _mm_set1_epi16(0x00FF) : _mm_set1_epi16(int16_t(0xFF00));
    __m128i planes[3];
    for (int c = 0; c < 3; ++c)
        planes[c] = _mm_blendv_epi8(values[plan.pick[0][c]], values[plan.pick[1][c]], oddLanes);
    for (int j = 0; j < 3; ++j) {
        __m128i v = zero;
        for (int c = 0; c < 3; ++c)
            v = _mm_or_si128(v, _mm_shuffle_epi8(planes[c], Load(kInterleave.bytes[j][c])));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 16 * j), v);
    }
}

template <int p, int rowParity>
AVX2 void InterpolatedRow(const MosaicRows& in, int32_t width, uint8_t* out) {
    int32_t x = 0;
    if (width > 0) Pixel(in, width, x++, p, rowParity, out);
    for (; x + 16 < width; x += 16) Group16<p, rowParity>(in, x, out + 3 * size_t(x));
    // The columns left before the last: one more group ending just before
    // it, over columns already written (the same values again), costs far
    // less than a pixel at a time, which on a narrow picture is a good
    // part of the row.
    if (x + 1 < width && width >= 18) {
        x = width - 17;
        Group16<p, rowParity>(in, x, out + 3 * size_t(x));
        x = width - 1;
    }
    for (; x < width; ++x) Pixel(in, width, x, p, rowParity, out + 3 * size_t(x));
}

using RowFn = void (*)(const MosaicRows&, int32_t, uint8_t*);
// Per pattern and row parity.
constexpr RowFn kInterpolatedRows[4][2] = {
    {InterpolatedRow<0, 0>, InterpolatedRow<0, 1>},
    {InterpolatedRow<1, 0>, InterpolatedRow<1, 1>},
    {InterpolatedRow<2, 0>, InterpolatedRow<2, 1>},
    {InterpolatedRow<3, 0>, InterpolatedRow<3, 1>},
};

// The first and the last row keep only their samples.
void SampleRow(const uint8_t* mosaic, int32_t width, int p, int rowParity, uint8_t* out) {
    std::memset(out, 0, 3 * size_t(width));
    for (int32_t x = 0; x < width; ++x) out[3 * size_t(x) + kSites[p][rowParity][x & 1]] = mosaic[x];
}

}  // namespace

void DemosaicRows(const TzalImage& mosaic, TzalImage& result, int pattern) {
    const int32_t width = mosaic.Width(), height = mosaic.Height();
    const int p = pattern - 1;
    const size_t pixelBytes = 3 * size_t(width);
    const size_t padding = ((pixelBytes + 3) & ~size_t(3)) - pixelBytes;
    // Each result row depends on the mosaic alone: the rows are taken in
    // the order they lie in memory, which the processor reads ahead best.
    const bool upward = height > 1 && result.ScanLine(1) < result.ScanLine(0);
    for (int32_t i = 0; i < height; ++i) {
        const int32_t y = upward ? height - 1 - i : i;
        uint8_t* out = result.ScanLine(y);
        if (y == 0 || y + 1 == height)
            SampleRow(mosaic.ScanLine(y), width, p, y & 1, out);
        else
            kInterpolatedRows[p][y & 1]({mosaic.ScanLine(y - 1), mosaic.ScanLine(y), mosaic.ScanLine(y + 1)}, width,
                                        out);
        std::memset(out + pixelBytes, 0, padding);
    }
}

}  // namespace bayer
