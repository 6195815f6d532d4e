// The PNG compressor's loop for grey pixels stored as colour: whatever the
// filter, such a row is three equal bytes a pixel. On noise the six-byte
// key finds few matches there, and each pixel costs three dear literals;
// a three-byte match at the latest place with the same grey costs about
// half as much (its distance is seldom more than a few hundred bytes). The
// loop searches pixel starts only: a pixel that matches is passed over
// whole, and so is one that does not (its other two positions start no
// grey pixel), so that a third of the positions are hashed and searched,
// and the chains hold pixel starts alone (on a grey photograph the longer
// matches are then found as often, among fewer candidates).
#include "imaging/formats/png_deflate.h"

#include "imaging/formats/png_deflate_keys.h"
#include "imaging/formats/png_deflate_tables.h"
#include "imaging/formats/png_match_length.h"

#include <algorithm>
#include <bit>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace png {
namespace {

// As far back as the matcher reaches (a window less what it keeps ahead).
constexpr size_t kTripleReach = 32768 - (kMaxMatch + kMinMatch + 1);
constexpr size_t kTripleWindowMask = 32768 - 1;
// A three-byte match farther than this costs more than its literals.
constexpr size_t kTripleTooFar = 4096;
// How far ahead a chain head is fetched: eight pixels.
constexpr size_t kTripleAhead = 24;
// A match this long ends the search: on a grey photograph, whose chains
// are full, walking on for a longer one costs a twentieth of the time for
// a thousandth of the size.
constexpr int kTripleNice = 16;
// A match no longer than this has each pixel start inside it linked.
constexpr int kTripleLinkAll = 32;
// The input looked at for grey pixels: this much around the current
// position, of which one position in kGreyShare at least starts a grey
// pixel followed by another (one in three on grey pixels of three bytes,
// one in four with an alpha byte; under one in six on colour photographs,
// whose residuals are alike in flat areas, and one in millions on colour
// noise).
constexpr size_t kGreySample = 4096;
constexpr size_t kGreyShare = 5;

}  // namespace

bool Deflater::GreyTriples() const {
    // The choice is made in the middle of a compression, whose position
    // the loop keeps to itself: the input on both sides of where it began
    // stands for what came lately.
    const size_t end = strstart_ + lookahead_;
    const size_t from = strstart_ - std::min(strstart_, kGreySample / 2);
    const size_t to = std::min(end, from + kGreySample);
    if (to < from + 3) return false;
    // A grey pixel counts where another grey follows three or four bytes
    // on (with an alpha byte between): a flat stretch's runs do not count,
    // nor the residuals of a colour photograph that happen to be alike.
    const uint8_t* w = window_;
    const auto grey = [w](size_t p) { return (w[p] == w[p + 1]) & (w[p] == w[p + 2]); };
    size_t pixels = 0, p = from;
#if defined(__SSE2__)
    // Sixteen positions a step (the choice comes on every kind of picture).
    const auto load = [w](size_t at) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(w + at)); };
    const auto same = [](__m128i a, __m128i b) { return _mm_cmpeq_epi8(a, b); };
    for (; p + 16 + 7 <= to; p += 16) {
        const __m128i a0 = load(p), a3 = load(p + 3), a4 = load(p + 4), a5 = load(p + 5);
        const __m128i g0 = _mm_and_si128(same(a0, load(p + 1)), same(a0, load(p + 2)));
        const __m128i g3 = _mm_and_si128(same(a3, a4), same(a3, a5));
        const __m128i g4 = _mm_and_si128(same(a4, a5), same(a4, load(p + 6)));
        const __m128i next = _mm_or_si128(g3, _mm_andnot_si128(same(a0, a4), g4));
        const __m128i count = _mm_and_si128(g0, _mm_andnot_si128(same(a0, a3), next));
        pixels += size_t(std::popcount(unsigned(_mm_movemask_epi8(count))));
    }
#endif
    for (; p + 7 < to; ++p)
        pixels += size_t(grey(p) & (w[p] != w[p + 3]) & (grey(p + 3) | (grey(p + 4) & (w[p] != w[p + 4]))));
    return pixels * kGreyShare >= to - from;
}

void Deflater::CompressTriples(bool flush) {
    const size_t end = strstart_ + lookahead_;
    const size_t stop = flush ? end : end - std::min(end, size_t(kMaxMatch + kMinMatch));
    const size_t keyed = end - std::min(end, hashBytes_ - 1);
    const size_t hashable = HashableEnd();
    const int depth = params_.chain;
    const uint8_t* w = window_;
    // The chains' hash of a position (as PlainHash).
    const auto hash = [&](size_t pos) { return uint32_t(((Load64(w + pos) << hashShift_) * 0x9E3779B97F4A7C15ull) >> hashDrop_); };
    const auto link = [&](size_t pos) {
        const uint32_t h = hash(pos);
        const int32_t candidate = head_[h];
        prev_[pos & kTripleWindowMask] = candidate;
        head_[h] = int32_t(pos);
        return candidate;
    };
    const auto literal = [&](uint8_t byte) {
        if (itemCount_ + 1 > itemLimit_) ItemLimitReached();
        items_[itemCount_++] = byte;
        ++litCounts_[byte];
    };
    const auto match = [&](int length, size_t distance) {
        if (itemCount_ + 2 > itemLimit_) ItemLimitReached();
        items_[itemCount_] = uint32_t(length) << 16 | uint32_t(distance);
        itemCount_ += 2;
        matchedBytes_ += size_t(length);
        if (length < int(kLongKey)) shortMatchedBytes_ += size_t(length);
        ++litCounts_[257 + Symbols().length[length]];
        ++distCounts_[Symbols().Distance(int(distance))];
    };
    size_t s = strstart_;
    // What the lazy loop left pending: the match it found a byte back, or
    // the literal there.
    if (matchAvailable_) {
        if (prevLength_ >= kMinMatch) {
            const size_t distance = s - 1 - size_t(prevMatch_);
            match(prevLength_, distance);
            InsertMatch(s, std::min(s - 1 + size_t(prevLength_), hashable), distance);
            s += size_t(prevLength_) - 1;
        } else {
            literal(w[s - 1]);
        }
        matchAvailable_ = false;
        prevLength_ = kMinMatch - 1;
    }
    while (s < stop) {
        const int maxLen = int(std::min<size_t>(kMaxMatch, end - s));
        const int64_t limit = s > kTripleReach ? int64_t(s - kTripleReach) : 0;
        int len = 0;
        size_t from = 0;
        if (s < keyed) {
            // The chain head of a few pixels on is fetched while this one
            // is searched (a pixel takes a few nanoseconds, the table lies
            // beyond the nearest caches).
            if (s + kTripleAhead < keyed) __builtin_prefetch(&head_[hash(s + kTripleAhead)]);
            int64_t candidate = link(s);
            const uint64_t key = Load64(w + s) << 16;
            for (int chain = depth; candidate >= limit && chain-- > 0; candidate = prev_[size_t(candidate) & kTripleWindowMask]) {
                if ((Load64(w + candidate) << 16) != key) continue;
                const int found = ShortMatchLength(w + candidate, w + s, maxLen);
                if (found > len) {
                    len = found;
                    from = size_t(candidate);
                    if (found >= std::min(maxLen, kTripleNice)) break;
                }
            }
        }
        const uint8_t grey = w[s];
        const bool triple = s + 2 < end && w[s + 1] == grey && w[s + 2] == grey;
        if (triple) {
            const int64_t latest = triple_[grey];
            triple_[grey] = int32_t(s);
            if (len == 0 && latest >= limit && s - size_t(latest) <= kTripleTooFar) {
                len = ShortMatchLength(w + latest, w + s, maxLen);
                from = size_t(latest);
            }
        }
        if (len >= kMinMatch) {
            match(len, s - from);
            // The pixel starts inside a short match, for later searches; a
            // long one (a plot's margin) is linked as the other loops link it.
            const size_t next = s + size_t(len);
            if (len > kTripleLinkAll) {
                InsertMatch(s + 1, std::min(next, hashable), s - from);
            } else {
                for (size_t q = s + 3; q < next; q += 3) {
                    if (q < hashable) link(q);
                    if (q + 2 < end && w[q + 1] == w[q] && w[q + 2] == w[q]) triple_[w[q]] = int32_t(q);
                }
            }
            s = next;
        } else if (triple && s + 3 <= stop) {
            literal(grey);
            literal(grey);
            literal(grey);
            s += 3;
        } else {
            literal(grey);
            ++s;
        }
    }
    strstart_ = s;
    lookahead_ = end - s;
}

}  // namespace png
