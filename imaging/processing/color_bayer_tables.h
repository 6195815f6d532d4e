#pragma once
// The Bayer tables and the pieces the row paths share: which sample each
// site holds, which means fill the two missing channels of a site, and
// the full rule for a single pixel, borders included.
#include "imaging/model/image.h"

#include <cstdint>

namespace bayer {

enum Channel : uint8_t { kBlue = 0, kGreen = 1, kRed = 2 };
enum class Mean : uint8_t { H, V, X, D };

struct Entry {
    Channel channel;
    Mean mean;
    uint8_t start;  // first column: 0 or 2 for even columns, 1 for odd ones
};

struct RowRule {
    Entry entries[4];
};

// Sample channel per pattern (1..4), row parity and column parity.
constexpr Channel kSites[4][2][2] = {
    {{kBlue, kGreen}, {kGreen, kRed}},
    {{kGreen, kBlue}, {kRed, kGreen}},
    {{kGreen, kRed}, {kBlue, kGreen}},
    {{kRed, kGreen}, {kGreen, kBlue}},
};

// The missing channels per pattern and row parity: two entries for the even
// columns, two for the odd ones.
constexpr RowRule kRules[4][2] = {
    {{{{kGreen, Mean::X, 2}, {kRed, Mean::D, 2}, {kBlue, Mean::H, 1}, {kRed, Mean::V, 1}}},
     {{{kBlue, Mean::V, 2}, {kRed, Mean::H, 2}, {kBlue, Mean::D, 1}, {kGreen, Mean::X, 1}}}},
    {{{{kBlue, Mean::H, 2}, {kRed, Mean::V, 0}, {kGreen, Mean::X, 1}, {kRed, Mean::D, 1}}},
     {{{kBlue, Mean::D, 2}, {kGreen, Mean::X, 2}, {kBlue, Mean::V, 1}, {kRed, Mean::H, 1}}}},
    {{{{kBlue, Mean::V, 0}, {kRed, Mean::H, 2}, {kBlue, Mean::D, 1}, {kGreen, Mean::X, 1}}},
     {{{kGreen, Mean::X, 2}, {kRed, Mean::D, 2}, {kBlue, Mean::H, 1}, {kRed, Mean::V, 1}}}},
    {{{{kBlue, Mean::D, 2}, {kGreen, Mean::X, 2}, {kBlue, Mean::V, 1}, {kRed, Mean::H, 1}}},
     {{{kBlue, Mean::H, 2}, {kRed, Mean::V, 2}, {kGreen, Mean::X, 1}, {kRed, Mean::D, 1}}}},
};

// What a result byte holds: the site's own sample, one of the four means,
// or nothing (0).
enum Pick : uint8_t { kSample, kH, kV, kX, kD, kNone };

struct RowPlan {
    uint8_t pick[2][3];  // [column parity][channel]
};

constexpr RowPlan PlanRow(int p, int rowParity) {
    RowPlan plan{};
    for (auto& picks : plan.pick)
        for (uint8_t& pick : picks) pick = kNone;
    for (int parity = 0; parity < 2; ++parity) plan.pick[parity][kSites[p][rowParity][parity]] = kSample;
    for (int i = 0; i < 4; ++i) {
        const Entry& e = kRules[p][rowParity].entries[i];
        plan.pick[i / 2][e.channel] = uint8_t(kH + int(e.mean));
    }
    return plan;
}

// The mosaic rows above, at and below the row being interpolated.
struct MosaicRows {
    const uint8_t* up;
    const uint8_t* mid;
    const uint8_t* down;
};

inline uint8_t MeanOf(Mean mean, const MosaicRows& in, int32_t x, int32_t right) {
    const int32_t left = x - 1;
    switch (mean) {
    case Mean::H: return uint8_t((in.mid[left] + in.mid[right]) >> 1);
    case Mean::V: return uint8_t((in.up[x] + in.down[x]) >> 1);
    case Mean::X: return uint8_t((in.up[x] + in.down[x] + in.mid[left] + in.mid[right]) >> 2);
    case Mean::D: return uint8_t((in.up[left] + in.up[right] + in.down[left] + in.down[right]) >> 2);
    }
    return 0;
}

// One pixel of an interpolated row by the full rule, borders included: an
// entry starts at its first column, and a right neighbour past the last
// column is the left one (the pixel itself for V). For rows narrower than
// a group and a pixel on either side.
template <int p, int rowParity>
inline void Pixel(const MosaicRows& in, int32_t width, int32_t x, uint8_t* out) {
    out[0] = out[1] = out[2] = 0;
    const int parity = x & 1;
    out[kSites[p][rowParity][parity]] = in.mid[x];
    for (int i = 2 * parity; i < 2 * parity + 2; ++i) {
        const Entry& e = kRules[p][rowParity].entries[i];
        if (x < e.start) continue;
        const int32_t right = x + 1 < width ? x + 1 : (e.mean == Mean::V ? x : x - 1);
        if (right < 0) continue;
        out[e.channel] = MeanOf(e.mean, in, x, right);
    }
}

// Entry i of the rule, at column x with the right neighbour given. All of
// it is known when compiling but the columns: every row has two edge
// pixels, and a narrow strip has many rows.
template <int p, int rowParity, int i>
inline void EntryAt(const MosaicRows& in, int32_t x, int32_t right, uint8_t* out) {
    constexpr Entry e = kRules[p][rowParity].entries[i];
    out[e.channel] = MeanOf(e.mean, in, x, right);
}

// Column 0 of a row of two pixels or more: its sample, and the entries
// that start there (vertical means, in two of the patterns).
template <int p, int rowParity>
inline void FirstPixel(const MosaicRows& in, uint8_t* out) {
    out[0] = out[1] = out[2] = 0;
    out[kSites[p][rowParity][0]] = in.mid[0];
    if constexpr (kRules[p][rowParity].entries[0].start == 0) EntryAt<p, rowParity, 0>(in, 0, 1, out);
    if constexpr (kRules[p][rowParity].entries[1].start == 0) EntryAt<p, rowParity, 1>(in, 0, 1, out);
}

// Column x >= 2 of the given parity, every entry of which applies, with
// the right neighbour given: x + 1 inside the row; for the last column,
// which has none, its left one.
template <int p, int rowParity, int parity>
inline void EdgePixel(const MosaicRows& in, int32_t x, int32_t right, uint8_t* out) {
    out[kSites[p][rowParity][parity]] = in.mid[x];
    EntryAt<p, rowParity, 2 * parity>(in, x, right, out);
    EntryAt<p, rowParity, 2 * parity + 1>(in, x, right, out);
}

// Columns x .. end - 1 of a row, one at a time, end the last column or
// before it: where fewer columns are left than make a group worth its cost.
template <int p, int rowParity>
inline void InnerPixels(const MosaicRows& in, int32_t x, int32_t end, uint8_t* out) {
    for (; x < end; ++x) {
        if (x & 1) EdgePixel<p, rowParity, 1>(in, x, x + 1, out + 3 * size_t(x));
        else EdgePixel<p, rowParity, 0>(in, x, x + 1, out + 3 * size_t(x));
    }
}

// The last column x >= 2.
template <int p, int rowParity>
inline void LastPixel(const MosaicRows& in, int32_t x, uint8_t* out) {
    if (x & 1) EdgePixel<p, rowParity, 1>(in, x, x - 1, out + 3 * size_t(x));
    else EdgePixel<p, rowParity, 0>(in, x, x - 1, out + 3 * size_t(x));
}

// Before the last column, fewer columns than this left over from the
// whole groups are done a pixel at a time rather than by one more group.
constexpr int32_t kFewColumns = 4;

// Makes one interpolated row: pattern and row parity are those the
// function was made for.
using RowFn = void (*)(const MosaicRows&, int32_t width, uint8_t* out);

// Rows with AVX2 (color_bayer_rows.cpp; only where the processor has it)
// and with the SSE2 every x86-64 processor has (color_bayer_plain.cpp),
// per pattern 0..3 and row parity. Both give the same bytes.
RowFn Avx2Row(int p, int rowParity);
RowFn PlainRow(int p, int rowParity);

// Each result row computed at once from three mosaic rows, whole groups
// of pixels with SIMD, on the AVX2 rows when simd is set. Every byte of
// the result is written, row padding included.
void DemosaicRows(const TzalImage& mosaic, TzalImage& result, int pattern, bool simd);

}  // namespace bayer
