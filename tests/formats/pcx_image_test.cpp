// PCX: files from netpbm and ImageMagick at 1, 4, 8 and 24 bits match
// pcxtoppm; resolution and palettes; refusals; what we write reads right in
// pcxtoppm and here.
#include "imaging/formats/image_file_mgr.h"
#include "imaging/formats/pcx_image.h"
#include "byte_fields.h"
#include "common/test_support.h"
#include "common/rgb_picture.h"
#include "read_file.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace platform;
using namespace testsupport;

namespace {

// Builds a 128-byte PCX header with the encoding byte set to 1 and the window's minimums left at
// 0, so width and height go in as Xmax and Ymax one less. For example, width 2 stores 1 at offset
// 8. Callers append their own data and palette bytes.
std::vector<uint8_t> PcxHeader(int version, int bits, int planes, int width, int height, int bytesPerLine,
                            int paletteInfo = 1) {
    std::vector<uint8_t> h(128, 0);
    h[0] = 10;
    h[1] = uint8_t(version);
    h[2] = 1;
    h[3] = uint8_t(bits);
    SetLe16(h, 8, width - 1);
    SetLe16(h, 10, height - 1);
    h[65] = uint8_t(planes);
    SetLe16(h, 66, bytesPerLine);
    SetLe16(h, 68, paletteInfo);
    return h;
}

// Runs the script in the folder with its errors discarded and requires it to exit with 0. Then
// each named file must decode to a section of the given bit count whose pixels equal what pcxtoppm
// makes of the same file.
void CheckAgainstPcxtoppm(const TempDir& dir, const std::string& script, const std::vector<std::pair<const char*, int>>& files) {
    ASSERT_EQ(testsupport::Run("cd '" + dir.path().string() + "' && (" + script + ") 2>/dev/null"), 0);
    for (const auto& [name, bits] : files) {
        SCOPED_TRACE(name);
        const std::string file = dir.file(name);
        const RgbImage expected = ToolPicture("pcxtoppm '" + file + "'", file);
        // An empty tool picture would compare equal to an empty read, so the tool must have
        // produced one.
        ASSERT_GT(expected.width, 0);
        ReadResult r = ReadFile(FF_PCX, file);
        ASSERT_TRUE(r.section);
        EXPECT_EQ(r.error, EC_OK);
        EXPECT_EQ(r.section.BitCount(), bits);
        const RgbImage got = ToRgb(r.section);
        EXPECT_EQ(got, expected) << FirstDifference(got, expected);
    }
}

}  // namespace

// The 133×19 source is quantized to 200 and 16 colours for the palette files. Both the four-plane
// file and the packed 16-colour file are expected to read as 4-bit sections.
TEST(PCXImage, ReadsWhatNetpbmWrites) {
    REQUIRE_TOOL("ppmtopcx");
    REQUIRE_TOOL("pcxtoppm");
    TempDir dir;
    WriteP6(dir.file("src.ppm"), PatternPicture(133, 19, 11));
    CheckAgainstPcxtoppm(dir,
                         "ppmtopcx -24bit src.ppm > c24.pcx && pnmquant 200 src.ppm > q200.ppm && "
                         "ppmtopcx -8bit q200.ppm > c8.pcx && pnmquant 16 src.ppm > q16.ppm && "
                         "ppmtopcx -planes 4 q16.ppm > c4.pcx && ppmtopgm src.ppm | pgmtopbm -threshold > m.pbm && "
                         "ppmtopcx m.pbm > c1.pcx && ppmtopcx -packed q16.ppm > packed.pcx",
                         {{"c24.pcx", 24}, {"c8.pcx", 8}, {"c4.pcx", 4}, {"c1.pcx", 1}, {"packed.pcx", 4}});
}

TEST(PCXImage, ReadsWhatImageMagickWrites) {
    REQUIRE_TOOL("convert-im6.q16");
    REQUIRE_TOOL("pcxtoppm");
    TempDir dir;
    WriteP6(dir.file("src.ppm"), PatternPicture(133, 19, 12));
    // ImageMagick writes three planes unless told to keep a palette.
    CheckAgainstPcxtoppm(dir,
                         "convert-im6.q16 src.ppm -write pcx:c24.pcx -colors 100 -type Palette -write pcx:c8.pcx "
                         "-colorspace gray -type Grayscale -write pcx:g.pcx -monochrome pcx:m.pcx",
                         {{"c24.pcx", 24}, {"c8.pcx", 8}, {"g.pcx", 24}, {"m.pcx", 24}});
}

// Each row lists the expected planes, bytes per line and palette info. For 4 bits at width 17 that
// is four planes of 17 one-bit pixels, so 3 bytes a line. The grey tables are marked with palette
// info 2, colour tables with 1, and 24 bits with 0. The 8-bit grey rows expect a line one byte
// longer than the width (5→6, 61→62), while 8-bit colour keeps 5.
TEST(PCXImage, WritesWhatPcxtoppmReads) {
    REQUIRE_TOOL("pcxtoppm");
    TempDir dir;
    struct Case {
        const char* name;
        int bits;
        int width;
        std::vector<RGBQUAD> table;
        int bytesPerLine;
        int paletteInfo;
        int planes;
    } cases[] = {
        {"1-bit", 1, 61, GreyTable(1), 8, 1, 1},
        {"1-bit inverted", 1, 61, GreyTable(1, true), 8, 1, 1},
        {"4-bit colours", 4, 17, ColourTable(16), 3, 1, 4},
        {"4-bit grey", 4, 17, GreyTable(4), 3, 2, 4},
        {"8-bit colours", 8, 5, ColourTable(256), 5, 1, 1},
        {"8-bit grey", 8, 5, GreyTable(8), 6, 2, 1},
        {"8-bit inverted grey", 8, 61, GreyTable(8, true), 62, 2, 1},
        {"24-bit", 24, 61, {}, 61, 0, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Section image = Section(c.width, 13, c.bits, c.table);
        Fill(image, Pattern::Runs, uint32_t(c.bits) + 3);
        const std::string path = dir.file("w.pcx");
        TzalPCXImage writer;
        writer.SetCompression(CP_NONE);  // not consulted
        writer.SaveToFile(path, image.Handle());
        ASSERT_EQ(writer.Error(), EC_OK);
        const std::vector<uint8_t> bytes = ReadFileBytes(path);
        // Every written file carries version 5, whatever the bit count.
        EXPECT_EQ(bytes[1], 5);
        EXPECT_EQ(bytes[65], c.planes);
        EXPECT_EQ(bytes[66] | bytes[67] << 8, c.bytesPerLine);
        EXPECT_EQ(bytes[68] | bytes[69] << 8, c.paletteInfo);
        // Single-plane files, the 1-bit ones included, must end with a 769-byte palette block
        // whose first byte is 12.
        if (c.planes == 1) {
            EXPECT_EQ(bytes[bytes.size() - 769], 12);
        }

        // The written file has to read back to the same picture here and in pcxtoppm.
        ReadResult back = ReadFile(FF_PCX, path);
        ASSERT_TRUE(back.section);
        EXPECT_EQ(back.error, EC_OK);
        EXPECT_EQ(ToRgb(back.section), ToRgb(image));
        const RgbImage theirs = ToolPicture("pcxtoppm '" + path + "'", path);
        const RgbImage ours = ToRgb(image);
        EXPECT_EQ(theirs, ours) << FirstDifference(theirs, ours);
    }
    // Sections of 16 and 32 bits have no PCX layout here and are refused with EC_COLORFORMAT.
    for (int bits : {16, 32}) {
        Section image = Section(3, 3, bits);
        TzalPCXImage writer;
        writer.SaveToFile(dir.file("no.pcx"), image.Handle());
        EXPECT_EQ(writer.Error(), EC_COLORFORMAT);
    }
}

// A one-pixel file of three 8-bit planes, each plane a single literal byte, with 300 and 150 dots
// per inch at offsets 12 and 14. 300 / 0.0254 is about 11811.02 and 150 / 0.0254 is about 5905.5,
// giving the expected 11811 and 5906 per metre.
TEST(PCXImage, ResolutionRoundTrip) {
    TempDir dir;
    const std::string path = dir.file("r.pcx");
    std::vector<uint8_t> f = PcxHeader(5, 8, 3, 1, 1, 1, 0);
    SetLe16(f, 12, 300);
    SetLe16(f, 14, 150);
    AppendBytes(f, {1, 2, 3});
    WriteFileBytes(path, f);
    TzalImageInfo info;
    ReadResult r = ReadFile(FF_PCX, path, &info);
    ASSERT_TRUE(r.section);
    EXPECT_EQ(r.error, EC_OK);
    DIBSECTION ds;
    GetDIBSection(r.section.Handle(), &ds);
    EXPECT_EQ(ds.dsBmih.biXPelsPerMeter, 11811);
    EXPECT_EQ(ds.dsBmih.biYPelsPerMeter, 5906);
    EXPECT_EQ(info.Units(), UN_INCH);
    EXPECT_DOUBLE_EQ(info.XResolution(), 300);
    EXPECT_DOUBLE_EQ(info.YResolution(), 150);

    // The writer puts the resolution back in inches, at the same offsets.
    TzalPCXImage writer;
    writer.SaveToFile(dir.file("w.pcx"), r.section.Handle());
    ASSERT_EQ(writer.Error(), EC_OK);
    const std::vector<uint8_t> bytes = ReadFileBytes(dir.file("w.pcx"));
    EXPECT_EQ(bytes[12] | bytes[13] << 8, 300);
    EXPECT_EQ(bytes[14] | bytes[15] << 8, 150);
}

TEST(PCXImage, PalettesAndRefusals) {
    TempDir dir;
    const std::string path = dir.file("p.pcx");
    // Version 5, 8 bits, two pixels 1 and 2, then the palette.
    std::vector<uint8_t> eight = PcxHeader(5, 8, 1, 2, 1, 2);
    AppendBytes(eight, {1, 2});
    // The block is the marker 12 followed by 256 RGB triples, so entry i starts at 1 + 3i. That
    // puts entry 1 at bytes 4 to 6.
    std::vector<uint8_t> palette(769, 0);
    palette[0] = 12;
    palette[4] = 10, palette[5] = 20, palette[6] = 30;  // entry 1
    palette[7] = 40, palette[8] = 50, palette[9] = 60;  // entry 2
    std::vector<uint8_t> right = eight;
    AppendBytes(right, palette);
    // The palette is still found when padding lies between the data and it, because it is taken
    // from the file's last 769 bytes.
    std::vector<uint8_t> padded = eight;
    AppendBytes(padded, {0, 0, 0, 0, 0});  // padding before the palette
    AppendBytes(padded, palette);
    std::vector<uint8_t> wrongMarker = right;
    // Offset 130 is the 128-byte header plus the two data bytes, which is the marker of the
    // palette.
    wrongMarker[130] = 11;
    // Version 2, four planes, palette in the header.
    std::vector<uint8_t> v2 = PcxHeader(2, 1, 4, 2, 1, 1);
    // Header colours start at offset 16, three bytes each, so colour 3 is at 25.
    v2[16 + 3 * 3] = 200, v2[16 + 3 * 3 + 1] = 100, v2[16 + 3 * 3 + 2] = 50;  // colour 3
    // Pixels are read from the top bit down. 0x40 is pixel 1, set in planes 0 and 1, which gives
    // index 1 + 2 = 3. Pixel 0 gets index 0, whose header colour is zero.
    AppendBytes(v2, {0x40, 0x40, 0, 0});  // pixel 1 has bits 0 and 1: index 3
    // Version 5 monochrome with header colours and no 256-colour palette.
    std::vector<uint8_t> mono = PcxHeader(5, 1, 1, 8, 1, 1);
    // Colours 0 and 1 come from the header. The byte 0x0F makes the first four pixels 0 and the
    // last four 1.
    mono[16] = 9, mono[17] = 8, mono[18] = 7;
    mono[19] = 250, mono[20] = 240, mono[21] = 230;
    AppendBytes(mono, {0x0F});
    struct Case {
        const char* name;
        std::vector<uint8_t> file;
        TzalErrorCode error;
        std::vector<uint8_t> rgb;
    } cases[] = {
        {"palette after the data", right, EC_OK, {10, 20, 30, 40, 50, 60}},
        {"palette in the last 769 bytes", padded, EC_OK, {10, 20, 30, 40, 50, 60}},
        {"version 2 header colours", v2, EC_OK, {0, 0, 0, 200, 100, 50}},
        {"version 5 monochrome", mono, EC_OK, {9, 8, 7, 9, 8, 7, 9, 8, 7, 9, 8, 7, 250, 240, 230, 250, 240, 230, 250, 240, 230, 250, 240, 230}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteFileBytes(path, c.file);
        ReadResult r = ReadFile(FF_PCX, path);
        ASSERT_TRUE(r.section);
        EXPECT_EQ(r.error, c.error);
        EXPECT_EQ(ToRgb(r.section).rgb, c.rgb);
    }

    std::vector<uint8_t> backwards = PcxHeader(5, 8, 1, 2, 1, 2);
    SetLe16(backwards, 4, 5);  // Xmin 5 > Xmax 1
    // Four 4-byte rows, but only a row and a half arrive. 0xC3 is a run count of 3 whose value
    // byte is missing.
    std::vector<uint8_t> cut = PcxHeader(5, 8, 1, 4, 4, 4);
    AppendBytes(cut, {1, 2, 3, 4, 5, 6, 0xC3});  // a row and a half, then a run without its byte
    struct Refusal {
        const char* name;
        std::vector<uint8_t> file;
        TzalErrorCode error;
        bool section;
    } refusals[] = {
        {"not PCX", std::vector<uint8_t>(200, 7), EC_FILEFORMAT, false},
        {"version 1", PcxHeader(1, 8, 1, 2, 1, 2), EC_FILEFORMAT, false},
        {"2 bits a pixel", PcxHeader(5, 2, 1, 2, 1, 2), EC_FILEFORMAT, false},
        {"8 bits in two planes", PcxHeader(5, 8, 2, 2, 1, 2), EC_NOTSUPPORTED, false},
        {"1 bit in three planes", PcxHeader(5, 1, 3, 2, 1, 2), EC_NOTSUPPORTED, false},
        {"Xmax below Xmin", backwards, EC_READFILE, false},
        {"line shorter than a row", PcxHeader(5, 8, 3, 10, 1, 9), EC_READFILE, false},
        {"short header", std::vector<uint8_t>(backwards.begin(), backwards.begin() + 60), EC_READFILE, false},
        {"palette marker not 12", wrongMarker, EC_NOTSUPPORTED, true},
        {"data cut off", cut, EC_ENDOFDATA, true},
    };
    // Errors that come with a section (a bad marker, data cut off) still hand back the decoded
    // picture. Header refusals hand back none.
    for (const Refusal& c : refusals) {
        SCOPED_TRACE(c.name);
        WriteFileBytes(path, c.file);
        ReadResult r = ReadFile(FF_PCX, path);
        EXPECT_EQ(r.error, c.error);
        EXPECT_EQ(bool(r.section), c.section);
    }
    // The cut file keeps what was decoded: the row holding 5 and 6 has them, and its last two
    // bytes stay zero.
    WriteFileBytes(path, cut);
    ReadResult r = ReadFile(FF_PCX, path);
    ASSERT_TRUE(r.section);
    EXPECT_EQ(std::vector<uint8_t>(r.section.Row(1), r.section.Row(1) + 4), (std::vector<uint8_t>{5, 6, 0, 0}));
}
