#pragma once
// The Bayer tables shared by the two demosaicing paths: which sample each
// site holds, and which means fill the two missing channels of a site.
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

// The direct path: each result row computed at once from three mosaic
// rows, whole 16-pixel groups with SIMD. Gives the same bytes as the
// scatter-and-fill path, row padding included. Call it only where the
// processor has AVX2.
void DemosaicRows(const TzalImage& mosaic, TzalImage& result, int pattern);

}  // namespace bayer
