#pragma once
// Counting how often each red, green and blue value occurs in an image.
#include "imaging/model/image.h"

#include <cstdint>

namespace processing {

// Adds the image's counts to red, green and blue (256 entries each). The
// image is 4-bit or 8-bit with a colour table, or 24- or 32-bit.
void CountChannels(const TzalImage& image, uint32_t* red, uint32_t* green, uint32_t* blue);

// The ways of counting, all giving the same counts, for a benchmark to
// time side by side on a new processor. Best is the one CountChannels
// takes, by the processor's level (platform::SimdLevel) and by how often
// the picture's samples repeat the pixel before: for colour four tables
// read in words, or where the processor has AVX-512 and the picture is
// grainy one table per channel; for 8-bit pictures pairs from a megapixel
// on, eight tables read in words below it, four on grainy pictures.
enum class HistogramWay {
    Best,
    OneTable,         // one table per channel, a byte read per sample
    TwoTables,        // two copies per channel, a byte read per sample
    FourTables,       // four copies per channel, a byte read per sample
    FourTablesWide,   // four copies, eight pixels read in words
    EightTablesWide,  // eight copies, eight pixels read in words
    Pairs,            // 8-bit: pairs of neighbours in one table (colour: FourTablesWide)
};
void CountChannels(const TzalImage& image, uint32_t* red, uint32_t* green, uint32_t* blue, HistogramWay way);

}  // namespace processing
