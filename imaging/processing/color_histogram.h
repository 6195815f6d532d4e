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
// takes (ChosenHistogramWay).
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

// A short name of a way, as the benchmark prints it ("1tab", "4tab-wide").
const char* HistogramWayName(HistogramWay way);

// The way a name of HistogramWayName stands for; Best for null, "best"
// or a name not known.
HistogramWay HistogramWayNamed(const char* name);

// Whether the picture repeats itself: a sixth or more of its samples equal
// the same sample of the pixel before, estimated from up to sixteen rows.
bool HistogramRepeating(const TzalImage& image);

// Whether the pairs of neighbouring indices of an 8-bit picture scatter
// over the table of all pairs as in noise: up to 2048 pairs, in stretches
// of up to 128 over the picture, fall on 176 or more of its 64-byte lines,
// and two pairs of one stretch share a line at most twice as often as two
// pairs of the whole sample (in a photograph neighbours follow the
// picture's local tone, and a stretch keeps to a few lines). asNoise
// holds the stretch to a quarter more than the whole sample, as in noise,
// where a pair falls anywhere whatever its neighbours. False for other
// depths.
bool HistogramPairsScattered(const TzalImage& image, bool asNoise = false);

// What is known of a picture that decides how it is counted.
struct HistogramPicture {
    int bitCount;      // 8, 24 or 32 (4-bit pictures have a loop of their own)
    int64_t pixels;
    bool repeating;    // a sixth or more of the samples equal the pixel before's
    bool avx512;       // the processor itself has AVX-512, whatever VELTRANE_SIMD holds
    bool scatteredPairs = false;  // HistogramPairsScattered; only asked where it decides
};

// Whether WayForPicture's answer for the picture's depth, size and
// processor hangs on picture.repeating, which costs rows of the picture
// to know (on the cores without AVX-512 it does not for colour, nor for
// 8-bit pictures under 1/8 MP).
bool RepeatingDecides(const HistogramPicture& picture);

// Whether WayForPicture looks at picture.scatteredPairs, which costs a
// sample of the picture to know.
bool PairScatterDecides(const HistogramPicture& picture);

// The way a picture is counted when nothing is pinned (never Best).
HistogramWay WayForPicture(const HistogramPicture& picture);

// The way the environment variable VELTRANE_HISTOGRAM (a name of
// HistogramWayName) pins every 8-, 24- and 32-bit picture to, for
// benchmarks and bug reports; Best when it is unset or not known. Read once
// per process.
HistogramWay PinnedHistogramWay();

// The way CountChannels(image, ...) counts this image: the pinned one, or
// WayForPicture of the image on this processor (never Best; for a 4-bit
// image Best, which has its own loop).
HistogramWay ChosenHistogramWay(const TzalImage& image);

}  // namespace processing
