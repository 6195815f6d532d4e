#pragma once
// Whole-pixel moves of the transform component: upside down, left-right
// and quarter turns, for every bit depth. The images are checked by the
// caller: dst has src's format, and src's size (swapped for a quarter turn).
#include "imaging/model/image.h"

namespace transform {

// Row r of dst := row H-1-r of src; dst may be src.
void FlipRows(const TzalImage& src, TzalImage& dst);

// Pixel x of dst := pixel W-1-x of src, row by row; dst may be src.
void MirrorRows(const TzalImage& src, TzalImage& dst, bool simd);

// Clockwise: dst(row j, column i) := src(row H-1-i, column j); otherwise
// dst(row W-1-j, column i) := src(row i, column j). dst must not be src.
// Throws std::bad_alloc when the row tables cannot be made.
void RotateQuarter(const TzalImage& src, TzalImage& dst, bool clockwise, bool simd);

}  // namespace transform
