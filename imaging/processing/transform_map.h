#pragma once
// The geometry of the affine transform: the forward matrix from the
// settings, the result's bounding box, the inverse map that takes every
// result pixel back to a source position, and the per-row positions.
//
// Everything is in double precision. A position is rounded to 1/256 of a
// pixel once, as a fixed-point number P: the source column is P >> 8
// (rounding down) and the fraction P & 255.
#include <cstdint>

namespace transform {

// Sources wider or taller than this are refused: their pixel positions
// would not fit the 32-bit fixed-point numbers.
constexpr int32_t kMaxSourceSide = (1 << 23) - 2;

struct AffineSettings {
    double xScale = 1, yScale = 1;
    double xShear = 0, yShear = 0;
    double xOffset = 0, yOffset = 0;
    double degree = 0;
    bool clockwise = true;
};

// x' = a11 x + a12 y + a13, y' = a21 x + a22 y + a23 (result from source).
struct Forward {
    double a11, a12, a13, a21, a22, a23;
};

// x = b11 x' + b12 y' + b13, y = b21 x' + b22 y' + b23 (source from result).
struct Inverse {
    double b11, b12, b13, b21, b22, b23;
    bool AxisAligned() const { return b12 == 0 && b21 == 0; }
};

// Scales and shears, turned by the angle when there is one (cos and sin
// below 1e-9 in magnitude count as 0, so quarter turns are exact).
Forward ForwardMatrix(const AffineSettings& s);

// Moves the map by whole result positions so that the source's pixel
// indices land at 0 or above: negative scales and shears stay inside the
// result instead of falling off its left or top edge.
void KeepInside(Forward& f, int32_t width, int32_t height);

// Rounded extent of the source's corners under f, each at most 65535;
// false when the extent is not a finite number.
bool BoundingBox(const Forward& f, int32_t width, int32_t height, int64_t& boxWidth, int64_t& boxHeight);

// The inverse; a singular matrix is inverted with the factor 10000.
Inverse Invert(const Forward& f);

// For a turned image: the result's centre maps onto the source's centre
// (pixel indices), snapped to the source's pixel grid so that quarter and
// half turns land on whole pixels.
void CentreOnSource(Inverse& m, int64_t boxWidth, int64_t boxHeight, int32_t width, int32_t height);

// Fixed-point positions (1/256 pixel) of result row y, columns 0..n-1:
// px from b11, b12, b13 and py from b21, b22, b23. Positions far outside
// the source are clamped to +-(2^23 - 1) pixels, past every source the
// transform takes (kMaxSourceSide); both paths give the same numbers.
void MapRow(const Inverse& m, int32_t y, int32_t n, int32_t* px, int32_t* py, bool simd);
// The same for one coordinate: pos[x] for x' = x, with rowPart = y b12 + b13.
void MapLine(double step, double rowPart, int32_t n, int32_t* pos, bool simd);
// The position of column x alone, as MapLine gives it.
int32_t MapPoint(double step, double rowPart, int32_t x);

}  // namespace transform
