#pragma once
// The reduced 24-bit copy of an image that a thumbnail cell keeps.
#include "imaging/model/image.h"

#include <memory>

namespace thumbs {

struct TThumbSize {
    int32_t width = 0;
    int32_t height = 0;
};

// The size of an image reduced to fit a box: never enlarged, never below
// 1 pixel either way (a very long strip still shows).
TThumbSize FitThumbSize(int32_t imageWidth, int32_t imageHeight, int32_t boxWidth, int32_t boxHeight);

// A 24-bit copy of source fitted into the box, with a copy of its
// metadata. Averaged reduces by the mean of the source pixels each target
// pixel covers; otherwise every target pixel takes the nearest source pixel.
// nullptr when source has no pixels or memory is short.
std::unique_ptr<TzalImage> ReduceToThumb(TzalImage& source, int32_t boxWidth, int32_t boxHeight,
                                         bool averaged);
// The same at a given size: a picture read at a reduced scale is brought
// to the size its full picture gives.
std::unique_ptr<TzalImage> ReduceToSize(TzalImage& source, TThumbSize size, bool averaged);

}  // namespace thumbs
