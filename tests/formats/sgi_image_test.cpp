// SGI: verbatim and run-length files from netpbm and ImageMagick read
// identically and match sgitopnm; damaged headers and tables are refused;
// what we write reads right in sgitopnm and here.
#include "imaging/formats/image_file_mgr.h"
#include "imaging/formats/sgi_image.h"
#include "common/test_support.h"
#include "common/rgb_picture.h"
#include "read_file.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace platform;
using namespace testsupport;

namespace {

// Writes the low 16 bits of x with the high byte first, because SGI headers and row tables are
// big-endian. Any higher bits are dropped.
void PutBe16(std::vector<uint8_t>& v, size_t at, uint32_t x) {
    v[at] = uint8_t(x >> 8);
    v[at + 1] = uint8_t(x);
}
// Writes big-endian 32 bits as two 16-bit halves, the high half first. For example, 528 becomes 00
// 00 02 10.
void PutBe32(std::vector<uint8_t>& v, size_t at, uint32_t x) {
    PutBe16(v, at, x >> 16);
    PutBe16(v, at + 2, x);
}

// Builds the 512-byte SGI header. The magic 474 goes at offset 0, storage (0 verbatim, 1
// run-length) and bytes per channel go in bytes 2 and 3, then come the dimension and the x, y and
// z sizes as big-endian shorts. A maximum pixel value of 255 goes at offset 16 and the colour-map
// field at 104; every other byte stays 0.
std::vector<uint8_t> SgiHeader(int storage, int bpc, int dimension, int x, int y, int z, uint32_t colormap = 0) {
    std::vector<uint8_t> h(512, 0);
    PutBe16(h, 0, 474);
    h[2] = uint8_t(storage);
    h[3] = uint8_t(bpc);
    PutBe16(h, 4, uint32_t(dimension));
    PutBe16(h, 6, uint32_t(x));
    PutBe16(h, 8, uint32_t(y));
    PutBe16(h, 10, uint32_t(z));
    PutBe32(h, 16, 255);
    PutBe32(h, 104, colormap);
    return h;
}

// A 2 x 2 grey run-length file: row 0 a run of two 9s, row 1 a literal 1, 2.
std::vector<uint8_t> SmallCodedFile() {
    // Storage 1 with one byte a channel, two dimensions and a 2 x 2 x 1 size. The start table and
    // the length table follow at 512, each with one 4-byte entry per row and channel.
    std::vector<uint8_t> f = SgiHeader(1, 1, 2, 2, 2, 1);
    f.resize(512 + 16);
    // Start table: row 0 begins at 528, just after both tables, and row 1 at 531, right after row
    // 0's three bytes.
    PutBe32(f, 512, 528);
    PutBe32(f, 516, 531);
    // Length table: 3 bytes for row 0 and 4 for row 1, which together cover the 7 data bytes
    // appended below.
    PutBe32(f, 520, 3);
    PutBe32(f, 524, 4);
    // In row 0 the count byte 2 has the high bit clear, so the next byte 9 repeats twice and a 0
    // count ends the row. In row 1, 0x82 has the high bit set, so two literal bytes 1 and 2 follow
    // before the ending 0.
    f.insert(f.end(), {2, 9, 0, 0x82, 1, 2, 0});
    return f;
}

}  // namespace

TEST(SGIImage, ToolFilesMatchSgitopnmAndTheirTwins) {
    REQUIRE_TOOL("pnmtosgi");
    REQUIRE_TOOL("convert-im6.q16");
    TempDir dir;
    WriteP6(dir.file("src.ppm"), PatternPicture(140, 17, 5));
    ASSERT_EQ(testsupport::Run("cd '" + dir.path().string() +
                               "' && pnmtosgi src.ppm > rgb.sgi && pnmtosgi -verbatim src.ppm > rgb-v.sgi && "
                               "ppmtopgm src.ppm > g.pgm && pnmtosgi g.pgm > g.sgi && "
                               "pnmtosgi -verbatim g.pgm > g-v.sgi && convert-im6.q16 src.ppm -write sgi:im.sgi "
                               "-compress None -write sgi:im-v.sgi -alpha set -channel A -fx 'i/w' +channel "
                               "-write sgi:ima-v.sgi -compress RLE -write sgi:ima.sgi -alpha off -colorspace gray "
                               "-write sgi:img.sgi -compress None sgi:img-v.sgi 2>/dev/null"),
              0);
    // Each case pairs a run-length file with its verbatim twin made from the same source. It also
    // gives the bit count the reader should choose: 8 for grey, 24 for RGB and 32 once ImageMagick
    // adds alpha.
    struct Case {
        const char* coded;
        const char* verbatim;
        int bits;
    } cases[] = {
        {"rgb.sgi", "rgb-v.sgi", 24}, {"g.sgi", "g-v.sgi", 8},    {"im.sgi", "im-v.sgi", 24},
        {"ima.sgi", "ima-v.sgi", 32}, {"img.sgi", "img-v.sgi", 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.coded);
        ReadResult coded = ReadFile(FF_SGI, dir.file(c.coded));
        ReadResult verbatim = ReadFile(FF_SGI, dir.file(c.verbatim));
        ASSERT_TRUE(coded.section);
        ASSERT_TRUE(verbatim.section);
        EXPECT_EQ(coded.error, EC_OK);
        EXPECT_EQ(verbatim.error, EC_OK);
        EXPECT_EQ(coded.compression, CP_SGI_RLE);
        EXPECT_EQ(verbatim.compression, CP_NONE);
        EXPECT_EQ(coded.section.BitCount(), c.bits);
        // The coded and verbatim readings must agree byte for byte, so any difference between the
        // run-length and verbatim paths shows up before the comparison with sgitopnm.
        EXPECT_EQ(coded.section.Pixels(), verbatim.section.Pixels());
        const RgbImage expected = ToolPicture("sgitopnm '" + dir.file(c.coded) + "'", dir.file(c.coded));
        const RgbImage got = ToRgb(coded.section);
        EXPECT_EQ(got, expected) << FirstDifference(got, expected);
    }
    // The alpha channel lands in the fourth byte: i/w rises along each row.
    ReadResult alpha = ReadFile(FF_SGI, dir.file("ima.sgi"));
    ASSERT_TRUE(alpha.section);
    // At x = 0 the alpha i/w is 0. At the last of the 140 columns it is 139/140 of full scale,
    // about 253, which is why the bound is 250.
    EXPECT_EQ(alpha.section.Row(0)[3], 0);
    EXPECT_GT(alpha.section.Row(0)[4 * 139 + 3], 250);
}

TEST(SGIImage, HeaderAndTableRefusals) {
    TempDir dir;
    const std::string path = dir.file("e.sgi");
    // A 4 x 4 grey verbatim file needs 16 pixel bytes after the header. The 9 given hold rows 0
    // and 1 and one byte of row 2.
    std::vector<uint8_t> cutVerbatim = SgiHeader(0, 1, 2, 4, 4, 1);
    cutVerbatim.insert(cutVerbatim.end(), 9, 0x33);  // two rows and a bit
    std::vector<uint8_t> outside = SmallCodedFile();
    // Offset 516 is row 1's entry in the start table.
    PutBe32(outside, 516, 0x7FFFFFF0);  // row 1 far beyond the end
    std::vector<uint8_t> tooLong = SmallCodedFile();
    // Offset 520 is row 0's entry in the length table, so row 0 claims far more bytes than the
    // file holds.
    PutBe32(tooLong, 520, 0xFFFFFFFF);  // a length past the end
    std::vector<uint8_t> intoHeader = SmallCodedFile();
    // Row 0 now starts at byte 100, inside the 512-byte header.
    PutBe32(intoHeader, 512, 100);
    std::vector<uint8_t> cutPacket = SmallCodedFile();
    PutBe32(cutPacket, 524, 2);  // the literal's second byte is missing
    std::vector<uint8_t> shortHeader = SgiHeader(0, 1, 2, 1, 1, 1);
    // 200 bytes are fewer than the 512 the header needs.
    shortHeader.resize(200);
    std::vector<uint8_t> cutTables = SmallCodedFile();
    // 520 bytes keep the whole start table but drop the whole length table.
    cutTables.resize(520);
    // Header faults yield no section, while data faults keep the section with whatever was
    // decoded. The case with two bytes a channel and colour map 1 expects EC_NOTSUPPORTED, so the
    // colour-map check overrides the depth check. The wrong-magic file reads 0x0101 where 474
    // belongs.
    struct Case {
        const char* name;
        std::vector<uint8_t> file;
        TzalErrorCode error;
        bool section;
    } cases[] = {
        {"wrong magic", std::vector<uint8_t>(600, 1), EC_FILEFORMAT, false},
        {"short header", shortHeader, EC_READFILE, false},
        {"two bytes a channel", SgiHeader(0, 2, 3, 1, 1, 3), EC_BITDEPTH, false},
        {"colour map 3", SgiHeader(0, 1, 3, 1, 1, 3, 3), EC_NOTSUPPORTED, false},
        {"one dimension", SgiHeader(0, 1, 1, 1, 1, 1), EC_NOTSUPPORTED, false},
        {"two channels", SgiHeader(0, 1, 3, 1, 1, 2), EC_NOTSUPPORTED, false},
        {"five channels", SgiHeader(0, 1, 3, 1, 1, 5), EC_NOTSUPPORTED, false},
        {"bit depth and colour map: the last check wins", SgiHeader(0, 2, 3, 1, 1, 3, 1), EC_NOTSUPPORTED, false},
        {"width 0", SgiHeader(0, 1, 3, 0, 1, 3), EC_READFILE, false},
        {"verbatim rows cut off", cutVerbatim, EC_ENDOFFILE, true},
        {"row offset outside the file", outside, EC_ENDOFDATA, true},
        {"row length outside the file", tooLong, EC_ENDOFDATA, true},
        {"row offset inside the header", intoHeader, EC_ENDOFDATA, true},
        {"row cut inside a packet", cutPacket, EC_ENDOFDATA, true},
        {"tables cut off", cutTables, EC_ENDOFDATA, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteFileBytes(path, c.file);
        ReadResult r = ReadFile(FF_SGI, path);
        EXPECT_EQ(r.error, c.error);
        EXPECT_EQ(bool(r.section), c.section);
    }
    // The well-formed small file, and what stays of the damaged one: row 0
    // (the bottom row) was decoded before row 1 was found outside the file.
    WriteFileBytes(path, SmallCodedFile());
    ReadResult r = ReadFile(FF_SGI, path);
    ASSERT_TRUE(r.section);
    EXPECT_EQ(r.error, EC_OK);
    // Pixels lists file row 1 (1, 2) before file row 0 (9, 9), so the top of the picture comes
    // first.
    EXPECT_EQ(r.section.Pixels(), (std::vector<uint8_t>{1, 2, 9, 9}));
    WriteFileBytes(path, outside);
    r = ReadFile(FF_SGI, path);
    ASSERT_TRUE(r.section);
    // Row 0 decodes from its table entries before row 1's start is found beyond the file. The
    // section keeps 9, 9 and leaves row 1 at zero.
    EXPECT_EQ(r.section.Pixels(), (std::vector<uint8_t>{0, 0, 9, 9}));
}

TEST(SGIImage, WritesWhatSgitopnmReads) {
    REQUIRE_TOOL("sgitopnm");
    TempDir dir;
    struct Case {
        const char* name;
        int bits;
        std::vector<RGBQUAD> table;
    } cases[] = {
        {"grey", 8, GreyTable(8)},
        {"inverted grey", 8, GreyTable(8, true)},
        {"24-bit", 24, {}},
        {"32-bit", 32, {}},
    };
    for (const Case& c : cases) {
        for (TzalCompress compression : {CP_NONE, CP_SGI_RLE}) {
            SCOPED_TRACE(std::string(c.name) + (compression == CP_NONE ? " verbatim" : " rle"));
            // A 70 x 11 picture filled with runs, seeded with the bit count plus one, so each
            // depth gets its own pattern.
            Section image = Section(70, 11, c.bits, c.table);
            Fill(image, Pattern::Runs, uint32_t(c.bits) + 1);
            const std::string path = dir.file("w.sgi");
            TzalSGIImage writer;
            writer.SetCompression(compression);
            writer.SaveToFile(path, image.Handle());
            ASSERT_EQ(writer.Error(), EC_OK);
            const std::vector<uint8_t> bytes = ReadFileBytes(path);
            const int channels = c.bits / 8;
            // Byte 11 is the low byte of the big-endian z size at offset 10, which is the channel
            // count: 1, 3 or 4.
            EXPECT_EQ(bytes[11], channels);
            if (compression == CP_SGI_RLE) {
                const uint32_t first = uint32_t(bytes[512] << 24 | bytes[513] << 16 | bytes[514] << 8 | bytes[515]);
                // The first row's data begins right after the two tables, each holding 4 bytes per
                // row and channel. For 24 bits that is 512 + 2 * 4 * 11 * 3 = 776.
                EXPECT_EQ(first, 512u + 2 * 4 * 11 * channels);
            } else {
                // A verbatim file holds the header and then one byte per pixel and channel. For 24
                // bits that is 512 + 70 * 11 * 3 = 2822.
                EXPECT_EQ(bytes.size(), 512u + 70 * 11 * channels);
            }
            ReadResult back = ReadFile(FF_SGI, path);
            ASSERT_TRUE(back.section);
            EXPECT_EQ(back.error, EC_OK);
            EXPECT_EQ(ToRgb(back.section), ToRgb(image));
            if (c.bits == 32) {
                // The RGB comparison above leaves out the fourth byte, so only this check covers
                // the alpha channel.
                EXPECT_EQ(back.section.Pixels(), image.Pixels()) << "alpha kept";
            }
            const RgbImage theirs = ToolPicture("sgitopnm '" + path + "'", path);
            const RgbImage ours = ToRgb(image);
            EXPECT_EQ(theirs, ours) << FirstDifference(theirs, ours);
        }
    }
    // 1-, 4- and 16-bit sections are refused with EC_COLORDEPTH, as is the 8-bit section below
    // with a colour table.
    for (int bits : {1, 4, 16}) {
        SCOPED_TRACE(bits);
        Section image = Section(3, 3, bits, bits <= 8 ? GreyTable(bits) : std::vector<RGBQUAD>{});
        TzalSGIImage writer;
        writer.SaveToFile(dir.file("no.sgi"), image.Handle());
        EXPECT_EQ(writer.Error(), EC_COLORDEPTH);
    }
    Section palette = Section(3, 3, 8, ColourTable(256));
    TzalSGIImage writer;
    writer.SaveToFile(dir.file("no.sgi"), palette.Handle());
    EXPECT_EQ(writer.Error(), EC_COLORDEPTH);
    // A refused save leaves no file behind.
    EXPECT_FALSE(std::filesystem::exists(dir.file("no.sgi")));
}
