/*
 * Checks TzalImageColor::Threshold for methods 0 to 5 on grey sources. The helper either hands the
 * method a prepared 8-bit grey result or takes the bi-level image it makes. The level is passed by
 * reference, so computed levels can be read back. The tests cover the strict "above level" rule,
 * SIMD and plain agreement, computed levels, tiled grids and refused source depths.
 */
#include "imaging/processing/image_color.h"
#include "processing/color_test_images.h"

#include <gtest/gtest.h>
#include <random>

using namespace colortest;

namespace {

struct Outcome {
    std::unique_ptr<TzalImage> result;
    uint16_t level;
};

// With resultBits 8 the method writes into the prepared GREY8 image. With resultBits 1 the helper
// takes ownership of the image the method made.
Outcome Threshold(TzalImage* src, uint8_t method, uint16_t level, int resultBits, bool simd = true,
              uint16_t cols = 4, uint16_t rows = 4) {
    TzalImageColor color;
    color.SetHasMMX(simd);
    color.SetSourceImage(0, src);
    Outcome run{nullptr, level};
    if (resultBits == 8) {
        run.result = Make(src->Width(), src->Height(), IF_GREY8);
        color.SetResultImage(run.result.get());
    }
    color.Threshold(method, run.level, cols, rows);
    if (resultBits == 1) run.result.reset(color.ResultImage());
    return run;
}

// Pixels are packed most significant bit first, eight to a byte.
int Bit(TzalImage& img, int x, int y) { return (img.ScanLine(y)[x / 8] >> (7 - x % 8)) & 1; }

}  // namespace

TEST(Threshold, LevelMethodSimdAndPlainAgree) {
    for (int width : {3, 17, 40}) {
        auto src = Make(width, 3, IF_GREY8);
        std::mt19937 rng(width);
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < width; ++x) src->ScanLine(y)[x] = uint8_t(rng());
        // Puts 128 and 129 next to each other so the strict comparison is tested right at the
        // level.
        src->ScanLine(0)[0] = 128;
        src->ScanLine(0)[1] = 129;
        Outcome fast = Threshold(src.get(), 0, 128, 8, true);
        Outcome plain = Threshold(src.get(), 0, 128, 8, false);
        // Compares whole buffers, row padding included.
        const uint32_t bytes = src->BitmapInfo()->bmiHeader.biSizeImage;
        EXPECT_TRUE(std::equal(fast.result->Bits(), fast.result->Bits() + bytes, plain.result->Bits()));
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < width; ++x)
                ASSERT_EQ(plain.result->ScanLine(y)[x], src->ScanLine(y)[x] > 128 ? 255 : 0);
        EXPECT_EQ(plain.result->ScanLine(0)[0], 0) << "128 is not above 128";
        Outcome bits = Threshold(src.get(), 0, 128, 1);
        EXPECT_EQ(bits.result->ImageFormat(), IF_BW);
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < width; ++x) ASSERT_EQ(Bit(*bits.result, x, y), src->ScanLine(y)[x] > 128);
        // Pixel 1 is 129, above 128, so its bit is set and it reads as white.
        EXPECT_EQ(bits.result->Pixel(1, 0), platform::RGB(255, 255, 255)) << "a set bit is white";
    }
}

TEST(Threshold, IsoDataFindsTheMidpoint) {
    auto src = Grey8(4, 1, {50, 150, 50, 150});
    Outcome run = Threshold(src.get(), 1, 0, 8);
    // Two equal classes at 50 and 150 settle on their midpoint, 100, and 150 lies above it.
    EXPECT_EQ(run.level, 100);
    EXPECT_EQ(run.result->ScanLine(0)[1], 255);
}

TEST(Threshold, BackgroundSymmetryClampsItsPercentage) {
    auto src = Grey8(4, 2, {10, 10, 10, 10, 10, 200, 220, 240});
    TzalImageColor color;
    color.SetSourceImage(0, src.get());
    uint16_t level = 150;
    // 150 is beyond 100, so it is clamped to 99 as a percentage.
    color.Threshold(2, level, 1, 1);
    std::unique_ptr<TzalImage> out(color.ResultImage());
    // 99 %: the scan from the top reaches the peak (the highest of the equal
    // smoothed maxima 9..11) and stops there.
    EXPECT_EQ(level, 11);
    // The five 10s, smoothed over three bins, leave 5/3 = 1 in bin 10.
    EXPECT_EQ(color.BlueHistogram()[10], 5u / 3u) << "smoothed histogram";
    // 10 %: the percentile lies far above the dark peak, 2 * 11 - 240 < 0.
    level = 10;
    color.Threshold(2, level, 1, 1);
    // A negative level is clamped to zero.
    EXPECT_EQ(level, 0);
}

TEST(Threshold, LocalMethodsOnTinyAndWideGrids) {
    std::mt19937 rng(2);
    auto src = Make(9, 7, IF_GREY8);
    for (int y = 0; y < 7; ++y)
        for (int x = 0; x < 9; ++x) src->ScanLine(y)[x] = uint8_t(rng());
    for (uint8_t method : {3, 4, 5}) {
        // Grids of 0 tiles and of more tiles than pixels must still give a result.
        for (uint16_t tiles : {0, 1, 3, 200}) {
            Outcome eight = Threshold(src.get(), method, 0, 8, true, tiles, tiles);
            Outcome one = Threshold(src.get(), method, 0, 1, true, tiles, tiles);
            ASSERT_TRUE(eight.result && one.result);
            for (int y = 0; y < 7; ++y)
                for (int x = 0; x < 9; ++x) {
                    const uint8_t v = eight.result->ScanLine(y)[x];
                    ASSERT_TRUE(v == 0 || v == 255);
                    // A pixel equal to its level is 255 in 8 bits but clear in 1 bit.
                    if (!v) {
                        ASSERT_EQ(Bit(*one.result, x, y), 0);
                    }
                }
        }
    }
    auto dot = Grey8(1, 1, {77});
    Outcome tiny = Threshold(dot.get(), 4, 0, 8, true, 8, 8);
    EXPECT_TRUE(tiny.result);
}

TEST(Threshold, StatisticTileOfTwoValues) {
    auto src = Grey8(4, 4, {0, 0, 200, 200, 0, 0, 200, 200, 0, 0, 200, 200, 0, 0, 200, 200});
    Outcome run = Threshold(src.get(), 5, 0, 8, true, 1, 1);
    // Within a single tile, the 0 and 200 pixels must fall on opposite sides of the level.
    EXPECT_EQ(run.result->ScanLine(0)[0], 0);
    EXPECT_EQ(run.result->ScanLine(0)[3], 255);
}

TEST(Threshold, RefusesSourcesOfOtherDepths) {
    auto rgb = Make(4, 4, IF_RGB24);
    rgb->FillAll(200);
    Outcome run = Threshold(rgb.get(), 0, 10, 8);
    // An RGB24 source is refused, so the prepared result keeps its first byte at 0.
    EXPECT_EQ(run.result->ScanLine(0)[0], 0) << "left unwritten";
}
