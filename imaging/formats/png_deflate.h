#pragma once
// The zlib/deflate compressor of the PNG writer: hash chains over a 32 KiB
// window that slides through a larger buffer (so that the chains are
// rebased only every megabyte), of which the inside of a long match
// is linked only in part, greedy matching at the low effort
// levels and one-step lazy matching at the high ones, and dynamic-Huffman
// blocks of at most 65535 items (16383 at the lowest level; on large
// pictures the headers of small blocks cost more than the codes gain from
// adapting sooner) whose codes come from TzalHuffmanPNG. The hash key is
// six bytes long while literals or short matches carry much of the input
// (photographs), eight bytes long while long matches carry it (renders),
// and three bytes long while the few literals are dear (screenshots and
// plots), chosen after the first two thousand items, at a few points
// after that and anew after every block, from what came since the last
// choice. Where nearly
// everything is matched, a long key that ends in a run also takes in where
// the run ends.
#include "imaging/formats/huffman_png.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>

namespace png {

class Deflater {
public:
    // Receives the compressed bytes in order.
    using Sink = std::function<void(const uint8_t* data, size_t size)>;

    // Level 0..3 (also the zlib header's FLEVEL). A failure inside (a table
    // that cannot be built) throws std::range_error.
    Deflater(int level, Sink sink);
    ~Deflater();
    Deflater(const Deflater&) = delete;
    Deflater& operator=(const Deflater&) = delete;

    void Write(const uint8_t* data, size_t size);
    // Compresses what is left, ends the last block (the only one with
    // BFINAL) and appends the Adler-32.
    void Finish();

    // The zlib header's second byte for a level: 01, 5E, 9C or DA hex.
    static uint8_t HeaderFlags(int level);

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
    // Positions below this have the bytes of a whole hash key.
    size_t HashableEnd() const;
    // The key length the current block's literals and matches ask for,
    // and whether a long key should take in runs.
    size_t KeyFor(size_t literals) const;
    // Whether the literals of the block so far look like those of a
    // screenshot or plot (few and dear), which a three-byte key pays on.
    bool TextLike(size_t literals) const;
    bool RunsFor(size_t literals) const;
    void CompressGreedy(bool flush);
    void CompressLazy(bool flush);
    void Slide();
    uint32_t Hash(size_t pos) const;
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
    bool Searchable(int64_t candidate) const;
    // The shortest match the current key finds, and how many candidates
    // a search looks at with it.
    int Shortest() const;
    int SearchDepth() const;
    // A three-byte match far away costs more than its literals.
    bool Worth(int length, size_t distance) const;
    int LongestMatch(int64_t candidate, size_t pos, size_t end, int chain, int best, int& matchPos) const;
    void EmitLiteral(uint8_t byte);
    void EmitMatch(int length, int distance);
    // The item list is full: at the first few limits where the key
    // adapts, the key is chosen and the block goes on; otherwise the block
    // is written.
    void ItemLimitReached();
    // Sets the key the next Compress takes from what the current block
    // held since the last choice.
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
    size_t itemLimit_ = 0;  // items before the key is chosen or the block written
    size_t literalsChosen_ = 0;  // literals of the block at the last choice
    size_t hashBytes_ = 3;
    int hashShift_ = 40;
    bool adaptiveKey_ = false;
    // Whether the long key takes in runs, now and from the next block on.
    bool runKey_ = false, wantedRuns_ = false;
    // The run RunEnd() measured last.
    mutable size_t runStart_ = 0, runEnd_ = 0;
    size_t wantedKey_ = 3;
    size_t matchedBytes_ = 0;  // of the current block
    size_t shortMatchedBytes_ = 0;  // in matches shorter than the long key
    int level_;
    Sink sink_;
    uint32_t adler_ = 1;

    // Window, chains, items and output share one block, which is kept and
    // handed to the next compressor once this one is done: fresh memory of
    // this size costs hundreds of page faults, more than compressing a
    // well-compressing picture.
    void* block_ = nullptr;
    uint8_t* window_ = nullptr;
    size_t strstart_ = 0;
    size_t lookahead_ = 0;
    int32_t* head_ = nullptr;
    int32_t* prev_ = nullptr;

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
    TzalHuffmanPNG lit_, dist_, lens_;

    uint64_t bitbuf_ = 0;
    int bitcnt_ = 0;
    uint8_t* outBegin_ = nullptr;
    uint8_t* outEnd_ = nullptr;
    uint8_t* outPtr_ = nullptr;
};

}  // namespace png
