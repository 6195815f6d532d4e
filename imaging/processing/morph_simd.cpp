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

#include <algorithm>
#include <cstring>
#include <vector>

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

// ---- Several passes folded into one ----------------------------------------
// n passes of the 3 x 3 square decide as one pass of the (2n + 1) square:
// background reaches a pixel through n steps exactly when it lies within n
// rows and n columns of it. The samples around the picture are neutral
// (background when dilating, where all must be background; object when
// eroding, where one background sample suffices), so the larger window is
// simply cut at the picture's edges, as each of the n passes cuts its own.
// On two values the rule is the larger or the smaller of the window's
// samples, so the square is taken apart into a run along each row and a
// run down the columns, each over 2n + 1 samples, straight on the bytes.

struct Fold {
    uint8_t o, b, pad;
    bool takeMax;
};

AVX2 inline __m256i Pick(__m256i a, __m256i b, bool takeMax) {
    return takeMax ? _mm256_max_epu8(a, b) : _mm256_min_epu8(a, b);
}
inline uint8_t Pick(uint8_t a, uint8_t b, bool takeMax) { return takeMax ? std::max(a, b) : std::min(a, b); }

// Writes to[x] = the pick of row[x] and row[x + 1] (the pad past the end),
// to[-1] that of the pad and row[0]: the runs of two samples along the
// row, taken as it is copied. False when a sample is neither value.
AVX2 bool PairsTwoValued(const uint8_t* row, int32_t width, const Fold& f, uint8_t* to) {
    const __m256i vb = _mm256_set1_epi8(char(f.b)), vo = _mm256_set1_epi8(char(f.o));
    __m256i twoValued = _mm256_set1_epi8(-1);
    to[-1] = Pick(f.pad, row[0], f.takeMax);
    int32_t x = 0;
    for (; x + 32 < width; x += 32) {
        const __m256i c = Load(row + x);
        twoValued = _mm256_and_si256(twoValued, _mm256_or_si256(_mm256_cmpeq_epi8(c, vb), _mm256_cmpeq_epi8(c, vo)));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(to + x), Pick(c, Load(row + x + 1), f.takeMax));
    }
    bool known = _mm256_movemask_epi8(twoValued) == -1;
    for (; x < width; ++x) {
        to[x] = Pick(row[x], x + 1 < width ? row[x + 1] : f.pad, f.takeMax);
        known &= row[x] == f.b || row[x] == f.o;
    }
    return known;
}

// Reduces the padded row g (length samples, already runs of two) over runs
// of span (at least 3) samples into out (length - span + 1 samples): the
// runs double in place (each sample then covers s samples from itself on,
// cut at the end, where only neutral samples would follow), and two
// overlapping runs of s cover span.
AVX2 void RunAlongRow(uint8_t* g, ptrdiff_t length, ptrdiff_t span, bool takeMax, uint8_t* out) {
    ptrdiff_t s = 2;
    for (; 2 * s <= span; s *= 2) {
        // Ascending in place: g[x + s] is still the shorter run when read.
        ptrdiff_t x = 0;
        for (; x + 32 <= length - s; x += 32)
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(g + x), Pick(Load(g + x), Load(g + x + s), takeMax));
        for (; x < length - s; ++x) g[x] = Pick(g[x], g[x + s], takeMax);
    }
    const ptrdiff_t count = length - span + 1, shift = span - s;
    ptrdiff_t x = 0;
    for (; x + 32 <= count; x += 32)
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + x), Pick(Load(g + x), Load(g + x + shift), takeMax));
    for (; x < count; ++x) out[x] = Pick(g[x], g[x + shift], takeMax);
}

AVX2 inline void Put(uint8_t* out, __m256i value) {
    // The result is not read again here: aligned groups go straight to
    // memory instead of first pulling the lines into the cache.
    if ((reinterpret_cast<uintptr_t>(out) & 31) == 0) _mm256_stream_si256(reinterpret_cast<__m256i*>(out), value);
    else _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), value);
}

// Output rows from the column runs over the row runs: rows[0 .. count) for
// the first output row; with a second one (out2), rows[1 .. count] for it,
// the rows both share taken once.
AVX2 void RunDownColumns(const uint8_t* const* rows, int32_t count, int32_t width, bool takeMax, uint8_t* out,
                         uint8_t* out2) {
    int32_t x = 0;
    for (; x + 32 <= width; x += 32) {
        __m256i shared = Load(rows[1] + x);
        for (int32_t k = 2; k < count; ++k) shared = Pick(shared, Load(rows[k] + x), takeMax);
        Put(out + x, Pick(shared, Load(rows[0] + x), takeMax));
        if (out2) Put(out2 + x, Pick(shared, Load(rows[count] + x), takeMax));
    }
    for (; x < width; ++x) {
        uint8_t shared = rows[1][x];
        for (int32_t k = 2; k < count; ++k) shared = Pick(shared, rows[k][x], takeMax);
        out[x] = Pick(shared, rows[0][x], takeMax);
        if (out2) out2[x] = Pick(shared, rows[count][x], takeMax);
    }
}

bool FoldedPasses(const Rows& in, const Rows& out, const Fold& f, uint16_t passes) {
    const int32_t w = in.width, h = in.height;
    const ptrdiff_t n = passes, span = 2 * n + 1, padded = ptrdiff_t(w) + 2 * n;
    // Row runs of the rows that two neighbouring windows still need: at
    // most 2n + 2 of them, and never more than the picture has.
    const int32_t kept = int32_t(std::min<ptrdiff_t>(span + 1, h));
    auto run = processing::NewBuffer<uint8_t>(size_t(padded));
    auto store = processing::NewBuffer<uint8_t>(size_t(kept) * size_t(w));
    // The run of a row outside the picture: all neutral.
    auto outside = processing::NewBuffer<uint8_t>(size_t(w));
    std::memset(outside.get(), f.pad, size_t(w));
    std::vector<const uint8_t*> window(static_cast<size_t>(span + 1));
    // The runs leave the right margin neutral but fill the left one.
    std::memset(run.get() + n + w, f.pad, size_t(n));
    auto runOf = [&](ptrdiff_t y) -> const uint8_t* {
        return y < 0 || y >= h ? outside.get() : store.get() + size_t(y % kept) * size_t(w);
    };
    bool known = true;
    int32_t next = 0;
    for (int32_t y = 0; y < h; y += 2) {
        const bool pair = y + 1 < h;
        // Each row is read before any output row that could overwrite it in
        // place: the last row the windows need comes before the windows.
        const int32_t last = int32_t(std::min<ptrdiff_t>(h - 1, y + pair + n));
        for (; next <= last; ++next) {
            std::memset(run.get(), f.pad, size_t(n));
            known &= PairsTwoValued(in[next], w, f, run.get() + n);
            RunAlongRow(run.get(), padded, span, f.takeMax, store.get() + size_t(next % kept) * size_t(w));
        }
        for (ptrdiff_t k = 0; k <= span; ++k) window[size_t(k)] = runOf(y - n + k);
        RunDownColumns(window.data(), int32_t(span), w, f.takeMax, out[y], pair ? out[y + 1] : nullptr);
    }
    _mm_sfence();
    return known;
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
    // On two values dilation takes the larger sample when the object is
    // the larger value, erosion the smaller.
    if (passes > 1) return FoldedPasses(in, out, Fold{o, b, pad, (o > b) != erode}, passes);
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
