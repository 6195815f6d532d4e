// Histograms are counted into several copies of each table, which the
// pixels of a group take in turn, and added up at the end: consecutive
// pixels of a smooth picture mostly share a value, and a single table
// would make every count wait for the one before it to be stored. The
// copies hold 16-bit counts, added into 32-bit sums before any can
// overflow.
//
// The copies of one value lie side by side, so that the counts of a value
// in all its copies share a cache line: neighbouring pixels of a picture
// mostly land in a few values, and their counts then touch a few lines
// instead of one line a copy. Colour pixels count into four copies of
// each of their three tables (more copies make a busy picture slower,
// where they only spread its counts over more lines), palette images
// their indices into sixteen, mapped through the colour table once at the
// end. All of them together stay well inside the nearest cache.
//
// In a flat area of a render every pixel of a group still lands in the
// same counts. A group whose pixels are all alike is therefore counted at
// once, into the sums, after one comparison of its bytes with themselves
// shifted by a pixel.
//
// Large 8-bit pictures count pairs of neighbouring indices instead, one
// count for two pixels, in a table of all 65536 pairs. Neighbours in a
// photograph differ little, so the pairs it forms lie near the table's
// diagonal and stay in the nearest cache, and a pair seldom follows the
// same pair, so one table does without copies. Pixels that repeat every
// four (flat areas, dithers of two or four pixels) would form the same
// pairs in a row; a group of them is counted at once.
//
// The counting keeps the load ports so busy that the processor's own
// prefetching falls behind; the loops ask for the bytes a few kilobytes
// ahead themselves, and walk the rows in the order they lie in memory so
// that reading ahead at the end of a row runs into the next one.
#include "imaging/processing/color_histogram.h"

#include <emmintrin.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

namespace processing {
namespace {

// Pixels compared and counted as one group, and how far ahead to read.
constexpr int kGroup = 16;
constexpr int kAheadBytes = 4096;

// copies tables of 256 counts for each of channels samples.
template <int copies, int channels>
struct Tables {
    static constexpr int kCopies = copies;
    // Pixel x of a run counts into copy x % copies, so a run of this many
    // pixels adds at most 65535 to any count.
    static constexpr int32_t kRunPixels = 65535 * copies;
    static_assert(sizeof(uint16_t) * copies * channels * 256 <= 12288, "the copies must stay in the nearest cache");

    uint16_t counts[channels][256][copies] = {};
    uint32_t sums[channels][256] = {};
    int32_t pending = 0;  // the most any count can hold now

    // Makes room for a run of the given pixels.
    void Reserve(int32_t pixels) {
        const int32_t most = (pixels + copies - 1) / copies;
        if (pending + most > 65535) Flush();
        pending += most;
    }

    void Flush() {
        for (int c = 0; c < channels; ++c)
            for (int i = 0; i < 256; ++i)
                for (int k = 0; k < copies; ++k) sums[c][i] += counts[c][i][k];
        std::memset(counts, 0, sizeof counts);
        pending = 0;
    }
};

using ColourTables = Tables<4, 3>;
using IndexTables = Tables<16, 1>;

// True when the kGroup pixels of step bytes from p are all alike: byte i
// equals byte i + step throughout, compared 16 bytes at a time (single
// bytes: each equals the first).
template <int step>
inline bool AllAlike(const uint8_t* p) {
    auto load = [p](int i) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i)); };
    if constexpr (step == 1) {
        return _mm_movemask_epi8(_mm_cmpeq_epi8(load(0), _mm_set1_epi8(char(p[0])))) == 0xFFFF;
    } else {
        constexpr int kLast = kGroup * step - step - 16;
        __m128i all = _mm_cmpeq_epi8(load(kLast), load(kLast + step));
        for (int i = 0; i < kLast; i += 16) all = _mm_and_si128(all, _mm_cmpeq_epi8(load(i), load(i + step)));
        return _mm_movemask_epi8(all) == 0xFFFF;
    }
}

// Whether the next group is worth comparing: in a photograph hardly any
// group is flat and the comparison costs as much as counting a few pixels,
// so after a group that is not flat the next few are counted without
// looking; a flat area of a render is long enough to lose little by it.
class FlatCheck {
public:
    bool Worth() {
        if (skip_ == 0) return true;
        --skip_;
        return false;
    }
    void Missed() { skip_ = 3; }

private:
    int skip_ = 0;
};

// Calls row(p) for the first byte p of every row, lowest address first.
template <typename RowFn>
void RowsInMemoryOrder(const TzalImage& image, RowFn row) {
    const int32_t h = image.Height();
    const bool upward = h > 1 && image.ScanLine(1) < image.ScanLine(0);
    for (int32_t i = 0; i < h; ++i) row(image.ScanLine(upward ? h - 1 - i : i));
}

// Calls run(p, x, n) for the pixels x .. x + n - 1 of every row, p its
// first byte, rows lowest address first, each run short enough for the
// 16-bit counts.
template <typename T, typename RunFn>
void RunsInMemoryOrder(const TzalImage& image, T& t, RunFn run) {
    const int32_t width = image.Width();
    RowsInMemoryOrder(image, [&](const uint8_t* row) {
        for (int32_t x = 0; x < width; x += T::kRunPixels) {
            const int32_t n = std::min(width - x, T::kRunPixels);
            t.Reserve(n);
            run(row, x, n);
        }
    });
}

// step: bytes per pixel, fixed so that every sample's place is known.
template <int step>
void CountBytes(const TzalImage& image, ColourTables& t) {
    constexpr int kCopies = ColourTables::kCopies;
    auto count = [&t](const uint8_t* px, int k) {
        ++t.counts[0][px[0]][k];
        ++t.counts[1][px[1]][k];
        ++t.counts[2][px[2]][k];
    };
    RunsInMemoryOrder(image, t, [&](const uint8_t* row, int32_t x0, int32_t n) {
        const uint8_t* p = row + size_t(x0) * step;
        int32_t x = 0;
        FlatCheck flat;
        for (; x + kGroup <= n; x += kGroup, p += kGroup * step) {
            __builtin_prefetch(p + kAheadBytes);
            if (flat.Worth()) {
                if (AllAlike<step>(p)) {
                    t.sums[0][p[0]] += kGroup;
                    t.sums[1][p[1]] += kGroup;
                    t.sums[2][p[2]] += kGroup;
                    continue;
                }
                flat.Missed();
            }
#pragma GCC unroll 16
            for (int k = 0; k < kGroup; ++k) count(p + k * step, k % kCopies);
        }
        for (int k = 0; x < n; ++x, ++k, p += step) count(p, k % kCopies);
    });
}

// Whether the kGroup bytes from p repeat every four bytes: compares them
// with the bytes four further on, so four bytes past the group are read.
inline bool RepeatsEveryFour(const uint8_t* p) {
    const __m128i here = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i on = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 4));
    return _mm_movemask_epi8(_mm_cmpeq_epi8(here, on)) == 0xFFFF;
}

// 8-bit pictures with at least this many pixels are counted in pairs: the
// pair table costs a fixed time to clear and add up.
constexpr int64_t kPairPixels = int64_t(1) << 20;

// Counts of every pair of neighbouring bytes, the first of a pair in the
// low byte of its index. An image's size is a 32-bit field, so an 8-bit
// picture has fewer than 2^32 pixels and no count can overflow.
class PairTable {
public:
    // The pairs of the 8 bytes from p.
    void AddFour(const uint8_t* p) {
        uint64_t v;
        std::memcpy(&v, p, sizeof v);
        ++counts_[v & 0xFFFF];
        ++counts_[(v >> 16) & 0xFFFF];
        ++counts_[(v >> 32) & 0xFFFF];
        ++counts_[v >> 48];
    }
    void Add(const uint8_t* p) { ++counts_[p[0] | p[1] << 8]; }
    // The pairs of a group from p that repeats every four bytes: two pairs
    // in turn, or in a flat area or a dither of two one pair, counted in a
    // single step so that a run of such groups waits on one store a group.
    void AddRepeating(const uint8_t* p) {
        const uint32_t first = p[0] | p[1] << 8, second = p[2] | p[3] << 8;
        if (first == second) {
            counts_[first] += kGroup / 2;
            return;
        }
        counts_[first] += kGroup / 4;
        counts_[second] += kGroup / 4;
    }

    // Adds both bytes of every pair to sums.
    void FoldInto(uint32_t* sums) const {
        for (int second = 0; second < 256; ++second) {
            const uint32_t* row = &counts_[size_t(second) << 8];
            uint32_t all = 0;
            for (int first = 0; first < 256; ++first) {
                all += row[first];
                sums[first] += row[first];
            }
            sums[second] += all;
        }
    }

private:
    std::vector<uint32_t> counts_ = std::vector<uint32_t>(65536);
};

void CountIndexPairs(const TzalImage& image, uint32_t* sums) {
    PairTable pairs;
    const int32_t width = image.Width();
    RowsInMemoryOrder(image, [&](const uint8_t* p) {
        int32_t x = 0;
        FlatCheck repeats;
        for (; x + kGroup + 4 <= width; x += kGroup) {
            __builtin_prefetch(p + x + kAheadBytes);
            if (repeats.Worth()) {
                if (RepeatsEveryFour(p + x)) {
                    pairs.AddRepeating(p + x);
                    continue;
                }
                repeats.Missed();
            }
            for (int k = 0; k < kGroup; k += 8) pairs.AddFour(p + x + k);
        }
        for (; x + 2 <= width; x += 2) pairs.Add(p + x);
        if (x < width) ++sums[p[x]];
    });
    pairs.FoldInto(sums);
}

void CountIndices(const TzalImage& image, IndexTables& t) {
    constexpr int kCopies = IndexTables::kCopies;
    const bool fourBit = image.BitCount() == 4;
    RunsInMemoryOrder(image, t, [&](const uint8_t* row, int32_t x0, int32_t n) {
        if (fourBit) {
            for (int32_t x = x0; x < x0 + n; ++x)
                ++t.counts[0][(x & 1) ? (row[x >> 1] & 15) : (row[x >> 1] >> 4)][x % kCopies];
            return;
        }
        const uint8_t* p = row + x0;
        int32_t x = 0;
        FlatCheck flat;
        for (; x + kGroup <= n; x += kGroup) {
            __builtin_prefetch(p + x + kAheadBytes);
            if (flat.Worth()) {
                if (AllAlike<1>(p + x)) {
                    t.sums[0][p[x]] += kGroup;
                    continue;
                }
                flat.Missed();
            }
#pragma GCC unroll 16
            for (int k = 0; k < kGroup; ++k) ++t.counts[0][p[x + k]][k % kCopies];
        }
        for (int k = 0; x < n; ++x, ++k) ++t.counts[0][p[x]][k % kCopies];
    });
}

}  // namespace

void CountChannels(const TzalImage& image, uint32_t* red, uint32_t* green, uint32_t* blue) {
    const int bits = image.BitCount();
    if (bits == 24 || bits == 32) {
        auto tables = std::make_unique<ColourTables>();
        ColourTables& t = *tables;
        if (bits == 24) CountBytes<3>(image, t);
        else CountBytes<4>(image, t);
        t.Flush();
        for (int i = 0; i < 256; ++i) {
            blue[i] += t.sums[0][i];
            green[i] += t.sums[1][i];
            red[i] += t.sums[2][i];
        }
        return;
    }
    auto tables = std::make_unique<IndexTables>();
    IndexTables& t = *tables;
    if (bits == 8 && int64_t(image.Width()) * image.Height() >= kPairPixels) {
        CountIndexPairs(image, t.sums[0]);
    } else {
        CountIndices(image, t);
        t.Flush();
    }
    const platform::RGBQUAD* table = image.BitmapInfo()->bmiColors;
    const int entries = bits == 4 ? 16 : 256;
    for (int i = 0; i < entries; ++i) {
        const uint32_t n = t.sums[0][i];
        if (n == 0) continue;
        red[table[i].rgbRed] += n;
        green[table[i].rgbGreen] += n;
        blue[table[i].rgbBlue] += n;
    }
}

}  // namespace processing
