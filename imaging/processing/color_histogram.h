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
// takes, by how often the picture's samples repeat the pixel before and,
// for grainy colour pictures, by what the processor was timed to count
// fastest (GrainyColourChoice): for colour four tables read in words, or
// on grainy pictures the way chosen; for 8-bit pictures pairs from a
// megapixel on, and on grainy ones from an eighth of one, else eight
// tables read in words, four on grainy pictures.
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

// The ways a grainy colour picture may be counted, and what timing them
// once per process on this processor found (see GrainyColourChoice).
inline constexpr HistogramWay kGrainyColourWays[] = {HistogramWay::OneTable, HistogramWay::TwoTables,
                                                     HistogramWay::FourTables, HistogramWay::FourTablesWide};
constexpr int kGrainyColourWayCount = int(sizeof kGrainyColourWays / sizeof kGrainyColourWays[0]);
struct HistogramChoice {
    HistogramWay way;                                   // the fastest of kGrainyColourWays
    double nanoseconds[kGrainyColourWayCount];          // each one's fastest count of the sample
    double microsecondsTaken;                           // what the timing cost, all told
};

// How this processor counts grainy colour pictures fastest: each way of
// kGrainyColourWays counts a small made grainy picture that stays in the
// cache, in turns, a few times, and the fastest count of each decides.
// Timed on the first call, the same answer for the rest of the process.
const HistogramChoice& GrainyColourChoice();

}  // namespace processing
