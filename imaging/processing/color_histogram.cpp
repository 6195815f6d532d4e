// Histograms are counted in a plain loop into several copies of each
// table, which consecutive pixels take in turn, and added up at the end:
// consecutive pixels of a smooth picture mostly share a value, and with a
// single table every count would wait for the one before it to be stored.
// Each copy is a table of 256 32-bit counts of its own: copies laid side
// by side, the counts of one value sharing a few bytes, made some
// processors take a count and the store just before it into the same
// bytes for one another, and wait for that store, whatever the speed
// others gained from it.
//
// Where the samples of a picture seldom repeat the pixel before (a grainy
// photograph), copies only spread the counts over more memory, and how
// many pay differs from one core to another: the way is chosen by the
// picture and the processor's instruction sets (color_histogram_choice.cpp).
//
// The pixels are read eight at a time in 64-bit words and their bytes
// taken out of the words by shifts: a count is a load and a store, and a
// load of its own for every byte would add half again to the memory
// operations, which are what the loop waits for on every processor.
//
// In a flat area of a render every pixel of a group still lands in the
// same counts. A group whose pixels are all alike is therefore counted at
// once, after one comparison of its bytes with themselves shifted by a
// pixel.
//
// Large 8-bit pictures, and grainy ones from a smaller size on, count
// pairs of neighbouring indices instead, one
// count for two pixels, in a table of all 65536 pairs. Neighbours in a
// photograph differ little, so the pairs it forms lie near the table's
// diagonal and stay in the nearest cache, and a pair seldom follows the
// same pair, so one table does without copies. Pixels that repeat every
// four (flat areas, dithers of two or four pixels) would form the same
// pairs in a row; a group of them is counted at once. Noise forms pairs
// anywhere in the square of the values it takes: from a few dozen values
// on they scatter over more of the table than the nearest cache holds, and
// on some cores copies of a table count such a picture faster.
//
// The counting keeps the load ports so busy that the processor's own
// prefetching falls behind; the loops ask for the bytes a few kilobytes
// ahead themselves, and walk the rows in the order they lie in memory so
// that reading ahead at the end of a row runs into the next one.
#include "imaging/processing/color_histogram.h"

#include <emmintrin.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

namespace processing {
namespace {

// Pixels compared and counted as one group, and how far ahead to read.
constexpr int kGroup = 16;
constexpr int kAheadBytes = 4096;

// Tables lie this many counts further apart than their 256: see Tables.
constexpr int kPad = 16;

// height rows of width pixels of step bytes, row i at first + i * stride.
struct PixelRows {
    const uint8_t* first;
    size_t stride;
    int32_t width, height;
    int step;
};

// copies tables of 256 counts for each of channels samples. An image's
// size is a 32-bit field, so no count can overflow.
template <int copies, int channels>
struct Tables {
    alignas(64) uint32_t counts[copies][channels][256 + kPad] = {};

    // Adds every copy of channel c into sums, four counts at a time across
    // all copies: sums is read and written once.
    void AddInto(int c, uint32_t* sums) const {
        for (int i = 0; i < 256; i += 4) {
            __m128i all = _mm_loadu_si128(reinterpret_cast<const __m128i*>(sums + i));
            for (int k = 0; k < copies; ++k)
                all = _mm_add_epi32(all, _mm_load_si128(reinterpret_cast<const __m128i*>(&counts[k][c][i])));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(sums + i), all);
        }
    }
};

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
void RowsInMemoryOrder(const PixelRows& rows, RowFn row) {
    for (int32_t i = 0; i < rows.height; ++i) row(rows.first + size_t(i) * rows.stride);
}

// Counts the pixels of step bytes (the first `channels` bytes of each) of
// every row into t, pixel x into copy x % copies. wide: eight pixels are
// read as whole words, else byte by byte.
template <int step, int channels, int copies, bool wide>
void CountPixels(const PixelRows& rows, Tables<copies, channels>& t) {
    static_assert(kGroup % 8 == 0 && 8 % copies == 0);
    const int32_t width = rows.width;
    RowsInMemoryOrder(rows, [&](const uint8_t* row) {
        const uint8_t* p = row;
        int32_t x = 0;
        FlatCheck flat;
        for (; x + kGroup <= width; x += kGroup, p += kGroup * step) {
            __builtin_prefetch(p + kAheadBytes);
            if (flat.Worth()) {
                if (AllAlike<step>(p)) {
                    for (int c = 0; c < channels; ++c) t.counts[0][c][p[c]] += kGroup;
                    continue;
                }
                flat.Missed();
            }
            for (int half = 0; half < kGroup; half += 8) {
                const uint8_t* q = p + half * step;
                // Each word on its own, so that it stays in a register.
                uint64_t words[step];
                if constexpr (wide)
                    for (int k = 0; k < step; ++k) std::memcpy(&words[k], q + 8 * k, 8);
#pragma GCC unroll 32
                for (int i = 0; i < 8 * step; ++i) {
                    if (i % step >= channels) continue;
                    const uint32_t v = wide ? uint32_t(words[i / 8] >> (8 * (i % 8))) & 0xFF : q[i];
                    ++t.counts[(i / step) % copies][i % step][v];
                }
            }
        }
        for (int k = 0; x < width; ++x, ++k, p += step)
            for (int c = 0; c < channels; ++c) ++t.counts[k % copies][c][p[c]];
    });
}

// Whether the kGroup bytes from p repeat every four bytes: compares them
// with the bytes four further on, so four bytes past the group are read.
inline bool RepeatsEveryFour(const uint8_t* p) {
    const __m128i here = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i on = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 4));
    return _mm_movemask_epi8(_mm_cmpeq_epi8(here, on)) == 0xFFFF;
}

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

// The counting loops stay out of line: inlined into the choice of way,
// where each is called once, the pair loop was compiled into one that
// counted a flat picture a third slower.
[[gnu::noinline]] void CountIndexPairs(const PixelRows& rows, uint32_t* sums) {
    PairTable pairs;
    const int32_t width = rows.width;
    RowsInMemoryOrder(rows, [&](const uint8_t* p) {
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

// The counts of 3- or 4-byte pixels, blue, green, red, added to sums.
template <int copies, bool wide>
void CountColour(const PixelRows& rows, uint32_t* const sums[3]) {
    auto t = std::make_unique<Tables<copies, 3>>();
    if (rows.step == 3) CountPixels<3, 3, copies, wide>(rows, *t);
    else CountPixels<4, 3, copies, wide>(rows, *t);
    for (int c = 0; c < 3; ++c) t->AddInto(c, sums[c]);
}

// The counts of the indices of an 8-bit image, added to sums.
template <int copies, bool wide>
[[gnu::noinline]] void CountIndices(const PixelRows& rows, uint32_t* sums) {
    Tables<copies, 1> t;  // a few kilobytes: no allocation for a small picture to pay
    CountPixels<1, 1, copies, wide>(rows, t);
    t.AddInto(0, sums);
}

void CountFourBit(const PixelRows& rows, uint32_t* sums) {
    const int32_t width = rows.width;
    RowsInMemoryOrder(rows, [&](const uint8_t* row) {
        for (int32_t x = 0; x < width; ++x) ++sums[(x & 1) ? (row[x >> 1] & 15) : (row[x >> 1] >> 4)];
    });
}

// The rows of an image, lowest address first. Rows of 8 bits and more
// that follow each other without padding are one row: a narrow picture
// would otherwise pay a row's start and its last few pixels, counted one
// at a time, every few dozen pixels.
PixelRows RowsOf(const TzalImage& image) {
    const int32_t h = image.Height();
    const uint8_t* top = image.ScanLine(0);
    const uint8_t* bottom = image.ScanLine(h - 1);
    const uint8_t* first = std::min(top, bottom);
    const size_t stride = h > 1 ? size_t(std::max(top, bottom) - first) / size_t(h - 1) : 0;
    const int step = std::max(1, image.BitCount() / 8);
    const int64_t pixels = int64_t(image.Width()) * h;
    if (image.BitCount() >= 8 && h > 1 && stride == size_t(image.Width()) * size_t(step) &&
        pixels <= std::numeric_limits<int32_t>::max())
        return {first, stride * size_t(h), int32_t(pixels), 1, step};
    return {first, stride, image.Width(), h, step};
}

// Adds the counts of the first three bytes of every 3- or 4-byte pixel to
// sums (blue, green, red), counted the way named (Best and Pairs count as
// FourTablesWide).
[[gnu::noinline]] void CountColourRows(const PixelRows& rows, HistogramWay way, uint32_t* const sums[3]) {
    switch (way) {
    case HistogramWay::OneTable: CountColour<1, false>(rows, sums); break;
    case HistogramWay::TwoTables: CountColour<2, false>(rows, sums); break;
    case HistogramWay::FourTables: CountColour<4, false>(rows, sums); break;
    case HistogramWay::EightTablesWide: CountColour<8, true>(rows, sums); break;
    case HistogramWay::Best:
    case HistogramWay::Pairs:
    case HistogramWay::FourTablesWide: CountColour<4, true>(rows, sums); break;
    }
}

// The counts of an 8-bit image's indices counted the way named (Best as
// EightTablesWide), added to indices.
void CountIndexRows(const PixelRows& rows, HistogramWay way, uint32_t* indices) {
    switch (way) {
    case HistogramWay::OneTable: CountIndices<1, false>(rows, indices); break;
    case HistogramWay::TwoTables: CountIndices<2, false>(rows, indices); break;
    case HistogramWay::FourTables: CountIndices<4, false>(rows, indices); break;
    case HistogramWay::FourTablesWide: CountIndices<4, true>(rows, indices); break;
    case HistogramWay::Pairs: CountIndexPairs(rows, indices); break;
    case HistogramWay::Best:
    case HistogramWay::EightTablesWide: CountIndices<8, true>(rows, indices); break;
    }
}

// How many of the n bytes from a equal those from b. Each equal byte adds
// one to a byte of a counter, summed before it could wrap: a count of the
// bits of every comparison would be a call of its own on processors where
// the compiler may not assume a popcount instruction.
uint64_t EqualBytes(const uint8_t* a, const uint8_t* b, size_t n) {
    auto load = [](const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); };
    uint64_t same = 0;
    size_t i = 0;
    while (n - i >= 16) {
        const size_t blocks = std::min<size_t>((n - i) / 16, 255);
        __m128i counts = _mm_setzero_si128();
        for (size_t k = 0; k < blocks; ++k, i += 16)
            counts = _mm_sub_epi8(counts, _mm_cmpeq_epi8(load(a + i), load(b + i)));
        const __m128i sums = _mm_sad_epu8(counts, _mm_setzero_si128());
        same += uint64_t(_mm_cvtsi128_si32(sums)) + uint64_t(_mm_extract_epi16(sums, 4));
    }
    for (; i < n; ++i) same += a[i] == b[i];
    return same;
}

// The lines of the pair table that a sample of pairs falls on. Per line:
// its count in the sample so far in the high half, its count in the
// stretch being added in the low half (back to zero after the stretch).
class SampleLines {
public:
    // Adds the stretch of pairs from p (2 * pairs bytes, pairs up to
    // kMostPairs) and returns the sum, over its pairs, of the line's
    // counts before each: the pairs met before on the same line in the
    // whole sample times 2^16, plus those of this stretch. New lines are
    // counted only until there are enough of them, which is all that is
    // asked of the number.
    uint64_t AddStretch(const uint8_t* p, int32_t pairs, uint64_t enoughLines) {
        int32_t i = 0;
        // A pair's line is its 16-bit index over 16: eight at a time.
        for (; i + 8 <= pairs; i += 8)
            _mm_store_si128(reinterpret_cast<__m128i*>(line_ + i),
                            _mm_srli_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 2 * i)), 4));
        for (; i < pairs; ++i) line_[i] = uint16_t((p[2 * i] | p[2 * i + 1] << 8) >> 4);
        const uint64_t before = lines_ < enoughLines ? Add<true>(pairs) : Add<false>(pairs);
#pragma GCC unroll 8
        for (i = 0; i < pairs; ++i) counts_[line_[i]] &= 0xFFFF0000u;
        return before;
    }
    uint64_t Lines() const { return lines_; }

    static constexpr int32_t kMostPairs = 128;

private:
    template <bool countLines>
    uint64_t Add(int32_t pairs) {
        uint64_t before = 0;
#pragma GCC unroll 8
        for (int32_t i = 0; i < pairs; ++i) {
            uint32_t& c = counts_[line_[i]];
            before += c;
            if constexpr (countLines) lines_ += c == 0;
            c += 0x10001;
        }
        return before;
    }

    alignas(64) uint32_t counts_[4096] = {};
    alignas(16) uint16_t line_[kMostPairs];
    uint64_t lines_ = 0;
};

// Whether the 256 entries of table are the grey ramp, entry i of red,
// green and blue i (whatever their fourth bytes), four at a time.
bool IsGreyRamp(const platform::RGBQUAD* table) {
    static_assert(sizeof(platform::RGBQUAD) == 4);
    const __m128i colour = _mm_set1_epi32(0x00FFFFFF), four = _mm_set1_epi32(4 * 0x010101);
    __m128i want = _mm_setr_epi32(0, 0x010101, 2 * 0x010101, 3 * 0x010101);
    __m128i same = _mm_set1_epi32(-1);
    for (int i = 0; i < 256; i += 4, want = _mm_add_epi32(want, four)) {
        const __m128i entries = _mm_loadu_si128(reinterpret_cast<const __m128i*>(table + i));
        same = _mm_and_si128(same, _mm_cmpeq_epi32(_mm_and_si128(entries, colour), want));
    }
    return _mm_movemask_epi8(same) == 0xFFFF;
}

// Adds the counts of a grey picture's indices to each channel: its table
// is the ramp, so index i is value i everywhere. Four counts at a time,
// where a table of any colours takes three scattered additions an index.
void AddGrey(const uint32_t* indices, uint32_t* red, uint32_t* green, uint32_t* blue) {
    for (uint32_t* sums : {red, green, blue})
        for (int i = 0; i < 256; i += 4) {
            auto at = [&](uint32_t* p) { return reinterpret_cast<__m128i*>(p + i); };
            const __m128i n = _mm_load_si128(reinterpret_cast<const __m128i*>(indices + i));
            _mm_storeu_si128(at(sums), _mm_add_epi32(_mm_loadu_si128(at(sums)), n));
        }
}

}  // namespace

// Whether the picture repeats itself: the share of its samples equal to
// the same sample of the pixel before, estimated from up to sixteen rows
// spread over it, is at least a sixth (grainy photographs measured 0.02 to
// 0.13, smooth ones and renders 0.2 and more). Consecutive counts of one value
// then wait for each other unless copies take them in turn; where values
// seldom repeat, copies only spread the counts over more memory.
bool HistogramRepeating(const TzalImage& image) {
    const int step = image.BitCount() / 8;
    const int32_t h = image.Height();
    const size_t bytes = size_t(image.Width()) * size_t(step);
    if (bytes <= size_t(step)) return false;
    const size_t compared = bytes - size_t(step);
    uint64_t same = 0, all = 0;
    const int32_t every = std::max<int32_t>(1, h / 16);
    for (int32_t y = every / 2; y < h; y += every) {
        const uint8_t* p = image.ScanLine(y);
        same += EqualBytes(p, p + step, compared);
        all += compared;
    }
    return same * 6 >= all;
}

// The pair table's lines of 64 bytes (sixteen counts) each pair of a
// sample falls on, counted over the sample and over its stretch. Pairs
// that fall on 176 or more lines of 2048 missed the nearest cache often
// enough to lose against copies of a table (noise pictures measured: 157
// and fewer counted faster in pairs, 188 and more in copies). The sample
// is a fixed cost on every grainy 8-bit picture from 1/8 MP, where it
// came to some 7 per cent of the count: each pair is one count in one table,
// and a stretch's counts are taken back out after it rather than told
// apart from older ones pair by pair.
bool HistogramPairsScattered(const TzalImage& image, bool asNoise) {
    constexpr int32_t kSample = 2048, kStretch = SampleLines::kMostPairs, kScatteredLines = 176, kMostStretches = 255;
    if (image.BitCount() != 8) return false;
    const int32_t h = image.Height();
    const int32_t stretch = std::min(kStretch, image.Width() / 2);
    if (stretch < 1 || h < 1) return false;
    const int32_t rows = std::min({h, (kSample + stretch - 1) / stretch, kMostStretches});
    const int32_t every = h / rows;
    const int32_t first = 2 * ((image.Width() / 2 - stretch) / 2);  // the middle of a row
    const uint64_t pairs = uint64_t(rows) * uint64_t(stretch);
    const uint64_t enoughLines = (uint64_t(kScatteredLines) * pairs + kSample - 1) / kSample;
    SampleLines sample;
    uint64_t sameAll = 0, sameStretch = 0;
    for (int32_t r = 0; r < rows; ++r) {
        const uint64_t before = sample.AddStretch(image.ScanLine(every / 2 + r * every) + first, stretch, enoughLines);
        // A stretch has fewer than 2^16 pairs of pairs: its own share of
        // before never carries into the share of the whole sample.
        sameStretch += before & 0xFFFF;
        sameAll += before >> 16;
    }
    // Pairs of pairs, in the sample and within stretches.
    const uint64_t pairsAll = pairs * (pairs - 1) / 2;
    const uint64_t pairsStretch = uint64_t(rows) * uint64_t(stretch) * uint64_t(stretch - 1) / 2;
    // Grainy photographs measured 1.6 times the sample's share and more
    // within a stretch, noise 0.8 to 1.1.
    const uint64_t stretchQuarters = asNoise ? 5 : 8;
    return sample.Lines() >= enoughLines && 4 * sameStretch * pairsAll <= stretchQuarters * sameAll * pairsStretch;
}

void CountChannels(const TzalImage& image, uint32_t* red, uint32_t* green, uint32_t* blue) {
    CountChannels(image, red, green, blue, HistogramWay::Best);
}

void CountChannels(const TzalImage& image, uint32_t* red, uint32_t* green, uint32_t* blue, HistogramWay way) {
    const int bits = image.BitCount();
    const PixelRows rows = RowsOf(image);
    if (way == HistogramWay::Best) way = ChosenHistogramWay(image);
    if (bits == 24 || bits == 32) {
        uint32_t* const sums[3] = {blue, green, red};
        CountColourRows(rows, way, sums);
        return;
    }
    alignas(16) uint32_t indices[256] = {};
    if (bits == 4) CountFourBit(rows, indices);
    else CountIndexRows(rows, way, indices);
    const platform::RGBQUAD* table = image.BitmapInfo()->bmiColors;
    if (bits == 8 && IsGreyRamp(table)) {
        AddGrey(indices, red, green, blue);
        return;
    }
    const int entries = bits == 4 ? 16 : 256;
    for (int i = 0; i < entries; ++i) {
        const uint32_t n = indices[i];
        if (n == 0) continue;
        red[table[i].rgbRed] += n;
        green[table[i].rgbGreen] += n;
        blue[table[i].rgbBlue] += n;
    }
}

}  // namespace processing
