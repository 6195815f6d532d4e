/*
 * Checks the palette that ConvertTo builds when colours must be reduced for PAL4, PAL8 or BW
 * targets. The tests cover box colours kept as they are, fixed-colour layouts under the keep flag,
 * each pixel mapping to a nearest entry, and SIMD output matching plain output. Quantise runs one
 * conversion with SIMD switched on or off and hands the result to the caller. CellColor models the
 * 5-bit cell each pixel is judged by.
 */
#include "imaging/processing/image_color.h"
#include "processing_test_util.h"

#include <gtest/gtest.h>

#include <string>

using namespace proctest;

namespace {

// Owns the result through ResultImage and checks it is the pointer ConvertTo returned.
std::unique_ptr<TzalImage> Quantise(TzalImage& src, TzalImageFormat target, bool keep, bool simd = true) {
    TzalImageColor color;
    color.SetHasMMX(simd);
    color.SetSourceImage(0, &src);
    TzalImage* out = color.ConvertTo(target, keep);
    std::unique_ptr<TzalImage> owned(color.ResultImage());
    EXPECT_EQ(out, owned.get());
    return owned;
}

// A 4x2 checkerboard: pixels where x+y is even get a, the others get b.
std::unique_ptr<TzalImage> TwoColors(Rgb a, Rgb b) {
    auto img = MakeImage(4, 2, IF_RGB24);
    for (int x = 0; x < 4; ++x)
        for (int y = 0; y < 2; ++y) PutColor(*img, x, y, (x + y) % 2 ? b : a);
    return img;
}

// The 16-entry table the keep flag must produce for PAL4. For PAL8, its first nine entries lead
// the palette.
const Rgb kFixed16[] = {{0, 0, 0},       {128, 0, 0},     {0, 128, 0},   {128, 128, 0},
                        {0, 0, 128},     {128, 0, 128},   {0, 128, 128}, {192, 192, 192},
                        {127, 127, 127}, {255, 0, 0},     {0, 255, 0},   {255, 255, 0},
                        {0, 0, 255},     {255, 0, 255},   {0, 255, 255}, {255, 255, 255}};
// The ten entries the keep flag places right after the image's own boxes in a PAL8 palette.
const Rgb kFixedHigh[] = {{224, 224, 224}, {160, 160, 164}, {128, 128, 128}, {255, 0, 0},
                          {0, 255, 0},     {255, 255, 0},   {0, 0, 255},     {255, 0, 255},
                          {0, 255, 255},   {255, 255, 255}};

int Distance(Rgb a, Rgb b) {
    return (a.r - b.r) * (a.r - b.r) + (a.g - b.g) * (a.g - b.g) + (a.b - b.b) * (a.b - b.b);
}

// The colour a pixel's cell stands for: 5 bits stretched as the palette is.
Rgb CellColor(Rgb c) {
    // The same stretch as in the conversion test: 64 gives 8*8 + 64/35 = 65.
    auto e = [](int v) { return 8 * (v >> 3) + 8 * (v >> 3) / 35; };
    return {e(c.r), e(c.g), e(c.b)};
}

}  // namespace

TEST(ColorQuantize, BoxesKeepTheirOwnColours) {
    // Two colours into 16 stay themselves, not black and white.
    auto img = TwoColors({255, 0, 0}, {0, 0, 255});
    auto out = Quantise(*img, IF_PAL4, false);
    ASSERT_TRUE(out);
    EXPECT_EQ(ColorAt(*out, 0, 0), (Rgb{255, 0, 0}));
    EXPECT_EQ(ColorAt(*out, 1, 0), (Rgb{0, 0, 255}));

    // One colour into 256: entry 0 is that colour.
    auto one = TwoColors({64, 128, 200}, {64, 128, 200});
    auto single = Quantise(*one, IF_PAL8, false);
    ASSERT_TRUE(single);
    EXPECT_EQ(RawValue(*single, 2, 1), 0);
    EXPECT_EQ(TableEntry(*single, 0), CellColor({64, 128, 200}));
    // Unused entries after the last box are zero.
    EXPECT_EQ(TableEntry(*single, 1), (Rgb{0, 0, 0}));  // past the last box
}

TEST(ColorQuantize, TwoColoursAreAlwaysBlackAndWhite) {
    for (bool keep : {false, true}) {
        auto img = TwoColors({255, 0, 0}, {200, 220, 255});
        auto out = Quantise(*img, IF_BW, keep);
        ASSERT_TRUE(out);
        EXPECT_EQ(TableEntry(*out, 0), (Rgb{0, 0, 0}));
        EXPECT_EQ(TableEntry(*out, 1), (Rgb{255, 255, 255}));
        // Red is 65025 from black and 130050 from white. The pale blue cell (205,222,255) is only
        // 3589 from white.
        EXPECT_EQ(RawValue(*out, 0, 0), 0);  // red is nearer to black
        EXPECT_EQ(RawValue(*out, 1, 0), 1);  // pale blue nearer to white
    }
}

TEST(ColorQuantize, FixedColourLayouts) {
    auto img = RandomImage(64, 64, IF_RGB24, 7);
    auto p16 = Quantise(*img, IF_PAL4, true);
    ASSERT_TRUE(p16);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(TableEntry(*p16, i), kFixed16[i]) << "entry " << i;

    auto p256 = Quantise(*img, IF_PAL8, true);
    ASSERT_TRUE(p256);
    for (int i = 0; i < 9; ++i) EXPECT_EQ(TableEntry(*p256, i), kFixed16[i]) << "entry " << i;
    // Entry 9 is the tenth fixed colour, which is not in kFixed16.
    EXPECT_EQ(TableEntry(*p256, 9), (Rgb{166, 202, 240}));
    // With many colours, the fixed high entries fill the last ten slots, 246 to 255.
    for (int i = 0; i < 10; ++i) EXPECT_EQ(TableEntry(*p256, 246 + i), kFixedHigh[i]) << "entry " << 246 + i;

    // Without them the table is the image's own.
    auto free256 = Quantise(*img, IF_PAL8, false);
    ASSERT_TRUE(free256);
    EXPECT_NE(TableEntry(*free256, 9), (Rgb{166, 202, 240}));
}

TEST(ColorQuantize, FixedColoursOnAShortList) {
    // Three colours and 256 entries: the fixed colours join the three boxes.
    auto img = MakeImage(3, 1, IF_RGB24);
    PutColor(*img, 0, 0, {40, 80, 120});
    PutColor(*img, 1, 0, {200, 16, 16});
    PutColor(*img, 2, 0, {16, 200, 16});
    auto out = Quantise(*img, IF_PAL8, true);
    ASSERT_TRUE(out);
    for (int i = 0; i < 9; ++i) EXPECT_EQ(TableEntry(*out, i), kFixed16[i]) << "entry " << i;
    EXPECT_EQ(TableEntry(*out, 9), (Rgb{166, 202, 240}));
    // With only three boxes, at indices 10 to 12, the high fixed colours follow at 13, right after
    // them, and entry 23 onward stays black.
    for (int i = 0; i < 10; ++i) EXPECT_EQ(TableEntry(*out, 13 + i), kFixedHigh[i]) << "entry " << 13 + i;
    EXPECT_EQ(TableEntry(*out, 23), (Rgb{0, 0, 0}));
    for (int x = 0; x < 3; ++x) {
        const int index = RawValue(*out, x, 0);
        EXPECT_GE(index, 10);
        EXPECT_LE(index, 12);
        EXPECT_EQ(ColorAt(*out, x, 0), CellColor(ColorAt(*img, x, 0)));
    }
}

// Every pixel's index is a palette entry nearest to the pixel's colour cell.
TEST(ColorQuantize, EveryPixelTakesTheNearestEntry) {
    const struct {
        TzalImageFormat source, target;
        bool keep;
    } cases[] = {
        {IF_RGB24, IF_PAL8, false}, {IF_RGB24, IF_PAL8, true}, {IF_RGBA32, IF_PAL4, false},
        {IF_RGB24, IF_PAL4, true},  {IF_RGB16, IF_PAL8, false}, {IF_RGB24, IF_BW, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("source " + std::to_string(int(c.source)) + " target " + std::to_string(int(c.target)) +
                     (c.keep ? " fixed" : ""));
        auto img = RandomImage(61, 40, c.source, 11);
        auto out = Quantise(*img, c.target, c.keep);
        ASSERT_TRUE(out);
        const int entries = 1 << out->BitCount();
        int wrong = 0;
        for (int y = 0; y < 40; ++y)
            for (int x = 0; x < 61; ++x) {
                const Rgb cell = CellColor(ColorAt(*img, x, y));
                int best = 1 << 30;
                // Ties are allowed: any entry at the minimum distance counts as right.
                for (int i = 0; i < entries; ++i) best = std::min(best, Distance(cell, TableEntry(*out, i)));
                if (Distance(cell, ColorAt(*out, x, y)) != best) ++wrong;
            }
        EXPECT_EQ(wrong, 0);
    }
}

// The SIMD paths give the same bytes as the plain ones, at widths that end
// inside and outside a vector step.
TEST(ColorQuantize, SimdMatchesPlain) {
    if (!TzalImageKernel::CpuHasSimd()) GTEST_SKIP() << "no SIMD on this processor";
    for (TzalImageFormat source : {IF_RGB24, IF_RGBA32}) {
        // Widths on both sides of 16 and 32, so vector loops end both exactly on a step and inside
        // one.
        for (int w : {1, 15, 16, 17, 18, 19, 33, 34, 35, 50, 67}) {
            SCOPED_TRACE("format " + std::to_string(int(source)) + " width " + std::to_string(w));
            auto img = RandomImage(w, 9, source, unsigned(w));
            for (TzalImageFormat target : {IF_PAL8, IF_BW}) {
                auto fast = Quantise(*img, target, false, true);
                auto plain = Quantise(*img, target, false, false);
                ASSERT_TRUE(fast && plain);
                EXPECT_TRUE(SamePixels(*fast, *plain));
            }
        }
    }
}
