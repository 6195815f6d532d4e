#pragma once
// Resampling of the affine transform. Every interpolation is a small
// separable kernel on integers in 1/256 units: a row value from taps of one
// source row weighted by the column fraction, then the result from the row
// values of neighbouring rows weighted by the row fraction. Taps past the
// image edge repeat the edge pixel. Result pixels whose source position is
// outside the source are not written.
//
//   bilinear (2 taps)      T = P0 (256 - f) + P1 f; value = T-sum >> 16
//   Hermite (2 taps)       h = 2 Cube[f] - 3 Square[f] + 256; T = P0 h + P1 (256 - h)
//   biquadratic (3 taps)   Q = 256 Pb + ((Pa + Pc - 2 Pb) Square[f] + f (Pc - Pa)) / 2
//   bicubic (4 taps)       cubic convolution with a = -1, through Square and Cube
//
// with Square[t] = t^2 >> 8 and Cube[t] = t^3 >> 16; a final value below 0
// gives 0, one of 256 x 65536 or more gives 255, else it is shifted right by 16.
#include <cstddef>
#include <cstdint>
#include <memory>

namespace transform {

struct SourceView {
    const uint8_t* top;  // row 0
    ptrdiff_t stride;    // from one row to the next one down
    int32_t width, height;
    int bpp;  // bytes per pixel: 1, 3 or 4
    const uint8_t* Row(int32_t r) const { return top + ptrdiff_t(r) * stride; }
};

// True when ResampleRow has a SIMD routine for the kind and pixel size that
// beats the axis-aligned two-pass path too.
bool HasFastTwoTap(uint8_t kind, int bpp);

// One result row from per-pixel fixed-point positions (any map).
void ResampleRow(uint8_t kind, const SourceView& src, uint8_t* dst, const int32_t* px, const int32_t* py,
                 int32_t n, bool simd);

// A result whose columns and rows map independently (no turn, no shear):
// the row values of each source row are made once and shared by the result
// rows that need them. Gives the same bytes as ResampleRow.
class AxisResampler {
public:
    // colPos: the fixed-point source column of every result column.
    AxisResampler(uint8_t kind, const SourceView& src, const int32_t* colPos, int32_t n);
    ~AxisResampler();
    AxisResampler(const AxisResampler&) = delete;
    AxisResampler& operator=(const AxisResampler&) = delete;

    // Writes the result row whose fixed-point source row is rowPos.
    void Row(int32_t rowPos, uint8_t* dst);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace transform
