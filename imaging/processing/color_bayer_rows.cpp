// Bayer demosaicing row by row: every result pixel is computed straight
// from the mosaic rows above, at and below it, so the result is written
// once, in order, with no second pass over its interleaved bytes. This
// file holds the AVX2 rows and the loop over the rows both paths share.
#include "imaging/processing/color_bayer_tables.h"

#include <immintrin.h>

#include <array>
#include <cstring>

namespace bayer {
namespace {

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
    if (width < 18) {
        for (int32_t x = 0; x < width; ++x) Pixel<p, rowParity>(in, width, x, out + 3 * size_t(x));
        return;
    }
    FirstPixel<p, rowParity>(in, out);
    int32_t x = 1;
    for (; x + 16 < width; x += 16) Group16<p, rowParity>(in, x, out + 3 * size_t(x));
    // The columns left before the last: one more group ending just before
    // it, over columns already written (the same values again), costs far
    // less than a pixel at a time, which on a narrow picture is a good
    // part of the row, unless only a few are left.
    const int32_t last = width - 1;
    if (last - x >= kFewColumns) Group16<p, rowParity>(in, last - 16, out + 3 * size_t(last - 16));
    else InnerPixels<p, rowParity>(in, x, last, out);
    LastPixel<p, rowParity>(in, last, out);
}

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

RowFn Avx2Row(int p, int rowParity) { return kInterpolatedRows[p][rowParity]; }

void DemosaicRows(const TzalImage& mosaic, TzalImage& result, int pattern, bool simd) {
    const int32_t width = mosaic.Width(), height = mosaic.Height();
    if (height <= 0) return;
    const int p = pattern - 1;
    const size_t pixelBytes = 3 * size_t(width);
    const size_t padding = ((pixelBytes + 3) & ~size_t(3)) - pixelBytes;
    const RowFn rows[2] = {simd ? Avx2Row(p, 0) : PlainRow(p, 0), simd ? Avx2Row(p, 1) : PlainRow(p, 1)};
    // Rows lie evenly spaced, a stride apart: on a narrow strip, asking the
    // image for each row's address cost a tenth of the row's own work.
    const uint8_t* in0 = mosaic.ScanLine(0);
    uint8_t* out0 = result.ScanLine(0);
    const ptrdiff_t inStride = height > 1 ? mosaic.ScanLine(1) - in0 : 0;
    const ptrdiff_t outStride = height > 1 ? result.ScanLine(1) - out0 : 0;
    // Each result row depends on the mosaic alone: the rows are taken in
    // the order they lie in memory, which the processor reads ahead best.
    const bool upward = outStride < 0;
    for (int32_t i = 0; i < height; ++i) {
        const int32_t y = upward ? height - 1 - i : i;
        const uint8_t* in = in0 + y * inStride;
        uint8_t* out = out0 + y * outStride;
        if (y == 0 || y + 1 == height) SampleRow(in, width, p, y & 1, out);
        else rows[y & 1]({in - inStride, in, in + inStride}, width, out);
        for (size_t k = 0; k < padding; ++k) out[pixelBytes + k] = 0;
    }
}

}  // namespace bayer
