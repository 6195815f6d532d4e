#pragma once
// The zlib/deflate compressor of the PNG writer: hash chains over a 32 KiB
// window that slides through a larger buffer (so that the chains are
// rebased only every megabyte), of which the inside of a long match
// is linked only in part, greedy matching at the low effort
// levels and one-step lazy matching at the high ones (but on noise, where
// a match held back one byte is never longer but by chance), and dynamic-Huffman
// blocks that end where their statistics change (at the last look, or a
// few looks back where they drift; and after 65535 items at most, 16383 at
// the lowest level), whose codes come from DeflateCode.
// The hash key is six bytes long while literals or short matches carry
// much of the input (photographs), eight bytes long while long matches and
// cheap literals carry it (renders), and four bytes long, with three-byte
// matches at the latest position that agrees on three bytes (taken where
// their codes cost less than their literals did lately), while the few
// literals are dear (screenshots and plots) or, a little less dear, a
// sixteenth to a sixty-fourth of the input (a blurred picture over an
// opaque fourth byte, which repeats in three to five bytes), searched
// deeper where they are rarer still (bitmap-font text); it is chosen
// after the first two thousand items, at a few points after that and anew
// after about every block's worth of items, from what came since the last
// choice.
// Where nearly everything is matched, a long key that ends in a run also
// takes in where the run ends; on a large input whose literals all but
// vanish (a pattern repeated exactly: a tiling, bricks, points strewn over
// a plain field) every position of a match is then linked, so that the
// nearest copy is found first (png_deflate_links.cpp), and the text key
// links every position of the start of a long match but those of a flat
// stretch. Elsewhere its run key also tries the latest match distances
// where the chains found a match as long as can be from farther back,
// taking only a nearer copy (a tiled texture's tile before, rather than
// some tiles back).
// A small input (told beforehand, 96 KiB to a megabyte) is searched harder at
// the highest level: it is compressed 16 KiB at a time, the key is chosen
// after the first pieces, the run key links more of the start and the end
// of each long match, also tries the latest match distances where
// literals are rarer than one byte in 256, and is kept while they stay
// rarer than one byte in fifty, and the chain-head table is an eighth of
// the size unless the key is the short one. Grain of 64 KiB to a megabyte
// (told beforehand, and seen in its first bytes) takes a table twice the
// usual size. Grey pixels stored as colour (three equal bytes a pixel),
// unless long matches carry most of the input, take a loop of their
// own: every pixel that repeats one seen before is a three-byte match, at
// the latest place with that grey (png_deflate_triples.cpp).
#include "imaging/formats/png_deflate_codes.h"
#include "imaging/formats/png_match_cost.h"
#include "imaging/formats/png_recent_distances.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>

namespace png {

class Deflater {
public:
    // Receives the compressed bytes in order.
    using Sink = std::function<void(const uint8_t* data, size_t size)>;

    // Level 0..3 (also the zlib header's FLEVEL). `expected` is about how
    // many bytes Write will be given (SIZE_MAX: not known). A failure
    // inside (a table that cannot be built) throws std::range_error.
    Deflater(int level, Sink sink, size_t expected = SIZE_MAX);
    ~Deflater();
    Deflater(const Deflater&) = delete;
    Deflater& operator=(const Deflater&) = delete;

    void Write(const uint8_t* data, size_t size);
    // Compresses what is left, ends the last block (the only one with
    // BFINAL) and appends the Adler-32.
    void Finish();

    // The zlib header's second byte for a level: 01, 5E, 9C or DA hex.
    static uint8_t HeaderFlags(int level);

    // The block as it was at one of its looks: where it could end.
    struct BlockMark {
        uint32_t lit[288];
        uint32_t dist[32];
        size_t items;
        double bits;
    };
    // Looks of one block at most (a look every kCheckItems items, and the
    // last one).
    static constexpr size_t kMaxMarks = 40;

private:
    struct Params {
        int chain;  // candidates examined per search
        int nice;   // a match this long ends the search
        int good;   // after a match this long, search a quarter as far
        int lazy;   // look for a better match only below this length
        bool lazyMatching;
        int shortest;  // shorter matches are sent as literals
        size_t blockItems;  // items of one block at most
        bool skipLiterals = false;  // search every other byte in long stretches of literals
    };

    void Compress(bool flush);
    // Takes the key the last block asked for (its length, and whether it
    // takes in runs), rebuilding the chains of the window with it.
    void ApplyKey();
    // The size of the chain-head table for a key, in bits, and setting it.
    int HashBitsFor(size_t key) const;
    void SetHeads(int bits);
    // Sizes and clears the chain-head table before the first compression,
    // from the input's size and its first bytes.
    void StartHeads();
    // Positions below this have the bytes of a whole hash key.
    size_t HashableEnd() const;
    // The key length what came since the last choice asks for (its
    // literals, how many and their entropy per literal, and its matches),
    // and whether a long key should take in runs.
    size_t KeyFor(size_t literals, double literalBits) const;
    // Whether those literals look like those of a screenshot or plot (few
    // and dear), which three-byte matches pay on.
    bool TextLike(size_t literals, double literalBits) const;
    bool RunsFor(size_t literals) const;
    // Whether what came since the last such look (kExactProbe bytes or
    // more) is a pattern repeated exactly (so few literals), which sets
    // whether every position of a match is linked; true where it also asks
    // for the run key (before the first choice).
    bool ProbeExact();
    // Inside a long match of a large input: with every position linked,
    // those of a copy's last period; with the text key, those of its first
    // bytes from `from` (below `to`), but a flat stretch's, returning where
    // it stopped.
    void InsertLastPeriod(size_t from, size_t to, size_t distance);
    size_t InsertLead(size_t from, size_t to);
    void CompressGreedy(bool flush);
    void CompressLazy(bool flush);
    // The lazy loop for a key with runs or without, and with the text
    // key's near matches or without.
    template <bool kRuns, bool kText>
    void CompressLazyWith(bool flush);
    // The loop for grey pixels stored as colour, and whether the input
    // around the current position is made of them.
    void CompressTriples(bool flush);
    bool GreyTriples() const;
    void Slide();
    uint32_t Hash(size_t pos) const;
    // The hash of a key without runs.
    uint32_t PlainHash(size_t pos) const;
    // Where the run of bytes that holds `pos` ends, as far as the input
    // goes and kRunReach past `pos` at most.
    size_t RunEnd(size_t pos) const;
    void MeasureRun(size_t pos) const;
    void Insert(size_t pos);
    // Links the positions [from, to) into their chains.
    void InsertRange(size_t from, size_t to);
    // The same for the positions inside a match at `distance`, all or
    // some of them.
    void InsertMatch(size_t from, size_t to, size_t distance);
    // Links `s` into its chain and returns the chain's previous head (-1
    // for none); `ahead` carries the next position's hash to the next call.
    struct HashAhead {
        size_t pos = SIZE_MAX;
        uint32_t hash = 0;
    };
    int64_t InsertHead(size_t s, HashAhead& ahead);
    // The shortest match the current key finds, and how many candidates
    // a search looks at with it.
    int Shortest() const;
    int SearchDepth() const;
    // A three-byte match far away costs more than its literals.
    bool Worth(int length, size_t distance) const;
    template <bool kRuns>
    int LongestMatch(int64_t candidate, size_t pos, size_t end, int chain, int best, int& matchPos) const;
    // With the text key: the latest position whose three bytes hash like
    // those at `pos` (-1 for none), which `pos` then replaces; and the
    // match there if it is longer than `best`.
    int64_t SwapNear(size_t pos);
    int NearMatch(int64_t near, size_t pos, size_t end, int best, int& matchPos) const;
    void EmitLiteral(uint8_t byte);
    void EmitMatch(int length, int distance);
    // A look every kCheckItems items, and the block written once full.
    void ItemLimitReached();
    // Ends the block where its statistics changed, and chooses the key
    // when it is time to.
    void Checkpoint();
    // The counts of what came since the last look.
    void RecentCounts(uint32_t* lit, uint32_t* dist) const;
    // Writes the block up to the last look, or one a few looks back, where
    // what came since then is cheaper in a block of its own (the counts
    // since the last look are given), and marks the block as it is now.
    void SplitIfCheaper(const uint32_t* recentLit, const uint32_t* recentDist);
    // Ends the block at the mark `at`, what came since it making the next
    // block, whose counts are given.
    void SplitAt(size_t at, const uint32_t* restLit, const uint32_t* restDist);
    // Sets the key the next Compress takes from what came since the last
    // choice.
    void ChooseKey();
    void FlushBlock(bool final);
    void WriteBlockHeader(bool final);
    void WriteBlockData();
    void PutBits(uint64_t value, int count) {
        bitbuf_ |= value << bitcnt_;
        bitcnt_ += count;
        if (bitcnt_ >= 32) {
            std::memcpy(outPtr_, &bitbuf_, 8);
            outPtr_ += 4;
            bitbuf_ >>= 32;
            bitcnt_ -= 32;
        }
    }
    // Room for at least `bytes` more output bytes (at most kOutBytes).
    void Reserve(size_t bytes);
    void FlushBytes(bool all);

    Params params_;
    // A small input, searched harder (see the top of this file).
    bool small_ = false;
    // An input of the size whose grain takes the larger chain-head table,
    // and whether it does.
    bool wideInput_ = false, wide_ = false;
    // More input than a megabyte is told, or none.
    bool largeInput_ = true;
    // An input over a megabyte at the highest level (told beforehand).
    bool large_ = false;
    size_t itemLimit_ = 0;  // items of the block at the next look
    // The block as it was at the last look.
    uint32_t seenLit_[288] = {};
    uint32_t seenDist_[32] = {};
    size_t seenItems_ = 0;
    double seenBits_ = 0;
    // Looks so far, and the literals since the last choice of key.
    uint32_t looks_ = 0;
    uint32_t keyLiterals_[256] = {};
    size_t hashBytes_ = 3;
    int hashShift_ = 40;
    bool adaptiveKey_ = false;
    // Whether the long key takes in runs, now and from the next block on.
    bool runKey_ = false, wantedRuns_ = false;
    // Whether the text key searches as deep as the others, now and from
    // the next block on.
    bool textDeep_ = false, wantedDeep_ = false;
    // Whether the literals and matches are those of noise, where every
    // match is taken at once, now and from the next block on.
    bool noise_ = false, wantedNoise_ = false;
    // Whether grey pixels stored as colour take their own loop, now and
    // from the next block on, and the latest position of each grey (three
    // equal bytes) there.
    bool triples_ = false, wantedTriples_ = false;
    int32_t triple_[256];
    // Whether the larger chain-head table is taken, now and from the next
    // block on.
    bool wideHeads_ = false, wantedWide_ = false;
    // Whether every position inside a match is linked (a large input
    // repeated exactly), now and from the next block on.
    bool exact_ = false, wantedExact_ = false;
    // Where it is looked for next, and the literals of the block and the
    // input at the last look.
    size_t nextProbe_ = 65536, probeLiterals_ = 0, probeMatches_ = 0, probeInput_ = 0;
    // The run RunEnd() measured last.
    mutable size_t runStart_ = 0, runEnd_ = 0;
    size_t wantedKey_ = 3;
    size_t matchedBytes_ = 0;  // of the current block
    // The latest match distances (of a small or a large input), and
    // whether the run key's searches try them, now and from the next block
    // on.
    RecentDistances recent_;
    bool tryRecent_ = false, wantedRecent_ = false;
    size_t shortMatchedBytes_ = 0;  // in matches shorter than the long key
    int level_;
    Sink sink_;
    uint32_t adler_ = 1;
    // The window's input up to here is in adler_; the rest is summed as
    // it is compressed (a call per row would cost more than summing).
    size_t summed_ = 0;
    void SumInput();

    // Window, chains, items and output share one block, which is kept and
    // handed to the next compressor once this one is done: fresh memory of
    // this size costs hundreds of page faults, more than compressing a
    // well-compressing picture.
    void* block_ = nullptr;
    uint8_t* window_ = nullptr;
    size_t strstart_ = 0;
    size_t lookahead_ = 0;
    int32_t* head_ = nullptr;
    // Chain heads in use (a small input's table is smaller while its key
    // is not the short one), and the bits a hash drops to index them.
    size_t heads_ = 0;
    int hashDrop_ = 64;
    int32_t* prev_ = nullptr;
    // The text key's latest position of every three-byte key; set up the
    // first time the text key is taken.
    int32_t* near_ = nullptr;
    bool nearReady_ = false;

    // Lazy matching state.
    int prevLength_ = 0;
    int prevMatch_ = 0;
    bool matchAvailable_ = false;

    // Literals (below 256) and matches (length << 16 | distance), counted
    // as one and two items against the block's limit.
    uint32_t* items_ = nullptr;
    size_t itemCount_ = 0;
    uint32_t litCounts_[288] = {};
    uint32_t distCounts_[32] = {};
    DeflateCode lit_, dist_, lens_;

    uint64_t bitbuf_ = 0;
    int bitcnt_ = 0;
    uint8_t* outBegin_ = nullptr;
    uint8_t* outEnd_ = nullptr;
    uint8_t* outPtr_ = nullptr;

    // After the members the loops use, which they would push apart: the
    // block at each of its looks so far, oldest first, and what the text
    // key's short matches must save.
    BlockMark* marks_ = nullptr;
    size_t markCount_ = 0;
    MatchCost cost_;
};

}  // namespace png
