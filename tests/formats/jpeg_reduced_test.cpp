// Decoding at 1/2, 1/4 and 1/8 of the size through the transform: each
// sample is the mean of the square of full-size samples it stands for.
#include "jpeg_test_util.h"

#include <gtest/gtest.h>

using namespace jpegtest;

namespace {

// Means of scale x scale squares of the picture (those at the right and
// bottom edges over the pixels they still cover).
Pixels BoxMeans(const Pixels& p, int scale) {
    Pixels out{(p.w + scale - 1) / scale, (p.h + scale - 1) / scale, p.channels, {}};
    out.data.resize(size_t(out.w) * out.h * p.channels);
    for (int y = 0; y < out.h; ++y)
        for (int x = 0; x < out.w; ++x)
            for (int c = 0; c < p.channels; ++c) {
                int sum = 0, n = 0;
                for (int yy = y * scale; yy < std::min(p.h, (y + 1) * scale); ++yy)
                    for (int xx = x * scale; xx < std::min(p.w, (x + 1) * scale); ++xx, ++n) sum += p.at(xx, yy, c);
                out.at(x, y, c) = uint8_t((sum + n / 2) / n);
            }
    return out;
}

// The test picture at half its contrast: a full decode clamps each pixel
// to 0..255 before it is averaged, a reduced one only the mean, so
// colours that leave the range differ by more than the transform does.
Pixels MutedPhoto(int w, int h, int channels) {
    Pixels p = Photo(w, h, channels, 5);
    for (uint8_t& v : p.data) v = uint8_t(64 + v / 2);
    return p;
}

struct ReducedRead {
    Decoded decoded;
    int scale = 0;
    int frameWidth = 0, frameHeight = 0;
};

ReducedRead DecodeReduced(const std::vector<uint8_t>& bytes, int floorWidth, int floorHeight) {
    TzalJPEGImage image;
    image.SetReducedScaleFloor(floorWidth, floorHeight);
    platform::TMemoryStream stream(bytes);
    image.LoadFromStream(&stream);
    ReducedRead r;
    r.decoded.error = image.Error();
    const testsupport::Section section(image.TakeSection());
    r.decoded.pixels = FromSection(section);
    r.scale = image.ScaleDenominator();
    r.frameWidth = image.FrameWidth();
    r.frameHeight = image.FrameHeight();
    return r;
}

struct ReducedCase {
    const char* name;
    bool progressive;
    uint8_t sampling;  // 1: 4:2:0; 0 at quality 90: 4:4:4
    int channels;
};

class ReducedScale : public ::testing::TestWithParam<ReducedCase> {};

TEST_P(ReducedScale, SamplesAreTheMeansOfTheFullDecode) {
    const ReducedCase& c = GetParam();
    // Odd sizes: the last blocks of each row and column are partly padding.
    const Pixels src = MutedPhoto(203, 141, c.channels);
    const std::vector<uint8_t> bytes = EncodeBytes(src, {90, c.sampling, c.progressive});
    const Decoded full = DecodeBytes(bytes);
    ASSERT_EQ(full.error, EC_OK);
    for (int scale : {2, 4, 8}) {
        const Pixels expected = BoxMeans(full.pixels, scale);
        const ReducedRead r = DecodeReduced(bytes, expected.w, expected.h);
        ASSERT_EQ(r.decoded.error, EC_OK) << scale;
        EXPECT_EQ(r.scale, scale);
        EXPECT_EQ(r.frameWidth, 203);
        EXPECT_EQ(r.frameHeight, 141);
        const Difference d = Compare(r.decoded.pixels, expected);
        EXPECT_GE(d.psnr, 40.0) << "1/" << scale;
        EXPECT_LT(d.mean, 1.0) << "1/" << scale;
    }
}

INSTANTIATE_TEST_SUITE_P(Jpeg, ReducedScale,
                         ::testing::Values(ReducedCase{"baseline420", false, 1, 3},
                                           ReducedCase{"baseline444", false, 0, 3},
                                           ReducedCase{"progressive420", true, 1, 3},
                                           ReducedCase{"progressive444", true, 0, 3},
                                           ReducedCase{"grey", false, 1, 1}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(JpegReducedScale, FloorDecidesTheReduction) {
    const std::vector<uint8_t> bytes = EncodeBytes(Photo(64, 40), {90, 1, false});
    struct Case {
        int floorWidth, floorHeight, scale, width, height;
    };
    // No floor reads at full size; a floor the picture cannot keep even at
    // 1/2 does too; otherwise the largest reduction that keeps it wins.
    for (const Case& k : {Case{0, 0, 1, 64, 40}, Case{65, 1, 1, 64, 40}, Case{32, 20, 2, 32, 20},
                          Case{17, 1, 2, 32, 20}, Case{16, 10, 4, 16, 10}, Case{1, 1, 8, 8, 5}}) {
        const ReducedRead r = DecodeReduced(bytes, k.floorWidth, k.floorHeight);
        EXPECT_EQ(r.decoded.error, EC_OK);
        EXPECT_EQ(r.scale, k.scale) << k.floorWidth << "x" << k.floorHeight;
        EXPECT_EQ(r.decoded.pixels.w, k.width);
        EXPECT_EQ(r.decoded.pixels.h, k.height);
    }
    // A one-pixel picture stays one pixel.
    const ReducedRead tiny = DecodeReduced(EncodeBytes(Photo(1, 1), {90, 1, true}), 1, 1);
    EXPECT_EQ(tiny.decoded.error, EC_OK);
    EXPECT_EQ(tiny.decoded.pixels.w, 1);
    EXPECT_EQ(tiny.decoded.pixels.h, 1);
}

// At 1/8 the AC scans of 4:4:4 progressive frames are passed over whole,
// restart markers included.
TEST(JpegReducedScale, PassesOverAcScansWithRestarts) {
    REQUIRE_TOOL("cjpeg");
    testsupport::TempDir dir;
    WritePnm(dir.file("in.pnm"), MutedPhoto(90, 70, 3));
    ASSERT_EQ(testsupport::Run("cjpeg -progressive -sample 1x1 -restart 2B -outfile " + dir.file("a.jpg") + " " +
                               dir.file("in.pnm")),
              0);
    const std::vector<uint8_t> bytes = testsupport::ReadFileBytes(dir.file("a.jpg"));
    const Pixels expected = BoxMeans(DecodeBytes(bytes).pixels, 8);
    const ReducedRead r = DecodeReduced(bytes, expected.w, expected.h);
    EXPECT_EQ(r.decoded.error, EC_OK);
    EXPECT_EQ(r.scale, 8);
    EXPECT_GE(Compare(r.decoded.pixels, expected).psnr, 40.0);
}

}  // namespace
