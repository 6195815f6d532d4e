// Which key the PNG compressor's chains take, chosen from what the block
// so far was made of: how many literals, how dear, how much of the input
// the matches carried and how long they were.
#include "imaging/formats/png_deflate.h"

#include "imaging/formats/png_block_bits.h"
#include "imaging/formats/png_deflate_keys.h"

#include <algorithm>
#include <cstdint>

namespace png {
namespace {

// The literals' entropy in bits from which a block counts as text-like,
// and the share of its input (one part in this many) that its literals
// may be at most.
constexpr double kTextLiteralBits = 6.3;
constexpr size_t kTextLiteralShare = 8;
// A little below that entropy, literals of one part in 64 to one part in
// 16 of the input are those of a blurred picture over a fourth byte that
// never changes (a soft star field): its smooth edges repeat in three to
// five bytes, which only the text key's near matches find. Once they are
// found, the literals left are fewer and plainer, so that the key is kept
// while their entropy stays above this.
constexpr double kBlurLiteralBits = 5.8;
constexpr size_t kBlurLiteralShareMin = 64, kBlurLiteralShareMax = 16;
// Except where literals are rarer still, under one byte in this many of
// the input: a terminal's bitmap-font text, whose glyphs repeat along the
// line at distances the nearest few candidates of a four-byte key (parts
// of other glyphs) do not reach; there the full depth makes the stream
// up to a twentieth smaller.
constexpr size_t kDeepTextLiteralShare = 50;
// Literals of this entropy or more are noise, nearly as dear as a byte
// is long (photographs and renders stay under six bits), and where the
// matches with them are nearly all shorter than the long key (all but one
// part in kNoiseShortShare of the matched bytes), they are repeats by
// chance: a match one byte on is no likelier to be longer, so none is
// held back to look (lazy matching would search twice as many positions
// for nothing).
constexpr double kNoiseLiteralBits = 6.5;
constexpr size_t kNoiseShortShare = 10;
// Grey pixels stored as colour take their own loop while literals and
// matches shorter than the long key carry one part in this many of the
// input at least: noise, grain, a plot's noisy field between its margins.
// A grey photograph's longer matches carry nearly all of it: there the
// loop makes the stream a twentieth smaller, but walks its full chains at
// every pixel for up to a third more time; a grey tile repeated exactly
// would lose a twentieth.
constexpr size_t kGreyPlainShare = 2;
// Literals a choice needs before their entropy says anything.
constexpr size_t kTextLiteralsSeen = 64;
// The long key is taken only while the literals' entropy stays below this
// many bits: a smooth render's few literals are small residuals, while
// those of a plot whose fourth byte dilutes them (an RGBA scatter plot's
// edges) are dear, and there the long key's chains pass over the shorter
// repeats.
constexpr double kLongKeyLiteralBits = 4.9;
// Where the key adapts, it is chosen at the first look, at the fourth and
// the sixteenth, and at every thirty-second after that (about a full
// block's worth of items), so that a picture that fits in a block or two
// still gets the key its content asks for early (a flat screenshot's first
// few thousand matches may already cover a megabyte).
constexpr uint32_t kSteadyKeyLooks = 32;

}  // namespace

void Deflater::Checkpoint() {
    uint32_t recentLit[288], recentDist[32];
    RecentCounts(recentLit, recentDist);
    SplitIfCheaper(recentLit, recentDist);
    if (!adaptiveKey_) return;
    for (int i = 0; i < 256; ++i) keyLiterals_[i] += recentLit[i];
    ++looks_;
    if (looks_ == 1 || looks_ == 4 || looks_ % kSteadyKeyLooks == 16) ChooseKey();
    // The text key's short matches are priced by what came since the last
    // look (a block that just ended priced another stretch).
    if (hashBytes_ == kTextKey || wantedKey_ == kTextKey) cost_.Update(recentLit, recentDist);
}

bool Deflater::TextLike(size_t literals, double literalBits) const {
    // Few literals, and dear ones.
    const size_t input = literals + matchedBytes_;
    if (literals < kTextLiteralsSeen || literals * kTextLiteralShare > input) return false;
    if (literalBits >= kTextLiteralBits) return true;
    if (literalBits < kBlurLiteralBits) return false;
    return hashBytes_ == kTextKey ||
           (literals * kBlurLiteralShareMin >= input && literals * kBlurLiteralShareMax <= input);
}

size_t Deflater::KeyFor(size_t literals, double literalBits) const {
    // A small input that the run key matches all but a sliver of (a
    // rendered surface under a plot's title and axes) keeps it, however
    // dear those few literals: the long matches carry its stream, and the
    // text key's shallower search loses more on them than its three-byte
    // matches save.
    if (small_ && runKey_ && literals * kDeepTextLiteralShare < literals + matchedBytes_) return kLongKey;
    if (TextLike(literals, literalBits)) return kTextKey;
    if (literals >= kTextLiteralsSeen && literalBits >= kLongKeyLiteralBits) return kShortKey;
    // The long key is taken while matches carry at least three quarters of
    // the input and matches too short for it a tenth of that at most; it is
    // kept while literals stay below an eighth, which a key too long for
    // the picture soon exceeds.
    const size_t input = literals + matchedBytes_;
    if (hashBytes_ == kLongKey) return literals * 8 > input ? kShortKey : kLongKey;
    return literals * 4 < input && shortMatchedBytes_ * 10 < matchedBytes_ ? kLongKey : kShortKey;
}

bool Deflater::RunsFor(size_t literals) const {
    // Runs are taken into the key where nearly everything is matched
    // (smooth renders, literals below one byte in 64; kept up to one in
    // 32). Elsewhere the longer keys find little more than they cost to
    // hash.
    const size_t input = literals + matchedBytes_;
    return literals * (runKey_ ? 32 : 64) < input;
}

void Deflater::ChooseKey() {
    size_t literals = 0;
    for (int i = 0; i < 256; ++i) literals += keyLiterals_[i];
    const double literalBits = LiteralBits(keyLiterals_);
    wantedKey_ = KeyFor(literals, literalBits);
    wantedRuns_ = wantedKey_ == kLongKey && RunsFor(literals);
    wantedDeep_ = literals * kDeepTextLiteralShare < literals + matchedBytes_;
    // A large input's run key tries them however many its literals (a
    // tiled texture: each row's first tile is grain, the rest copies of
    // it), as its chains link only part of each long match and, of two
    // copies as long, often give a multiple of the tile's width back.
    wantedRecent_ = wantedRuns_ && (large_ || (small_ && literals * RecentDistances::kLiteralShare < literals + matchedBytes_));
    wantedNoise_ = literals >= kTextLiteralsSeen && literalBits >= kNoiseLiteralBits &&
                   shortMatchedBytes_ * kNoiseShortShare >= matchedBytes_ * (kNoiseShortShare - 1);
    wantedWide_ = wantedNoise_ && (largeInput_ || (looks_ > 1 && literals > 2 * matchedBytes_));
    wantedExact_ = wantedExact_ && wantedRuns_;
    // Grey pixels stored as colour, unless long matches carry most of the
    // input (a photograph, a tiling), take the loop of three-byte matches,
    // with the short key and none of the long keys' extras (its matches
    // leave few literals, which would otherwise ask for them).
    wantedTriples_ = params_.lazyMatching && (literals + shortMatchedBytes_) * kGreyPlainShare >= literals + matchedBytes_ &&
                     GreyTriples();
    if (wantedTriples_) {
        wantedKey_ = kShortKey;
        wantedRuns_ = wantedRecent_ = wantedWide_ = wantedExact_ = false;
    }
    std::fill(std::begin(keyLiterals_), std::end(keyLiterals_), 0u);
    matchedBytes_ = shortMatchedBytes_ = 0;
}

}  // namespace png
