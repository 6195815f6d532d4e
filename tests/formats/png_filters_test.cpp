// Undoing each row filter gives back the row it was applied to (filtered
// whole or in pieces, around the sixteen-byte steps), for every pixel
// size, on rows whose values cross the 8-bit wrap and where the
// predictor's three-way choice changes from byte to byte.
#include "imaging/formats/png_filters.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

namespace {

TEST(PNGFilters, UnfilterUndoesFilter) {
    std::mt19937 rng(3);
    for (const unsigned bpp : {1u, 2u, 3u, 4u}) {
        for (const size_t n : {size_t(1), size_t(2), size_t(3), size_t(4), size_t(7), size_t(12), size_t(19),
                               size_t(20), size_t(35), size_t(301), size_t(3000)}) {
            for (uint8_t type = 0; type <= 4; ++type) {
                for (const bool firstRow : {true, false}) {
                    std::vector<uint8_t> prev(n), raw(n), filtered(n);
                    for (size_t i = 0; i < n; ++i) {
                        // Mostly near neighbours, with jumps: every branch of the predictor.
                        prev[i] = uint8_t(rng() % 4 == 0 ? rng() : 120 + rng() % 16);
                        raw[i] = uint8_t(rng() % 4 == 0 ? rng() : prev[i] + rng() % 9 - 4);
                    }
                    png::Filter(type, raw.data(), firstRow ? nullptr : prev.data(), filtered.data(), n, bpp);
                    // Filtered in pieces, each piece's left neighbours in the one before.
                    for (const size_t piece : {size_t(1), size_t(5), size_t(17), size_t(64)}) {
                        std::vector<uint8_t> pieces(n);
                        for (size_t from = 0; from < n; from += piece)
                            png::FilterRange(type, raw.data(), firstRow ? nullptr : prev.data(), pieces.data(), from,
                                             std::min(n, from + piece), bpp);
                        EXPECT_EQ(pieces, filtered) << "bpp " << bpp << " n " << n << " type " << int(type) << " piece " << piece;
                    }
                    // A first row is undone against a row of zeros.
                    const std::vector<uint8_t> up = firstRow ? std::vector<uint8_t>(n, 0) : prev;
                    ASSERT_TRUE(png::Unfilter(type, filtered.data(), up.data(), n, bpp));
                    EXPECT_EQ(filtered, raw) << "bpp " << bpp << " n " << n << " type " << int(type)
                                             << (firstRow ? " first row" : "");
                }
            }
        }
    }
    std::vector<uint8_t> row(6), prev(6);
    EXPECT_FALSE(png::Unfilter(5, row.data(), prev.data(), 6, 3));
}

// Two Paeth rows undone together give what two single rows give, for rows
// of whole pixels and with bytes left over, from a row of zeros or data.
TEST(PNGFilters, TwoPaethRowsAtOnceMatchOneByOne) {
    std::mt19937 rng(8);
    for (const unsigned bpp : {1u, 2u, 3u, 4u}) {
        for (const size_t n : {size_t(1), size_t(5), size_t(6), size_t(7), size_t(8), size_t(9), size_t(13),
                               size_t(301), size_t(3000)}) {
            for (const bool firstRow : {true, false}) {
                std::vector<uint8_t> prev(n, 0), row(n), next(n);
                for (size_t i = 0; i < n; ++i) {
                    if (!firstRow) prev[i] = uint8_t(rng() % 4 == 0 ? rng() : 120 + rng() % 16);
                    row[i] = uint8_t(rng() % 3 == 0 ? rng() : rng() % 9);
                    next[i] = uint8_t(rng() % 3 == 0 ? rng() : rng() % 9);
                }
                std::vector<uint8_t> oneRow = row, oneNext = next;
                ASSERT_TRUE(png::Unfilter(png::kFilterPaeth, oneRow.data(), prev.data(), n, bpp));
                ASSERT_TRUE(png::Unfilter(png::kFilterPaeth, oneNext.data(), oneRow.data(), n, bpp));
                png::UnPaethTwoRows(row.data(), next.data(), prev.data(), n, bpp);
                EXPECT_EQ(row, oneRow) << "bpp " << bpp << " n " << n;
                EXPECT_EQ(next, oneNext) << "bpp " << bpp << " n " << n;
            }
        }
    }
}

// Paeth filtering takes the predictor PaethPredictor takes for every one
// of the 256^3 neighbourhoods (left, up, up-left), among them those whose
// distances pass 255. Pixels of two bytes: byte 4k + 2 has its left and
// up-left neighbours at 4k and its own byte 0, so it comes out as minus
// its predictor.
TEST(PNGFilters, PaethFilterPicksThePredictorOfEveryNeighbourhood) {
    constexpr size_t kTriples = 256 * 256, n = 4 * kTriples;
    std::vector<uint8_t> raw(n, 0), prev(n, 0), out(n);
    for (int c = 0; c < 256; ++c) {
        for (size_t t = 0; t < kTriples; ++t) {
            raw[4 * t] = uint8_t(t >> 8);  // left
            prev[4 * t] = uint8_t(c);      // up-left
            prev[4 * t + 2] = uint8_t(t);  // up
        }
        png::Filter(png::kFilterPaeth, raw.data(), prev.data(), out.data(), n, 2);
        for (size_t t = 0; t < kTriples; ++t) {
            const uint8_t want = png::PaethPredictor(uint8_t(t >> 8), uint8_t(t), uint8_t(c));
            ASSERT_EQ(uint8_t(-out[4 * t + 2]), want) << "left " << (t >> 8) << " up " << (t & 255) << " up-left " << c;
        }
    }
}

}  // namespace
