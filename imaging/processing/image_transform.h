#pragma once
// The transform component: flip, mirror, quarter turns, and the general
// affine transform (scale, shear, rotation about the centre, offset) with
// five interpolations; Resize is the affine transform that maps the source
// onto the given result's size.
//
// Flip, Mirror and Rotate90 move whole pixels of every bit depth. Affine
// reads 8-bit grey or palette, 24- and 32-bit images; palette images are
// always sampled by nearest neighbour (their indices cannot be blended).
//
// Source positions are computed in double precision for every result pixel
// and rounded to 1/256 of a pixel, so the SIMD and plain paths sample the
// same places and no column drifts, however wide the result.
#include "imaging/processing/image_kernel.h"
#include "platform/gdi_types.h"

#include <cstdint>

class TzalImageTransform : public TzalImageKernel {
public:
    enum Interpolation : uint8_t {
        IP_NEAREST = 0,
        IP_BILINEAR = 1,
        IP_BIQUADRATIC = 2,
        IP_BICUBIC = 3,
        IP_HERMITE = 4,
    };

    TzalImageTransform();

    // Settings the dialogs write before calling an operation.
    uint8_t Interpolation() const { return interpolation_; }
    void SetInterpolation(uint8_t value) { interpolation_ = value; }
    double Degree() const { return degree_; }
    void SetDegree(double value) { degree_ = value; }
    // True turns clockwise on the screen.
    bool Clockwise() const { return clockwise_; }
    void SetClockwise(bool value) { clockwise_ = value; }
    double XScale() const { return xScale_; }
    void SetXScale(double value) { xScale_ = value; }
    double YScale() const { return yScale_; }
    void SetYScale(double value) { yScale_ = value; }
    double XShear() const { return xShear_; }
    void SetXShear(double value) { xShear_ = value; }
    double YShear() const { return yShear_; }
    void SetYShear(double value) { yShear_ = value; }
    // Translation in result pixels.
    double XOffset() const { return xOffset_; }
    void SetXOffset(double value) { xOffset_ = value; }
    double YOffset() const { return yOffset_; }
    void SetYOffset(double value) { yOffset_ = value; }
    // Affine keeps the given result's size instead of sizing it to the
    // transformed bounding box.
    bool KeepResultSize() const { return keepResultSize_; }
    void SetKeepResultSize(bool value) { keepResultSize_ = value; }
    // Colour of result pixels no source pixel covers.
    platform::TColor BackgroundColor() const { return backgroundColor_; }
    void SetBackgroundColor(platform::TColor value) { backgroundColor_ = value; }

    // Each returns ResultImage, or nullptr with Error set.
    TzalImage* Flip();
    TzalImage* Mirror();
    TzalImage* Rotate90(bool clockwise);
    TzalImage* Rotate(bool clockwise, double degree);
    TzalImage* Resize(uint8_t interpolation);
    TzalImage* Affine();

private:
    // Affine without shear or offset, with the result size kept or not for
    // this call only (rotation and resizing set the scale and angle first).
    TzalImage* PlainAffine(bool keepResultSize);
    // Keeps a matching result or makes one (width and height swapped for a
    // quarter turn); false with Error set, or false when there is nothing
    // to do.
    bool PrepareOrientResult(bool swapSize);
    TzalImage* RunAffine();

    uint8_t interpolation_ = IP_NEAREST;
    double degree_ = 0;
    bool clockwise_ = true;
    double xScale_ = 1;
    double yScale_ = 1;
    double xShear_ = 0;
    double yShear_ = 0;
    double xOffset_ = 0;
    double yOffset_ = 0;
    bool keepResultSize_ = false;
    platform::TColor backgroundColor_ = 0;
};
