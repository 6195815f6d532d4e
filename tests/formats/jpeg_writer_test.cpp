// Writing JPEG files: what the reference decoder makes of them, the tables
// and segments written, and the round trip through our reader.
#include "jpeg_test_util.h"

#include "imaging/formats/dct.h"
#include "imaging/formats/image_file_mgr.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>

using namespace jpegtest;
using testsupport::TempDir;

namespace {

// Inside this namespace this Shell hides jpegtest::Shell, so calls here run the command and give
// its exit status instead of quoting a string.
int Shell(const std::string& c) { return testsupport::Run(c); }

std::array<uint8_t, 64> DqtEntries(const std::vector<uint8_t>& bytes, int nth) {
    const auto segs = Segments(bytes);
    const Segment* s = FindSegment(segs, 0xDB, nth);
    std::array<uint8_t, 64> e{};
    // For an 8-bit table, the 64 entries start five bytes in, after the marker, the length and the
    // precision-and-table byte. They are copied in the zigzag order stored, and a missing segment
    // gives zeros.
    if (s) std::copy_n(bytes.begin() + long(s->at + 5), 64, e.begin());
    return e;
}

// djpeg must accept every encoding with -strict, where warnings fail the run, and our decoder must
// come within 1 of djpeg's output for grey and within 4 for colour.
TEST(JpegWriter, ReferenceDecoderAcceptsEveryQualityAndSampling) {
    REQUIRE_TOOL("djpeg");
    TempDir dir;
    const Pixels colour = Photo(45, 35);
    const Pixels grey = Photo(29, 19, 1);
    // Sampling 0 in each of its quality ranges, the fixed samplings at the
    // ends and middle of the quality scale; sequential and progressive in turn.
    struct Case {
        int quality, sampling;
        bool isGrey;
    };
    std::vector<Case> cases = {{1, 0, false}, {24, 0, false}, {40, 0, false}, {60, 0, false}, {75, 0, false}};
    for (int sampling : {1, 2, 3})
        for (int quality : {0, 50, 100}) cases.push_back({quality, sampling, false});
    for (int quality : {0, 30, 90, 100}) cases.push_back({quality, 0, true});
    for (size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        EncodeOptions o;
        o.quality = uint16_t(c.quality);
        o.sampling = uint8_t(c.sampling);
        // Alternating by index means each case is written only one way.
        o.progressive = i % 2 == 1;
        TzalErrorCode error = EC_EXCEPTION;
        const auto bytes = EncodeBytes(c.isGrey ? grey : colour, o, &error);
        const std::string what = "q" + std::to_string(c.quality) + " s" + std::to_string(c.sampling) +
                                 (o.progressive ? " progressive" : "") + (c.isGrey ? " grey" : "");
        ASSERT_EQ(error, EC_OK) << what;
        testsupport::WriteFileBytes(dir.file("w.jpg"), bytes);
        // -nosmooth turns off djpeg's fancy upsampling, and -dct float picks its floating-point
        // inverse transform.
        ASSERT_EQ(Shell("djpeg -strict -dct float -nosmooth -pnm -outfile " + dir.file("r.pnm") + " " + dir.file("w.jpg")),
                  0)
            << what;
        const Decoded ours = DecodeBytes(bytes);
        ASSERT_EQ(ours.error, EC_OK) << what;
        const Difference d = Compare(ours.pixels, jpegtest::ReadPnm(dir.file("r.pnm")));
        EXPECT_LE(d.max, c.isGrey ? 1 : 4) << what;
    }
}

TEST(JpegWriter, ImagesFromEveryPixelLayout) {
    const Pixels p = Photo(33, 21);
    struct Case {
        int bitCount;
        bool inverted;
        bool grey;
    } cases[] = {{24, false, false}, {32, false, false}, {8, false, true}, {8, true, true}};
    // At quality 100 without subsampling only rounding separates the round trip from the source.
    // The 8-bit cases also check that an inverted grey table is read back as the same greys.
    for (const Case& c : cases) {
        EncodeOptions o;
        o.quality = 100;
        o.sampling = 3;  // no subsampling
        o.bitCount = c.bitCount;
        o.invertedRamp = c.inverted;
        const Pixels src = c.grey ? Photo(33, 21, 1) : p;
        TzalErrorCode error = EC_EXCEPTION;
        const Decoded d = DecodeBytes(EncodeBytes(src, o, &error));
        ASSERT_EQ(error, EC_OK);
        ASSERT_EQ(d.error, EC_OK);
        const Difference diff = Compare(d.pixels, src);
        EXPECT_LE(diff.max, c.grey ? 1 : 3) << c.bitCount << " " << c.inverted;
    }
}

TEST(JpegWriter, QualityFiftyTablesMatchCjpeg) {
    REQUIRE_TOOL("cjpeg");
    TempDir dir;
    EncodeOptions o;
    o.quality = 50;
    const auto ours = EncodeBytes(Photo(16, 16), o);
    // Our two tables in natural order, as the reference encoder reads them;
    // at its quality 50 it writes them unscaled.
    const auto t0 = DqtEntries(ours, 0), t1 = DqtEntries(ours, 1);
    // One entry is checked directly, so the comparison below cannot pass on two all-zero arrays
    // from missing segments.
    EXPECT_EQ(t0[0], 25);
    {
        std::ofstream f(dir.file("q.txt"));
        for (const auto* t : {&t0, &t1}) {
            // DQT holds entries in zigzag order, and kJpegNaturalToZigzag maps natural index n to
            // its zigzag slot. Rows of eight make the text file that cjpeg's -qtables reads.
            for (int n = 0; n < 64; ++n) f << int((*t)[kJpegNaturalToZigzag[n]]) << (n % 8 == 7 ? "\n" : " ");
        }
    }
    WritePnm(dir.file("p.ppm"), Photo(16, 16));
    ASSERT_EQ(Shell("cjpeg -qtables " + dir.file("q.txt") + " -quality 50 -outfile " + dir.file("c.jpg") + " " +
                 dir.file("p.ppm")),
              0);
    const auto theirs = testsupport::ReadFileBytes(dir.file("c.jpg"));
    // cjpeg stores its tables in zigzag order as well, so the stored arrays compare directly.
    EXPECT_EQ(DqtEntries(theirs, 0), t0);
    EXPECT_EQ(DqtEntries(theirs, 1), t1);
}

TEST(JpegWriter, QualityScalesTheTables) {
    EncodeOptions o;
    o.quality = 100;
    auto bytes = EncodeBytes(Photo(16, 16), o);
    for (uint8_t e : DqtEntries(bytes, 0)) EXPECT_EQ(e, 1);
    o.quality = 0;
    bytes = EncodeBytes(Photo(16, 16), o);
    EXPECT_EQ(DqtEntries(bytes, 0)[0], 16);
    EXPECT_EQ(DqtEntries(bytes, 0)[1], 11);
    EXPECT_EQ(DqtEntries(bytes, 1)[63], 99);
    o.quality = 1;
    bytes = EncodeBytes(Photo(16, 16), o);
    int saturated = 0;
    // Entries are single bytes, so at quality 1 more than 40 of the 64 luminance entries must hit
    // the 255 ceiling.
    for (uint8_t e : DqtEntries(bytes, 0)) saturated += e == 255;
    EXPECT_GT(saturated, 40);
}

TEST(JpegWriter, ProgressiveAndBaselineDecodeIdentically) {
    Pixels dark{24, 24, 3, std::vector<uint8_t>(24 * 24 * 3, 2)};  // negative odd DC at quality 50
    for (const Pixels& p : {Photo(70, 45), Photo(40, 33, 1), dark})
        for (int quality : {50, 90})
            for (int sampling : {0, 1, 2}) {
                EncodeOptions o;
                o.quality = uint16_t(quality);
                o.sampling = uint8_t(sampling);
                const auto seq = EncodeBytes(p, o);
                o.progressive = true;
                const auto prog = EncodeBytes(p, o);
                // A progressive grey file holds 3 scans and a colour file 8. CountMarkers sees
                // only the scan headers, because Segments skips the entropy data.
                EXPECT_EQ(CountMarkers(prog, 0xDA), p.channels == 1 ? 3 : 8);
                EXPECT_EQ(CountMarkers(seq, 0xDA), 1);
                const Decoded a = DecodeBytes(seq), b = DecodeBytes(prog);
                ASSERT_EQ(a.error, EC_OK);
                ASSERT_EQ(b.error, EC_OK);
                // Both files go through the same decoder, so equal pixels mean the progressive
                // scans carry exactly the baseline coefficients.
                EXPECT_EQ(a.pixels.data, b.pixels.data) << quality << " " << sampling;
            }
}

// The vector paths (colour conversion, chroma averaging, transform,
// reordering) write exactly the file the plain code writes, at widths that
// end inside a vector group.
TEST(JpegWriter, EveryPathWritesTheSameFile) {
    for (const Pixels& p : {Photo(61, 37), Photo(130, 19), Photo(33, 40, 1)})
        for (int sampling : {0, 1, 2})
            for (int bitCount : {0, 32})
                for (bool progressive : {false, true}) {
                    // Grey pictures are tried only at their default 8-bit layout.
                    if (p.channels == 1 && bitCount == 32) continue;
                    EncodeOptions o;
                    o.sampling = uint8_t(sampling);
                    o.bitCount = bitCount;
                    o.progressive = progressive;
                    // SetUseSIMD and SetUseAVX2 switch the paths for every later encode: SIMD off,
                    // then SIMD on without AVX2, then both on. The loop leaves both on.
                    TzalDCT::SetUseSIMD(false);
                    const auto plain = EncodeBytes(p, o);
                    TzalDCT::SetUseSIMD(true);
                    TzalDCT::SetUseAVX2(false);
                    const auto sse = EncodeBytes(p, o);
                    TzalDCT::SetUseAVX2(true);
                    const auto best = EncodeBytes(p, o);
                    ASSERT_FALSE(plain.empty());
                    const std::string what = std::to_string(p.w) + " sampling " + std::to_string(sampling) +
                                             " bits " + std::to_string(bitCount) + " progressive " +
                                             std::to_string(progressive);
                    EXPECT_EQ(plain, sse) << what;
                    EXPECT_EQ(plain, best) << what;
                }
}

// A large flat picture with a few textured patches: end-of-band runs pass
// their 32767-block limit and refinement scans carry correction bits over
// long zero stretches; the progressive file still holds exactly the
// baseline file's coefficients.
TEST(JpegWriter, LongEndOfBandRunsStayExact) {
    // The picture is 200 x 200 blocks of flat 90, with two 64 x 48 texture patches at (0, 0) and
    // (1500, 1540), both inside the frame.
    Pixels p{1600, 1600, 3, std::vector<uint8_t>(size_t(1600) * 1600 * 3, 90)};
    const Pixels texture = Photo(64, 48);
    for (int patch = 0; patch < 2; ++patch)  // top left and near the end: 37000 flat blocks between
        for (int y = 0; y < texture.h; ++y)
            for (int x = 0; x < texture.w; ++x)
                for (int c = 0; c < 3; ++c) p.at(1500 * patch + x, 1540 * patch + y, c) = texture.at(x, y, c);
    for (int sampling : {0, 1}) {
        EncodeOptions o;
        o.quality = 90;
        o.sampling = uint8_t(sampling);
        const Decoded a = DecodeBytes(EncodeBytes(p, o));
        o.progressive = true;
        const Decoded b = DecodeBytes(EncodeBytes(p, o));
        ASSERT_EQ(a.error, EC_OK);
        ASSERT_EQ(b.error, EC_OK);
        // EXPECT_TRUE on == keeps a failure from printing the 7.68 million bytes of each picture.
        EXPECT_TRUE(a.pixels.data == b.pixels.data) << "sampling " << sampling;
    }
}

TEST(JpegWriter, SamplingOneIsFourTwoZero) {
    EncodeOptions o;
    o.sampling = 1;
    const auto bytes = EncodeBytes(Photo(37, 29), o);
    const auto segs = Segments(bytes);
    // After the marker, length, precision, height, width and component count of FF C0, the
    // per-component triples start at offset 10, so offsets 11, 14 and 17 hold each component's
    // sampling byte.
    const Segment* sof = FindSegment(segs, 0xC0);
    ASSERT_NE(sof, nullptr);
    // 0x22 gives luminance two by two against 0x11 for each chroma component, which is 4:2:0.
    EXPECT_EQ(bytes[sof->at + 11], 0x22);
    EXPECT_EQ(bytes[sof->at + 14], 0x11);
    EXPECT_EQ(bytes[sof->at + 17], 0x11);
    const Decoded d = DecodeBytes(bytes);
    // 37 x 29 is not a multiple of the 16 x 16 unit, yet the decode keeps the exact size.
    EXPECT_EQ(d.pixels.w, 37);
    EXPECT_EQ(d.pixels.h, 29);
}

TEST(JpegWriter, EdgesAreRepeatedIntoThePadding) {
    // A vivid red picture 17 x 17: with 4:2:0 the last column and row share
    // chroma samples with the padding, which must not pull them to grey.
    Pixels p{17, 17, 3, std::vector<uint8_t>(17 * 17 * 3)};
    for (int y = 0; y < 17; ++y)
        for (int x = 0; x < 17; ++x) {
            p.at(x, y, 0) = 220;
            p.at(x, y, 1) = 30;
            p.at(x, y, 2) = 40;
        }
    EncodeOptions o;
    o.quality = 100;
    o.sampling = 1;
    const Decoded d = DecodeBytes(EncodeBytes(p, o));
    ASSERT_EQ(d.error, EC_OK);
    // A bound of 4 on every sample leaves no room for padding averaged into the edge chroma.
    EXPECT_LE(Compare(d.pixels, p).max, 4);
}

TEST(JpegWriter, CommentSegment) {
    TzalImageInfo info;
    EncodeOptions o;
    auto bytes = EncodeBytes(Photo(8, 8), o, nullptr, &info);
    // No description means no COM segment.
    EXPECT_EQ(CountMarkers(bytes, 0xFE), 0);

    info.SetDescription("Hello");
    bytes = EncodeBytes(Photo(8, 8), o, nullptr, &info);
    const auto segs = Segments(bytes);
    const Segment* com = FindSegment(segs, 0xFE);
    ASSERT_NE(com, nullptr);
    // Length 8 is the two length bytes plus six bytes of text: five letters and a terminating NUL,
    // which reading back drops.
    EXPECT_EQ(com->length, 8u);
    EXPECT_EQ(std::string(bytes.begin() + long(com->at + 4), bytes.begin() + long(com->at + 10)),
              std::string("Hello\0", 6));
    TzalImageInfo back;
    DecodeBytes(bytes, &back);
    EXPECT_EQ(back.Description(), "Hello");

    // Too long for one segment: cut to what it holds.
    info.SetDescription(std::string(70000, 'x'));
    bytes = EncodeBytes(Photo(8, 8), o, nullptr, &info);
    DecodeBytes(bytes, &back);
    // A segment length tops out at 65535; less its two length bytes and the NUL, that leaves 65532
    // characters.
    EXPECT_EQ(back.Description(), std::string(65532, 'x'));
}

TEST(JpegWriter, DensityUnits) {
    EncodeOptions o;
    TzalImageInfo info;
    info.SetUnits(UN_CENTIMETER);
    info.SetXResolution(40);
    info.SetYResolution(20);
    auto bytes = EncodeBytes(Photo(8, 8), o, nullptr, &info);
    auto segs = Segments(bytes);
    const Segment* app0 = FindSegment(segs, 0xE0);
    ASSERT_NE(app0, nullptr);
    // The writer sees the metadata per metre and writes inches.
    EXPECT_EQ(bytes[app0->at + 11], 1);
    // 40 per centimetre is 101.6 per inch, written as 102.
    EXPECT_EQ((bytes[app0->at + 12] << 8) | bytes[app0->at + 13], 102);  // 40 per cm

    TzalImageInfo none;
    none.SetUnits(UN_CENTIMETER);
    none.SetXResolution(0);
    none.SetPixelWidth(3);
    none.SetPixelHeight(2);
    bytes = EncodeBytes(Photo(8, 8), o, nullptr, &none);
    segs = Segments(bytes);
    app0 = FindSegment(segs, 0xE0);
    // Without a resolution the units byte is 0, so the density fields carry only the pixel aspect,
    // here 3 to 2.
    EXPECT_EQ(bytes[app0->at + 11], 0);
    EXPECT_EQ((bytes[app0->at + 12] << 8) | bytes[app0->at + 13], 3);
    EXPECT_EQ((bytes[app0->at + 14] << 8) | bytes[app0->at + 15], 2);
}

TEST(JpegWriter, RefusedDepthsLeaveNoFile) {
    TempDir dir;
    TzalImageFileMgr mgr;
    // Sections of 1, 4 and 16 bits per pixel are refused by depth, and the failed save must leave
    // no file behind.
    for (int bits : {1, 4, 16}) {
        const testsupport::Section s(8, 8, bits);
        const std::string path = dir.file("d" + std::to_string(bits) + ".jpg");
        mgr.SaveImage(path, FF_DETECT, s.Handle());
        EXPECT_EQ(mgr.Error(), EC_BITDEPTH) << bits;
        EXPECT_FALSE(std::filesystem::exists(path)) << bits;
    }
}

// The coefficient storage is sized against the section cap before any of
// it is allocated: above the cap the write fails with EC_MEMORY and leaves
// no file; within it the same picture is written.
TEST(JpegWriter, StorageAboveTheCapIsRefused) {
    TempDir dir;
    const testsupport::Section colour = ToSection(Photo(64, 64));
    const testsupport::Section grey = ToSection(Photo(64, 64, 1));
    // CapGuard restores the original cap even when an assertion ends the test early.
    struct CapGuard {
        uint64_t old = platform::SectionByteCap();
        ~CapGuard() { platform::SetSectionByteCap(old); }
    } guard;
    int n = 0;
    for (uint64_t cap : {uint64_t(4096), guard.old})
        for (platform::HBITMAP h : {colour.Handle(), grey.Handle()})
            for (bool progressive : {false, true}) {
                // 64 x 64 samples of luminance take 8192 bytes of coefficients.
                platform::SetSectionByteCap(cap);
                TzalJPEGImage image;
                image.SetCompression(progressive ? CP_JPEG_PROGRESSIVE : CP_JPEG_STANDARD);
                // n numbers the files and, once incremented, identifies the case in failure
                // messages.
                const std::string path = dir.file("cap" + std::to_string(n++) + ".jpg");
                image.SaveToFile(path, h);
                // The cap is lifted again before DecodeFile, so the read-back check is not limited
                // by it. 4096 is half the 8192 bytes needed, so only the first cap refuses.
                platform::SetSectionByteCap(guard.old);
                const bool refused = cap != guard.old;
                EXPECT_EQ(image.Error(), refused ? EC_MEMORY : EC_OK) << n;
                EXPECT_EQ(std::filesystem::exists(path), !refused) << n;
                if (!refused) {
                    EXPECT_EQ(DecodeFile(path).error, EC_OK) << n;
                }
            }
}

TEST(JpegWriter, FileManagerRoundTrip) {
    TempDir dir;
    TzalImageFileMgr mgr;
    const Pixels p = Photo(50, 30);
    mgr.SetQuality(95);
    mgr.SetCompression(CP_JPEG_PROGRESSIVE);
    // The Section made for the save is a temporary that lives until SaveImage returns.
    mgr.SaveImage(dir.file("x.jpeg"), FF_DETECT, ToSection(p).Handle());
    ASSERT_EQ(mgr.Error(), EC_OK);
    // Read back under a misleading name: the reader search finds JPEG.
    std::filesystem::rename(dir.file("x.jpeg"), dir.file("x.png"));
    const testsupport::Section back(mgr.LoadImage(dir.file("x.png"), FF_DETECT));
    ASSERT_TRUE(back);
    EXPECT_EQ(mgr.Error(), EC_OK);
    // After loading, the manager reports the compression and file format it found.
    EXPECT_EQ(mgr.Compression(), CP_JPEG_PROGRESSIVE);
    EXPECT_EQ(mgr.ImageInfo()->FileFormat(), FF_JPEG);
    EXPECT_LE(Compare(FromSection(back), p).mean, 4.0);
}

}  // namespace
