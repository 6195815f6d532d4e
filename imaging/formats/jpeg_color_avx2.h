#pragma once
// The writer's colour conversion eight pixels at a time with AVX2, with the
// scalar formula's single-precision operations in the scalar order, so the
// bytes are the same on every path. Callers check TzalDCT::UseAVX2() first;
// the code lives in a translation unit of its own built for AVX2.
#include <cstdint>

namespace jpeg_color_avx2 {

// Converts the leading pixels of a blue-green-red row (pixelBytes 3 or 4)
// that whole groups of eight cover without reading past the row; returns
// how many it converted.
int BgrRowToYcc(const uint8_t* bgr, int pixelBytes, int width, uint8_t* y, uint8_t* cb, uint8_t* cr);

}  // namespace jpeg_color_avx2
