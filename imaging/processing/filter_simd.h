#pragma once
// The SIMD paths of the filter component (AVX2; call them only where the
// processor has it). They filter the interleaved pixels of 8-, 24- and
// 32-bit images in place of the channel-by-channel plane path and give the
// same bytes; the fourth byte of 32-bit pixels keeps the result's value.
// Source and result have the same size and format and may be one image.
// Each returns false, having written nothing, for a case it does not cover.
#include "imaging/model/image.h"
#include "imaging/processing/filter_plane.h"

namespace filterrows {

// Weighted sums, clamp(S div scale + bias) or clamp(|S| div scale + bias).
// Covers every kernel whose sums stay below 2^24 in magnitude.
bool Convolve(const TzalImage& source, TzalImage& result, int pixelBytes, const filterplane::Window& w,
              const int32_t* weights, int32_t scale, int32_t bias, filterplane::SumMode mode);

// The median of a 3 x 3 or 5 x 5 window.
bool Median(const TzalImage& source, TzalImage& result, int pixelBytes, const filterplane::Window& w);

}  // namespace filterrows
