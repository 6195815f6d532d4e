// Dilation and erosion of two-valued images straight on the bytes, 32
// pixels at a time, for the plain 3 x 3 rule (coefficient 0): a pixel
// becomes the object when any sample of its window is not background
// (dilation), or stays the object only when none is background (erosion).
// The window is taken apart: each row is first reduced over its three
// columns into a mask, then three such masks decide a result row, so every
// sample is compared once. Reading and writing the bytes once per pass
// costs less than packing the picture into bits and back.
#include "imaging/processing/kernel_buffer.h"
#include "imaging/processing/morph_rows.h"

#include <immintrin.h>

#include <cstring>

namespace morph {
namespace {

#define AVX2 __attribute__((target("avx2")))

struct Rule {
    uint8_t o, b;
    bool padIsB;  // the samples around the picture: background when dilating, object when eroding
    bool erode;   // a background sample anywhere in the window decides (else all must be background)
};

AVX2 inline __m256i Load(const uint8_t* p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)); }

// The row's three-column mask (0xFF where the window row decides for
// background); false when a sample is neither value.
AVX2 bool RowMask(const uint8_t* row, int32_t width, const Rule& r, uint8_t* mask) {
    auto isB = [&](int32_t x) { return x < 0 || x >= width ? r.padIsB : row[x] == r.b; };
    auto scalar = [&](int32_t x) {
        const bool l = isB(x - 1), c = isB(x), rt = isB(x + 1);
        mask[x] = (r.erode ? (l || c || rt) : (l && c && rt)) ? 0xFF : 0;
        return row[x] == r.o || row[x] == r.b;
    };
    bool known = true;
    int32_t x = 0;
    if (width > 0) known &= scalar(x++);
    const __m256i vb = _mm256_set1_epi8(char(r.b)), vo = _mm256_set1_epi8(char(r.o));
    __m256i twoValued = _mm256_set1_epi8(-1);
    for (; x + 32 < width; x += 32) {
        const __m256i c = Load(row + x);
        const __m256i cb = _mm256_cmpeq_epi8(c, vb);
        const __m256i lb = _mm256_cmpeq_epi8(Load(row + x - 1), vb);
        const __m256i rb = _mm256_cmpeq_epi8(Load(row + x + 1), vb);
        twoValued = _mm256_and_si256(twoValued, _mm256_or_si256(cb, _mm256_cmpeq_epi8(c, vo)));
        const __m256i m = r.erode ? _mm256_or_si256(_mm256_or_si256(lb, cb), rb)
                                  : _mm256_and_si256(_mm256_and_si256(lb, cb), rb);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(mask + x), m);
    }
    known &= _mm256_movemask_epi8(twoValued) == -1;
    for (; x < width; ++x) known &= scalar(x);
    return known;
}

AVX2 void ResultRow(const uint8_t* up, const uint8_t* mid, const uint8_t* down, int32_t width, const Rule& r,
                    bool lastPass, uint8_t* out) {
    const __m256i vb = _mm256_set1_epi8(char(r.b)), vo = _mm256_set1_epi8(char(r.o));
    int32_t x = 0;
    for (; x + 32 <= width; x += 32) {
        const __m256i u = Load(up + x), m = Load(mid + x), d = Load(down + x);
        const __m256i toB = r.erode ? _mm256_or_si256(_mm256_or_si256(u, m), d)
                                    : _mm256_and_si256(_mm256_and_si256(u, m), d);
        const __m256i value = _mm256_blendv_epi8(vo, vb, toB);
        // After the last pass the result is not read again here: aligned
        // groups go straight to memory instead of first pulling the lines
        // into the cache.
        if (lastPass && (reinterpret_cast<uintptr_t>(out + x) & 31) == 0)
            _mm256_stream_si256(reinterpret_cast<__m256i*>(out + x), value);
        else
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + x), value);
    }
    for (; x < width; ++x) {
        const bool toB = r.erode ? (up[x] | mid[x] | down[x]) != 0 : (up[x] & mid[x] & down[x]) != 0;
        out[x] = toB ? r.b : r.o;
    }
}

bool IsTwoValued(const Rows& in, uint8_t o, uint8_t b) {
    for (int32_t y = 0; y < in.height; ++y)
        for (int32_t x = 0; x < in.width; ++x)
            if (in[y][x] != o && in[y][x] != b) return false;
    return true;
}

}  // namespace

bool BinaryPassesSimd(const Rows& in, const Rows& out, uint8_t o, uint8_t b, bool erode, uint16_t passes) {
    const int32_t w = in.width, h = in.height;
    const bool inPlace = in.row == out.row;
    // In place nothing may be written before the picture is known to fit.
    if (inPlace && !IsTwoValued(in, o, b)) return false;
    const uint8_t pad = erode ? o : b;
    const Rule rule{o, b, pad == b, erode};
    // Masks of the rows y - 1, y and y + 1, and one for the rows outside.
    auto store = processing::NewBuffer<uint8_t>(4 * size_t(w));
    uint8_t* ring[3] = {store.get(), store.get() + w, store.get() + 2 * size_t(w)};
    uint8_t* outside = store.get() + 3 * size_t(w);
    std::memset(outside, rule.padIsB ? 0xFF : 0, size_t(w));
    for (uint32_t p = 0; p < passes; ++p) {
        // Each mask is taken before its row is overwritten, so later passes
        // can rework the result in place.
        const Rows& from = p == 0 ? in : out;
        bool known = RowMask(from[0], w, rule, ring[0]);
        for (int32_t y = 0; y < h; ++y) {
            uint8_t* below = outside;
            if (y + 1 < h) {
                below = ring[(y + 1) % 3];
                known &= RowMask(from[y + 1], w, rule, below);
            }
            ResultRow(y == 0 ? outside : ring[(y + 2) % 3], ring[y % 3], below, w, rule, p + 1 == passes, out[y]);
        }
        _mm_sfence();
        if (p == 0 && !known) return false;
    }
    return true;
}

}  // namespace morph
