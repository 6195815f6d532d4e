// Reading JPEG files made by the reference encoder, compared with the
// reference decoder (float DCT, no smoothing), and the reader's answers to
// damaged and unsupported files.
#include "jpeg_test_util.h"
#include "imaging/formats/dct.h"

#include <algorithm>
#include <numeric>

#include <gtest/gtest.h>

using namespace jpegtest;
inline int Sh(const std::string& c) { return testsupport::Run(c); }
using testsupport::TempDir;

namespace {

struct ToolCase {
    const char* name;
    const char* cjpegArgs;
    int w, h;
    bool grey;
};

class ReaderAgainstDjpeg : public ::testing::TestWithParam<ToolCase> {};

TEST_P(ReaderAgainstDjpeg, DecodesWithinLimits) {
    REQUIRE_TOOL("cjpeg");
    REQUIRE_TOOL("djpeg");
    const ToolCase& c = GetParam();
    TempDir dir;
    const Pixels src = Photo(c.w, c.h, c.grey ? 1 : 3, c.w);
    WritePnm(dir.file("in.pnm"), src);
    ASSERT_EQ(Sh("cjpeg " + std::string(c.cjpegArgs) + " -outfile " + dir.file("a.jpg") + " " + dir.file("in.pnm")), 0);
    ASSERT_EQ(Sh("djpeg -dct float -nosmooth -pnm -outfile " + dir.file("ref.pnm") + " " + dir.file("a.jpg")), 0);
    const Pixels ref = jpegtest::ReadPnm(dir.file("ref.pnm"));
    const Decoded ours = DecodeFile(dir.file("a.jpg"));
    ASSERT_EQ(ours.error, EC_OK);
    ASSERT_EQ(ours.pixels.w, c.w);
    ASSERT_EQ(ours.pixels.h, c.h);
    const Difference d = Compare(ours.pixels, ref);
    if (ref.channels == 1) {
        EXPECT_LE(d.max, 1);
    } else {
        EXPECT_LE(d.max, 4);
        EXPECT_LT(d.mean, 1.0);
        EXPECT_GE(d.psnr, 55.0);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cjpeg, ReaderAgainstDjpeg,
    ::testing::Values(ToolCase{"baseline", "-quality 90", 96, 64, false},
                      ToolCase{"progressive", "-progressive -quality 85", 96, 64, false},
                      ToolCase{"grey", "-grayscale -quality 90", 80, 48, true},
                      ToolCase{"greyProgressive", "-grayscale -progressive", 61, 37, true},
                      ToolCase{"sample1x1", "-sample 1x1 -quality 95", 64, 40, false},
                      ToolCase{"sample2x1", "-sample 2x1", 70, 33, false},
                      ToolCase{"sample2x2", "-sample 2x2 -quality 70", 77, 51, false},
                      ToolCase{"sample1x2", "-sample 1x2", 45, 29, false},
                      ToolCase{"restart", "-restart 1 -quality 80", 90, 50, false},
                      ToolCase{"restartBlocks", "-restart 3B -progressive", 50, 42, false},
                      ToolCase{"odd", "-quality 92", 37, 23, false},
                      ToolCase{"onePixel", "", 1, 1, false},
                      ToolCase{"oddProgressive", "-progressive -sample 2x2", 17, 9, false},
                      ToolCase{"optimized", "-optimize -quality 100", 40, 24, false}),
    [](const auto& info) { return std::string(info.param.name); });

std::vector<uint8_t> CjpegFile(TempDir& dir, const Pixels& p, const std::string& args) {
    WritePnm(dir.file("src.pnm"), p);
    const std::string out = dir.file("c.jpg");
    if (Sh("cjpeg " + args + " -outfile " + out + " " + dir.file("src.pnm")) != 0) return {};
    return testsupport::ReadFileBytes(out);
}

TEST(JpegReader, TranscodedTwinsDecodeIdentically) {
    REQUIRE_TOOL("jpegtran");
    TempDir dir;
    const auto base = CjpegFile(dir, Photo(83, 45), "-quality 88");
    ASSERT_FALSE(base.empty());
    const Decoded ref = DecodeBytes(base);
    ASSERT_EQ(ref.error, EC_OK);
    for (const char* args : {"-progressive", "-restart 1", "-restart 1 -progressive", "-optimize"}) {
        ASSERT_EQ(Sh(std::string("jpegtran ") + args + " -outfile " + dir.file("t.jpg") + " " + dir.file("c.jpg")), 0);
        const Decoded twin = DecodeFile(dir.file("t.jpg"));
        EXPECT_EQ(twin.error, EC_OK) << args;
        EXPECT_EQ(twin.pixels.data, ref.pixels.data) << args;
    }
}

// Noise at the highest quality: entropy-coded data dense with stuffed
// 0xFF 0x00 pairs (the bit reader's byte-by-byte path) and several times
// larger than the reader's chunk, so that eight-byte reads, stuffing and
// restart markers meet chunk ends. Restart markers after every MCU and the
// progressive twins must give the same pixels; every cut must fail cleanly.
TEST(JpegReader, StuffedNoiseAcrossChunksAndRestarts) {
    REQUIRE_TOOL("jpegtran");
    TempDir dir;
    Pixels noise{160, 120, 3, std::vector<uint8_t>(160 * 120 * 3)};
    uint32_t state = 7;
    for (uint8_t& v : noise.data) {
        state = state * 1103515245 + 12345;
        v = uint8_t(state >> 23);
    }
    const auto base = CjpegFile(dir, noise, "-quality 100 -sample 1x1");
    ASSERT_GT(base.size(), 3 * 16384u);
    size_t stuffed = 0;
    for (size_t i = 0; i + 1 < base.size(); ++i) stuffed += base[i] == 0xFF && base[i + 1] == 0x00;
    ASSERT_GT(stuffed, base.size() / 400);
    const Decoded ref = DecodeBytes(base);
    ASSERT_EQ(ref.error, EC_OK);
    for (const char* args : {"-restart 1", "-restart 1 -progressive", "-progressive"}) {
        ASSERT_EQ(Sh(std::string("jpegtran ") + args + " -outfile " + dir.file("t.jpg") + " " + dir.file("c.jpg")), 0);
        const auto twin = testsupport::ReadFileBytes(dir.file("t.jpg"));
        const Decoded d = DecodeBytes(twin);
        EXPECT_EQ(d.error, EC_OK) << args;
        EXPECT_EQ(d.pixels.data, ref.pixels.data) << args;
        for (size_t cut = 700; cut < twin.size() - 2; cut += 4099) {
            const Decoded part = DecodeBytes(std::vector<uint8_t>(twin.begin(), twin.begin() + long(cut)));
            EXPECT_TRUE(part.error == EC_READFILE || part.error == EC_ENDOFFILE) << args << " cut " << cut;
        }
    }
}

// Every transform and colour path (scalar, SSE, and AVX2 where the CPU has
// it) gives the same pixels for whole files: sequential and progressive,
// each sampling, rows of several vector widths and a ragged edge.
TEST(JpegReader, EveryCodePathDecodesTheSamePixels) {
    struct RestorePaths {
        ~RestorePaths() {
            TzalDCT::SetUseSIMD(true);
            TzalDCT::SetUseAVX2(true);
        }
    } restore;
    const Pixels photo = Photo(203, 61);
    for (uint8_t sampling : {0, 1, 2})
        for (bool progressive : {false, true}) {
            EncodeOptions o;
            o.quality = 92;
            o.sampling = sampling;
            o.progressive = progressive;
            const auto file = EncodeBytes(photo, o);
            std::vector<uint8_t> scalar;
            for (int path = 0; path < 3; ++path) {
                TzalDCT::SetUseSIMD(path > 0);
                TzalDCT::SetUseAVX2(path == 2);
                const Decoded d = DecodeBytes(file);
                ASSERT_EQ(d.error, EC_OK) << int(sampling) << progressive << path;
                if (path == 0)
                    scalar = d.pixels.data;
                else
                    EXPECT_EQ(d.pixels.data, scalar) << int(sampling) << " " << progressive << " path " << path;
            }
        }
}

TEST(JpegReader, NeutralGreyStaysGrey) {
    REQUIRE_TOOL("cjpeg");
    TempDir dir;
    Pixels p{48, 16, 3, std::vector<uint8_t>(48 * 16 * 3)};
    for (int y = 0; y < p.h; ++y)
        for (int x = 0; x < p.w; ++x)
            for (int c = 0; c < 3; ++c) p.at(x, y, c) = uint8_t((x / 8) * 40 + 20);
    const Decoded d = DecodeBytes(CjpegFile(dir, p, "-quality 100 -sample 1x1"));
    ASSERT_EQ(d.error, EC_OK);
    for (int y = 0; y < p.h; ++y)
        for (int x = 0; x < p.w; ++x) {
            ASSERT_EQ(d.pixels.at(x, y, 0), d.pixels.at(x, y, 1)) << x;
            ASSERT_EQ(d.pixels.at(x, y, 2), d.pixels.at(x, y, 1)) << x;
            ASSERT_NEAR(d.pixels.at(x, y, 0), p.at(x, y, 0), 1) << x;
        }
}

TEST(JpegReader, ArithmeticCodingIsRefused) {
    REQUIRE_TOOL("cjpeg");
    TempDir dir;
    const auto bytes = CjpegFile(dir, Photo(16, 16), "-arithmetic");
    ASSERT_FALSE(bytes.empty());
    EXPECT_EQ(DecodeBytes(bytes).error, EC_ARITHMETIC);
}

TEST(JpegReader, TruncatedFilesReportTheEnd) {
    REQUIRE_TOOL("cjpeg");
    TempDir dir;
    for (const char* args : {"-quality 90", "-progressive"}) {
        const auto bytes = CjpegFile(dir, Photo(64, 48), args);
        ASSERT_GT(bytes.size(), 400u);
        for (size_t cut : {size_t(3), size_t(20), size_t(200), bytes.size() / 2, bytes.size() - 3, bytes.size() - 2}) {
            const Decoded d = DecodeBytes(std::vector<uint8_t>(bytes.begin(), bytes.begin() + long(cut)));
            EXPECT_TRUE(d.error == EC_READFILE || d.error == EC_ENDOFFILE) << args << " cut " << cut << " error " << int(d.error);
        }
    }
}

TEST(JpegReader, WrongRestartMarkerIsAnError) {
    REQUIRE_TOOL("cjpeg");
    TempDir dir;
    auto bytes = CjpegFile(dir, Photo(64, 64), "-restart 1");
    // Change the second restart marker (RST1) into RST5.
    int seen = 0;
    const auto segs = Segments(bytes);
    const Segment* sos = FindSegment(segs, 0xDA);
    ASSERT_NE(sos, nullptr);
    for (size_t i = sos->at + 2 + sos->length; i + 1 < bytes.size(); ++i)
        if (bytes[i] == 0xFF && bytes[i + 1] >= 0xD0 && bytes[i + 1] <= 0xD7 && ++seen == 2) {
            bytes[i + 1] = 0xD5;
            break;
        }
    ASSERT_EQ(seen, 2);
    EXPECT_EQ(DecodeBytes(bytes).error, EC_DECOMPRESSION);
}

TEST(JpegReader, CommentAndJfifRecord) {
    REQUIRE_TOOL("wrjpgcom");
    TempDir dir;
    auto bytes = CjpegFile(dir, Photo(16, 16), "");
    // 300 x 150 dots per inch in the JFIF record.
    const auto segs = Segments(bytes);
    const Segment* app0 = FindSegment(segs, 0xE0);
    ASSERT_NE(app0, nullptr);
    const uint8_t density[5] = {1, 1, 44, 0, 150};
    std::copy(density, density + 5, bytes.begin() + long(app0->at + 11));
    testsupport::WriteFileBytes(dir.file("c.jpg"), bytes);
    ASSERT_EQ(Sh("wrjpgcom -comment Hello " + dir.file("c.jpg") + " > " + dir.file("h.jpg")), 0);
    TzalImageInfo info;
    const Decoded d = DecodeFile(dir.file("h.jpg"), &info);
    ASSERT_EQ(d.error, EC_OK);
    EXPECT_EQ(info.Description(), "Hello");
    EXPECT_DOUBLE_EQ(info.Version(), 1.1);  // cjpeg writes JFIF 1.01
    EXPECT_EQ(info.Units(), UN_METER);
    info.SetUnits(UN_INCH);
    EXPECT_NEAR(info.XResolution(), 300, 1e-6);
    EXPECT_NEAR(info.YResolution(), 150, 1e-6);
}

// A minimal file of ours, patched segment by segment.
std::vector<uint8_t> Baseline(int w = 32, int h = 16) {
    EncodeOptions o;
    o.quality = 90;
    return EncodeBytes(Photo(w, h), o);
}

TEST(JpegReader, OnlyAJfifSegmentIsTakenAsJfif) {
    auto bytes = Baseline();
    // An APP1 segment that looks like a JFIF record but is not named JFIF,
    // placed before the real APP0, whose version is changed to 1.02.
    const std::vector<uint8_t> app1 = {0xFF, 0xE1, 0, 16, 'E', 'x', 'i', 'f', 0, 9, 9, 1, 0, 5, 0, 5, 0, 0};
    const auto segs = Segments(bytes);
    const Segment* app0 = FindSegment(segs, 0xE0);
    ASSERT_NE(app0, nullptr);
    bytes[app0->at + 10] = 2;
    bytes.insert(bytes.begin() + long(app0->at), app1.begin(), app1.end());
    TzalImageInfo info;
    const Decoded d = DecodeBytes(bytes, &info);
    EXPECT_EQ(d.error, EC_OK);
    EXPECT_DOUBLE_EQ(info.Version(), 1.2);
}

// The JFIF record is an APP0 segment's, as libjpeg-turbo reads it: one
// named JFIF in another APPn is passed over, and a second JFIF APP0 before
// the frame replaces the first.
TEST(JpegReader, TheJfifRecordIsTheLastJfifApp0BeforeTheFrame) {
    auto bytes = Baseline();
    const auto segs = Segments(bytes);
    const Segment* app0 = FindSegment(segs, 0xE0);
    ASSERT_NE(app0, nullptr);
    // Version 1.05, 300 x 150 dots per inch; then the same named JFIF in an
    // APP1 (version 9.9, centimetres) and in an APP0 after the frame.
    const std::vector<uint8_t> second = {0xFF, 0xE0, 0, 16, 'J', 'F', 'I', 'F', 0, 1, 5, 1, 1, 44, 0, 150, 0, 0};
    std::vector<uint8_t> app1 = second, late = second;
    app1[1] = 0xE1;
    app1[9] = app1[10] = 9;
    app1[11] = 2;
    late[10] = 9;
    const Segment* frame = FindSegment(segs, 0xC0);
    ASSERT_NE(frame, nullptr);
    const size_t afterFrame = frame->at + 2 + frame->length;
    bytes.insert(bytes.begin() + long(afterFrame), late.begin(), late.end());
    const size_t afterApp0 = app0->at + 2 + app0->length;
    bytes.insert(bytes.begin() + long(afterApp0), app1.begin(), app1.end());
    bytes.insert(bytes.begin() + long(afterApp0 + app1.size()), second.begin(), second.end());
    TzalImageInfo info;
    const Decoded d = DecodeBytes(bytes, &info);
    ASSERT_EQ(d.error, EC_OK);
    EXPECT_DOUBLE_EQ(info.Version(), 1.5);
    info.SetUnits(UN_INCH);
    EXPECT_NEAR(info.XResolution(), 300, 1e-6);
    EXPECT_NEAR(info.YResolution(), 150, 1e-6);
}

struct PatchCase {
    const char* name;
    uint8_t marker;  // segment to patch
    size_t offset;   // byte offset in the segment, counted from its 0xFF
    uint8_t value;
    TzalErrorCode expected;
};

class DamagedHeaders : public ::testing::TestWithParam<PatchCase> {};

TEST_P(DamagedHeaders, GiveTheirErrorCode) {
    const PatchCase& c = GetParam();
    for (bool progressive : {false, true}) {
        EncodeOptions o;
        o.quality = 90;
        o.progressive = progressive;
        auto bytes = EncodeBytes(Photo(40, 24), o);
        const auto segs = Segments(bytes);
        const uint8_t marker = progressive && c.marker == 0xC0 ? 0xC2 : c.marker;
        const Segment* s = FindSegment(segs, marker, progressive && c.marker == 0xDA ? 1 : 0);
        ASSERT_NE(s, nullptr);
        bytes[s->at + c.offset] = c.value;
        const Decoded d = DecodeBytes(bytes);
        EXPECT_EQ(d.error, c.expected) << (progressive ? "progressive" : "baseline");
    }
}

// SOF: FF C0 len(2) P Y(2) X(2) Nf, then per component id, HV, Tq at 10.
// SOS: FF DA len(2) Ns, per component id, TdTa, then Ss Se AhAl.
INSTANTIATE_TEST_SUITE_P(
    Patches, DamagedHeaders,
    ::testing::Values(PatchCase{"componentCount", 0xC0, 9, 2, EC_JFIF_COMPONENTCOUNT},
                      PatchCase{"precision", 0xC0, 4, 12, EC_BITDEPTH},
                      PatchCase{"zeroSampling", 0xC0, 14, 0x10, EC_JFIF_ZEROFREQUENCY},
                      PatchCase{"samplingAboveFour", 0xC0, 11, 0x51, EC_JFIF_HFRACTION},
                      PatchCase{"samplingNotDividing", 0xC0, 14, 0x31, EC_JFIF_HFRACTION},
                      PatchCase{"verticalNotDividing", 0xC0, 14, 0x13, EC_JFIF_VFRACTION},
                      PatchCase{"duplicateComponentId", 0xC0, 13, 1, EC_JFIF_COMPONENTID},
                      PatchCase{"quantTableInFrame", 0xC0, 12, 4, EC_JFIF_COMPONENTID},
                      PatchCase{"quantTableUndefined", 0xC0, 12, 3, EC_JFIF_MISSINGTABLE},
                      PatchCase{"dqtId", 0xDB, 4, 0x05, EC_JFIF_COMPONENTID},
                      PatchCase{"dhtNumber", 0xC4, 4, 0x04, EC_JFIF_HUFFMANTABLES},
                      PatchCase{"scanUnknownComponent", 0xDA, 5, 9, EC_JFIF_COMPONENTID},
                      PatchCase{"scanTableSelector", 0xDA, 6, 0x44, EC_JFIF_HUFFMANTABLES},
                      PatchCase{"scanTableUndefined", 0xDA, 6, 0x22, EC_JFIF_MISSINGTABLE},
                      PatchCase{"scanComponentCountZero", 0xDA, 4, 0, EC_JFIF_COMPONENTCOUNT},
                      PatchCase{"heightZero", 0xC0, 6, 0, EC_NOTSUPPORTED}),
    [](const auto& info) { return std::string(info.param.name); });

// The first scan of both kinds holds all three components; naming the
// second twice (2, 2, 3) leaves the first undecoded.
TEST(JpegReader, ScanNamingAComponentTwiceIsRefused) {
    for (bool progressive : {false, true}) {
        EncodeOptions o;
        o.progressive = progressive;
        auto bytes = EncodeBytes(Photo(40, 24), o);
        const auto segs = Segments(bytes);
        const Segment* s = FindSegment(segs, 0xDA, 0);
        ASSERT_NE(s, nullptr);
        ASSERT_EQ(bytes[s->at + 4], 3);
        bytes[s->at + 5] = bytes[s->at + 7];
        EXPECT_EQ(DecodeBytes(bytes).error, EC_JFIF_COMPONENTID) << (progressive ? "progressive" : "baseline");
    }
}

TEST(JpegReader, ProgressiveScanParametersAreChecked) {
    EncodeOptions o;
    o.progressive = true;
    const auto good = EncodeBytes(Photo(40, 24), o);
    struct Case {
        int scan;  // which SOS
        int ss, se, ahal;
        TzalErrorCode expected;
    } cases[] = {
        {0, 0, 5, 0x01, EC_JFIF_DCANDAC},           // DC scan with AC
        {1, 5, 2, 0x01, EC_JFIF_DCANDAC},           // Ss > Se
        {1, 1, 64, 0x01, EC_JFIF_DCANDAC},          // Se beyond the block
        {1, 1, 63, 0xE1, EC_JFIF_SUCCESSIVEAPPROX}, // Ah 14
        {1, 1, 63, 0x0E, EC_JFIF_SUCCESSIVEAPPROX}, // Al 14
        {1, 1, 63, 0x41, EC_JFIF_SUCCESSIVEAPPROX}, // a refinement of three bits
    };
    for (const Case& c : cases) {
        auto bytes = good;
        const auto segs = Segments(bytes);
        const Segment* s = FindSegment(segs, 0xDA, c.scan);
        ASSERT_NE(s, nullptr);
        const size_t p = s->at + 2 + s->length - 3;
        bytes[p] = uint8_t(c.ss);
        bytes[p + 1] = uint8_t(c.se);
        bytes[p + 2] = uint8_t(c.ahal);
        EXPECT_EQ(DecodeBytes(bytes).error, c.expected) << c.scan << " " << c.ss << " " << c.se;
    }
    // An AC scan naming all three components.
    auto bytes = good;
    EXPECT_EQ(DecodeBytes(bytes).error, EC_OK);
}

TEST(JpegReader, SecondFrameAndEarlyScanAreRefused) {
    auto bytes = Baseline();
    auto segs = Segments(bytes);
    const Segment* sof = FindSegment(segs, 0xC0);
    ASSERT_NE(sof, nullptr);
    std::vector<uint8_t> frame(bytes.begin() + long(sof->at), bytes.begin() + long(sof->at + 2 + sof->length));
    auto twice = bytes;
    twice.insert(twice.begin() + long(sof->at), frame.begin(), frame.end());
    EXPECT_EQ(DecodeBytes(twice).error, EC_DUPLICATESCAN);

    // The scan before the frame: move the frame after the scan header.
    auto early = bytes;
    early.erase(early.begin() + long(sof->at), early.begin() + long(sof->at + 2 + sof->length));
    EXPECT_EQ(DecodeBytes(early).error, EC_JFIF_SOSBEFORESOF);
}

TEST(JpegReader, CorruptEntropyDataNeverWritesOutsideABlock) {
    for (bool progressive : {false, true}) {
        EncodeOptions o;
        o.progressive = progressive;
        o.quality = 95;
        const auto good = EncodeBytes(Photo(48, 40), o);
        const auto segs = Segments(good);
        uint32_t state = 12345;
        for (int round = 0; round < 30; ++round) {
            auto bytes = good;
            const Segment* sos = FindSegment(segs, 0xDA, round % CountMarkers(good, 0xDA));
            const size_t begin = sos->at + 2 + sos->length;
            for (int k = 0; k < 4; ++k) {
                state = state * 1103515245 + 12345;
                const size_t at = begin + (state >> 8) % 64;
                if (at < bytes.size() - 2) bytes[at] = uint8_t(state >> 20);
            }
            const Decoded d = DecodeBytes(bytes);  // ASan watches the writes
            EXPECT_TRUE(d.hadSection);
        }
    }
}

TEST(JpegReader, DcTableWithSymbolsAbove15IsRefused) {
    // A DC difference's size takes four bits: a DC table with larger
    // symbols cannot be used.
    auto bytes = Baseline(8, 8);
    const auto segs = Segments(bytes);
    const Segment* dht = FindSegment(segs, 0xC4);
    ASSERT_NE(dht, nullptr);
    // The first table of the segment is DC 0: replace every symbol by 16.
    int count = 0;
    for (int i = 0; i < 16; ++i) count += bytes[dht->at + 5 + i];
    for (int i = 0; i < count; ++i) bytes[dht->at + 21 + i] = 16;
    EXPECT_EQ(DecodeBytes(bytes).error, EC_JFIF_HUFFMANTABLES);
}

// How three components are coded is decided as the reference decoder
// decides it: a JFIF APP0 segment means YCbCr; else the Adobe APP14
// segment's transform (0 RGB, 1 YCbCr); else the identifiers 'R', 'G',
// 'B' mean RGB. Each variant reads as djpeg reads it.
TEST(JpegReader, ColourSpaceFromAdobeTransformAndComponentIds) {
    REQUIRE_TOOL("cjpeg");
    REQUIRE_TOOL("djpeg");
    TempDir dir;
    const Pixels src = Photo(45, 30, 3, 5);
    const auto rgbFile = CjpegFile(dir, src, "-rgb -quality 95");
    ASSERT_FALSE(rgbFile.empty());
    const auto segs = Segments(rgbFile);
    const Segment* adobe = FindSegment(segs, 0xEE);
    const Segment* sof = FindSegment(segs, 0xC0);
    const Segment* sos = FindSegment(segs, 0xDA);
    ASSERT_NE(adobe, nullptr);
    ASSERT_NE(sof, nullptr);
    ASSERT_NE(sos, nullptr);
    ASSERT_EQ(rgbFile[sof->at + 10], 'R');
    // Component identifiers 1, 2, 3 in the frame and the scan.
    auto numbered = [&](std::vector<uint8_t> b) {
        for (int i = 0; i < 3; ++i) {
            b[sof->at + 10 + 3 * size_t(i)] = uint8_t(1 + i);
            b[sos->at + 5 + 2 * size_t(i)] = uint8_t(1 + i);
        }
        return b;
    };
    auto withTransform = [&](std::vector<uint8_t> b, uint8_t transform) {
        b[adobe->at + 4 + 11] = transform;
        return b;
    };
    auto withoutAdobe = [&](std::vector<uint8_t> b) {
        b.erase(b.begin() + long(adobe->at), b.begin() + long(adobe->at + 2 + adobe->length));
        return b;
    };
    auto withJfif = [&](std::vector<uint8_t> b) {
        const uint8_t app0[] = {0xFF, 0xE0, 0, 16, 'J', 'F', 'I', 'F', 0, 1, 1, 0, 0, 1, 0, 1, 0, 0};
        b.insert(b.begin() + 2, std::begin(app0), std::end(app0));
        return b;
    };
    const struct {
        const char* name;
        std::vector<uint8_t> bytes;
        bool rgb;  // the samples are taken as they are
    } cases[] = {
        {"cjpeg -rgb", rgbFile, true},
        {"Adobe transform 0, numbered components", numbered(rgbFile), true},
        {"R, G, B identifiers without Adobe", withoutAdobe(rgbFile), true},
        {"Adobe transform 1", withTransform(rgbFile, 1), false},
        {"JFIF before Adobe transform 0", withJfif(rgbFile), false},
        {"numbered components without Adobe", withoutAdobe(numbered(rgbFile)), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::WriteFileBytes(dir.file("v.jpg"), c.bytes);
        ASSERT_EQ(Sh("djpeg -dct float -nosmooth -pnm -outfile " + dir.file("ref.pnm") + " " + dir.file("v.jpg")), 0);
        const Pixels ref = jpegtest::ReadPnm(dir.file("ref.pnm"));
        const Decoded ours = DecodeBytes(c.bytes);
        ASSERT_EQ(ours.error, EC_OK);
        const Difference d = Compare(ours.pixels, ref);
        EXPECT_LE(d.max, 4);
        EXPECT_LT(d.mean, 1.0);
        EXPECT_GE(d.psnr, 55.0);
        // Taken as RGB, the picture is the source's within the quality.
        EXPECT_EQ(Compare(ours.pixels, src).mean < 4.0, c.rgb);
    }
}

// One-component files put together symbol by symbol, for the corners of
// the entropy coding that encoders do not reach but the reference decoder
// reads without a word: every quantiser 1, every code 8 bits long.
class HandMadeJpeg {
public:
    static constexpr uint8_t kAcSymbols[] = {0x00, 0xF0, 0xF1, 0x01, 0x0B, 0x51};

    explicit HandMadeJpeg(bool progressive) {
        bytes_ = {0xFF, 0xD8};
        std::vector<uint8_t> dqt = {0};
        dqt.insert(dqt.end(), 64, 1);
        Segment(0xDB, dqt);
        Segment(progressive ? 0xC2 : 0xC0, {8, 0, 8, 0, 8, 1, 1, 0x11, 0});
        std::vector<uint8_t> dht;
        auto table = [&](uint8_t classNumber, const uint8_t* symbols, size_t count) {
            dht.push_back(classNumber);
            for (int length = 1; length <= 16; ++length) dht.push_back(length == 8 ? uint8_t(count) : 0);
            dht.insert(dht.end(), symbols, symbols + count);
        };
        uint8_t dcSymbols[16];
        for (int i = 0; i < 16; ++i) dcSymbols[i] = uint8_t(i);
        table(0x00, dcSymbols, 16);
        table(0x10, kAcSymbols, std::size(kAcSymbols));
        Segment(0xC4, dht);
    }
    // A scan header; the symbols follow.
    HandMadeJpeg& Scan(uint8_t ss, uint8_t se, uint8_t ah, uint8_t al) {
        FlushScan();
        Segment(0xDA, {1, 1, 0, ss, se, uint8_t(ah << 4 | al)});
        return *this;
    }
    HandMadeJpeg& Dc(int difference) {
        const int size = Size(difference);
        Put(uint32_t(size), 8);
        Put(Bits(difference, size), size);
        return *this;
    }
    HandMadeJpeg& Ac(int run, int value) {
        const int size = Size(value);
        Put(uint32_t(std::find(std::begin(kAcSymbols), std::end(kAcSymbols), run << 4 | size) - kAcSymbols), 8);
        Put(Bits(value, size), size);
        return *this;
    }
    HandMadeJpeg& EndOfBlock() { return Ac(0, 0); }
    HandMadeJpeg& Bit(int b) {
        Put(uint32_t(b), 1);
        return *this;
    }
    std::vector<uint8_t> File() {
        FlushScan();
        bytes_.insert(bytes_.end(), {0xFF, 0xD9});
        return bytes_;
    }

private:
    static int Size(int v) {
        int s = 0;
        for (int a = std::abs(v); a; a >>= 1) ++s;
        return s;
    }
    static uint32_t Bits(int v, int size) { return uint32_t(v >= 0 ? v : v + (1 << size) - 1); }
    void Segment(uint8_t marker, const std::vector<uint8_t>& data) {
        bytes_.insert(bytes_.end(), {0xFF, marker, uint8_t((data.size() + 2) >> 8), uint8_t(data.size() + 2)});
        bytes_.insert(bytes_.end(), data.begin(), data.end());
    }
    void Put(uint32_t v, int n) {
        for (int i = n - 1; i >= 0; --i) {
            acc_ = acc_ << 1 | ((v >> i) & 1);
            if (++count_ == 8) {
                bytes_.push_back(uint8_t(acc_));
                if (acc_ == 0xFF) bytes_.push_back(0);
                acc_ = 0;
                count_ = 0;
            }
        }
    }
    void FlushScan() {
        while (count_) Put(1, 1);
    }
    std::vector<uint8_t> bytes_;
    uint32_t acc_ = 0;
    int count_ = 0;
};

// Files djpeg decodes without a warning read as djpeg reads them: runs
// that pass the end of the block or band put their coefficient where the
// reference's padded zigzag table does, and sizes beyond what 8-bit
// samples give are decoded all the same.
TEST(JpegReader, EntropyCornersReadAsTheReferenceReadsThem) {
    REQUIRE_TOOL("djpeg");
    TempDir dir;
    const struct {
        const char* name;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"run past the end of the block",
         HandMadeJpeg(false).Scan(0, 63, 0, 0).Dc(0).Ac(15, 0).Ac(15, 0).Ac(15, 0).Ac(15, 1).File()},
        {"DC difference of 12 bits", HandMadeJpeg(false).Scan(0, 63, 0, 0).Dc(3000).EndOfBlock().File()},
        {"AC coefficient of 11 bits", HandMadeJpeg(false).Scan(0, 63, 0, 0).Dc(-200).Ac(0, 1500).EndOfBlock().File()},
        {"progressive run past the end of the band", HandMadeJpeg(true)
                                                         .Scan(0, 0, 0, 0).Dc(100)
                                                         .Scan(1, 5, 0, 0).Ac(15, 1)
                                                         .Scan(6, 63, 0, 0).EndOfBlock()
                                                         .File()},
        // The refinement's run passes the band's last free position: the
        // new coefficient goes to the one after the band.
        {"refinement past the end of the band", HandMadeJpeg(true)
                                                    .Scan(0, 0, 0, 0).Dc(100)
                                                    .Scan(1, 5, 0, 1).Ac(0, 1).EndOfBlock()
                                                    .Scan(6, 63, 0, 0).EndOfBlock()
                                                    .Scan(1, 5, 1, 0).Ac(5, 1).Bit(1).Bit(0)
                                                    .File()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file = dir.file("hand.jpg");
        testsupport::WriteFileBytes(file, c.bytes);
        ASSERT_EQ(Sh("djpeg -dct int -nosmooth -pnm -outfile " + dir.file("ref.pnm") + " " + file + " 2> " +
                     dir.file("warnings")),
                  0);
        EXPECT_TRUE(testsupport::ReadFileBytes(dir.file("warnings")).empty());
        const Decoded ours = DecodeBytes(c.bytes);
        ASSERT_EQ(ours.error, EC_OK);
        EXPECT_LE(Compare(ours.pixels, jpegtest::ReadPnm(dir.file("ref.pnm"))).max, 1);
    }
}

// Files rearranged or cut segment by segment: where djpeg reads one
// without a warning, we read it alike; where djpeg refuses or warns, we
// refuse.
TEST(JpegReader, SegmentLayoutsGetTheReferenceVerdict) {
    REQUIRE_TOOL("cjpeg");
    REQUIRE_TOOL("djpeg");
    TempDir dir;
    const Pixels src = Photo(40, 24, 3, 9);
    const auto baseline = CjpegFile(dir, src, "-quality 80");
    const auto progressive = CjpegFile(dir, src, "-progressive -quality 80");
    ASSERT_FALSE(baseline.empty());
    ASSERT_FALSE(progressive.empty());
    auto without = [](const std::vector<uint8_t>& b, uint8_t marker) {
        // The segments before the first scan, then everything from there
        // on as it is.
        std::vector<uint8_t> out(b.begin(), b.begin() + 2);
        const auto segs = Segments(b);
        const Segment* firstScan = FindSegment(segs, 0xDA);
        for (const Segment& seg : segs) {
            if (seg.at >= firstScan->at) break;
            if (seg.marker != marker) out.insert(out.end(), b.begin() + long(seg.at), b.begin() + long(seg.at + 2 + seg.length));
        }
        out.insert(out.end(), b.begin() + long(firstScan->at), b.end());
        return out;
    };
    auto scanByte = [](std::vector<uint8_t> b, int scan, size_t offset, uint8_t value) {
        const auto segs = Segments(b);
        const Segment* sos = FindSegment(segs, 0xDA, scan);
        b[sos->at + 4 + offset] = value;
        return b;
    };
    auto longerScanHeader = [](std::vector<uint8_t> b) {
        const auto segs = Segments(b);
        const Segment* sos = FindSegment(segs, 0xDA);
        b[sos->at + 3] = uint8_t(b[sos->at + 3] + 1);
        return b;
    };
    auto noScans = [](const std::vector<uint8_t>& b) {
        const auto segs = Segments(b);
        const Segment* sos = FindSegment(segs, 0xDA);
        std::vector<uint8_t> out(b.begin(), b.begin() + long(sos->at));
        out.insert(out.end(), {0xFF, 0xD9});
        return out;
    };
    auto fillBeforeStuffedZero = [](std::vector<uint8_t> b) {
        const auto segs = Segments(b);
        const Segment* sos = FindSegment(segs, 0xDA);
        for (size_t i = sos->at + 2 + sos->length; i + 1 < b.size(); ++i)
            if (b[i] == 0xFF && b[i + 1] == 0x00) {
                b.insert(b.begin() + long(i), {0xFF, 0xFF, 0xFF});
                return b;
            }
        ADD_FAILURE() << "no stuffed zero in the scan";
        return b;
    };
    auto beforeScan = [](std::vector<uint8_t> b, int scan, std::initializer_list<uint8_t> bytes) {
        const auto segs = Segments(b);
        const Segment* sos = FindSegment(segs, 0xDA, scan);
        b.insert(b.begin() + long(sos->at), bytes);
        return b;
    };
    auto firstSegmentMarker = [](std::vector<uint8_t> b, uint8_t marker) {
        b[3] = marker;
        return b;
    };
    auto beforeFirst = [](std::vector<uint8_t> b, uint8_t marker, const std::vector<uint8_t>& bytes) {
        const auto segs = Segments(b);
        b.insert(b.begin() + long(FindSegment(segs, marker)->at), bytes.begin(), bytes.end());
        return b;
    };
    // A DHT segment of one table whose symbols are 0, 1, 2, ...
    auto dht = [](uint8_t classNumber, std::vector<uint8_t> bits) {
        bits.resize(16);
        const int n = std::accumulate(bits.begin(), bits.end(), 0);
        std::vector<uint8_t> seg = {0xFF, 0xC4, uint8_t((19 + n) >> 8), uint8_t(19 + n), classNumber};
        seg.insert(seg.end(), bits.begin(), bits.end());
        for (int i = 0; i < n; ++i) seg.push_back(uint8_t(i));
        return seg;
    };
    // The first definition of a table gets `extra` codes more at its
    // longest length, for symbols it has none of: the encoder's tables
    // leave one code of that length free, so one more fills the code space.
    auto moreCodes = [](std::vector<uint8_t> b, uint8_t classNumber, int extra) {
        for (const Segment& seg : Segments(b)) {
            if (seg.marker != 0xC4) continue;
            for (size_t p = seg.at + 4; p + 17 <= seg.at + 2 + seg.length;) {
                uint8_t* bits = &b[p + 1];
                const int n = std::accumulate(bits, bits + 16, 0);
                if (b[p] != classNumber) {
                    p += 17 + size_t(n);
                    continue;
                }
                const auto symbols = b.begin() + long(p + 17);
                std::vector<uint8_t> added;
                for (int v = 0; int(added.size()) < extra; ++v)
                    if (std::find(symbols, symbols + n, uint8_t(v)) == symbols + n) added.push_back(uint8_t(v));
                int longest = 15;
                while (bits[longest] == 0) --longest;
                bits[longest] = uint8_t(bits[longest] + extra);
                b.insert(symbols + n, added.begin(), added.end());
                const size_t length = seg.length + size_t(extra);
                b[seg.at + 2] = uint8_t(length >> 8);
                b[seg.at + 3] = uint8_t(length);
                return b;
            }
        }
        ADD_FAILURE() << "no Huffman table " << int(classNumber);
        return b;
    };
    // Codes by length 0, 1, 4, 3, 2 fill the code space: the last, 11111,
    // is all ones.
    const std::vector<uint8_t> fullCounts = {0, 1, 4, 3, 2};
    const struct {
        const char* name;
        std::vector<uint8_t> bytes;
    } cases[] = {
        // Frames cut from motion sequences leave out the standard's tables.
        {"sequential without Huffman tables", without(baseline, 0xC4)},
        {"progressive without Huffman tables", without(progressive, 0xC4)},
        {"scan components against the frame's order", scanByte(scanByte(baseline, 0, 1, 3), 0, 5, 1)},
        {"scan header longer than its components", longerScanHeader(baseline)},
        {"refinement of two bits", scanByte(progressive, 5, 5, 0x31)},
        // A progressive scan uses one of the two tables it names, or none.
        {"DC scan naming AC table 9", scanByte(progressive, 0, 2, 0x09)},
        {"AC scan naming DC table 7", scanByte(progressive, 1, 2, 0x70)},
        {"DC refinement naming DC table 6", scanByte(progressive, 6, 2, 0x60)},
        {"DC first scan naming DC table 6", scanByte(progressive, 0, 2, 0x60)},
        {"no scan at all", noScans(baseline)},
        {"fill bytes before a stuffed zero", fillBeforeStuffedZero(baseline)},
        {"restart marker after a scan's data", beforeScan(progressive, 2, {0xFF, 0xD1})},
        {"second start of image", firstSegmentMarker(baseline, 0xD8)},
        // The all-ones code of every length is reserved: a table that uses
        // it is refused by the scan that decodes with it, and only then.
        {"sequential DC table filling its code space", moreCodes(baseline, 0x00, 1)},
        {"sequential AC table with more codes than room", moreCodes(baseline, 0x11, 2)},
        {"progressive AC table filling its code space", moreCodes(progressive, 0x10, 1)},
        {"full table where the standard's would stand in", beforeFirst(without(baseline, 0xC4), 0xDA, dht(0x00, fullCounts))},
        {"unused table filling its code space", beforeFirst(baseline, 0xDA, dht(0x13, fullCounts))},
        {"unused table with more codes than room", beforeFirst(baseline, 0xDA, dht(0x13, {3}))},
        {"full table replaced before its scan", beforeFirst(baseline, 0xC4, dht(0x00, fullCounts))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file = dir.file("layout.jpg");
        testsupport::WriteFileBytes(file, c.bytes);
        const bool referenceReads = Sh("djpeg -dct int -nosmooth -pnm -outfile " + dir.file("ref.pnm") + " " + file +
                                       " 2> " + dir.file("warnings")) == 0 &&
                                    testsupport::ReadFileBytes(dir.file("warnings")).empty();
        const Decoded ours = DecodeBytes(c.bytes);
        ASSERT_EQ(ours.error == EC_OK, referenceReads) << "our error " << int(ours.error);
        if (referenceReads) {
            EXPECT_LE(Compare(ours.pixels, jpegtest::ReadPnm(dir.file("ref.pnm"))).max, 4);
        }
    }
}

TEST(JpegReader, NotAJpegFile) {
    EXPECT_EQ(DecodeBytes({'B', 'M', 0, 0}).error, EC_FILEFORMAT);
    EXPECT_EQ(DecodeBytes({}).error, EC_FILEFORMAT);
    TzalJPEGImage image;
    image.LoadFromStream(nullptr);
    EXPECT_EQ(image.Error(), EC_FILENOTOPEN);
}

}  // namespace
