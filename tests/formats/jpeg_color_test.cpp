/*
 * Checks the JPEG colour conversion against its own lookup tables and against the single-pixel
 * BgrToYcc formula. Each row test runs three times, on the scalar, SSE2 and AVX2 paths chosen
 * through TzalDCT's global switches, and turns both switches back on at the end so later tests run
 * with them on. Every expected value comes from the tables or from BgrToYcc, so the vector paths
 * must match them bit for bit. The last test checks the large-block allocator.
 */
#include "imaging/formats/dct.h"
#include "imaging/formats/jpeg_color.h"
#include "platform/large_memory.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace {

// Saturates to one byte, the way the expected pixels of the row test are built.
uint8_t Clamp(int v) { return uint8_t(std::clamp(v, 0, 255)); }

TEST(JpegColor, TablesAreCentredOn128) {
    // Each table is indexed by a chroma byte and holds the offset for that byte minus 128, so
    // index 128 adds nothing.
    const JpegColorTables& t = ColorTables();
    EXPECT_EQ(t.CbToB[128], 0);
    EXPECT_EQ(t.CrToR[128], 0);
    EXPECT_EQ(t.CbToG[128], 0);
    EXPECT_EQ(t.CrToG[128], 0);
    // Cb 255 is 127 above the centre, and 1.771 x 127 rounds to 225; Cr 0 is 128 below it, and
    // 1.4022 x -128 rounds to -179.
    EXPECT_EQ(t.CbToB[255], std::lrint(1.771f * 127.0f));
    EXPECT_EQ(t.CrToR[0], std::lrint(1.4022f * -128.0f));
    // Neutral colours stay neutral both ways.
    for (int v : {0, 1, 127, 128, 200, 255}) {
        uint8_t y, cb, cr;
        BgrToYcc(uint8_t(v), uint8_t(v), uint8_t(v), y, cb, cr);
        EXPECT_EQ(cb, 128);
        EXPECT_EQ(cr, 128);
        EXPECT_NEAR(y, v, 1);
    }
    uint8_t y, cb, cr;
    // The arguments are in B, G, R order, so 255, 0, 0 is full blue, and its Cb is clipped to 255.
    BgrToYcc(255, 0, 0, y, cb, cr);  // pure blue: Cb would round to 256
    EXPECT_EQ(cb, 255);
}

// The row conversion gives exactly what the tables give, on the scalar,
// SSE2 and SSSE3 paths (the last where the CPU has AVX2).
TEST(JpegColor, RowConversionMatchesTheTables) {
    std::mt19937 rng(3);
    const JpegColorTables& t = ColorTables();
    for (int path = 0; path < 3; ++path) {
        TzalDCT::SetUseSIMD(path > 0);
        TzalDCT::SetUseAVX2(path == 2);
        for (int hFactor : {1, 2, 3, 4})
            for (int width : {1, 7, 8, 9, 15, 16, 17, 37, 64, 100, 800}) {
                // Each plane has eight spare pixels, and out and expect both start as 0xA5, so any
                // write past 3 x width bytes makes them differ.
                const int n = width + 8;
                std::vector<uint8_t> y(n), cb(n), cr(n), out(3 * size_t(n), 0xA5), expect(3 * size_t(n), 0xA5);
                for (int i = 0; i < n; ++i) {
                    y[i] = uint8_t(rng());
                    cb[i] = uint8_t(rng());
                    cr[i] = uint8_t(rng());
                }
                YccRowToBgr(y.data(), cb.data(), cr.data(), hFactor, out.data(), width);
                for (int x = 0; x < width; ++x) {
                    // Chroma is shared by hFactor neighbouring pixels: with factor 2, pixels 4 and
                    // 5 both read chroma index 2.
                    const int c = x / hFactor;
                    expect[3 * x] = Clamp(y[x] + t.CbToB[cb[c]]);
                    expect[3 * x + 1] = Clamp(y[x] - t.CbToG[cb[c]] - t.CrToG[cr[c]]);
                    expect[3 * x + 2] = Clamp(y[x] + t.CrToR[cr[c]]);
                }
                ASSERT_EQ(out, expect) << "path " << path << " factor " << hFactor << " width " << width;
            }
    }
    // Both switches go back on, so the tests after this one run with them on.
    TzalDCT::SetUseSIMD(true);
    TzalDCT::SetUseAVX2(true);
}

// The writer's row conversion gives what the one-colour formula gives on
// the scalar, SSE2 and AVX2 paths, for every colour (one row per blue
// level, 3- and 4-byte pixels) and for short rows ending inside a group.
TEST(JpegColor, WriterRowMatchesTheFormula) {
    struct Row {
        int pixelBytes;
        std::vector<uint8_t> bytes;
    };
    std::vector<Row> rows;
    for (int pixelBytes : {3, 4})
        for (int blue = 0; blue < 256; blue += pixelBytes == 3 ? 1 : 15) {
            // A 65536-pixel row covers every green and red pair for one blue level. The 3-byte
            // rows take every blue level; the 4-byte rows take every fifteenth, 0 to 255 in 18
            // rows, and leave the fourth byte as 0xA5.
            Row row{pixelBytes, std::vector<uint8_t>(size_t(65536) * pixelBytes, 0xA5)};
            for (size_t i = 0; i < 65536; ++i) {
                row.bytes[i * pixelBytes] = uint8_t(blue);
                row.bytes[i * pixelBytes + 1] = uint8_t(i);
                row.bytes[i * pixelBytes + 2] = uint8_t(i >> 8);
            }
            rows.push_back(std::move(row));
        }
    std::mt19937 rng(5);
    for (int pixelBytes : {3, 4})
        for (int width : {1, 3, 4, 5, 7, 8, 9, 15, 17, 19}) {
            Row row{pixelBytes, std::vector<uint8_t>(size_t(width) * pixelBytes)};
            for (auto& b : row.bytes) b = uint8_t(rng());
            row.bytes[0] = 255;  // blue extremes too
            rows.push_back(std::move(row));
        }
    for (int path = 0; path < 3; ++path) {
        TzalDCT::SetUseSIMD(path > 0);
        TzalDCT::SetUseAVX2(path == 2);
        for (const Row& row : rows) {
            const int width = int(row.bytes.size()) / row.pixelBytes;
            std::vector<uint8_t> y(width), cb(width), cr(width);
            BgrRowToYcc(row.bytes.data(), row.pixelBytes, width, y.data(), cb.data(), cr.data());
            for (int x = 0; x < width; ++x) {
                uint8_t ey, ecb, ecr;
                const uint8_t* p = row.bytes.data() + size_t(x) * row.pixelBytes;
                BgrToYcc(p[0], p[1], p[2], ey, ecb, ecr);
                ASSERT_TRUE(y[x] == ey && cb[x] == ecb && cr[x] == ecr)
                    << "path " << path << " pixel bytes " << row.pixelBytes << " colour " << int(p[0]) << ","
                    << int(p[1]) << "," << int(p[2]);
            }
        }
    }
    TzalDCT::SetUseSIMD(true);
    TzalDCT::SetUseAVX2(true);
}

TEST(LargeMemory, BlocksAreZeroedAndFreed) {
    // Sizes of 1 byte, 1000 bytes and 5 MiB. Each block must be 64-byte aligned and zeroed, which
    // is sampled every 4093 bytes.
    for (size_t bytes : {size_t(1), size_t(1000), size_t(5) << 20}) {
        auto* p = static_cast<uint8_t*>(platform::AllocateLarge(bytes));
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 64, 0u);
        for (size_t i = 0; i < bytes; i += 4093) ASSERT_EQ(p[i], 0);
        // Writing the last byte checks that the whole size can be used.
        p[bytes - 1] = 1;
        platform::FreeLarge(p);
    }
    // FreeLarge must accept a null pointer.
    platform::FreeLarge(nullptr);
}

}  // namespace
