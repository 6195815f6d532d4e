/*
 * Turns transform settings into a forward affine matrix and shifts it so the source lands at
 * non-negative result positions. It measures the result box, inverts the matrix and, for turned
 * images, re-centres the inverse on the source. It then gives, for each result row, the source
 * positions as 1/256-pixel fixed-point numbers. The functions share no state; each takes what an
 * earlier one returns. On x86, MapLine can take an AVX2 loop with the same arithmetic as the plain
 * loop.
 */
#include "imaging/processing/transform_map.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace transform {

namespace {

// Positions are clamped to this before conversion, so neither lrint nor the AVX2 conversion can
// leave the int32 range.
constexpr double kPositionLimit = 2147483392.0;  // 2^31 - 256 in 1/256 units: 2^23 - 1 pixels
constexpr double kMaxExtent = 65535;

double Tiny(double v) { return std::fabs(v) < 1e-9 ? 0.0 : v; }

// Example: v = 1.001953125 gives t = 256.5. lrint in the default rounding mode rounds the tie to
// even, giving 256.
int32_t ToFixed(double v) {
    double t = v * 256.0;
    t = t < -kPositionLimit ? -kPositionLimit : t;
    t = t > kPositionLimit ? kPositionLimit : t;
    return int32_t(std::lrint(t));
}

void MapLinePlain(double step, double rowPart, int32_t n, int32_t* pos) {
    for (int32_t x = 0; x < n; ++x) pos[x] = ToFixed(double(x) * step + rowPart);
}

#if defined(__x86_64__) || defined(__i386__)
// Four columns per step with the same operations in the same order, and the
// conversion rounding to nearest even like lrint.
__attribute__((target("avx2"))) void MapLineAvx2(double step, double rowPart, int32_t n, int32_t* pos) {
    const __m256d vstep = _mm256_set1_pd(step), vrow = _mm256_set1_pd(rowPart);
    const __m256d scale = _mm256_set1_pd(256.0);
    const __m256d lo = _mm256_set1_pd(-kPositionLimit), hi = _mm256_set1_pd(kPositionLimit);
    __m256d vx = _mm256_set_pd(3, 2, 1, 0);
    const __m256d four = _mm256_set1_pd(4);
    int32_t x = 0;
    // x stays an exact double and steps by four. Columns left over after the last full group of
    // four go through ToFixed below.
    for (; x + 4 <= n; x += 4) {
        __m256d t = _mm256_mul_pd(_mm256_add_pd(_mm256_mul_pd(vx, vstep), vrow), scale);
        t = _mm256_min_pd(_mm256_max_pd(t, lo), hi);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(pos + x), _mm256_cvtpd_epi32(t));
        vx = _mm256_add_pd(vx, four);
    }
    for (; x < n; ++x) pos[x] = ToFixed(double(x) * step + rowPart);
}
#endif

}  // namespace

Forward ForwardMatrix(const AffineSettings& s) {
    Forward f{s.xScale, s.xShear, s.xOffset, s.yShear, s.yScale, s.yOffset};
    // Clockwise turns use 360 - degree. Example: 90 clockwise on the identity gives theta for
    // 270°, c = 0 and sn = -1. That yields a11 = 0, a12 = -1, a21 = 1 and a22 = 0, so x' = -y and
    // y' = x.
    if (s.degree != 0) {
        const double deg = s.clockwise ? 360.0 - s.degree : s.degree;
        const double theta = deg * std::numbers::pi / 180.0;
        const double c = Tiny(std::cos(theta)), sn = Tiny(std::sin(theta));
        const Forward o = f;
        f.a11 = c * o.a11 + sn * o.a21;
        f.a12 = c * o.a12 + sn * o.a22;
        f.a21 = -sn * o.a11 + c * o.a21;
        f.a22 = -sn * o.a12 + c * o.a22;
    }
    return f;
}

// The corners are taken at pixel indices 0..W-1 and 0..H-1. Because 0 is in each minimum, the
// offset only ever grows. Example: xScale = -1 with width 10 gives minX = -9, so a13 rises by 9
// and source pixel 9 lands at result column 0.
void KeepInside(Forward& f, int32_t width, int32_t height) {
    const double w = width - 1, h = height - 1;
    const double minX = std::min({0.0, f.a11 * w, f.a12 * h, f.a11 * w + f.a12 * h});
    const double minY = std::min({0.0, f.a21 * w, f.a22 * h, f.a21 * w + f.a22 * h});
    f.a13 -= minX;
    f.a23 -= minY;
}

bool BoundingBox(const Forward& f, int32_t width, int32_t height, int64_t& boxWidth, int64_t& boxHeight) {
    // Unlike KeepInside, the corners here are pixel edges 0..W and 0..H. Example: 100x50 turned a
    // quarter gives 50 by 100.
    const double xs[4] = {0, 0, double(width), double(width)};
    const double ys[4] = {0, double(height), 0, double(height)};
    double minX = 0, maxX = 0, minY = 0, maxY = 0;
    for (int i = 0; i < 4; ++i) {
        const double x = f.a11 * xs[i] + f.a12 * ys[i] + f.a13;
        const double y = f.a21 * xs[i] + f.a22 * ys[i] + f.a23;
        minX = i ? std::min(minX, x) : x;
        maxX = i ? std::max(maxX, x) : x;
        minY = i ? std::min(minY, y) : y;
        maxY = i ? std::max(maxY, y) : y;
    }
    const double ew = maxX - minX, eh = maxY - minY;
    if (!std::isfinite(ew) || !std::isfinite(eh)) return false;
    boxWidth = std::llrint(std::min(ew, kMaxExtent));
    boxHeight = std::llrint(std::min(eh, kMaxExtent));
    return true;
}

Inverse Invert(const Forward& f) {
    const double det = f.a11 * f.a22 - f.a12 * f.a21;
    // The translation is solved afterwards as -B·(a13, a23), so the inverse undoes the forward
    // offset.
    const double o = det == 0 ? 10000.0 : 1.0 / det;
    Inverse m{f.a22 * o, -f.a12 * o, 0, -f.a21 * o, f.a11 * o, 0};
    m.b13 = -(m.b11 * f.a13 + m.b12 * f.a23);
    m.b23 = -(m.b21 * f.a13 + m.b22 * f.a23);
    return m;
}

void CentreOnSource(Inverse& m, int64_t boxWidth, int64_t boxHeight, int32_t width, int32_t height) {
    const double i = double(boxWidth - 1) / 2, j = double(boxHeight - 1) / 2;
    // The source centre in pixel indices is (W-1)/2: whole for an odd
    // width, half-way between two pixels for an even one. What the offsets
    // move it by is rounded to whole pixels.
    auto snap = [](double centre, int32_t size) {
        const double mid = double(size - 1) / 2;
        // The 0.50001 rounds a half-pixel move up. Example: width 4 gives mid 1.5; a centre of 2.0
        // gives floor(1.00001) = 1, so the centre snaps to 2.5.
        return mid + std::floor(centre - mid + 0.50001);
    };
    const double cx = snap(m.b13 + double(width - 1) / 2, width);
    const double cy = snap(m.b23 + double(height - 1) / 2, height);
    // The result centre (i, j) is made to map exactly onto (cx, cy).
    m.b13 = cx - (i * m.b11 + j * m.b12);
    m.b23 = cy - (i * m.b21 + j * m.b22);
}

void MapLine(double step, double rowPart, int32_t n, int32_t* pos, bool simd) {
#if defined(__x86_64__) || defined(__i386__)
    if (simd) {
        MapLineAvx2(step, rowPart, n, pos);
        return;
    }
#endif
    (void)simd;
    MapLinePlain(step, rowPart, n, pos);
}

int32_t MapPoint(double step, double rowPart, int32_t x) { return ToFixed(double(x) * step + rowPart); }

void MapRow(const Inverse& m, int32_t y, int32_t n, int32_t* px, int32_t* py, bool simd) {
    // The row term y·b12 + b13 is worked out once per row, and each column then adds x·b11.
    MapLine(m.b11, double(y) * m.b12 + m.b13, n, px, simd);
    MapLine(m.b21, double(y) * m.b22 + m.b23, n, py, simd);
}

}  // namespace transform
