// Which way of counting a histogram takes is decided by what is known
// before counting: the picture's depth and size, whether its samples
// repeat the pixel before, for grainy 8-bit pictures up to 4 MP whether
// their pairs of neighbours scatter over the pair table as in noise, and
// the processor's instruction sets.
//
// The counting loops are plain code, the same instructions on every
// processor, yet on a grainy picture (where copies of the tables only
// spread the counts) which way pays differs from one core to another: the
// cores measured with AVX-512 count a grainy colour picture a fifth faster
// with one table per channel read a byte at a time than with four copies
// read in words, and a small grainy 8-bit one with four copies rather than
// eight; on the cores measured without it one table is the slowest way, a
// quarter and more behind four copies read in words, the fastest there for
// colour, and eight copies count small grainy 8-bit pictures fastest. The
// processor's own instruction sets tell the two kinds apart, so the choice
// follows them and not the level VELTRANE_SIMD holds the vector code to:
// holding the level does not change the core the loops run on.
//
// No way is timed at start-up: on a picture small enough to time in a
// few microseconds the ways lie within a few per cent of each other, and
// whatever else the machine did at that moment picked the winner, while on
// real pictures the same ways differ by a fifth.
#include "imaging/processing/color_histogram.h"
#include "platform/simd_level.h"

#include <cstdlib>
#include <cstring>

namespace processing {
namespace {

// 8-bit pictures with at least this many pixels are counted in pairs, and
// grainy ones from the smaller size on: the pair table costs a fixed time
// to clear and add up, which copies of a table counting a picture that
// repeats itself gain back over a larger picture than on a grainy one.
constexpr int64_t kPairPixels = int64_t(1) << 20;
constexpr int64_t kGrainyPairPixels = int64_t(1) << 17;
// Up to this size a grainy 8-bit picture whose pairs scatter as in noise
// is counted into copies all the same (the largest measured).
constexpr int64_t kNoisePairPixels = int64_t(1) << 22;

constexpr HistogramWay kNamedWays[] = {HistogramWay::OneTable,       HistogramWay::TwoTables,
                                       HistogramWay::FourTables,     HistogramWay::FourTablesWide,
                                       HistogramWay::EightTablesWide, HistogramWay::Pairs};

HistogramWay EightBitWay(const HistogramPicture& picture) {
    if (picture.pixels > kNoisePairPixels) return HistogramWay::Pairs;
    // Pairs scattered as in noise miss the nearest cache on the cores
    // measured without AVX-512, where eight copies count such a picture up
    // to a fifth faster; with AVX-512 pairs held on every picture measured,
    // noise among them. From a megapixel on copies gain less (up to a
    // tenth on noise of 1 to 4 MP) and lose more where the sample errs
    // (grainy photographs whose pairs scatter but follow the local tone
    // took half as long again): there only a sample as scattered as noise
    // leaves pairs.
    if (picture.pixels >= kPairPixels)
        return picture.scatteredPairs && !picture.avx512 && !picture.repeating ? HistogramWay::EightTablesWide
                                                                               : HistogramWay::Pairs;
    if (picture.repeating) return HistogramWay::EightTablesWide;
    if (picture.pixels >= kGrainyPairPixels)
        return picture.scatteredPairs && !picture.avx512 ? HistogramWay::EightTablesWide : HistogramWay::Pairs;
    return picture.avx512 ? HistogramWay::FourTablesWide : HistogramWay::EightTablesWide;
}

}  // namespace

bool RepeatingDecides(const HistogramPicture& picture) {
    for (bool scattered : {false, true}) {
        HistogramPicture grainy = picture, repeating = picture;
        grainy.repeating = false;
        repeating.repeating = true;
        grainy.scatteredPairs = repeating.scatteredPairs = scattered;
        if (WayForPicture(grainy) != WayForPicture(repeating)) return true;
    }
    return false;
}

bool PairScatterDecides(const HistogramPicture& picture) {
    return picture.bitCount == 8 && !picture.avx512 && !picture.repeating && picture.pixels >= kGrainyPairPixels &&
           picture.pixels <= kNoisePairPixels;
}

HistogramWay WayForPicture(const HistogramPicture& picture) {
    if (picture.bitCount == 8) return EightBitWay(picture);
    // Copies pay on colour pictures that repeat themselves on every core
    // measured: consecutive counts of one value would wait for each other.
    if (picture.repeating) return HistogramWay::FourTablesWide;
    return picture.avx512 ? HistogramWay::OneTable : HistogramWay::FourTablesWide;
}

HistogramWay PinnedHistogramWay() {
    static const HistogramWay pinned = HistogramWayNamed(std::getenv("VELTRANE_HISTOGRAM"));
    return pinned;
}

HistogramWay ChosenHistogramWay(const TzalImage& image) {
    const int bits = image.BitCount();
    if (bits != 8 && bits != 24 && bits != 32) return HistogramWay::Best;
    if (PinnedHistogramWay() != HistogramWay::Best) return PinnedHistogramWay();
    const bool avx512 = platform::ProcessorSimd() == platform::SimdLevel::Avx512;
    HistogramPicture picture{bits, int64_t(image.Width()) * image.Height(), false, avx512};
    // Each estimate reads rows spread over the picture: only where it
    // decides, which on a small picture is a cost the count notices.
    if (RepeatingDecides(picture)) picture.repeating = HistogramRepeating(image);
    if (PairScatterDecides(picture))
        picture.scatteredPairs = HistogramPairsScattered(image, picture.pixels >= kPairPixels);
    return WayForPicture(picture);
}

const char* HistogramWayName(HistogramWay way) {
    switch (way) {
    case HistogramWay::Best: return "best";
    case HistogramWay::OneTable: return "1tab";
    case HistogramWay::TwoTables: return "2tab";
    case HistogramWay::FourTables: return "4tab";
    case HistogramWay::FourTablesWide: return "4tab-wide";
    case HistogramWay::EightTablesWide: return "8tab-wide";
    case HistogramWay::Pairs: return "pairs";
    }
    return "?";
}

HistogramWay HistogramWayNamed(const char* name) {
    if (!name) return HistogramWay::Best;
    for (HistogramWay way : kNamedWays)
        if (std::strcmp(name, HistogramWayName(way)) == 0) return way;
    return HistogramWay::Best;
}

}  // namespace processing
