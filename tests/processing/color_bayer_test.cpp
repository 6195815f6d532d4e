#include "imaging/processing/image_color.h"
#include "processing_test_util.h"

#include <gtest/gtest.h>
#ifdef VELTRANE_HAVE_OPENCV
#include <opencv2/imgproc.hpp>
#endif

#include <cstdlib>
#include <cstring>
#include <random>
#include <string>

using namespace proctest;

namespace {

struct Bgr {
    int b = 0, g = 0, r = 0;
    friend bool operator==(const Bgr&, const Bgr&) = default;
};

std::unique_ptr<TzalImage> Mosaic(int w, int h, const std::vector<int>& values) {
    auto img = MakeImage(w, h, IF_GREY8);
    img->CreateGreyPalette();
    for (int i = 0; i < w * h; ++i) img->ScanLine(i / w)[i % w] = uint8_t(values[size_t(i)]);
    return img;
}

std::unique_ptr<TzalImage> RandomMosaic(int w, int h, unsigned seed) {
    std::mt19937 rng(seed);
    std::vector<int> v(size_t(w) * size_t(h));
    for (int& x : v) x = int(rng() & 255);
    return Mosaic(w, h, v);
}

Bgr At(const TzalImage& img, int x, int y) {
    const uint8_t* p = img.ScanLine(y) + 3 * x;
    return {p[0], p[1], p[2]};
}

std::unique_ptr<TzalImage> Demosaic(TzalImage& mosaic, int pattern, bool simd = true) {
    TzalImageColor color;
    color.SetHasMMX(simd);
    color.SetSourceImage(0, &mosaic);
    TzalImage* out = color.BayerToRGB(uint8_t(pattern));
    std::unique_ptr<TzalImage> owned(color.ResultImage());
    EXPECT_EQ(out, owned.get());
    return owned;
}

// Sample channel (0 blue, 1 green, 2 red) of a site per pattern 1..4.
int Site(int pattern, int y, int x) {
    static constexpr int kSites[4][2][2] = {{{0, 1}, {1, 2}}, {{1, 0}, {2, 1}}, {{1, 2}, {0, 1}}, {{2, 1}, {1, 0}}};
    return kSites[pattern - 1][y & 1][x & 1];
}

// An independent statement of the interpolation: each missing channel is
// the mean of the neighbours that hold it (both axes: the four around;
// one axis: those two; neither: the four diagonals). Column 0 gets only the
// vertical means of patterns 2 and 3; a right neighbour beyond the image is
// the sample two columns left; the first and last rows keep their samples.
std::vector<Bgr> BayerReference(const std::vector<int>& m, int w, int h, int pattern) {
    std::vector<Bgr> out(size_t(w) * size_t(h));
    auto px = [&](int x, int y) -> Bgr& { return out[size_t(y) * size_t(w) + size_t(x)]; };
    auto sample = [&](int x, int y) { return m[size_t(y) * size_t(w) + size_t(x)]; };
    auto set = [](Bgr& p, int c, int v) { (c == 0 ? p.b : c == 1 ? p.g : p.r) = v; };
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) set(px(x, y), Site(pattern, y, x), sample(x, y));
    for (int y = 1; y + 1 < h; ++y)
        for (int x = 0; x < w; ++x) {
            const int right = x + 1 < w ? x + 1 : x - 1;
            for (int c = 0; c < 3; ++c) {
                if (c == Site(pattern, y, x)) continue;
                const bool across = Site(pattern, y, x + 1) == c, down = Site(pattern, y + 1, x) == c;
                if (x == 0 && !(down && !across && (pattern == 2 || pattern == 3))) continue;
                if (right < 0 && !(down && !across)) continue;  // one column: only V
                int v;
                if (across && down)
                    v = (sample(x - 1, y) + sample(right, y) + sample(x, y - 1) + sample(x, y + 1)) >> 2;
                else if (across)
                    v = (sample(x - 1, y) + sample(right, y)) >> 1;
                else if (down)
                    v = (sample(x, y - 1) + sample(x, y + 1)) >> 1;
                else
                    v = (sample(x - 1, y - 1) + sample(right, y - 1) + sample(x - 1, y + 1) + sample(right, y + 1)) >> 2;
                set(px(x, y), c, v);
            }
        }
    return out;
}

}  // namespace

// 3 x 3 mosaics worked out by hand: only row 1 is interpolated; the last
// column's right neighbour is the same-channel sample two columns left.
TEST(ColorBayer, HandFixturePerPattern) {
    const std::vector<int> m = {10, 26, 33,  //
                                41, 50, 64,  //
                                70, 87, 100};
    const Bgr row1[4][3] = {
        {{0, 41, 0}, {53, 54, 50}, {66, 64, 50}},  // 1: G R G
        {{0, 0, 41}, {56, 50, 52}, {56, 58, 64}},  // 2: R G R
        {{41, 0, 0}, {52, 50, 56}, {64, 58, 56}},  // 3: B G B
        {{0, 41, 0}, {50, 54, 53}, {50, 64, 66}},  // 4: G B G
    };
    for (int p = 1; p <= 4; ++p) {
        SCOPED_TRACE("pattern " + std::to_string(p));
        auto mosaic = Mosaic(3, 3, m);
        auto out = Demosaic(*mosaic, p);
        ASSERT_TRUE(out);
        ASSERT_EQ(out->ImageFormat(), IF_RGB24);
        for (int x = 0; x < 3; ++x) {
            EXPECT_EQ(At(*out, x, 1), row1[p - 1][x]) << "column " << x;
            for (int y : {0, 2}) {  // first and last rows: their sample only
                Bgr only;
                (Site(p, y, x) == 0 ? only.b : Site(p, y, x) == 1 ? only.g : only.r) = m[size_t(3 * y + x)];
                EXPECT_EQ(At(*out, x, y), only);
            }
        }
    }
}

TEST(ColorBayer, MatchesTheNeighbourRuleAtEverySize) {
    // Both paths work whole groups of sixteen pixels and end a row with a
    // group ending before its last column, which starts on either parity,
    // or with a few pixels one at a time: the widths around one and two
    // groups and of narrow strips cover all of these.
    const int sizes[][2] = {{1, 1},  {1, 5},  {2, 2},  {5, 1},  {3, 3},  {4, 4},  {5, 3},  {7, 6},
                            {8, 5},  {17, 4}, {18, 3}, {19, 4}, {21, 3}, {22, 4}, {33, 9}, {34, 5},
                            {61, 4}, {64, 5}, {67, 3}, {99, 4}, {100, 3}};
    for (int p = 1; p <= 4; ++p)
        for (const auto& s : sizes) {
            SCOPED_TRACE("pattern " + std::to_string(p) + " size " + std::to_string(s[0]) + "x" +
                         std::to_string(s[1]));
            const int w = s[0], h = s[1];
            auto mosaic = RandomMosaic(w, h, unsigned(p * 100 + w * 7 + h));
            std::vector<int> m(size_t(w) * size_t(h));
            for (int i = 0; i < w * h; ++i) m[size_t(i)] = mosaic->ScanLine(i / w)[i % w];
            const std::vector<Bgr> want = BayerReference(m, w, h, p);
            for (bool simd : {false, true}) {
                auto out = Demosaic(*mosaic, p, simd);
                ASSERT_TRUE(out);
                for (int y = 0; y < h; ++y)
                    for (int x = 0; x < w; ++x)
                        ASSERT_EQ(At(*out, x, y), want[size_t(y * w + x)]) << x << "," << y << " simd " << simd;
            }
        }
}

// Both paths write every byte themselves (padding included) instead of
// clearing the result first, so a reused result full of old bytes must
// come out as the other path's fresh one, at widths around the groups,
// narrow strips and odd widths among them.
TEST(ColorBayer, SimdPathGivesThePlainPathsBytes) {
    if (!TzalImageKernel::CpuHasSimd()) GTEST_SKIP() << "no SIMD on this processor";
    for (int p = 1; p <= 4; ++p)
        for (int w : {1, 2, 3, 15, 16, 17, 18, 19, 20, 33, 34, 35, 36, 41, 50, 60, 63, 64, 67, 77, 98, 99, 100})
            for (int h : {1, 2, 3, 4, 7})
                for (bool simd : {true, false}) {
                    SCOPED_TRACE("pattern " + std::to_string(p) + " size " + std::to_string(w) + "x" +
                                 std::to_string(h) + (simd ? " simd" : " plain"));
                    auto mosaic = RandomMosaic(w, h, unsigned(p * 1000 + w * 13 + h));
                    auto fresh = Demosaic(*mosaic, p, !simd);
                    TzalImageColor color;
                    color.SetHasMMX(simd);
                    color.SetSourceImage(0, mosaic.get());
                    auto reused = MakeImage(w, h, IF_RGB24);
                    reused->FillAll(0xA5);
                    color.SetResultImage(reused.get());
                    ASSERT_EQ(color.BayerToRGB(uint8_t(p)), reused.get());
                    const size_t bytes = fresh->DibSection().dsBmih.biSizeImage;
                    ASSERT_EQ(bytes, reused->DibSection().dsBmih.biSizeImage);
                    ASSERT_EQ(std::memcmp(fresh->Bits(), reused->Bits(), bytes), 0);
                }
}

TEST(ColorBayer, ColumnZeroKeepsItsSampleExceptVerticalMeans) {
    auto mosaic = Mosaic(2, 4, {0, 0, 100, 0, 200, 0, 50, 0});  // column 0: 0, 100, 200, 50
    for (int p = 1; p <= 4; ++p) {
        auto out = Demosaic(*mosaic, p);
        ASSERT_TRUE(out);
        const Bgr row2 = At(*out, 0, 2);  // an even row
        const int sample = 200;
        const int vertical = (100 + 50) / 2;
        const Bgr want[4] = {
            {sample, 0, 0},         // 1: blue sample only
            {0, sample, vertical},  // 2: green sample, red V
            {vertical, sample, 0},  // 3: green sample, blue V
            {0, 0, sample},         // 4: red sample only
        };
        EXPECT_EQ(row2, want[p - 1]) << "pattern " << p;
    }
}

// Away from the border the interpolation agrees with OpenCV's bilinear
// demosaicing to within the rounding of the means.
TEST(ColorBayer, InteriorMatchesOpenCv) {
#ifndef VELTRANE_HAVE_OPENCV
    GTEST_SKIP() << "OpenCV missing";
#else
    const int codes[4] = {cv::COLOR_BayerRG2BGR, cv::COLOR_BayerGR2BGR, cv::COLOR_BayerGB2BGR,
                          cv::COLOR_BayerBG2BGR};
    const int w = 41, h = 30;
    for (int p = 1; p <= 4; ++p) {
        SCOPED_TRACE("pattern " + std::to_string(p));
        auto mosaic = RandomMosaic(w, h, unsigned(p));
        cv::Mat raw(h, w, CV_8UC1);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) raw.at<uint8_t>(y, x) = mosaic->ScanLine(y)[x];
        cv::Mat bgr;
        cv::cvtColor(raw, bgr, codes[p - 1]);
        auto out = Demosaic(*mosaic, p);
        ASSERT_TRUE(out);
        int worst = 0;
        for (int y = 1; y + 1 < h; ++y)
            for (int x = 1; x + 1 < w; ++x) {
                const Bgr ours = At(*out, x, y);
                const cv::Vec3b theirs = bgr.at<cv::Vec3b>(y, x);
                worst = std::max({worst, std::abs(ours.b - theirs[0]), std::abs(ours.g - theirs[1]),
                                  std::abs(ours.r - theirs[2])});
            }
        EXPECT_LE(worst, 1);
    }
#endif
}

TEST(ColorBayer, ResultIsReshapedAndCleared) {
    auto mosaic = RandomMosaic(6, 5, 9);
    auto fresh = Demosaic(*mosaic, 4);
    ASSERT_TRUE(fresh);

    // A caller's image of another size and format becomes a 24-bit image
    // of the mosaic's size; what an earlier picture left there is gone.
    auto mine = MakeImage(3, 9, IF_PAL8);
    TzalImageColor color;
    color.SetSourceImage(0, mosaic.get());
    color.SetResultImage(mine.get());
    EXPECT_EQ(color.BayerToRGB(4), mine.get());
    EXPECT_TRUE(SamePixels(*mine, *fresh));
    mine->FillAll(0xEE);
    EXPECT_EQ(color.BayerToRGB(4), mine.get());
    EXPECT_TRUE(SamePixels(*mine, *fresh));

    // In place: the mosaic is read before the image turns into colour.
    auto inPlace = RandomMosaic(6, 5, 9);
    TzalImageColor same;
    same.SetSourceImage(0, inPlace.get());
    same.SetResultImage(inPlace.get());
    EXPECT_EQ(same.BayerToRGB(4), inPlace.get());
    EXPECT_TRUE(SamePixels(*inPlace, *fresh));
}

TEST(ColorBayer, UnsuitableInputGivesABlankResult) {
    TzalImageColor none;
    EXPECT_EQ(none.BayerToRGB(1), nullptr);

    auto pal = MakeImage(4, 3, IF_PAL8);
    SetTable(*pal, {{255, 0, 0}});
    pal->FillAll(0);
    for (int pattern : {1, 0, 5}) {
        auto mosaic = RandomMosaic(4, 3, 2);
        TzalImage* src = pattern == 1 ? pal.get() : mosaic.get();
        TzalImageColor color;
        color.SetSourceImage(0, src);
        TzalImage* out = color.BayerToRGB(uint8_t(pattern));
        std::unique_ptr<TzalImage> owned(color.ResultImage());
        ASSERT_EQ(out, owned.get());
        ASSERT_EQ(out->ImageFormat(), IF_RGB24);
        EXPECT_EQ(out->Width(), 4);
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 4; ++x) EXPECT_EQ(At(*out, x, y), Bgr{});
    }
}
