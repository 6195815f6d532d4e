/*
 * Tests pixel arithmetic between two source images, each case run once with the SIMD path enabled
 * and once without. One builds one-pixel-wide grey images of 1 to 3 rows, runs Execute(op) with
 * the given factors, checks that every row agrees and returns the last row's value, so table cases
 * are checked on buffers of 4, 8 and 12 bytes. Further tests cover factor clamping, error codes,
 * palette carry-over to a new result, and, with OpenCV available, agreement with its saturating
 * operations on random buffers.
 */
#include "imaging/processing/image_math.h"
#include "processing/color_test_images.h"

#include <gtest/gtest.h>
#include <functional>
#include <random>

#ifdef VELTRANE_HAVE_OPENCV
#include <opencv2/core.hpp>
#endif

using namespace colortest;

namespace {

// One-pixel-wide 8-bit images: rows of 4 bytes, so 1, 2 or 3 rows give the
// 4-, 8- and 12-byte buffers where the SIMD tail matters.
uint8_t One(uint8_t op, int a, int b, bool simd, double f0 = 1, double f1 = 1, int rows = 1) {
    auto x = Make(1, rows, IF_GREY8), y = Make(1, rows, IF_GREY8);
    for (int r = 0; r < rows; ++r) {
        x->ScanLine(r)[0] = uint8_t(a);
        y->ScanLine(r)[0] = uint8_t(b);
    }
    TzalImageMath math;
    math.SetHasMMX(simd);
    math.SetFactor(0, f0);
    math.SetFactor(1, f1);
    math.SetSourceImage(0, x.get());
    math.SetSourceImage(1, y.get());
    // Execute returns a new image that the caller owns, so it goes straight into a unique_ptr.
    std::unique_ptr<TzalImage> out(math.Execute(op));
    EXPECT_TRUE(out) << int(op);
    // On a null result the failure is already recorded above and no row is read.
    if (!out) return 0;
    // Rows past the first must match row 0, which catches a SIMD tail that treats the last bytes
    // differently.
    for (int r = 1; r < rows; ++r) EXPECT_EQ(out->ScanLine(r)[0], out->ScanLine(0)[0]);
    return out->ScanLine(rows - 1)[0];
}

}  // namespace

// The expectations show saturation (200 + 100 gives 255, 50 - 100 gives 0), a truncating average
// (1 and 2 give 1) and 255 for a true comparison or logical AND. Blend fits factors read as
// percentages: 200 × 50% + 100 × 50% = 150, at 100% each the 300 saturates to 255, and 100% and 0%
// return 77. Multiply by 2 takes 100 to 200 and 200 to 255; 255 divided by 2 gives 128, so halves
// round up.
TEST(ImageMath, TheTableOnBothPaths) {
    struct Case {
        uint8_t op;
        int a, b;
        double f0, f1;
        int expected;
    } cases[] = {
        {TzalImageMath::OP_ADD, 200, 100, 1, 1, 255},       {TzalImageMath::OP_SUBTRACT, 50, 100, 1, 1, 0},
        {TzalImageMath::OP_SUBTRACT, 100, 50, 1, 1, 50},    {TzalImageMath::OP_AVERAGE, 255, 255, 1, 1, 255},
        {TzalImageMath::OP_AVERAGE, 1, 2, 1, 1, 1},         {TzalImageMath::OP_DIFFERENCE, 10, 250, 1, 1, 240},
        {TzalImageMath::OP_BLEND, 200, 100, 50, 50, 150},   {TzalImageMath::OP_BLEND, 200, 100, 100, 100, 255},
        {TzalImageMath::OP_BLEND, 77, 100, 100, 0, 77},     {TzalImageMath::OP_GREATER_THAN, 5, 5, 1, 1, 0},
        {TzalImageMath::OP_GREATER_THAN, 200, 100, 1, 1, 255}, {TzalImageMath::OP_GREATER_THAN, 100, 200, 1, 1, 0},
        {TzalImageMath::OP_AND, 0, 0, 1, 1, 0},             {TzalImageMath::OP_AND, 7, 7, 1, 1, 255},
        {TzalImageMath::OP_EQUAL, 0, 0, 1, 1, 255},         {TzalImageMath::OP_MULTIPLY, 100, 0, 2, 1, 200},
        {TzalImageMath::OP_MULTIPLY, 200, 0, 2, 1, 255},    {TzalImageMath::OP_DIVIDE, 255, 0, 2, 1, 128},
        {TzalImageMath::OP_BITWISE_AND, 0xF0, 0x3C, 1, 1, 0x30}, {TzalImageMath::OP_BITWISE_OR, 0xF0, 0x0C, 1, 1, 0xFC},
        {TzalImageMath::OP_BITWISE_XOR, 0xFF, 0x0F, 1, 1, 0xF0},
    };
    for (const Case& c : cases)
        for (bool simd : {true, false})
            for (int rows : {1, 2, 3})
                EXPECT_EQ(One(c.op, c.a, c.b, simd, c.f0, c.f1, rows), c.expected)
                    << int(c.op) << (simd ? " simd" : " plain") << " rows " << rows;
}

TEST(ImageMath, ErrorsAndFactors) {
    TzalImageMath math;
    // Factors clamp to 0..255; index 5 is outside the slots, so that call is ignored and slot 4
    // keeps its default 1.
    math.SetFactor(0, -1);
    EXPECT_EQ(math.Factor(0), 0);
    math.SetFactor(0, 300);
    EXPECT_EQ(math.Factor(0), 255);
    math.SetFactor(5, 3);
    EXPECT_EQ(math.Factor(4), 1);

    auto a = Make(2, 2, IF_GREY8), b = Make(3, 2, IF_GREY8);
    math.SetSourceImage(0, a.get());
    // Only slot 0 is set, and Add needs both sources.
    EXPECT_EQ(math.Execute(TzalImageMath::OP_ADD), nullptr);
    EXPECT_EQ(math.Error(), EC_NOSOURCE);
    math.SetSourceImage(1, b.get());
    // The 2 × 2 and 3 × 2 sources differ in width, a mismatch for two-source operations.
    EXPECT_EQ(math.Execute(TzalImageMath::OP_ADD), nullptr);
    EXPECT_EQ(math.Error(), EC_SOURCEMISMATCH);
    math.SetFactor(0, 2);
    // Multiply succeeds even though slot 1 still holds the mismatched 3 × 2 image, so it reads
    // only slot 0.
    std::unique_ptr<TzalImage> made(math.Execute(TzalImageMath::OP_MULTIPLY));
    ASSERT_TRUE(made) << "one source is enough for Multiply";
    auto c = Make(2, 2, IF_GREY8);
    math.SetSourceImage(1, c.get());
    // With matching sources the only error left is the unrecognised operation 13.
    EXPECT_EQ(math.Execute(13), nullptr);
    EXPECT_EQ(math.Error(), EC_UNKNOWNPARAMETER);
    math.SetFactor(0, 0);
    // A zero factor for Divide is rejected as an unknown parameter instead of being used as a
    // divisor.
    EXPECT_EQ(math.Execute(TzalImageMath::OP_DIVIDE), nullptr);
    EXPECT_EQ(math.Error(), EC_UNKNOWNPARAMETER) << "no division by zero";
}

// The 5 × 5 result set by the caller does not fit the 2 × 2 sources, so Execute returns a new
// image; that image carries the source palette (entry 9 has blue 200) and the PAL8 format.
TEST(ImageMath, ResultsCarryThePaletteAndMismatchedResultsAreLetGo) {
    auto a = Make(2, 2, IF_PAL8), b = Make(2, 2, IF_PAL8);
    platform::LOGPALETTE pal;
    pal.palNumEntries = 256;
    for (int i = 0; i < 256; ++i) pal.palPalEntry[i] = platform::PALETTEENTRY{uint8_t(i), 3, 200, 0};
    a->SetPaletteEntries(&pal);
    b->SetPaletteEntries(&pal);
    auto wrong = Make(5, 5, IF_GREY8);
    TzalImageMath math;
    math.SetSourceImage(0, a.get());
    math.SetSourceImage(1, b.get());
    math.SetResultImage(wrong.get());
    std::unique_ptr<TzalImage> out(math.Execute(TzalImageMath::OP_ADD));
    ASSERT_TRUE(out);
    EXPECT_NE(out.get(), wrong.get());
    EXPECT_EQ(out->BitmapInfo()->bmiColors[9].rgbBlue, 200);
    EXPECT_EQ(out->ImageFormat(), IF_PAL8);
}

#ifdef VELTRANE_HAVE_OPENCV
TEST(ImageMath, RandomBuffersMatchOpenCV) {
    std::mt19937 rng(5);
    auto a = Make(37, 11, IF_RGB24), b = Make(37, 11, IF_RGB24);
    const uint32_t n = a->BitmapInfo()->bmiHeader.biSizeImage;
    for (uint32_t i = 0; i < n; ++i) {
        a->Bits()[i] = uint8_t(rng());
        // Every seventh byte of b copies a, so Equal and Greater Than see a share of equal pairs.
        b->Bits()[i] = uint8_t(i % 7 ? rng() : a->Bits()[i]);
    }
    // The whole buffer of n bytes is wrapped as a single OpenCV row without copying, so every byte
    // up to biSizeImage is compared.
    cv::Mat ma(1, int(n), CV_8UC1, a->Bits()), mb(1, int(n), CV_8UC1, b->Bits()), ref;
    struct Case {
        uint8_t op;
        std::function<void()> reference;
    } cases[] = {
        {TzalImageMath::OP_ADD, [&] { cv::add(ma, mb, ref); }},
        {TzalImageMath::OP_SUBTRACT, [&] { cv::subtract(ma, mb, ref); }},
        {TzalImageMath::OP_DIFFERENCE, [&] { cv::absdiff(ma, mb, ref); }},
        {TzalImageMath::OP_EQUAL, [&] { cv::compare(ma, mb, ref, cv::CMP_EQ); }},
        {TzalImageMath::OP_GREATER_THAN, [&] { cv::compare(ma, mb, ref, cv::CMP_GT); }},
        {TzalImageMath::OP_BITWISE_AND, [&] { cv::bitwise_and(ma, mb, ref); }},
        {TzalImageMath::OP_BITWISE_OR, [&] { cv::bitwise_or(ma, mb, ref); }},
        {TzalImageMath::OP_BITWISE_XOR, [&] { cv::bitwise_xor(ma, mb, ref); }},
    };
    for (const Case& c : cases)
        for (bool simd : {true, false}) {
            TzalImageMath math;
            math.SetHasMMX(simd);
            math.SetSourceImage(0, a.get());
            math.SetSourceImage(1, b.get());
            std::unique_ptr<TzalImage> out(math.Execute(c.op));
            // The reference runs after Execute and writes into the shared ref matrix, which each
            // case overwrites.
            c.reference();
            ASSERT_TRUE(out);
            for (uint32_t i = 0; i < n; ++i) ASSERT_EQ(out->Bits()[i], ref.at<uint8_t>(0, int(i))) << int(c.op);
        }
}
#endif
