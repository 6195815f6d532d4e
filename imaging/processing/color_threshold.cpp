// Thresholding of the colour component: three global methods (a given
// level, ISO data, background symmetry) and three local methods whose tile
// levels are blended bilinearly into a level per pixel.
#include "imaging/processing/color_pixels.h"
#include "imaging/processing/image_color.h"
#include "imaging/processing/kernel_buffer.h"
#include "platform/rounding.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

using platform::Round;

namespace {

// Upper bound for both tile counts in LocalThreshold.
constexpr int kMaxTiles = 128;
constexpr int kMaxRounds = 256;  // the iterative levels settle far sooner

// out[i] = 255 when in[i] > level, else 0, over n bytes.
void ThresholdBytes(const uint8_t* in, uint8_t* out, size_t n, uint8_t level, bool simd) {
    size_t i = 0;
#if defined(__SSE2__)
    if (simd) {
        // Unsigned "greater than" as a signed compare after flipping the top bit.
        const __m128i bias = _mm_set1_epi8(char(0x80));
        // Example: level 100 and input 200 become -28 and 72 as signed bytes, and 72 > -28 yields
        // 0xFF, the same byte the plain loop writes.
        const __m128i limit = _mm_set1_epi8(char(level ^ 0x80));
        for (; i + 16 <= n; i += 16) {
            const __m128i v = _mm_xor_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i)), bias);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_cmpgt_epi8(v, limit));
        }
    }
#else
    (void)simd;
#endif
    // Finishes the bytes after the last full 16, or does all of them when simd is off or SSE2 is
    // not compiled in.
    for (; i < n; ++i) out[i] = in[i] > level ? 255 : 0;
}

// One 1-bit row from a test per pixel; bits past the width stay clear.
template <typename Test>
void PackRow(uint8_t* out, int32_t width, Test above) {
    // Pixels fill each byte from its most significant bit. Width 10 gives two bytes, the second
    // holding pixels 8 and 9 in 0x80 and 0x40.
    const int32_t bytes = (width + 7) / 8;
    for (int32_t b = 0; b < bytes; ++b) {
        uint8_t v = 0;
        for (int bit = 0; bit < 8; ++bit) {
            const int32_t x = b * 8 + bit;
            if (x < width && above(x)) v |= uint8_t(0x80 >> bit);
        }
        out[b] = v;
    }
}

void LevelThreshold(TzalImage& source, TzalImage& result, int level, bool simd) {
    // Out-of-range levels are clamped, so 300 becomes 255 and every pixel turns 0.
    const uint8_t l = uint8_t(std::clamp(level, 0, 255));
    const int32_t w = source.Width(), h = source.Height();
    // Threshold calls this only with an 8-bit source of the same size, so an 8-bit result has the
    // same row layout and can be processed as one block.
    if (result.BitCount() == 8) {
        // The whole memory, padding included, so both paths give the same bytes.
        ThresholdBytes(source.Bits(), result.Bits(), source.BitmapInfo()->bmiHeader.biSizeImage, l, simd);
        return;
    }
    for (int32_t y = 0; y < h; ++y) {
        const uint8_t* in = source.ScanLine(y);
        PackRow(result.ScanLine(y), w, [&](int32_t x) { return in[x] > l; });
    }
}

// Starts midway between the darkest and brightest used values. It then keeps setting the level to
// the rounded average of the mean below it and the mean at or above it, until the level repeats or
// kMaxRounds pass. Pixels only at 50 and 150 settle on 100 after one round. Because previous
// starts at 0, a first guess of 0 is returned without any round.
int IsoDataLevel(const uint32_t* hist) {
    int lo = 0, hi = 0;
    for (int i = 0; i < 256; ++i)
        if (hist[i]) {
            lo = i;
            break;
        }
    // hi stays 0 when only value 0 occurs.
    for (int i = 255; i >= 1; --i)
        if (hist[i]) {
            hi = i;
            break;
        }
    int t = (hi - lo) / 2 + lo;
    int previous = 0;
    for (int round = 0; t != previous && round < kMaxRounds; ++round) {
        previous = t;
        uint64_t nb = 0, sb = 0, na = 0, sa = 0;
        for (int i = lo; i < t; ++i) {
            nb += hist[i];
            sb += uint64_t(i) * hist[i];
        }
        for (int i = t; i <= hi; ++i) {
            na += hist[i];
            sa += uint64_t(i) * hist[i];
        }
        // An empty side counts as mean 0.
        const int64_t below = nb ? Round(double(sb) / double(nb)) : 0;
        const int64_t above = na ? Round(double(sa) / double(na)) : 0;
        t = int(Round((below + above) / 2.0));
    }
    return t;
}

struct Tile {
    int32_t x0, y0, x1, y1;  // end excluded
};

// Mean of the pixel values, each weighted by its difference from its left neighbour, so pixels on
// edges dominate. At the image's left edge x starts at 1 so that x - 1 stays in the row. A flat
// tile has no weight and gives 0.
double EdgeLevel(TzalImage& src, const Tile& t) {
    uint64_t weighted = 0, weights = 0;
    for (int32_t y = t.y0; y < t.y1; ++y) {
        const uint8_t* row = src.ScanLine(y);
        for (int32_t x = std::max(t.x0, 1); x < t.x1; ++x) {
            const int w = std::abs(int(row[x]) - int(row[x - 1]));
            weighted += uint64_t(row[x]) * uint64_t(w);
            weights += uint64_t(w);
        }
    }
    return weights ? double(weighted) / double(weights) : 0;
}

// Tries nine levels at tenths of the way from the tile's darkest to its brightest value (min 20
// and max 220 give 40, 60, ..., 200). It keeps the level with the least within-class spread, and
// the earliest one on ties.
double OptimisedLevel(TzalImage& src, const Tile& t) {
    int mn = 255, mx = 0;
    for (int32_t y = t.y0; y < t.y1; ++y) {
        const uint8_t* row = src.ScanLine(y);
        for (int32_t x = t.x0; x < t.x1; ++x) {
            mn = std::min<int>(mn, row[x]);
            mx = std::max<int>(mx, row[x]);
        }
    }
    const double area = double(t.x1 - t.x0) * double(t.y1 - t.y0);
    double best = 0, bestSpread = 0;
    for (int i = 1; i <= 9; ++i) {
        const double g = mn + (mx - mn) * i / 10.0;
        // Counts start at 1 so the means never divide by zero; an empty class then has mean 0.
        double na = 1, sa = 0, qa = 0, nb = 1, sb = 0, qb = 0;
        for (int32_t y = t.y0; y < t.y1; ++y) {
            const uint8_t* row = src.ScanLine(y);
            for (int32_t x = t.x0; x < t.x1; ++x) {
                const double v = row[x];
                if (v >= g) {
                    na += 1;
                    sa += v;
                    qa += v * v;
                } else {
                    nb += 1;
                    sb += v;
                    qb += v * v;
                }
            }
        }
        const double ma = sa / na, mb = sb / nb;
        // For each class, n times (mean of squares minus squared mean) is its sum of squared
        // deviations; the two sums are added and divided by the tile area.
        const double spread = (na * (qa / na - ma * ma) + nb * (qb / nb - mb * mb)) / area;
        if (i == 1 || spread < bestSpread) {
            best = g;
            bestSpread = spread;
        }
    }
    return best;
}

// Starts at the tile mean, then repeatedly takes the midpoint of the means below and at or above
// the level until it stops changing or kMaxRounds pass. Counts start at 1 here too.
double StatisticLevel(TzalImage& src, const Tile& t) {
    uint64_t sum = 0, count = 0;
    for (int32_t y = t.y0; y < t.y1; ++y) {
        const uint8_t* row = src.ScanLine(y);
        for (int32_t x = t.x0; x < t.x1; ++x) sum += row[x];
        count += uint64_t(t.x1 - t.x0);
    }
    double level = count ? double(sum) / double(count) : 0;
    for (int round = 0; round < kMaxRounds; ++round) {
        uint64_t sa = 0, ca = 1, sb = 0, cb = 1;
        for (int32_t y = t.y0; y < t.y1; ++y) {
            const uint8_t* row = src.ScanLine(y);
            for (int32_t x = t.x0; x < t.x1; ++x) {
                if (row[x] >= level) {
                    sa += row[x];
                    ++ca;
                } else {
                    sb += row[x];
                    ++cb;
                }
            }
        }
        const double next = (double(sb) / double(cb) + double(sa) / double(ca)) / 2;
        if (next == level) break;
        level = next;
    }
    return level;
}

// Level at position p between centres: before the first, the first; from
// the last on, the last; between, a linear blend that reaches the next
// centre's level one pixel early.
double Blend(const double* levels, int count, int32_t size, int32_t p) {
    // With size 10 and three levels, positions 0-4 give levels[0] and 25 onward give levels[2].
    // Position 5 gives levels[0] plus a tenth of the step, and 14 already gives levels[1].
    const int32_t half = size / 2;
    if (p < half || count == 1) return levels[0];
    if (p >= int32_t(count - 1) * size + half) return levels[count - 1];
    const int32_t k = (p - half) / size;
    const double t = double((p - half) % size + 1) / size;
    return levels[k] + (levels[k + 1] - levels[k]) * t;
}

void LocalThreshold(TzalImage& src, TzalImage& result, int method, int cols, int rows) {
    const int32_t w = src.Width(), h = src.Height();
    // Tile counts are capped at 128 and at half the size, so tiles are at least two pixels wide
    // when the width allows. Width 100 with 3 columns gives tw 33 and tiles 0-33, 33-66 and
    // 66-100, the last one taking the remainder.
    const int c = std::min(std::clamp(cols, 1, kMaxTiles), std::max(1, w / 2));
    const int r = std::min(std::clamp(rows, 1, kMaxTiles), std::max(1, h / 2));
    const int32_t tw = w / c, th = h / r;
    std::vector<double> tiles(static_cast<size_t>(r) * static_cast<size_t>(c));
    for (int a = 0; a < r; ++a)
        for (int b = 0; b < c; ++b) {
            const Tile t{b * tw, a * th, b == c - 1 ? w : (b + 1) * tw, a == r - 1 ? h : (a + 1) * th};
            double& level = tiles[size_t(a) * size_t(c) + size_t(b)];
            // Method 3 uses EdgeLevel, 4 uses OptimisedLevel, and any other value (5 from
            // Threshold) uses StatisticLevel.
            level = method == 3 ? EdgeLevel(src, t) : method == 4 ? OptimisedLevel(src, t) : StatisticLevel(src, t);
        }
    // Along each tile row first, then down the rows.
    std::vector<double> rowLevels(static_cast<size_t>(r) * static_cast<size_t>(w));
    // Each tile row is blended across x once; for every image row, the loop below blends these
    // values down each column.
    for (int a = 0; a < r; ++a)
        for (int32_t x = 0; x < w; ++x)
            rowLevels[size_t(a) * size_t(w) + size_t(x)] = Blend(&tiles[size_t(a) * size_t(c)], c, tw, x);
    std::vector<double> column(static_cast<size_t>(r));
    std::vector<double> level(static_cast<size_t>(w));
    for (int32_t y = 0; y < h; ++y) {
        for (int32_t x = 0; x < w; ++x) {
            for (int a = 0; a < r; ++a) column[size_t(a)] = rowLevels[size_t(a) * size_t(w) + size_t(x)];
            level[size_t(x)] = Blend(column.data(), r, th, y);
        }
        const uint8_t* in = src.ScanLine(y);
        uint8_t* out = result.ScanLine(y);
        if (result.BitCount() == 8) {
            // In the 8-bit result, a pixel equal to its level counts as white.
            for (int32_t x = 0; x < w; ++x) out[x] = level[size_t(x)] <= in[x] ? 255 : 0;
        } else {
            // The 1-bit result sets a bit only when the pixel is strictly above its level.
            PackRow(out, w, [&](int32_t x) { return level[size_t(x)] < in[x]; });
        }
    }
}

}  // namespace

// Thresholds source image 0 into the result. When no result exists, it first creates a 1-bit one
// with a grey palette. Methods 1 and 2 write the level they compute back through level, and that
// level then drives the same LevelThreshold as method 0.
void TzalImageColor::Threshold(uint8_t method, uint16_t& level, uint16_t cols, uint16_t rows) {
    Guarded([&] {
        TzalImage* source = GetSourceImage(0);
        if (!source) return;
        if (!ResultImage()) {
            TzalImage* made = CreateLike(source, IF_BW);
            SetCreatedResult(made);
            if (made) made->CreateGreyPalette();  // black and white, not two blacks
        }
        TzalImage* result = ResultImage();
        if (!result || source->Empty() || result->Empty()) return;
        // One byte per source pixel is read: other depths would be misread.
        if (source->BitCount() != 8 || !processing::SameSize(*source, *result)) return;
        if (result->BitCount() != 1 && result->BitCount() != 8) return;
        // Levels are computed automatically only for grey images; a palette image keeps the
        // caller's level.
        const bool grey = source->ImageFormat() == IF_GREY8;
        switch (method) {
        // Case 0 keeps only the low byte, so 300 acts as 44. Cases 1 and 2 pass the level whole,
        // and LevelThreshold clamps 300 to 255.
        case 0: LevelThreshold(*source, *result, level & 0xFF, HasMMX()); break;
        case 1: {
            ComputeHistogram();
            if (grey && RedHistogram()) level = uint16_t(IsoDataLevel(RedHistogram()));
            LevelThreshold(*source, *result, level, HasMMX());
            break;
        }
        case 2: {
            // Here level is a percentage, 0 to 99.
            level = std::min<uint16_t>(level, 99);
            ComputeHistogram();
            if (grey && redHistogram_) {
                const uint32_t* hist = redHistogram_.get();
                uint32_t* smooth = blueHistogram_.get();
                // A three-bin moving average of the red histogram is written into the blue
                // histogram's buffer, with two-bin averages at both ends.
                for (int i = 1; i <= 254; ++i) smooth[i] = uint32_t((uint64_t(hist[i - 1]) + hist[i] + hist[i + 1]) / 3);
                smooth[0] = uint32_t((uint64_t(hist[0]) + hist[1]) / 2);
                smooth[255] = uint32_t((uint64_t(hist[254]) + hist[255]) / 2);
                int peak = 0;
                uint32_t best = 0;
                // Scanning downward with a strict greater-than keeps the brightest of equal peaks;
                // the i == 255 test seeds the peak at 255 even when that bin is empty.
                for (int i = 255; i >= 0; --i)
                    if (smooth[i] > best || (i == 255 && smooth[i] == best)) {
                        best = smooth[i];
                        peak = i;
                    }
                // The target is level percent of all pixels, counted from 255 down to just above
                // the peak. The result mirrors the stopping point across the peak: peak 200 and
                // stop 230 give 170.
                const int64_t target = Round(double(level) * double(source->Width()) * source->Height() / 100.0);
                int64_t sum = 0;
                int i = 255;
                // i stops where the running count first reaches the target, or at the peak when it
                // never does, which makes the level the peak itself.
                for (; i > peak; --i) {
                    sum += hist[i];
                    if (sum >= target) break;
                }
                // A dark background puts the percentile far above the peak:
                // the level cannot go below 0.
                level = uint16_t(std::max(2 * peak - i, 0));
            }
            // Without a grey histogram, the clamped percentage itself serves as the level.
            LevelThreshold(*source, *result, level, HasMMX());
            break;
        }
        case 3:
        case 4:
        // cols and rows are clamped inside LocalThreshold; level is neither read nor changed.
        case 5: LocalThreshold(*source, *result, method, cols, rows); break;
        default: break;
        }
    });
}
