// Thumbnails of large JPEG pictures decoded at a reduced scale stay close
// to the thumbnails of their full decodings.
#include "thumb_fixtures.h"

#include "imaging/components/thumb_jpeg.h"
#include "imaging/components/thumb_loader.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>

using namespace thumbs;

namespace {

// Smooth waves with edges and some texture, the kind of content a camera
// gives, as 24-bit pixels.
void PaintPhoto(TzalImage& image) {
    // Writes three bytes per pixel, so the image must be 24-bit.
    for (int y = 0; y < image.Height(); ++y) {
        uint8_t* row = image.ScanLine(y);
        for (int x = 0; x < image.Width(); ++x)
            for (int c = 0; c < 3; ++c) {
                // A slow product of waves gives smooth shading, a faster diagonal wave adds
                // texture, and (x * 7 + y * 13 + c) % 11 - 5 adds a small pattern between -5 and 5
                // that differs for each channel.
                double v = 128 + 90 * std::sin((x + 30 * c) * 0.013) * std::cos((y - 20 * c) * 0.011) +
                           25 * std::sin((x + y) * (0.09 + 0.02 * c)) + ((x * 7 + y * 13 + c) % 11) - 5;
                // In a checker of 90x70 blocks, chosen separately for each channel, the value is
                // inverted and damped, which makes hard edges.
                if (((x / 90) + (y / 70) + c) % 5 == 0) v = 255 - v * 0.6;
                row[x * 3 + c] = uint8_t(std::clamp(v, 0.0, 255.0));
            }
    }
}

// Returns 0 for images of different sizes, so a size mismatch also fails the 35 dB check.
double Psnr(TzalImage& a, TzalImage& b) {
    if (a.Width() != b.Width() || a.Height() != b.Height()) return 0;
    double squares = 0;
    for (int y = 0; y < a.Height(); ++y)
        for (int i = 0; i < a.Width() * 3; ++i) {
            const double e = double(a.ScanLine(y)[i]) - double(b.ScanLine(y)[i]);
            squares += e * e;
        }
    const double mse = squares / (double(a.Width()) * a.Height() * 3);
    // Identical images give 1000 instead of dividing by zero; a mean squared error of 1 gives 10 *
    // log10(65025), about 48.1 dB.
    return mse == 0 ? 1000 : 10 * std::log10(255.0 * 255.0 / mse);
}

struct Case {
    const char* name;
    bool progressive;
    uint8_t sampling;  // 1: 4:2:0; 0 at quality 90: 4:4:4
};

class ThumbJpeg : public ::testing::TestWithParam<Case> {};

TEST_P(ThumbJpeg, ReducedDecodingStaysCloseToTheFullOne) {
    const Case& c = GetParam();
    testsupport::TempDir dir;
    const std::string name = dir.file("photo.jpg");
    TzalImageFileMgr mgr;
    {
        // Neither 1203 nor 801 is a multiple of 8, so every scaled decode has partial blocks at
        // its right and bottom edges.
        auto picture = testsupport::MakeImage(1203, 801, 24);
        PaintPhoto(*picture);
        picture->SetQuality(90);
        picture->SetCompression(c.progressive ? CP_JPEG_PROGRESSIVE : CP_JPEG_STANDARD);
        // The sampling is set on the manager, and it reaches the encoder because the manager is
        // passed to FileSave.
        mgr.SetJPEGSampling(c.sampling);
        picture->FileSave(name, mgr);
        ASSERT_EQ(picture->Error(), EC_OK);
    }
    TThumbRequest request;
    request.fileName = name;
    // 1/8 in the big box, 1/4 and 1/2 in larger ones.
    for (const auto& [box, scale] : {std::pair{50, 8}, std::pair{100, 4}, std::pair{200, 2}}) {
        request.boxWidth = request.boxHeight = box;
        TzalImage reducedImage;
        TReducedRead read;
        // The expected denominator for each box size is given by the loop's table.
        ASSERT_TRUE(ReadReducedJpeg(name, box, box, reducedImage, read));
        EXPECT_EQ(read.scaleDenominator, scale);

        // The loaded record carries the original file's size, depth and compression, not those of
        // the reduced decode.
        const TThumbLoaded loaded = TLoadImageFile::Load(request, mgr);
        ASSERT_TRUE(loaded.thumb);
        EXPECT_EQ(loaded.width, 1203);
        EXPECT_EQ(loaded.height, 801);
        EXPECT_EQ(loaded.bitCount, 24);
        EXPECT_EQ(loaded.compression, c.progressive ? CP_JPEG_PROGRESSIVE : CP_JPEG_STANDARD);
        EXPECT_EQ(loaded.thumb->ImageInfo()->FileFormat(), FF_JPEG);

        TzalImage full;
        full.FileOpen(name, mgr);
        // The reference is a full decode reduced with averaging; the thumbnail must match its size
        // exactly and its pixels to within 35 dB.
        const std::unique_ptr<TzalImage> expected = ReduceToThumb(full, box, box, true);
        ASSERT_TRUE(expected);
        EXPECT_EQ(loaded.thumb->Width(), expected->Width());
        EXPECT_EQ(loaded.thumb->Height(), expected->Height());
        EXPECT_GE(Psnr(*loaded.thumb, *expected), 35.0) << "box " << box;
    }
}

INSTANTIATE_TEST_SUITE_P(Jpeg, ThumbJpeg,
                         ::testing::Values(Case{"baseline420", false, 1}, Case{"baseline444", false, 0},
                                           Case{"progressive420", true, 1}, Case{"progressive444", true, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ThumbJpeg, OtherFilesAreLeftToTheOrdinaryRead) {
    testsupport::TempDir dir;
    // A BMP file is not a JPEG, and b.jpg has a JPEG extension but holds no JPEG data.
    thumbtest::WriteImage(dir.file("a.bmp"), 400, 300, platform::RGB(1, 2, 3));
    std::ofstream(dir.file("b.jpg")) << "not a picture";
    TzalImage image;
    TReducedRead read;
    EXPECT_FALSE(ReadReducedJpeg(dir.file("a.bmp"), 50, 50, image, read));
    EXPECT_FALSE(ReadReducedJpeg(dir.file("b.jpg"), 50, 50, image, read));
    // Neither refused call writes anything into the image.
    EXPECT_TRUE(image.Empty());
}

}  // namespace
