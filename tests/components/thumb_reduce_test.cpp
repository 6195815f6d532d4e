/*
 * Tests FitThumbSize and ReduceToThumb. The fitted size keeps the source's ratio inside the box,
 * is never larger than the source and is at least one pixel each way. Averaging mixes the covered
 * source pixels, while nearest sampling picks one of them. Every supported bit count gives the
 * same colours, and an empty image gives null.
 */
#include "common/image_fixtures.h"
#include "imaging/components/thumb_reduce.h"

#include <gtest/gtest.h>

using namespace thumbs;
using testsupport::MakeImage;

TEST(ThumbReduce, FitsTheBoxWithoutEnlarging) {
    const struct {
        // 10000x3 into a 50 box would be 50 x 0.015 and is raised to 50x1; a box of 0 gives 1x1;
        // 20x10 stays 20x10 because it already fits.
        int w, h, boxW, boxH, outW, outH;
    } cases[] = {
        {200, 100, 50, 50, 50, 25}, {100, 200, 50, 50, 25, 50}, {20, 10, 50, 50, 20, 10},
        {50, 50, 50, 50, 50, 50},   {5000, 1, 50, 50, 50, 1},   {1, 5000, 50, 50, 1, 50},
        {10000, 3, 50, 50, 50, 1},  {3, 10000, 50, 50, 1, 50},  {200, 100, 0, 0, 1, 1},
    };
    for (const auto& c : cases) {
        const TThumbSize s = FitThumbSize(c.w, c.h, c.boxW, c.boxH);
        EXPECT_EQ(s.width, c.outW) << c.w << "x" << c.h;
        EXPECT_EQ(s.height, c.outH) << c.w << "x" << c.h;
    }
}

TEST(ThumbReduce, AveragesTheCoveredPixels) {
    // Left half red, right half blue, top row of each half brighter.
    auto source = MakeImage(200, 100, 24);
    for (int y = 0; y < 100; ++y) {
        uint8_t* row = source->ScanLine(y);
        for (int x = 0; x < 200; ++x) {
            // Rows alternate between 200 and 100, so a four-to-one reduction averages them to 150.
            const uint8_t level = y % 2 == 0 ? 200 : 100;
            // Bytes go blue, green, red, so the red half sets byte 2.
            row[x * 3 + 0] = x < 100 ? 0 : level;  // blue
            row[x * 3 + 1] = 0;
            row[x * 3 + 2] = x < 100 ? level : 0;  // red
        }
    }
    source->ImageInfo()->SetFileName("two halves.bmp");
    const auto thumb = ReduceToThumb(*source, 50, 50, true);
    ASSERT_TRUE(thumb);
    EXPECT_EQ(thumb->Width(), 50);
    EXPECT_EQ(thumb->Height(), 25);
    EXPECT_EQ(thumb->BitCount(), 24);
    EXPECT_EQ(thumb->Pixel(10, 10), platform::RGB(150, 0, 0));
    EXPECT_EQ(thumb->Pixel(40, 20), platform::RGB(0, 0, 150));
    // The reduced image keeps the source's file name.
    EXPECT_EQ(thumb->ImageInfo()->FileName(), "two halves.bmp");

    // Nearest: every pixel is one of the source's.
    const auto nearest = ReduceToThumb(*source, 50, 50, false);
    ASSERT_TRUE(nearest);
    const platform::TColor p = nearest->Pixel(10, 10);
    EXPECT_TRUE(p == platform::RGB(200, 0, 0) || p == platform::RGB(100, 0, 0));
}

TEST(ThumbReduce, EveryBitCountGivesTheSameColours) {
    for (int bits : {1, 4, 8, 16, 24, 32}) {
        auto source = MakeImage(64, 32, bits);
        if (bits <= 8) source->CreateGreyPalette();
        // Every byte set to 0xFF picks the last palette entry, which is white in a grey palette,
        // or white at the other depths.
        source->FillAll(0xFF);  // the last grey level, or white
        // The top byte is masked off so that a 32-bit pixel's fourth byte does not affect the
        // comparison.
        ASSERT_EQ(source->Pixel(3, 3) & 0xFFFFFF, platform::RGB(255, 255, 255)) << bits;
        const auto thumb = ReduceToThumb(*source, 16, 16, true);
        ASSERT_TRUE(thumb) << bits;
        EXPECT_EQ(thumb->Width(), 16);
        // 64x32 into a 16 box keeps the ratio of 2 to 1.
        EXPECT_EQ(thumb->Height(), 8);
        EXPECT_EQ(thumb->Pixel(3, 3) & 0xFFFFFF, platform::RGB(255, 255, 255)) << bits;
    }
    TzalImage empty;
    EXPECT_EQ(ReduceToThumb(empty, 50, 50, true), nullptr);
}
