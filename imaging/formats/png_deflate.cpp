#include "imaging/formats/png_deflate.h"

#include "imaging/formats/png_block_bits.h"
#include "imaging/formats/png_checksums.h"
#include "imaging/formats/png_deflate_keys.h"
#include "imaging/formats/png_deflate_tables.h"
#include "imaging/formats/png_grain.h"
#include "imaging/formats/png_match_length.h"
#include "platform/large_memory.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <stdexcept>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace png {
namespace {

// The bit buffer is stored a word at a time, lowest byte first.
static_assert(std::endian::native == std::endian::little);

constexpr size_t kWindow = 32768;
constexpr size_t kWindowMask = kWindow - 1;
// Input kept ahead of the current position while more may come, and the
// farthest a match may reach back so that sliding never loses it.
constexpr size_t kMinLookahead = kMaxMatch + kMinMatch + 1;
constexpr size_t kMaxDistance = kWindow - kMinLookahead;
// A 3-byte match this far away costs more than three literals.
constexpr size_t kTooFar = 4096;
// The table of the latest position of every three-byte key (hashed), in
// the nearest cache.
constexpr int kNearBits = 12;
// With the text key a search looks at this share of the usual candidates:
// the nearest few give as small a stream (their distances cost fewer bits)
// in a fraction of the time.
constexpr int kTextChainShare = 8;
// On a smooth render a long key that ends in a run also takes in how far
// the run goes on and the byte after it. Its residuals are runs of zeros
// between small steps: eight bytes of a step and the run after it say
// little, and a key's chain fills with steps followed by runs of other
// lengths, so that the one that goes on like ours lies beyond the search
// depth. Runs longer than this are taken as alike.
constexpr size_t kRunReach = 120;
// Items between two looks at what came (Checkpoint): a block ends where
// its statistics change, which on a screenshot or plot happens within a
// few thousand items (text, then a flat area, then a graph); a look costs
// a few thousand operations.
constexpr size_t kCheckItems = 2048;
// A new key links only the positions this far back: farther ones are
// found again through their later copies soon enough, and linking the
// whole window anew costs as much as compressing a small picture.
constexpr size_t kRekeyReach = 8192;
// Twice as many chains as positions in the window: on a photograph nearly
// every position is a literal, and a chain shared by unrelated keys costs a
// dependent load for each one walked before the search can give up.
constexpr int kHashBits = 17;
// Noise of mostly literals: a chain head shared with an unrelated key is a
// search that fails after two dependent loads, which a table twice as large
// makes half as likely (a tenth less time). Where a third of the input is
// matched (grey noise stored as colour) it saves less than its setting up
// costs but on inputs over a megabyte. The first look (a window still
// nearly empty, few matches on any picture) does not count.
constexpr int kNoiseHashBits = 18;
// Input below which the highest level searches harder (a small window,
// dialog or texture): a screenshot's stream is then a few kilobytes, of
// which each repeat the usual search misses is a share worth the time.
constexpr size_t kSmallInput = size_t(1) << 20;
// Not below this: a picture as small (a popup, a one-line message) costs
// mostly what every picture does, and an early change of key (clearing
// the chain table, linking again) would add as much as it compresses.
constexpr size_t kSmallInputMin = 96 * 1024;
// Its first key is chosen after this much input at the latest: the long
// matches of a screenshot make 2048 items most of a small one, all of it
// compressed with the starting key.
constexpr size_t kSmallFirstLook = 16384;
// It is compressed once as much has come (not more, so that the key is
// still chosen early): a call's start-up (the hashes ahead, a run
// measured again to the end of the input) costs as much as a few of a
// screenshot's short rows.
constexpr size_t kSmallPiece = kSmallFirstLook;
// Near the start of a long match (not a run) the run key links every this
// many positions: a screenshot's repeats often begin a few bytes into an
// earlier one (the same glyph or border, a button further on), which
// every thirty-second position misses. Linked as densely, the keys
// without runs fill their chains with the places of a flat stretch, which
// then push the useful candidates out of reach.
constexpr size_t kSmallLinkStep = 4;
// Only this far into the match: further on the linking (and the longer
// chains it leaves to walk) costs more time than the rare repeat it finds.
constexpr size_t kSmallLinkReach = 64;
// And its last this many (four elsewhere): a screenshot's next repeat
// often begins in the end of this one (the rest of a glyph's row, a border
// going on). Each position more buys less: the last sixteen save a fifth
// more than these for over half as much time again.
constexpr size_t kSmallLinkLast = 12;
// Its chain heads, while its key is not the short one: on a screenshot
// nearly every position lies inside a match and few are linked, so that a
// table of this size (64 KiB, well inside the second-level cache of any
// processor) keeps its chains nearly as short and costs far less to link
// into. A grainy picture's short key links nearly every position, whose
// chains a table this small would crowd (twice the time on a texture): it
// keeps the usual table, which every input starts with, so that a texture
// never builds its chains twice.
constexpr int kSmallHashBits = 14;
// Twice as many again for grain of 64 KiB to a megabyte (a texture or
// photograph of 0.02 to 0.35 megapixels): there nearly every key is new,
// so that a search mostly walks the positions of other keys that share
// its chain, each a load that waits on the one before (a tenth to a
// sixth of the time on such a texture). The larger table costs a few
// microseconds more to clear, which a screenshot (whose bytes mostly
// repeat those just before) or a smaller input would not earn back; a
// larger input slides its window, which walks the whole table each time.
constexpr int kWideHashBits = 18;
constexpr size_t kWideInputMin = 64 * 1024, kWideInputMax = kSmallInput;
// The input whose bytes tell grain: the first compression of such an input
// waits for this much.
constexpr size_t kGrainSample = 4096;
// The buffer the window slides through: history, then new input.
constexpr size_t kBuffer = 32 * kWindow;
static_assert(kNoiseHashBits <= kWideHashBits);
constexpr size_t kHeads = size_t(1) << kWideHashBits;
// How many positions ahead a chain head is fetched: on a grainy picture a
// position costs little more than the fetch, and four ahead the line was
// often not there yet. Sixteen ahead gained nothing clear on large noise
// and photographs, and small textures (0.03 megapixels) took a tenth
// longer with it.
constexpr size_t kPrefetchAhead = 8;
// Literals in a row after which the lowest level searches every other byte.
constexpr size_t kSkipAfter = 32;
// A match no longer than this has all of its inside linked (InsertMatch).
constexpr size_t kShortLink = 32;
constexpr size_t kMaxItems = 65535;
// Output collected before it goes to the sink: a whole block's codes at
// most (48 bits an item) and what earlier blocks left.
constexpr size_t kOutBytes = size_t(1) << 19;
// Bytes past the input that a key may read: eight from a position up to
// kPrefetchAhead past the last one searched.
constexpr size_t kPastInput = kPrefetchAhead + 8;
// The parts of the compressor's block, each on a cache line.
constexpr size_t kWindowBytes = (kBuffer + kMaxMatch + 64) / 64 * 64;
static_assert(kBuffer + kPastInput <= kWindowBytes);
constexpr size_t kHeadAt = kWindowBytes;
constexpr size_t kPrevAt = kHeadAt + kHeads * 4;
constexpr size_t kItemsAt = kPrevAt + kWindow * 4;
constexpr size_t kOutAt = kItemsAt + (kMaxItems + 1) * 4;
// Large enough to be a block that is kept for the next compressor.
constexpr size_t kNearAt = kOutAt + kOutBytes;
constexpr size_t kMarksAt = kNearAt + (size_t(4) << kNearBits);
constexpr size_t kBlockBytes = std::max<size_t>(kMarksAt + Deflater::kMaxMarks * sizeof(Deflater::BlockMark), size_t(4) << 20);

}  // namespace

uint8_t Deflater::HeaderFlags(int level) {
    const uint32_t base = 0x7800 + uint32_t(level) * 64;
    return uint8_t(level * 64 + (31 - base % 31));
}

Deflater::Deflater(int level, Sink sink, size_t expected) : level_(std::clamp(level, 0, 3)), sink_(std::move(sink)) {
    // Levels 2 and 3 look one byte ahead for a longer match, while the
    // match in hand is short. Filtered image data is noisy: a match shorter
    // than six bytes rarely pays for its length and distance codes there,
    // and searching deeper than a few dozen candidates finds little more.
    // Each level does less work per byte than the one above it, so a lower
    // quality is not slower; on a grainy photograph, where the chains are
    // nearly empty and the search depth does not count, level 0 searches
    // only every other byte deep in a stretch of literals, and levels 2 and
    // 3 cost the same. A block ends where its statistics change, and after
    // 65535 items at most (16383 at the lowest level).
    static constexpr Params kParams[4] = {
        {1, kMaxMatch, kMaxMatch, 0, false, 6, 16383, true},
        {8, kMaxMatch, kMaxMatch, 0, false, 6, 65535},
        {16, kMaxMatch, 8, 16, true, 6, 65535},
        {32, kMaxMatch, 8, 16, true, 6, 65535},
    };
    params_ = kParams[level_];
    // The harder search of a small input, at the highest level alone (the
    // lower ones are never slower than the highest).
    small_ = level_ == 3 && expected >= kSmallInputMin && expected <= kSmallInput;
    wideInput_ = expected >= kWideInputMin && expected <= kWideInputMax;
    largeInput_ = expected > kSmallInput;
    large_ = level_ == 3 && expected > kSmallInput && expected != SIZE_MAX;
    // The key starts as long as the shortest useful match, six bytes at
    // most; the last block's content may lengthen it later.
    hashBytes_ = size_t(std::min<int>(params_.shortest, kShortKey));
    hashShift_ = int(64 - 8 * hashBytes_);
    adaptiveKey_ = hashBytes_ == kShortKey;
    itemLimit_ = std::min(params_.blockItems, kCheckItems);
    wantedKey_ = hashBytes_;
    block_ = platform::AllocateLargeUncleared(kBlockBytes);
    if (!block_) throw std::bad_alloc();
    uint8_t* base = static_cast<uint8_t*>(block_);
    window_ = base;
    head_ = reinterpret_cast<int32_t*>(base + kHeadAt);
    prev_ = reinterpret_cast<int32_t*>(base + kPrevAt);
    items_ = reinterpret_cast<uint32_t*>(base + kItemsAt);
    near_ = reinterpret_cast<int32_t*>(base + kNearAt);
    marks_ = reinterpret_cast<BlockMark*>(base + kMarksAt);
    if (hashBytes_ == kTextKey) { std::fill(near_, near_ + (size_t(1) << kNearBits), -1); nearReady_ = true; }
    std::fill(std::begin(triple_), std::end(triple_), -1);
    outBegin_ = outPtr_ = base + kOutAt;
    outEnd_ = outBegin_ + kOutBytes;
    // Only the chain heads are cleared (by the first Compress, which knows
    // their number): a position's link to the one before is set whenever
    // the position is linked, before any search reads it, and the window
    // is written before it is read, but for a few bytes past the input,
    // which are cleared as the input comes (in Write and Slide). Clearing
    // all of the block would cost more than compressing a small picture.
    std::memset(window_, 0, kPastInput);
    PutBits(0x78, 8);  // deflate, 32 KiB window
    PutBits(HeaderFlags(level_), 8);
}

Deflater::~Deflater() { platform::FreeLarge(block_); }

inline uint32_t Deflater::PlainHash(size_t pos) const {
    const uint64_t v = Load64(window_ + pos) << hashShift_;
    return uint32_t((v * 0x9E3779B97F4A7C15ull) >> hashDrop_);
}

inline uint32_t Deflater::Hash(size_t pos) const {
    // Hashing as many bytes as the shortest useful match keeps the chains
    // free of candidates that could never be used.
    uint64_t v = Load64(window_ + pos) << hashShift_;
    // The byte after the key may lie past the input (it is only ever used
    // to choose a chain).
    if (runKey_ && window_[pos + 6] == window_[pos + 7] && window_[pos + 7] == window_[pos + 8]) {
        const size_t end = RunEnd(pos + 7);
        v ^= (uint64_t(end - pos) | uint64_t(window_[end]) << 16) * 0xD6E8FEB86659FD93ull;
    }
    return uint32_t((v * 0x9E3779B97F4A7C15ull) >> hashDrop_);
}

inline size_t Deflater::RunEnd(size_t pos) const {
    // Positions are hashed mostly in order, so the run last measured is
    // usually the one asked for; it is measured again only once more input
    // may have lengthened it.
    const bool known = pos >= runStart_ && pos < runEnd_ && (runEnd_ < strstart_ + lookahead_ || runEnd_ - pos >= kRunReach);
    if (!known) MeasureRun(pos);
    return std::min(runEnd_, pos + kRunReach);
}

void Deflater::MeasureRun(size_t pos) const {
    // A run goes on as far as each byte equals the one before it.
    const int64_t after = int64_t(strstart_ + lookahead_) - int64_t(pos) - 1;
    runStart_ = pos;
    runEnd_ = pos + 1 + size_t(MatchLength(window_ + pos, window_ + pos + 1, int(after)));
}

inline void Deflater::Insert(size_t pos) {
    const uint32_t h = Hash(pos);
    prev_[pos & kWindowMask] = head_[h];
    head_[h] = int32_t(pos);
}

void Deflater::InsertRange(size_t from, size_t to) {
    if (from >= to) return;
    if (!runKey_) {
        // Without runs in the key, whether a position hashes as the one
        // before is a coin toss on a screenshot: a load that waits on the
        // store just made costs less than a branch on it.
        for (size_t p = from; p < to; ++p) Insert(p);
        return;
    }
    // Inside a run every position has the same hash and each one's
    // predecessor is simply the position before it: kept in registers,
    // the head is stored once when the hash changes instead of being
    // loaded back from the store just made at every byte. Deeper in the
    // run than a key reads from its end (the run measured last), none is
    // hashed: a large input repeated exactly links every position of its
    // copies, most of them inside runs of its flat areas.
    constexpr size_t kKeyReach = 7 + kRunReach;
    uint32_t last = Hash(from);
    prev_[from & kWindowMask] = head_[last];
    for (size_t p = from + 1; p < to; ++p) {
        const uint32_t h = Hash(p);
        if (h == last) {
            prev_[p & kWindowMask] = int32_t(p - 1);
            if (p >= runStart_ && runEnd_ > p + kKeyReach) {
                const size_t deep = std::min(to, runEnd_ - kKeyReach);
                for (size_t q = p + 1; q < deep; ++q) prev_[q & kWindowMask] = int32_t(q - 1);
                p = deep - 1;
            }
            continue;
        }
        head_[last] = int32_t(p - 1);
        prev_[p & kWindowMask] = head_[h];
        last = h;
    }
    head_[last] = int32_t(to - 1);
}

void Deflater::InsertMatch(size_t from, size_t to, size_t distance) {
    // Inside a long match only its first two and last few positions are
    // linked, and, unless the match is a run, every thirty-second one
    // between (every eighth gains under one per cent in size on smooth
    // photographs for several per cent more time). A run's positions are
    // found again through any copy of it; a long repeat (often of what lies
    // a row above) is found again through a position a few bytes further.
    // Linking them all costs more than the rest of compressing a
    // well-compressing picture, and the chains they fill push the
    // candidates that differ out of reach. The text key links the last
    // eight: a screenshot's next match often begins inside the end of this
    // one; elsewhere the last four do as well (twelve for the run key of a
    // small input, kSmallLinkLast).
    constexpr size_t kLong = kShortLink, kFirst = 2, kStep = 32, kRun = 8;
    static_assert(kSmallLinkLast + kFirst <= kLong);
    const size_t last = small_ && runKey_ ? kSmallLinkLast : hashBytes_ == kTextKey ? 8 : 4;
    if (to <= from + kLong) {
        InsertRange(from, to);
        return;
    }
    if (exact_ && distance > kRun) {
        InsertLastPeriod(from, to, distance);
        return;
    }
    InsertRange(from, from + kFirst);
    if (distance > kRun) {
        size_t p = from + kFirst;
        if (small_ && runKey_)
            for (const size_t dense = std::min(to - last, from + kSmallLinkReach); p < dense; p += kSmallLinkStep) Insert(p);
        if (large_ && hashBytes_ == kTextKey) p = InsertLead(p, to - last);
        for (; p < to - last; p += kStep) Insert(p);
    } else if (exact_ && distance == 1) {
        // The run key tells a run's positions apart only by how far the run
        // goes on, up to kRunReach: those nearer its end than that.
        const size_t runEnd = RunEnd(to - 1), reach = kRunReach + 8;
        InsertRange(std::max(from + kFirst, runEnd > reach ? runEnd - reach : 0), to - last);
    }
    InsertRange(to - last, to);
}

void Deflater::Write(const uint8_t* data, size_t size) {
    while (size > 0) {
        const size_t end = strstart_ + lookahead_;
        if (end == kBuffer) {
            Slide();
            continue;
        }
        const size_t n = std::min(size, kBuffer - end);
        std::memcpy(window_ + end, data, n);
        // What the keys read past the input (it only ever chooses a chain)
        // is zeros, so that the output depends on the input alone.
        std::memset(window_ + end + n, 0, kPastInput);
        lookahead_ += n;
        data += n;
        size -= n;
        // Far below the end of the buffer, so that sliding always finds a
        // window's worth compressed.
        const size_t piece = small_ ? kSmallPiece : heads_ == 0 && wideInput_ ? kGrainSample : 0;
        if (lookahead_ >= piece) Compress(false);
    }
}

void Deflater::SumInput() {
    const size_t end = strstart_ + lookahead_;
    adler_ = UpdateAdler(adler_, window_ + summed_, end - summed_);
    summed_ = end;
}

void Deflater::Slide() {
    SumInput();
    // Whole windows at a time, so that a position keeps its place in the
    // previous-position ring; at least one window of history stays.
    const size_t shift = (strstart_ - kWindow) / kWindow * kWindow;
    summed_ -= shift;
    const size_t end = strstart_ + lookahead_;
    std::memmove(window_, window_ + shift, end - shift);
    std::memset(window_ + end - shift, 0, kPastInput);
    strstart_ -= shift;
    nextProbe_ -= std::min(nextProbe_, shift);
    probeInput_ -= std::min(probeInput_, shift);
    runStart_ = runEnd_ = 0;
    prevMatch_ -= int(shift);
    const int32_t s = int32_t(shift);
    for (size_t i = 0; i < heads_; ++i) head_[i] = head_[i] >= s ? head_[i] - s : -1;
    for (size_t i = 0; i < kWindow; ++i) prev_[i] = prev_[i] >= s ? prev_[i] - s : -1;
    for (int32_t& t : triple_) t = t >= s ? t - s : -1;
    if (nearReady_)
        for (size_t i = 0; i < (size_t(1) << kNearBits); ++i) near_[i] = near_[i] >= s ? near_[i] - s : -1;
}

// The next position's chain head is fetched from memory while this one is
// searched (the head table is larger than the nearest cache).
inline int64_t Deflater::InsertHead(size_t s, HashAhead& ahead) {
    const uint32_t h = s == ahead.pos ? ahead.hash : Hash(s);
    ahead.pos = s + 1;
    ahead.hash = Hash(ahead.pos);
    __builtin_prefetch(&head_[ahead.hash]);
    // One position ahead is too late for the table's half megabyte; a few
    // ahead the line is there in time. The key without runs is near
    // enough: with runs the prefetch may miss, never mislead.
    const uint64_t later = Load64(window_ + s + kPrefetchAhead) << hashShift_;
    __builtin_prefetch(&head_[uint32_t((later * 0x9E3779B97F4A7C15ull) >> hashDrop_)]);
    const int64_t candidate = head_[h];
    prev_[s & kWindowMask] = int32_t(candidate);
    head_[h] = int32_t(s);
    return candidate;
}

// Inlined into the loops: most calls on a photograph look at one candidate
// or none, and the call itself would cost as much.
template <bool kRuns>
__attribute__((always_inline)) inline int Deflater::LongestMatch(int64_t candidate, size_t pos, size_t end, int chain, int best, int& matchPos) const {
    const int64_t limit = pos > kMaxDistance ? int64_t(pos - kMaxDistance) : 0;
    // Without runs in the key an empty chain ends the search before
    // anything else is worked out: on a grainy picture most are empty.
    // This is the walk's own first test, taken a step earlier.
    if (!kRuns && candidate < limit) return best;
    const int maxLen = int(std::min<size_t>(kMaxMatch, end - pos));
    if (best >= maxLen) return best;
    const uint8_t* scan = window_ + pos;
    // With runs in the key a run is found again only where an earlier one
    // went on exactly as far; failing that, it is a copy of its own first
    // byte. That copy is tried first: of two matches as long, the nearer
    // costs fewer extra bits, and a run is where the longest ones lie.
    if (kRuns && pos > 0 && scan[-1] == scan[0]) {
        const int len = MatchLength(scan - 1, scan, maxLen);
        if (len > best) {
            best = len;
            matchPos = int(pos - 1);
            if (len >= params_.nice || len >= maxLen) return best;
        }
    }
    // A candidate can only be longer if it agrees on the four bytes that
    // end where the best so far stops agreeing; one compare rules most out.
    // Below four bytes (a three-byte key) only three have to agree. The
    // place and the mask are computed without a branch (best is as often
    // below three as above on such pictures), and both four-byte tests
    // are taken in one.
    const int short3 = best < 3;
    int wantAt = (best - 3) & ~((best - 3) >> 31);  // max(best - 3, 0)
    uint32_t want = Load32(scan + wantAt);
    uint32_t mask = 0xFFFFFFFFu >> (8 * short3);
    while (candidate >= limit && chain-- > 0) {
        const uint8_t* m = window_ + candidate;
        if ((((Load32(m + wantAt) ^ want) | (Load32(m) ^ Load32(scan))) & mask) == 0) {
            const int len = MatchLength(m, scan, maxLen);
            if (len > best) {
                best = len;
                matchPos = int(candidate);
                if (len >= params_.nice || len >= maxLen) break;
                wantAt = best - 3;
                want = Load32(scan + wantAt);
                mask = 0xFFFFFFFFu;
            }
        }
        candidate = prev_[size_t(candidate) & kWindowMask];
    }
    return best;
}

inline int64_t Deflater::SwapNear(size_t pos) {
    const uint32_t h = ((Load32(window_ + pos) & 0xFFFFFFu) * 0x9E3779B1u) >> (32 - kNearBits);
    const int64_t latest = near_[h];
    near_[h] = int32_t(pos);
    return latest;
}

inline int Deflater::NearMatch(int64_t near, size_t pos, size_t end, int best, int& matchPos) const {
    // None (-1), or out of reach; most positions of a key that hashes alike
    // differ in the three bytes (the table is small). Both are tested in
    // one branch: on a picture with many literals each is close to a coin
    // toss.
    const int64_t limit = pos > kMaxDistance ? int64_t(pos - kMaxDistance) : 0;
    const int64_t reach = -int64_t(near >= limit);
    const uint32_t differ = (Load32(window_ + (near & reach)) ^ Load32(window_ + pos)) & 0xFFFFFFu;
    if (differ | uint32_t(reach + 1)) return best;
    const int len = MatchLength(window_ + near, window_ + pos, int(std::min<size_t>(kMaxMatch, end - pos)));
    if (len <= best) return best;
    matchPos = int(near);
    return len;
}

inline int Deflater::Shortest() const {
    return hashBytes_ == kTextKey ? kMinMatch : std::min(params_.shortest, int(hashBytes_));
}

inline int Deflater::SearchDepth() const {
    return hashBytes_ == kTextKey && !textDeep_ ? std::max(params_.chain / kTextChainShare, 1) : params_.chain;
}

inline bool Deflater::Worth(int length, size_t distance) const {
    return (length > kMinMatch) | (distance <= kTooFar);
}

size_t Deflater::HashableEnd() const {
    const size_t end = strstart_ + lookahead_;
    return end >= hashBytes_ ? end - hashBytes_ + 1 : 0;
}

int Deflater::HashBitsFor(size_t key) const {
    if (small_ && key != kShortKey) return kSmallHashBits;
    return wide_ || (key == kShortKey && wideHeads_) ? kWideHashBits : kHashBits;
}

void Deflater::StartHeads() {
    wide_ = wideInput_ && LooksGrainy(window_, std::min(lookahead_, kGrainSample));
    SetHeads(HashBitsFor(hashBytes_));
    std::fill(head_, head_ + heads_, -1);
}

void Deflater::SetHeads(int bits) {
    heads_ = size_t(1) << bits;
    hashDrop_ = 64 - bits;
}

void Deflater::ApplyKey() {
    // The depth, the tries of the latest distances and which positions of
    // a match are linked are the search's alone; the chains stay as they are.
    textDeep_ = wantedDeep_;
    tryRecent_ = wantedRecent_;
    noise_ = wantedNoise_;
    triples_ = wantedTriples_;
    wideHeads_ = wantedWide_;
    exact_ = wantedExact_;
    const int bits = HashBitsFor(wantedKey_);
    if (wantedKey_ == hashBytes_ && wantedRuns_ == runKey_ && heads_ == size_t(1) << bits) return;
    SetHeads(bits);
    hashBytes_ = wantedKey_;
    runKey_ = wantedRuns_;
    hashShift_ = int(64 - 8 * hashBytes_);
    if (hashBytes_ == kTextKey && !nearReady_) {
        std::fill(near_, near_ + (size_t(1) << kNearBits), -1);
        nearReady_ = true;
    }
    std::fill(head_, head_ + heads_, -1);
    // Noise finds its few matches anywhere in the window, and takes its
    // table after a few kilobytes, all of which it links again.
    const size_t from = strstart_ - std::min(strstart_, noise_ ? kMaxDistance : kRekeyReach);
    InsertRange(from, std::min(strstart_, HashableEnd()));
}

void Deflater::Compress(bool flush) {
    SumInput();
    if (heads_ == 0) StartHeads();
    // A small input's first look comes early (kSmallFirstLook).
    if (small_ && adaptiveKey_ && looks_ == 0 && strstart_ >= kSmallFirstLook) {
        Checkpoint();
        itemLimit_ = std::min(params_.blockItems, itemCount_ + kCheckItems);
    }
    if (large_ && adaptiveKey_ && strstart_ >= nextProbe_ && ProbeExact()) {
        wantedKey_ = kLongKey;
        wantedRuns_ = wantedExact_ = true;
    }
    ApplyKey();
    if (params_.lazyMatching)
        triples_ ? CompressTriples(flush) : CompressLazy(flush);
    else
        CompressGreedy(flush);
}

void Deflater::CompressGreedy(bool flush) {
    // The loop's state in locals, as in CompressLazy.
    const size_t hashable = HashableEnd();
    const size_t end = strstart_ + lookahead_;
    const size_t stop = flush ? end : end - std::min(end, kMinLookahead - 1);
    const size_t keyed = end - std::min(end, size_t(hashBytes_) - 1);
    const int chain = SearchDepth(), shortest = Shortest();
    const bool skip = params_.skipLiterals;
    const bool text = hashBytes_ == kTextKey;
    const size_t nearKeyed = end - std::min<size_t>(end, kMinMatch - 1);
    size_t s = strstart_, misses = 0;
    HashAhead ahead;
    while (s < stop) {
        int64_t candidate = -1;
        if (s < keyed) candidate = InsertHead(s, ahead);
        int matchPos = 0;
        int len = runKey_ ? LongestMatch<true>(candidate, s, end, chain, shortest - 1, matchPos)
                          : LongestMatch<false>(candidate, s, end, chain, shortest - 1, matchPos);
        if (text && s < nearKeyed) {
            const int64_t near = SwapNear(s);
            if (len < int(kTextKey)) len = NearMatch(near, s, end, std::max(len, shortest - 1), matchPos);
        }
        if (!Worth(len, s - size_t(matchPos)) || len < shortest || (text && !cost_.Pays(window_ + s, len, s - size_t(matchPos)))) len = 0;
        if (len >= kMinMatch) {
            EmitMatch(len, int(s - size_t(matchPos)));
            InsertMatch(s + 1, std::min(s + size_t(len), hashable), s - size_t(matchPos));
            s += size_t(len);
            misses = 0;
        } else {
            EmitLiteral(window_[s]);
            ++s;
            // Deep in a stretch of literals (grain) every other byte is
            // passed over unsearched: at the lowest level the per-byte cost
            // of a search matters more than the few matches it would find.
            if (skip && ++misses >= kSkipAfter && s < stop) {
                EmitLiteral(window_[s]);
                ++s;
            }
        }
    }
    strstart_ = s;
    lookahead_ = end - s;
}

void Deflater::CompressLazy(bool flush) {
    const bool text = hashBytes_ == kTextKey;
    if (runKey_)
        text ? CompressLazyWith<true, true>(flush) : CompressLazyWith<true, false>(flush);
    else
        text ? CompressLazyWith<false, true>(flush) : CompressLazyWith<false, false>(flush);
}

template <bool kRuns, bool kText>
void Deflater::CompressLazyWith(bool flush) {
    // The state of the loop lives in locals: the members would be stored
    // and loaded back around every byte written to the item list.
    const size_t hashable = HashableEnd();
    const size_t end = strstart_ + lookahead_;
    // A large input's run key waits for as much input past a match as its
    // positions' keys read (how far a run goes on), so that none is linked
    // under a run cut short by the end of the input so far.
    const size_t hold = kRuns && large_ ? kMinLookahead + kRunReach + 8 : kMinLookahead - 1;
    const size_t stop = flush ? end : end - std::min(end, hold);
    const size_t keyed = end - std::min(end, size_t(hashBytes_) - 1);
    const int shortest = Shortest(), searchDepth = SearchDepth();
    Params p = params_;
    // On noise no match is worth waiting a byte for (see png_deflate_keys.cpp).
    if (noise_) p.lazy = kMinMatch;
    const size_t nearKeyed = end - std::min<size_t>(end, kMinMatch - 1);
    const bool recent = tryRecent_;
    size_t s = strstart_;
    int prevLength = prevLength_, prevMatch = prevMatch_;
    bool available = matchAvailable_;
    // The item count too, which the member would carry from one position
    // to the next through a store and a load; it is written back before
    // anything else reads it. Whether the lazy parse has a literal pending
    // is a coin toss on pictures with many: the literal is written either
    // way and counted only when wanted.
    size_t items = itemCount_;
    const auto literalIf = [&](bool wanted, uint8_t byte) {
        if (items + 1 > itemLimit_) {
            itemCount_ = items;
            ItemLimitReached();
            items = itemCount_;
        }
        items_[items] = byte;
        items += wanted;
        litCounts_[byte] += wanted;
    };
    HashAhead ahead;
    // Without runs in the key each position's hash is worked out once,
    // kPrefetchAhead positions early, where its chain head is fetched. The
    // ring keeps the hashes of [hashedTo - kPrefetchAhead, hashedTo): a
    // short match links its inside from there, and the positions after it
    // that the ring does not hold yet are hashed and fetched at once (on
    // grain a short match comes every few bytes, and the heads fetched
    // only from eight past its end would wait on memory).
    uint32_t hashes[kPrefetchAhead];
    size_t hashedTo = 0;
    while (s < stop) {
        int64_t candidate = -1;
        if (s < keyed) {
            if constexpr (kRuns) {
                candidate = InsertHead(s, ahead);
            } else {
                for (size_t q = std::max(hashedTo, s); q < s + kPrefetchAhead; ++q) {
                    hashes[q % kPrefetchAhead] = PlainHash(q);
                    __builtin_prefetch(&head_[hashes[q % kPrefetchAhead]]);
                }
                hashedTo = s + kPrefetchAhead;
                const uint32_t h = hashes[s % kPrefetchAhead];
                const uint32_t later = PlainHash(hashedTo);
                hashes[hashedTo % kPrefetchAhead] = later;
                ++hashedTo;
                __builtin_prefetch(&head_[later]);
                candidate = head_[h];
                prev_[s & kWindowMask] = int32_t(candidate);
                head_[h] = int32_t(s);
            }
        }
        // On grain (the six- and eight-byte keys without runs) most chains
        // are empty and no match is pending: the byte before is written
        // and this one held, with nothing more to work out. Screenshots and
        // plots, where that is a coin toss, take the text key's loop.
        if constexpr (!kRuns && !kText) {
            const int64_t limit = s > kMaxDistance ? int64_t(s - kMaxDistance) : 0;
            if (candidate < limit && prevLength < kMinMatch) {
                literalIf(available, window_[s - size_t(available)]);
                available = true;
                prevLength = kMinMatch - 1;
                prevMatch = 0;
                ++s;
                continue;
            }
        }
        // The best match here, if it beats the one found one byte back.
        int curLen = kMinMatch - 1, curPos = 0;
        // Every position is searched, even with an empty chain: the walk
        // then ends at once (with runs in the key the position may still
        // lie in a run). Where many chains are empty, a branch on whether
        // this one is would be taken at random, and costs more than the
        // call.
        if (prevLength < p.lazy) {
            int chain = searchDepth;
            if (prevLength >= p.good) chain >>= 2;
            const int floor = std::max(prevLength, shortest - 1);
            int found = LongestMatch<kRuns>(candidate, s, end, std::max(chain, 1), floor, curPos);
            // Where the chains found no longer match, a three-byte one at
            // the latest position with those bytes.
            if (kText && found < int(kTextKey) && s < nearKeyed) {
                found = NearMatch(SwapNear(s), s, end, found, curPos);
            }
            // The latest distances, unless the match is as long as it can
            // be and near already. A large input tries them only for a
            // match as long as it can be from farther back (a tiled
            // texture's copy some tiles back), and takes only a nearer one
            // (a longer copy farther back, two rows up where the chains
            // found the tile before, costs more distance bits than its
            // extra bytes save): tried at every shorter match too, they
            // cost a dense field of points a fifth more time. None where
            // every position is linked (the chains give the nearest first).
            if constexpr (kRuns) {
                const int maxLen = int(std::min<size_t>(kMaxMatch, end - s));
                const bool far = s - size_t(curPos) > RecentDistances::kNear;
                if (recent && !exact_ && found > floor && (large_ ? found >= maxLen && far : (found < maxLen || far))) {
                    size_t distance = s - size_t(curPos);
                    recent_.Improve(window_ + s, std::min(s, kMaxDistance), found, distance,
                                    [&](size_t d) { return MatchLength(window_ + s - d, window_ + s, maxLen); }, large_);
                    curPos = int(s - distance);
                }
            }
            bool useless = (found <= floor) | (found < shortest) | !Worth(found, s - size_t(curPos));
            if (kText && !useless) useless = !cost_.Pays(window_ + s, found, s - size_t(curPos));
            curLen = useless ? kMinMatch - 1 : found;
        }
        if (prevLength >= kMinMatch && curLen <= prevLength) {
            // The match that began one byte back wins.
            itemCount_ = items;
            EmitMatch(prevLength, int(s - 1 - size_t(prevMatch)));
            items = itemCount_;
            const size_t next = s - 1 + size_t(prevLength);
            const size_t linkTo = std::min(next, hashable);
            if (!kRuns && linkTo <= s + 1 + kShortLink) {
                for (size_t q = s + 1; q < linkTo; ++q) {
                    const uint32_t h = q < hashedTo ? hashes[q % kPrefetchAhead] : PlainHash(q);
                    prev_[q & kWindowMask] = head_[h];
                    head_[h] = int32_t(q);
                }
            } else {
                InsertMatch(s + 1, linkTo, s - 1 - size_t(prevMatch));
            }
            s = next;
            available = false;
            prevLength = kMinMatch - 1;
            continue;
        }
        literalIf(available, window_[s - size_t(available)]);
        available = true;
        prevLength = curLen;
        prevMatch = curPos;
        ++s;
    }
    itemCount_ = items;
    if (flush && available) {
        EmitLiteral(window_[s - 1]);
        available = false;
        prevLength = kMinMatch - 1;
    }
    strstart_ = s;
    lookahead_ = end - s;
    prevLength_ = prevLength;
    prevMatch_ = prevMatch;
    matchAvailable_ = available;
}

inline void Deflater::EmitLiteral(uint8_t byte) {
    if (itemCount_ + 1 > itemLimit_) ItemLimitReached();
    items_[itemCount_++] = byte;
    ++litCounts_[byte];
}

inline void Deflater::EmitMatch(int length, int distance) {
    if (itemCount_ + 2 > itemLimit_) ItemLimitReached();
    items_[itemCount_] = uint32_t(length) << 16 | uint32_t(distance);
    if (tryRecent_) recent_.Note(uint32_t(distance));
    itemCount_ += 2;
    matchedBytes_ += size_t(length);
    if (length < int(kLongKey)) shortMatchedBytes_ += size_t(length);
    ++litCounts_[257 + Symbols().length[length]];
    ++distCounts_[Symbols().Distance(distance)];
}

void Deflater::ItemLimitReached() {
    Checkpoint();
    if (itemCount_ + 2 > params_.blockItems) FlushBlock(false);
    itemLimit_ = std::min(params_.blockItems, itemCount_ + kCheckItems);
}

void Deflater::RecentCounts(uint32_t* lit, uint32_t* dist) const {
    for (int i = 0; i < 288; ++i) lit[i] = litCounts_[i] - seenLit_[i];
    for (int i = 0; i < 32; ++i) dist[i] = distCounts_[i] - seenDist_[i];
}

void Deflater::Finish() {
    Compress(true);
    uint32_t recentLit[288], recentDist[32];
    RecentCounts(recentLit, recentDist);
    SplitIfCheaper(recentLit, recentDist);
    FlushBlock(true);
    FlushBytes(false);
    Reserve(64);
    // The partial byte, then the Adler-32 from a byte boundary.
    bitcnt_ = (bitcnt_ + 7) & ~7;
    for (int k = 3; k >= 0; --k) PutBits((adler_ >> (8 * k)) & 0xFF, 8);
    FlushBytes(true);
}

}  // namespace png
