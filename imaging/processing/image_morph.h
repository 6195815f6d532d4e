#pragma once
// Binary morphology on 8-bit images that hold objects of one value on a
// background of another: dilation and erosion with neighbour-count
// coefficients, opening and closing, dilation that keeps separate objects
// apart, outlines, two-subiteration thinning to a skeleton, and three
// lookup-table operations (shrink, thin, skeleton) decided by the code of a
// pixel's eight neighbours.
//
// Every operation reads SourceImage(0) and writes ResultImage, made when
// nil (source's size and resolution, 8-bit, a copy of the source's colour
// table; the caller owns it). A caller's result must be 8-bit and at least
// the source's size (EC_TARGETSIZE otherwise). The source is never changed
// unless it is also the result.
//
// Object and background values: ObjectValue and BackgroundValue when the
// source's colour-table entry 0 has a red of 0 (a normal palette), swapped
// when entry 0 is light, so "white objects" are the ones that show white.
#include "imaging/processing/image_kernel.h"

#include <cstdint>

namespace morph {
struct Rows;
}

class TzalImageMorph : public TzalImageKernel {
public:
    // Lookup-table kinds of ApplyLUT3x3.
    enum LutKind : uint8_t { LUT_SHRINK = 0, LUT_THIN = 1, LUT_SKELETON = 2 };
    // Iterations of the lookup-table operations: run until nothing changes.
    static constexpr uint16_t kUntilStable = 0xFFFF;

    TzalImageMorph();

    uint8_t ObjectValue() const { return objectValue_; }
    void SetObjectValue(uint8_t value) { objectValue_ = value; }
    uint8_t BackgroundValue() const { return backgroundValue_; }
    void SetBackgroundValue(uint8_t value) { backgroundValue_ = value; }
    // True when ObjectValue is 255; writing sets 255 on 0 or 0 on 255.
    bool WhiteObjects() const { return objectValue_ == 255; }
    void SetWhiteObjects(bool value);

    // Neighbour-count thresholds: passes 0, 2, 4 ... use [0], the others
    // [1]. An index above 1 is ignored.
    uint8_t Coefficient(uint16_t index) const { return index < 2 ? coefficient_[index] : 0; }
    void SetCoefficient(uint16_t index, uint8_t value);

    // Dilation grows each object without letting two objects touch.
    bool KeepSeparated() const { return keepSeparated_; }
    void SetKeepSeparated(bool value) { keepSeparated_ = value; }

    // The structuring element is always the 3 x 3 neighbourhood.
    uint16_t ElementHeight() const { return elementHeight_; }
    uint16_t ElementWidth() const { return elementWidth_; }
    uint16_t ElementHalfWidth() const { return elementHalfWidth_; }

    // IF_GREY8 sources. Each returns ResultImage, or nullptr with Error set.
    // Zero iterations copy the source.
    TzalImage* Dilate(uint16_t iterations);
    TzalImage* Erode(uint16_t iterations);
    // Dilate, then erode the result.
    TzalImage* Close(uint16_t iterations);
    // Erode, then dilate the result keeping objects apart.
    TzalImage* Open(uint16_t iterations);

    // IF_GREY8 and IF_PAL8 sources.
    // The object samples that touch the background through one of their
    // four direct neighbours (the image edge does not count as background).
    TzalImage* Outline();
    // Two-subiteration thinning until nothing more is removed.
    TzalImage* Skeleton();
    // Lookup-table operations; kUntilStable runs until nothing changes (at
    // most 65535 cycles). The outermost rows and columns keep the source's
    // samples.
    TzalImage* ShrinkLUT(uint16_t iterations) { return ApplyLUT3x3(LUT_SHRINK, iterations); }
    TzalImage* ThinLUT(uint16_t iterations) { return ApplyLUT3x3(LUT_THIN, iterations); }
    TzalImage* SkeletonLUT(uint16_t iterations) { return ApplyLUT3x3(LUT_SKELETON, iterations); }
    TzalImage* ApplyLUT3x3(uint8_t kind, uint16_t iterations);

    // The mark and keep tables of a kind: entry [code] is 1 or 0.
    static bool LutMark(uint8_t kind, uint8_t code);
    static bool LutKeep(uint8_t kind, uint8_t code);

private:
    struct Values {
        uint8_t object;
        uint8_t background;
    };
    Values EffectiveValues(const TzalImage& source) const;
    // Error := EC_OK, the source test, then a result to write into.
    bool Begin(TzalImageFormats accepted);
    bool MakeResult(TzalImage* source);
    bool RunDilate(TzalImage* source, Values v, uint16_t iterations, bool keepSeparated);
    bool RunErode(TzalImage* source, Values v, uint16_t iterations);
    void DilateSeparated(TzalImage* source, Values v, uint16_t iterations);
    // Dilation or erosion of images holding other values than the object
    // and background values, through the ring of line buffers.
    bool PassesOnBytes(TzalImage* source, Values v, uint16_t iterations, bool erode);
    // Dilation or erosion of images holding only the two values; false,
    // with nothing the caller keeps, for any other image.
    bool TwoValuedPasses(const morph::Rows& in, const morph::Rows& out, Values v, uint16_t iterations, bool erode);
    void RunLut(TzalImage* source, Values v, uint8_t kind, uint16_t iterations);
    // Runs body; what it throws ends as Error (EC_MEMORY when memory ran
    // out). Returns ResultImage, or nullptr after any failure.
    template <typename Body>
    TzalImage* RunGuarded(Body body);

    uint8_t objectValue_ = 255;
    uint8_t backgroundValue_ = 0;
    uint8_t coefficient_[2] = {0, 1};
    bool keepSeparated_ = false;
    uint16_t elementHeight_ = 3;
    uint16_t elementWidth_ = 3;
    uint16_t elementHalfWidth_ = 1;
};
