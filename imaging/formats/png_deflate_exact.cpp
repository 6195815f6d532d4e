// The compressor's test for a pattern repeated exactly (a tiling, bricks),
// where every position inside a match is linked (Deflater::InsertMatch).
#include "imaging/formats/png_deflate.h"

namespace png {
namespace {

// A large input whose literals are fewer than one byte in this many is such
// a pattern: every match is long, the stream is a few bytes a row, and what
// decides its size is how near the copies lie. Linking every position
// makes the nearest copy (the row above, the tile before) the first one
// its chain gives, and on so few items costs little.
constexpr size_t kExactLiteralShare = 2048;
// It is looked for every time this much input has come (the first look at
// what came, two thousand items, is a few hundred kilobytes of such a
// picture).
constexpr size_t kExactProbe = 32768;

}  // namespace

bool Deflater::ProbeExact() {
    nextProbe_ = strstart_ + kExactProbe;
    size_t literals = 0;
    for (int i = 0; i < 256; ++i) literals += litCounts_[i];
    // The counts start again with each block.
    const size_t recent = literals >= probeLiterals_ ? literals - probeLiterals_ : literals;
    const size_t input = strstart_ - probeInput_;
    probeLiterals_ = literals;
    probeInput_ = strstart_;
    return recent * kExactLiteralShare < input;
}

}  // namespace png
