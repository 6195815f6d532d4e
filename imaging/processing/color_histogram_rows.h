#pragma once
// The histogram's counting over rows of pixels in memory, shared by the
// counting of images and the timing that chooses between its ways.
#include "imaging/processing/color_histogram.h"

#include <cstddef>
#include <cstdint>

namespace processing {

// height rows of width pixels of step bytes, row i at first + i * stride.
struct PixelRows {
    const uint8_t* first;
    size_t stride;
    int32_t width, height;
    int step;
};

// Adds the counts of the first three bytes of every 3- or 4-byte pixel to
// sums (blue, green, red), counted the way named (Best and Pairs count as
// FourTablesWide).
void CountColourRows(const PixelRows& rows, HistogramWay way, uint32_t* const sums[3]);

// The way a grainy colour picture of this many pixels is counted: the one
// GrainyColourChoice found, or for a small picture before anything was
// timed a fixed one, since the timing would cost more than it could save.
HistogramWay GrainyColourWay(int64_t pixels);

}  // namespace processing
