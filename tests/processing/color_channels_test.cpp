/*
 * Tests TzalImageColor's channel operations: splitting an RGB or palette source into one grey
 * channel, and combining grey sources, set by index with SetSourceImage, back into colour. Each
 * operation reads its sources, prepares or checks ResultImage, and returns it, or null when it
 * refuses. Split takes the result out so the test owns it. Fixed pixels, a floating-point matrix
 * reference and round trips through CMYK and YCbCr check the numbers.
 */
#include "imaging/processing/image_color.h"
#include "processing/color_test_images.h"

#include <cmath>
#include <gtest/gtest.h>
#include <random>

using namespace colortest;

namespace {

// Splits one channel of source into a new grey image the test owns.
std::unique_ptr<TzalImage> Split(TzalImage* source, TzalImage* (TzalImageColor::*op)()) {
    // A fresh TzalImageColor per call, so no source or result from an earlier split carries over.
    TzalImageColor color;
    color.SetSourceImage(0, source);
    TzalImage* r = (color.*op)();
    // The returned pointer must be the one held as ResultImage before TakeResult hands ownership
    // to the caller.
    EXPECT_EQ(r, color.ResultImage());
    return color.TakeResult();
}

// The weights are red, green, blue and an offset; the sum rounds to nearest and clamps to 0..255.
// For example, Cb of pure blue is 0.5*255+127.5 = 255.
int RoundRow(const double w[4], int r, int g, int b) {
    const double v = std::nearbyint(w[0] * r + w[1] * g + w[2] * b + w[3]);
    return v < 0 ? 0 : v > 255 ? 255 : int(v);
}

}  // namespace

TEST(Channels, FixedPixels) {
    // Values are listed red, green, blue per pixel, as the red and blue expectations below show.
    auto src = Rgb24(3, 1, {200, 100, 50, 0, 0, 255, 255, 255, 255});
    // Each case pairs a splitting member with the grey value expected for each pixel; e.g. the
    // first pixel's saturation is 150*255/200 = 191, its intensity the truncated mean 350/3 = 116,
    // and black 255 minus its largest component, 55.
    struct Case {
        TzalImage* (TzalImageColor::*op)();
        int expected[3];
    } cases[] = {
        {&TzalImageColor::GetCyanChannel, {0, 255, 0}},
        {&TzalImageColor::GetMagentaChannel, {150, 0, 0}},
        {&TzalImageColor::GetYellowChannel, {100, 255, 0}},
        {&TzalImageColor::GetBlackChannel, {55, 0, 0}},
        {&TzalImageColor::GetHueChannel, {14, 170, 0}},
        {&TzalImageColor::GetSaturationChannel, {(150 * 255) / 200, 255, 0}},
        {&TzalImageColor::GetValueChannel, {200, 255, 255}},
        {&TzalImageColor::GetIntensityChannel, {116, 85, 255}},
        {&TzalImageColor::GetRedChannel, {200, 0, 255}},
        {&TzalImageColor::GetBlueChannel, {50, 255, 255}},
    };
    for (const Case& c : cases) {
        auto out = Split(src.get(), c.op);
        ASSERT_TRUE(out);
        EXPECT_EQ(out->ImageFormat(), IF_GREY8);
        for (int x = 0; x < 3; ++x) EXPECT_EQ(out->ScanLine(0)[x], c.expected[x]) << x;
    }
}

TEST(Channels, MatrixRowsMatchADoubleReference) {
    std::mt19937 rng(7);
    auto src = Make(17, 5, IF_RGB24);
    for (int y = 0; y < 5; ++y)
        for (int i = 0; i < 17 * 3; ++i) src->ScanLine(y)[i] = uint8_t(rng());
    // One row per entry of ops, in the same order; the 127.5 offset centres the signed Cb and Cr
    // differences in 0..255.
    const double rows[][4] = {{0.412453, 0.35758, 0.180423, 0}, {0.2989, 0.5867, 0.1144, 0},
                              {-0.1687, -0.3312, 0.5, 127.5},   {0.5, -0.4183, -0.0816, 127.5},
                              {0.596, -0.274, -0.322, 0},       {0.615, -0.515, -0.1, 0}};
    TzalImage* (TzalImageColor::*ops[])() = {&TzalImageColor::GetCIEXChannel, &TzalImageColor::GetYChannel,
                                              &TzalImageColor::GetCbChannel, &TzalImageColor::GetCrChannel,
                                              &TzalImageColor::GetIChannel, &TzalImageColor::GetVChannel};
    for (int k = 0; k < 6; ++k) {
        auto out = Split(src.get(), ops[k]);
        for (int y = 0; y < 5; ++y)
            for (int x = 0; x < 17; ++x) {
                const uint8_t* p = src->ScanLine(y) + 3 * x;
                // Source bytes are stored blue, green, red, so p[2] is red; every pixel must match
                // the reference exactly, with no tolerance.
                ASSERT_EQ(out->ScanLine(y)[x], RoundRow(rows[k], p[2], p[1], p[0])) << k;
            }
    }
}

TEST(Channels, PaletteSourcesReadThroughTheTable) {
    auto src = Make(2, 1, IF_PAL8);
    platform::LOGPALETTE pal;
    pal.palNumEntries = 256;
    // Entry i has first component i, so the red channel equals each pixel's index: 200 for the set
    // pixel, 0 for the untouched one.
    for (int i = 0; i < 256; ++i) pal.palPalEntry[i] = platform::PALETTEENTRY{uint8_t(i), 7, 9, 0};
    src->SetPaletteEntries(&pal);
    src->ScanLine(0)[1] = 200;
    auto red = Split(src.get(), &TzalImageColor::GetRedChannel);
    EXPECT_EQ(red->ScanLine(0)[1], 200);
    EXPECT_EQ(red->ScanLine(0)[0], 0);
}

TEST(Channels, UnsupportedSourcesAndResults) {
    auto bw = Make(4, 2, IF_BW);
    auto out = Split(bw.get(), &TzalImageColor::GetRedChannel);
    ASSERT_TRUE(out) << "a 1-bit source gives the prepared result unwritten";
    EXPECT_EQ(out->ImageFormat(), IF_GREY8);

    auto src = Rgb24(4, 2, {1, 2, 3, 1, 2, 3, 1, 2, 3, 1, 2, 3, 1, 2, 3, 1, 2, 3, 1, 2, 3, 1, 2, 3});
    auto wrongSize = Make(3, 2, IF_GREY8);
    TzalImageColor color;
    color.SetSourceImage(0, src.get());
    color.SetResultImage(wrongSize.get());
    // A result narrower than the source is refused with null rather than being resized.
    EXPECT_EQ(color.GetRedChannel(), nullptr) << "a result of another size is refused";
    TzalImageColor none;
    EXPECT_EQ(none.GetRedChannel(), nullptr);
}

TEST(Channels, CmykAndYCbCrRoundTrips) {
    std::mt19937 rng(3);
    auto src = Make(9, 4, IF_RGB24);
    for (int y = 0; y < 4; ++y)
        for (int i = 0; i < 27; ++i) src->ScanLine(y)[i] = uint8_t(rng());
    auto c = Split(src.get(), &TzalImageColor::GetCyanChannel);
    auto m = Split(src.get(), &TzalImageColor::GetMagentaChannel);
    auto ye = Split(src.get(), &TzalImageColor::GetYellowChannel);
    auto k = Split(src.get(), &TzalImageColor::GetBlackChannel);
    TzalImageColor color;
    color.SetSourceImage(0, c.get());
    color.SetSourceImage(1, m.get());
    color.SetSourceImage(2, ye.get());
    color.SetSourceImage(3, k.get());
    // Combining the four split CMYK planes must give back every source byte exactly.
    std::unique_ptr<TzalImage> back(color.CombineCMYK());
    ASSERT_TRUE(back);
    for (int y = 0; y < 4; ++y)
        for (int i = 0; i < 27; ++i) ASSERT_EQ(back->ScanLine(y)[i], src->ScanLine(y)[i]);

    auto yy = Split(src.get(), &TzalImageColor::GetYChannel);
    auto cb = Split(src.get(), &TzalImageColor::GetCbChannel);
    auto cr = Split(src.get(), &TzalImageColor::GetCrChannel);
    TzalImageColor combine;
    combine.SetSourceImage(0, yy.get());
    combine.SetSourceImage(1, cb.get());
    combine.SetSourceImage(2, cr.get());
    std::unique_ptr<TzalImage> rgb(combine.CombineYCbCr());
    ASSERT_TRUE(rgb);
    // Rounding in both the split and the combine lets each byte differ by up to 3.
    for (int y = 0; y < 4; ++y)
        for (int i = 0; i < 27; ++i) ASSERT_NEAR(rgb->ScanLine(y)[i], src->ScanLine(y)[i], 3);
}

TEST(Channels, CombineRules) {
    auto h = Grey8(1, 1, {255}), s = Grey8(1, 1, {255}), v = Grey8(1, 1, {255});
    TzalImageColor color;
    color.SetSourceImage(0, h.get());
    color.SetSourceImage(1, s.get());
    color.SetSourceImage(2, v.get());
    std::unique_ptr<TzalImage> hsv(color.CombineHSV());
    ASSERT_TRUE(hsv);
    EXPECT_EQ(hsv->ScanLine(0)[2], 255);
    EXPECT_EQ(hsv->ScanLine(0)[1], 0);
    // Bytes are blue, green, red, so this full hue, saturation and value pixel has red 255, green
    // 0 and blue 255.
    EXPECT_EQ(hsv->ScanLine(0)[0], 255);

    // A missing source: the RGB combine gives its result back, the matrix combine nil.
    TzalImageColor partial;
    partial.SetSourceImage(0, h.get());
    partial.SetSourceImage(2, v.get());
    // With no source at index 1, CombineRGB returns the unset ResultImage, which is null here.
    EXPECT_EQ(partial.CombineRGB(), nullptr) << "ResultImage (nil) unchanged";
    EXPECT_EQ(partial.CombineCIE(), nullptr);

    // Sources of unequal size and results of the wrong layout are refused.
    auto wide = Grey8(2, 1, {1, 2});
    TzalImageColor mismatch;
    mismatch.SetSourceImage(0, wide.get());
    mismatch.SetSourceImage(1, s.get());
    mismatch.SetSourceImage(2, v.get());
    EXPECT_EQ(mismatch.CombineRGB(), nullptr);
    EXPECT_EQ(mismatch.CombineYUV(), nullptr);
    // Deletes any result image the refused combines left behind.
    delete mismatch.ResultImage();

    // A 32-bit result is written as 32-bit pixels.
    auto r32 = Make(1, 1, IF_RGBA32);
    // Byte 3 is the fourth, alpha slot; it must survive the combine untouched.
    r32->ScanLine(0)[3] = 77;
    TzalImageColor into32;
    into32.SetSourceImage(0, h.get());
    into32.SetSourceImage(1, s.get());
    // This source is handed over as a raw pointer and deleted by hand at the end of the test.
    into32.SetSourceImage(2, Grey8(1, 1, {9}).release());
    into32.SetResultImage(r32.get());
    EXPECT_EQ(into32.CombineRGB(), r32.get());
    // The third source, 9, lands in byte 0, the blue slot in memory order.
    EXPECT_EQ(r32->ScanLine(0)[0], 9);
    EXPECT_EQ(r32->ScanLine(0)[3], 77);
    delete into32.SourceImage(2);
}

TEST(Channels, SetChannelWritesOneComponent) {
    auto grey = Grey8(2, 1, {10, 20});
    auto rgb = Make(2, 1, IF_RGB24);
    TzalImageColor color;
    color.SetSourceImage(0, grey.get());
    color.SetResultImage(rgb.get());
    // Index 1 writes green: each grey value goes to byte 1 of its 3-byte pixel, while blue and red
    // stay 0.
    color.SetChannel(1);
    EXPECT_EQ(rgb->ScanLine(0)[1], 10);
    EXPECT_EQ(rgb->ScanLine(0)[4], 20);
    EXPECT_EQ(rgb->ScanLine(0)[0], 0);
}
