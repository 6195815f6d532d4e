#pragma once
// The sample planes the filter kinds work on: one byte per pixel, rows of
// `width` bytes one after another, row 0 at the top.
//
// PaddedPlane is the window machinery: every source row is copied once,
// with the first sample repeated HalfWidth times before it and the last one
// after it, and rows outside the image repeat the top or bottom row. The
// window of output pixel (x, y) is rows y - HalfHeight .. and columns
// x - HalfWidth .., so Row(y - hh + i)[x + j] is window sample (i, j).
// Because the copy is made first, source and result may be one buffer.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace filterplane {

// Scratch memory kept by the filter component between calls.
std::vector<uint8_t>& PaddingStorage();

struct Plane {
    const uint8_t* data;
    int32_t width;
    int32_t height;
    const uint8_t* Row(int32_t y) const { return data + size_t(y) * size_t(width); }
};

class PaddedPlane {
public:
    // storage is reused across calls, so large images do not pay for fresh
    // memory (page faults) on every filter run.
    PaddedPlane(const Plane& source, int halfWidth, int filterWidth, std::vector<uint8_t>& storage);
    // Row y of the padded copy (clamped to the image), starting at source
    // column -halfWidth.
    const uint8_t* Row(int32_t y) const {
        y = y < 0 ? 0 : (y >= height_ ? height_ - 1 : y);
        return data_ + size_t(y) * stride_;
    }
    int32_t Width() const { return width_; }
    int32_t Height() const { return height_; }

private:
    const uint8_t* data_;
    size_t stride_;
    int32_t width_;
    int32_t height_;
};

struct Window {
    int width, height, halfWidth, halfHeight;
    int Count() const { return width * height; }
};

enum class SumMode { Signed, Absolute };
enum class DualMode { Rms, Abs, Sum, Dif };

// Weighted sums of the window: clamp(S div scale + bias) or clamp(|S| ...).
void Convolve(const Plane& src, uint8_t* dst, const Window& w, const int32_t* weights, int32_t scale,
              int32_t bias, SumMode mode);
void ConvolveDual(const Plane& src, uint8_t* dst, const Window& w, const int32_t* k0, const int32_t* k1,
                  int32_t scale, int32_t bias, DualMode mode);
void PrewittMagnitude(const Plane& src, uint8_t* dst);
void UnsharpMask(const Plane& src, uint8_t* dst, const int32_t* laplacian, int32_t scale);

void Average(const Plane& src, uint8_t* dst, const Window& w);
void Maximum(const Plane& src, uint8_t* dst, const Window& w);
void Minimum(const Plane& src, uint8_t* dst, const Window& w);
void Median(const Plane& src, uint8_t* dst, const Window& w);
// The plain definition: gather the window, QuickSort it, take the middle.
void MedianBySorting(const Plane& src, uint8_t* dst, const Window& w);
void MaxMinHysteresis(const Plane& src, uint8_t* dst, const Window& w, const uint8_t* mask, int32_t scale,
                      int32_t hysteresis);
void DegrainBright(const Plane& src, uint8_t* dst, const Window& w);
void DegrainDark(const Plane& src, uint8_t* dst, const Window& w);
void Mosaic(const Plane& src, uint8_t* dst, const Window& w);
// Returns the passes run; dst receives the despeckled plane.
int KFill(const Plane& src, uint8_t* dst, int k, int maxIterations);

}  // namespace filterplane
