// The weighted-sum filter kinds. Sums are accumulated row by row over the
// whole output row (one pass per kernel tap), which keeps the inner loops
// contiguous; 32-bit accumulators are used only where the kernel cannot
// overflow them, 64-bit ones otherwise.
#include "imaging/processing/filter_plane.h"
#include "platform/rounding.h"
#include "imaging/processing/template_clones.h"

#include <cmath>
#include <cstdlib>
#include <vector>

namespace filterplane {
namespace {

// Saturates a sum to the byte range 0..255.
inline uint8_t Clamp(int64_t v) { return v < 0 ? 0 : v > 255 ? 255 : uint8_t(v); }

// The largest magnitude any partial or whole window sum can reach: each |weight| times 255. For
// example, the 5 x 5 Gauss weights sum to 331, giving 84405.
int64_t SumBound(const int32_t* weights, int count) {
    int64_t bound = 0;
    for (int k = 0; k < count; ++k) bound += std::llabs(int64_t(weights[k])) * 255;
    return bound;
}

// acc[x] += sum over the window of weight * sample, for one output row.
template <typename Acc>
ZAL_TEMPLATE_CLONES void AccumulateRow(const PaddedPlane& p, int32_t y,
                                                                      const Window& w, const int32_t* weights,
                                                                      Acc* acc) {
    // The accumulators are zeroed, then one pass is made per window tap. Tap (i, j) reads padded
    // row y - halfHeight + i at offset j, and zero weights are skipped. Sums are formed in Acc, so
    // the width chosen by Convolve governs overflow.
    const int32_t width = p.Width();
    for (int32_t x = 0; x < width; ++x) acc[x] = 0;
    for (int i = 0; i < w.height; ++i) {
        const uint8_t* row = p.Row(y - w.halfHeight + i);
        for (int j = 0; j < w.width; ++j) {
            const Acc weight = Acc(weights[i * w.width + j]);
            if (weight == 0) continue;
            const uint8_t* r = row + j;
            for (int32_t x = 0; x < width; ++x) acc[x] += weight * Acc(r[x]);
        }
    }
}

// out = clamp(acc div scale + bias), truncating toward zero. For 32-bit
// sums and divisors below 2^22 the quotient in double, truncated, is exactly
// the integer quotient (its error stays below 1 / scale), and it vectorises
// where an integer division does not.
template <typename Acc>
ZAL_TEMPLATE_CLONES void DivideRow(const Acc* acc, uint8_t* out, int32_t width,
                                                                  int32_t scale, int32_t bias) {
    // Both paths truncate toward zero. For example, a sum of -7 divided by scale 2 gives -3, not
    // -4, before the bias is added.
    if (sizeof(Acc) == 4 && scale > -(1 << 22) && scale < (1 << 22)) {
        const double d = scale;
        for (int32_t x = 0; x < width; ++x) {
            const int32_t q = int32_t(double(acc[x]) / d) + bias;
            out[x] = uint8_t(q < 0 ? 0 : q > 255 ? 255 : q);
        }
        return;
    }
    for (int32_t x = 0; x < width; ++x) out[x] = Clamp(int64_t(acc[x]) / scale + bias);
}

// The padded copy is built before any output is written, so dst may be the source's own buffer.
template <typename Acc>
void ConvolveWith(const Plane& src, uint8_t* dst, const Window& w, const int32_t* weights, int32_t scale,
                  int32_t bias, SumMode mode) {
    const PaddedPlane p(src, w.halfWidth, w.width, PaddingStorage());
    std::vector<Acc> acc(static_cast<size_t>(src.width));
    for (int32_t y = 0; y < src.height; ++y) {
        AccumulateRow(p, y, w, weights, acc.data());
        uint8_t* out = dst + size_t(y) * size_t(src.width);
        // Absolute mode divides the sum's magnitude; a scale of 1 skips the division altogether.
        if (mode == SumMode::Absolute)
            for (int32_t x = 0; x < src.width; ++x) out[x] = Clamp(int64_t(std::abs(acc[x])) / scale + bias);
        else if (scale == 1)
            for (int32_t x = 0; x < src.width; ++x) out[x] = Clamp(int64_t(acc[x]) + bias);
        else
            DivideRow(acc.data(), out, src.width, scale, bias);
    }
}

}  // namespace

void Convolve(const Plane& src, uint8_t* dst, const Window& w, const int32_t* weights, int32_t scale,
              int32_t bias, SumMode mode) {
    // Every partial sum is bounded by SumBound, so a bound below 2^30 leaves int32 accumulators
    // headroom; larger kernels use int64.
    if (SumBound(weights, w.Count()) < (int64_t(1) << 30))
        ConvolveWith<int32_t>(src, dst, w, weights, scale, bias, mode);
    else
        ConvolveWith<int64_t>(src, dst, w, weights, scale, bias, mode);
}

// Two kernels are run on the same window with int64 sums and then combined per pixel. For example,
// a = 30 and b = -40 give Rms 50, Abs 40, Sum -10 (clamped to 0 with bias 0) and, in the default
// case, |a - b| = 70.
void ConvolveDual(const Plane& src, uint8_t* dst, const Window& w, const int32_t* k0, const int32_t* k1,
                  int32_t scale, int32_t bias, DualMode mode) {
    const PaddedPlane p(src, w.halfWidth, w.width, PaddingStorage());
    std::vector<int64_t> s1(static_cast<size_t>(src.width)), s2(size_t(src.width));
    for (int32_t y = 0; y < src.height; ++y) {
        AccumulateRow(p, y, w, k0, s1.data());
        AccumulateRow(p, y, w, k1, s2.data());
        uint8_t* out = dst + size_t(y) * size_t(src.width);
        for (int32_t x = 0; x < src.width; ++x) {
            const int64_t a = s1[size_t(x)], b = s2[size_t(x)];
            int64_t t;
            switch (mode) {
            case DualMode::Rms: t = platform::Round(std::sqrt(double(a) * double(a) + double(b) * double(b))); break;
            case DualMode::Abs: t = std::max(std::llabs(a), std::llabs(b)); break;
            case DualMode::Sum: t = a + b; break;
            default: t = std::llabs(a - b); break;
            }
            // The combined value is divided with truncation toward zero, then the bias is added
            // and the result clamped.
            out[x] = Clamp(t / scale + bias);
        }
    }
}

// A fixed 3 x 3 gradient whose padded rows t, m and b lie above, at and below y; padded column x
// is source column x - 1. gy is the top row minus the bottom row, gx is the left column minus the
// right one, and the magnitude is capped at 255. For example, a column of 200 beside a column of 0
// gives gx = 600, which is capped to 255.
void PrewittMagnitude(const Plane& src, uint8_t* dst) {
    const PaddedPlane p(src, 1, 3, PaddingStorage());
    for (int32_t y = 0; y < src.height; ++y) {
        const uint8_t* t = p.Row(y - 1);
        const uint8_t* m = p.Row(y);
        const uint8_t* b = p.Row(y + 1);
        uint8_t* out = dst + size_t(y) * size_t(src.width);
        for (int32_t x = 0; x < src.width; ++x) {
            const int gy = (t[x] + t[x + 1] + t[x + 2]) - (b[x] + b[x + 1] + b[x + 2]);
            const int gx = (t[x] + m[x] + b[x]) - (t[x + 2] + m[x + 2] + b[x + 2]);
            out[x] = uint8_t(std::min<int64_t>(255, platform::Round(std::sqrt(double(gx * gx + gy * gy)))));
        }
    }
}

void UnsharpMask(const Plane& src, uint8_t* dst, const int32_t* laplacian, int32_t scale) {
    const Window w{3, 3, 1, 1};
    const PaddedPlane p(src, 1, 3, PaddingStorage());
    std::vector<int32_t> acc(static_cast<size_t>(src.width));
    for (int32_t y = 0; y < src.height; ++y) {
        AccumulateRow(p, y, w, laplacian, acc.data());
        // Offset by halfWidth 1, so centre[x] is source pixel x.
        const uint8_t* centre = p.Row(y) + 1;
        uint8_t* out = dst + size_t(y) * size_t(src.width);
        // The Laplacian response divided by scale is subtracted from the centre. For example, with
        // weights 0 1 0 / 1 -4 1 / 0 1 0 and scale 1, a centre of 100 among neighbours of 80 gives
        // a sum of -80 and an output of 180.
        for (int32_t x = 0; x < src.width; ++x) out[x] = Clamp(int64_t(centre[x]) - acc[size_t(x)] / scale);
    }
}

}  // namespace filterplane
