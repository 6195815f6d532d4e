#pragma once
// Comparator networks of the fast median filters. A comparator {a, b} leaves
// the smaller of its two values at a and the larger at b.
//
// By the 0-1 principle a comparator network selects correctly for every
// input once it does so for every input of zeros and ones (restricted to the
// same kind of input, here: columns already sorted), so the tests prove both
// networks exhaustively.
#include <array>
#include <cstdint>

namespace mediannet {

struct Comparator {
    uint8_t a, b;
};

// Sorts five values ascending (the nine-comparator optimum).
inline constexpr std::array<Comparator, 9> kSort5 = {{
    {0, 1}, {3, 4}, {2, 4}, {2, 3}, {0, 3}, {0, 2}, {1, 4}, {1, 3}, {1, 2},
}};

// The median of a 5 x 5 window whose five columns are each sorted already:
// input 5 k + j is the k-th smallest sample of window column j, and the
// median ends at index kMedian25 (the rank-12 sample, 0-based).
//
// Made from the classical sort-rows-then-candidates argument: the samples of
// equal rank are sorted across the columns, which leaves rows and columns
// sorted; then a sample with at least 14 others known to be above (or below)
// it cannot be the median, leaving 13 candidates whose middle one is taken
// by Batcher's odd-even merge network. Comparators that never exchange on a
// column-sorted input, and those the middle output does not depend on, were
// dropped: 70 remain of the 94 that argument gives (against 153 for a
// pruned Batcher network on the raw window).
inline constexpr int kMedian25 = 12;
inline constexpr std::array<Comparator, 70> kMedian25SortedColumns = {{
    {0, 1},   {3, 4},   {2, 4},   {2, 3},   {0, 3},   {1, 4},   {1, 3},   {5, 6},   {8, 9},   {7, 9},
    {7, 8},   {5, 8},   {5, 7},   {6, 9},   {6, 8},   {6, 7},   {10, 11}, {13, 14}, {12, 14}, {12, 13},
    {10, 13}, {10, 12}, {11, 14}, {11, 13}, {11, 12}, {15, 16}, {18, 19}, {17, 19}, {17, 18}, {15, 18},
    {15, 17}, {16, 19}, {16, 18}, {16, 17}, {20, 21}, {23, 24}, {22, 24}, {22, 23}, {20, 23}, {20, 22},
    {21, 24}, {21, 23}, {21, 22}, {9, 11},  {17, 20}, {3, 7},   {4, 8},   {11, 13}, {4, 7},   {11, 12},
    {16, 17}, {3, 9},   {4, 11},  {7, 9},   {8, 11},  {4, 7},   {8, 9},   {11, 12}, {20, 21}, {3, 15},
    {4, 16},  {7, 17},  {8, 20},  {9, 21},  {9, 15},  {11, 16}, {12, 17}, {8, 11},  {12, 15}, {11, 12},
}};

}  // namespace mediannet
