#pragma once
// How an image is cut into horizontal bands for drawing. Every transfer
// moves about 64 KB of source pixels (or of enlarged output when zooming
// in), top band first.
#include "platform/gdi_types.h"

#include <cstdint>
#include <vector>

struct TzalDrawBand {
    int32_t memoryRow = 0;  // first row in memory order (0 = bottom of the picture)
    int32_t rows = 0;
    platform::TRect dest;   // where the band goes: Left, Top, Right, Bottom (exclusive)
};

// The bands of a width x height image with rows of longWidth bytes drawn
// at origin and scale; none for a scale that is not a positive number.
std::vector<TzalDrawBand> PlanDrawBands(int32_t width, int32_t height, int32_t longWidth,
                                        double scale, platform::TPoint origin);
