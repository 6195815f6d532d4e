#pragma once
// Counting how often each red, green and blue value occurs in an image.
#include "imaging/model/image.h"

#include <cstdint>

namespace processing {

// Adds the image's counts to red, green and blue (256 entries each). The
// image is 4-bit or 8-bit with a colour table, or 24- or 32-bit.
void CountChannels(const TzalImage& image, uint32_t* red, uint32_t* green, uint32_t* blue);

}  // namespace processing
