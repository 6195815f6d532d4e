// Which positions inside a long match a large input's compressor links
// beyond the usual few (Deflater::InsertMatch), and its test for a pattern
// repeated exactly (a tiling, bricks), on which it links nearly all.
#include "imaging/formats/png_deflate.h"
#include "imaging/formats/png_match_length.h"

#include <algorithm>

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
// Bytes a match carries on average there at least (a tiling's rows are
// copied whole, 258 bytes a match). A field of points on a plain ground is
// as rare in literals, but copies the ground between its points in
// matches of some 150 bytes: linking every position of those took it to
// 1.3 times libdeflate's time, for a tenth of its size.
constexpr size_t kExactMatchBytes = 176;
// Up to twice as many literals where the matches are longer still: a
// tiling whose rows change every few rows (octagons, 16 pixels a side)
// writes a few literals where they change, one byte in 1500, and one in
// 2048 left it sparsely linked, copying from six tiles back at twice the
// distance bits; a sparse field of points is as rare in literals and
// lies between its points in copies of 210 to 250 bytes. A dense field's
// copies of the row above between its points are mostly shorter (150 to
// 190 bytes), and linking them whole cost it a third more time, past
// libdeflate's.
constexpr size_t kNearExactLiteralShare = 1024, kNearExactMatchBytes = 192;
// The text key links every position of this many first bytes of a long
// match (past the first two) but those of a flat stretch: a plot's markers
// and a screen's glyphs repeat a few bytes into the copies of earlier ones,
// which the sparse links miss. Further on, the linking would cost more time
// than the rare repeat it finds.
constexpr size_t kTextLead = 16;
// Only in a match this long between its first and last links (some 130
// bytes): the shorter matches of a blurred star field are many, and their
// leads cost more time than they save bytes.
constexpr size_t kTextLeadSpan = 120;

}  // namespace

void Deflater::InsertLastPeriod(size_t from, size_t to, size_t distance) {
    // A copy from nearer than its length repeats its last `distance`
    // positions over and over: those (and the first two) stand for the rest.
    InsertRange(from, from + 2);
    InsertRange(std::max(from + 2, to - std::min(to, distance)), to);
}

size_t Deflater::InsertLead(size_t from, size_t to) {
    // A flat stretch (each four bytes as three or four bytes before) would
    // crowd its chain with its places. A match starts at 1 or later, so
    // `from` is at least 4.
    if (to < from + kTextLeadSpan) return from;
    to = std::min(to, from + kTextLead);
    size_t p = from;
    while (p < to) {
        const size_t start = p;
        for (; p < to; ++p) {
            const uint32_t v = Load32(window_ + p);
            if (v == Load32(window_ + p - 3) || v == Load32(window_ + p - 4)) break;
        }
        InsertRange(start, p);
        ++p;
    }
    return std::max(from, to);
}

bool Deflater::ProbeExact() {
    nextProbe_ = strstart_ + kExactProbe;
    size_t literals = 0, matches = 0;
    for (int i = 0; i < 256; ++i) literals += litCounts_[i];
    for (int i = 257; i < 286; ++i) matches += litCounts_[i];
    // The counts start again with each block.
    const size_t recent = literals >= probeLiterals_ ? literals - probeLiterals_ : literals;
    const size_t recentMatches = matches >= probeMatches_ ? matches - probeMatches_ : matches;
    const size_t input = strstart_ - probeInput_;
    probeLiterals_ = literals;
    probeMatches_ = matches;
    probeInput_ = strstart_;
    // Before the first look, which comes late on such a pattern, it takes
    // the run key too; after it, only a run key links so. Its matches are
    // long as well: rows left unfiltered under a field of points copy the
    // row above between the points, with few literals but matches too short
    // for linking all their positions to pay.
    const bool exact = (recent * kExactLiteralShare < input && recentMatches * kExactMatchBytes < input) ||
                       (recent * kNearExactLiteralShare < input && recentMatches * kNearExactMatchBytes < input);
    wantedExact_ = exact && wantedRuns_;
    return exact && looks_ == 0;
}

}  // namespace png
