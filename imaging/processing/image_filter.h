#pragma once
// The filter component: 39 numbered neighbourhood filters on 8-bit sample
// planes. A grey or palette image is one plane; a 24- or 32-bit image is
// filtered one colour channel at a time (the fourth byte keeps the value the
// result had). Filter() does not create ResultImage: the caller makes the
// result with the source's size and format first. It sets Error only when
// memory runs out (EC_MEMORY); otherwise Error keeps its value.
#include "imaging/processing/image_kernel.h"

#include <cstdint>
#include <stdexcept>

// Raised by the user-kernel accessors for an index out of range.
struct ERangeError : std::out_of_range {
    using std::out_of_range::out_of_range;
};

// The filter kinds. The numbers are fixed: Pixwright's menu items and the
// dialogs' lists pass them as they stand, and 0, 11 and 40..255 do nothing.
enum TzalFilterKind : uint8_t {
    FK_NONE = 0,
    FK_AVERAGE = 1,
    FK_AVERAGE_MORE = 2,
    FK_BLUR = 3,
    FK_BLUR_MORE = 4,
    FK_EDGE = 5,
    FK_EDGE_PREWITT = 6,
    FK_DEGRAIN = 7,
    FK_EMBOSS = 8,
    FK_GAUSS_BLUR = 9,
    FK_HIGHPASS = 10,
    FK_KFILL = 12,
    FK_LAPLACIAN = 13,
    FK_MAXIMUM = 14,
    FK_MAX_MIN = 15,
    FK_MEDIAN = 16,
    FK_DEGRAIN_BRIGHT = 17,
    FK_DEGRAIN_DARK = 18,
    FK_MINIMUM = 19,
    FK_MOSAIC = 20,
    FK_PREWITT_NORTH_SOUTH = 21,
    FK_PREWITT_EAST_WEST = 22,
    FK_SHARPEN = 23,
    FK_SHARPEN_MORE = 24,
    FK_SMOOTH = 25,
    FK_SMOOTH_CIRCULAR = 26,
    FK_SMOOTH_CONE = 27,
    FK_SMOOTH_PYRAMIDAL = 28,
    FK_SOBEL_NORTH_SOUTH = 29,
    FK_SOBEL_EAST_WEST = 30,
    FK_LINE_HORIZONTAL = 31,
    FK_LINE_VERTICAL = 32,
    FK_UNSHARP_MASK = 33,
    FK_SINGLE_KERNEL = 34,
    FK_SINGLE_KERNEL_ABS = 35,
    FK_DUAL_KERNEL_RMS = 36,
    FK_DUAL_KERNEL_ABS = 37,
    FK_DUAL_KERNEL_SUM = 38,
    FK_DUAL_KERNEL_DIF = 39,
};

// A fixed kernel: Size x Size weights, row by row from the top, applied as
// a correlation (not mirrored).
struct TFilterKernel {
    int32_t Divisor;
    int32_t Bias;
    int32_t Size;
    const int32_t* Weights;
};

class TzalImageFilter : public TzalImageKernel {
public:
    static constexpr int kMaxFilterSize = 15;
    static constexpr int kKernelTableSize = 40;

    TzalImageFilter();
    ~TzalImageFilter() override;

    void SetSourceImage(uint16_t index, TzalImage* image) override;

    // Any byte: the kinds above; the others do nothing.
    void Filter(uint8_t kind);

    uint16_t Iterations() const { return iterations_; }
    uint16_t MaxIterations() const { return maxIterations_; }
    void SetMaxIterations(uint16_t value);
    uint16_t FilterHeight() const { return filterHeight_; }
    uint16_t FilterWidth() const { return filterWidth_; }
    void SetFilterHeight(uint16_t value);
    void SetFilterWidth(uint16_t value);
    void SetFilterSize(uint16_t value);
    uint16_t HalfHeight() const { return halfHeight_; }
    uint16_t HalfWidth() const { return halfWidth_; }
    uint16_t WindowCount() const { return windowCount_; }
    int32_t Scale() const { return scale_; }
    void SetScale(int32_t value);
    int32_t Bias() const { return bias_; }
    void SetBias(int32_t value) { bias_ = value; }
    int32_t Hysteresis() const { return hysteresis_; }
    void SetHysteresis(int32_t value) { hysteresis_ = value; }

    // Element (x, y) of user kernel index, stored at y * FilterWidth + x.
    // Raises ERangeError for an index, x or y out of range.
    int32_t GetUserFilter(int index, int x, int y) const;
    void SetUserFilter(int index, int x, int y, int32_t value);
    const int32_t* UserKernel(int index) const { return userKernel_[index]; }

    // The record of a kind, nullptr where the kind has none.
    static const TFilterKernel* KernelTable(int kind);

private:
    void CheckUserIndex(int index, int x, int y) const;
    void UpdateWindow();
    // False when the kind wrote nothing (the result stays as it was).
    bool RunOnPlane(uint8_t kind, const uint8_t* src, uint8_t* dst, int32_t width, int32_t height,
                    bool paletteIndices);
    // The SIMD paths on the image's own pixels; false when the kind has
    // none or its case is not covered (nothing is written then).
    bool RunInterleaved(uint8_t kind, const TzalImage& source, TzalImage& result, bool paletteIndices);
    void UseRecord(const TFilterKernel& record);

    uint16_t iterations_ = 0;
    uint16_t maxIterations_ = 1;
    uint16_t filterHeight_ = 3;
    uint16_t filterWidth_ = 3;
    uint16_t halfHeight_ = 1;
    uint16_t halfWidth_ = 1;
    uint16_t windowCount_ = 9;
    int32_t userKernel_[2][kMaxFilterSize * kMaxFilterSize] = {};
    int32_t scale_ = 1;
    int32_t bias_ = 0;
    int32_t hysteresis_ = 5;
};
