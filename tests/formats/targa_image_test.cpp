// Targa: files from netpbm and ImageMagick read pixel-exactly and upright
// against tgatoppm; hand-made files for origins, colour maps, footers and
// refusals; what we write reads right in tgatoppm and here.
#include "imaging/formats/format_factories.h"
#include "imaging/formats/image_file_mgr.h"
#include "imaging/formats/targa_image.h"
#include "byte_fields.h"
#include "common/test_support.h"
#include "common/rgb_picture.h"
#include "read_file.h"
#include "platform/date_time.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace platform;
using namespace testsupport;

namespace {

// An 18-byte header.
std::vector<uint8_t> TargaHeader(int type, int width, int height, int depth, int descriptor = 0, int mapType = 0,
                            int mapFirst = 0, int mapLength = 0, int mapEntry = 0) {
    // Lays out the 18-byte Targa header. The ID length stays 0 at byte 0, the colour-map type goes
    // at 1 and the image type at 2. The first map index and the map length are little-endian
    // shorts at 3 and 5, with entry bits at 7. The origin at 8 to 11 stays 0, width and height go
    // at 12 and 14, pixel depth at 16 and the descriptor at 17.
    std::vector<uint8_t> h(18, 0);
    h[1] = uint8_t(mapType);
    h[2] = uint8_t(type);
    SetLe16(h, 3, mapFirst);
    SetLe16(h, 5, mapLength);
    h[7] = uint8_t(mapEntry);
    SetLe16(h, 12, width);
    SetLe16(h, 14, height);
    h[16] = uint8_t(depth);
    h[17] = uint8_t(descriptor);
    return h;
}

// Checks every file the script made against tgatoppm.
void CheckAgainstTgatoppm(const TempDir& dir, const std::string& script,
                          const std::vector<std::pair<const char*, TzalCompress>>& files) {
    // The script runs in a subshell inside the temporary directory with its error output dropped.
    // All of it must succeed before any file is read.
    ASSERT_EQ(testsupport::Run("cd '" + dir.path().string() + "' && (" + script + ") 2>/dev/null"), 0);
    for (const auto& [name, compression] : files) {
        SCOPED_TRACE(name);
        const std::string file = dir.file(name);
        const RgbImage expected = ToolPicture("tgatoppm '" + file + "'", file);
        // A zero width means tgatoppm made no picture, which would leave nothing to compare
        // against.
        ASSERT_GT(expected.width, 0);
        ReadResult r = ReadFile(FF_TGA, file);
        ASSERT_TRUE(r.section);
        EXPECT_EQ(r.error, EC_OK);
        // The reader must also report the compression it found, so a raw file taken for run-length
        // (or the reverse) fails even when the pixels match.
        EXPECT_EQ(r.compression, compression);
        const RgbImage got = ToRgb(r.section);
        EXPECT_EQ(got, expected) << FirstDifference(got, expected);
    }
}

}  // namespace

// pamtotga codes run-length unless given -norle. So each kind (rgb, cmap, mono) yields one coded
// and one raw file, and the expected compressions alternate accordingly.
TEST(TargaImage, ReadsWhatNetpbmWrites) {
    REQUIRE_TOOL("pamtotga");
    REQUIRE_TOOL("tgatoppm");
    TempDir dir;
    WriteP6(dir.file("src.ppm"), PatternPicture(150, 21));
    // A few colours so that -cmap has a map to make.
    CheckAgainstTgatoppm(dir,
                         "pamtotga -rgb src.ppm > rgb.tga && pamtotga -rgb -norle src.ppm > rgb-raw.tga && "
                         "pnmquant 200 src.ppm > q.ppm && pamtotga -cmap q.ppm > cmap.tga && "
                         "pamtotga -cmap -norle q.ppm > cmap-raw.tga && pamtotga -mono src.ppm > mono.tga && "
                         "pamtotga -mono -norle src.ppm > mono-raw.tga",
                         {{"rgb.tga", CP_TGA_RLE},
                          {"rgb-raw.tga", CP_NONE},
                          {"cmap.tga", CP_TGA_RLE},
                          {"cmap-raw.tga", CP_NONE},
                          {"mono.tga", CP_TGA_RLE},
                          {"mono-raw.tga", CP_NONE}});
}

TEST(TargaImage, ReadsWhatImageMagickWrites) {
    REQUIRE_TOOL("convert-im6.q16");
    REQUIRE_TOOL("tgatoppm");
    TempDir dir;
    WriteP6(dir.file("src.ppm"), PatternPicture(150, 21, 7));
    // ImageMagick writes raw files unless given -compress RLE. The +compress option turns coding
    // off again before the alpha and colour-mapped files, and the final grey file is coded.
    CheckAgainstTgatoppm(dir,
                         "convert-im6.q16 src.ppm -write tga:rgb.tga -compress RLE -write tga:rle.tga "
                         "+compress -alpha set -write tga:alpha.tga -alpha off -colors 40 -write tga:cmap.tga "
                         "-colorspace gray -compress RLE tga:grey.tga",
                         {{"rgb.tga", CP_NONE},
                          {"rle.tga", CP_TGA_RLE},
                          {"alpha.tga", CP_NONE},
                          {"cmap.tga", CP_NONE},
                          {"grey.tga", CP_TGA_RLE}});
}

// Files whose first row is the top row, raw and run-length coded (over
// many blocks), and a file stored right to left, read upright.
TEST(TargaImage, OriginsReadUpright) {
    TempDir dir;
    const int w = 40, h = 200;
    const RgbImage picture = PatternPicture(w, h, 3);
    // Returns pixel (x, y) of the picture as three bytes in the file's blue, green, red order.
    auto pixel = [&](int x, int y) {  // blue, green, red
        const uint8_t* p = &picture.rgb[(size_t(y) * w + x) * 3];
        return std::vector<uint8_t>{p[2], p[1], p[0]};
    };
    // Descriptor 0x20 is the top-left origin bit, so the first stored row is the picture's top.
    // Type 2 is raw true colour and type 10 is its run-length form.
    std::vector<uint8_t> raw = TargaHeader(2, w, h, 24, 0x20);
    std::vector<uint8_t> rle = TargaHeader(10, w, h, 24, 0x20);
    for (int y = 0; y < h; ++y) {
        // Row y as a run of its first pixel (two of them) and a literal of the rest.
        rle.push_back(0x81);
        AppendBytes(rle, pixel(0, y));
        // A literal header without the high bit: 40 - 3 = 37 means 38 pixels, x = 2 to 39, which
        // completes the 40 of the row.
        rle.push_back(uint8_t(w - 3));
        for (int x = 0; x < w; ++x) {
            AppendBytes(raw, pixel(x, y));
            // The raw file gets every pixel. The coded one gets only those after the two-pixel
            // run.
            if (x >= 2) AppendBytes(rle, pixel(x, y));
        }
    }
    // The run repeats pixel 0, so in the expected picture pixel 1 of each row is overwritten by a
    // copy of pixel 0.
    RgbImage expectedRle = picture;
    for (int y = 0; y < h; ++y)
        std::memcpy(&expectedRle.rgb[size_t(y) * w * 3 + 3], &picture.rgb[size_t(y) * w * 3], 3);
    // Descriptor 0x10 is the right-to-left bit. The 3 x 1 row at 8 bits is built as type 2 and
    // then retyped.
    std::vector<uint8_t> mirrored = TargaHeader(2, 3, 1, 8, 0x10, 0, 0, 0);
    mirrored[2] = 3;  // grey
    // Stored right to left, the bytes 1, 2, 3 read as 3, 2, 1 from the left, each a grey level
    // repeated in red, green and blue.
    AppendBytes(mirrored, {1, 2, 3});

    struct Case {
        const char* name;
        std::vector<uint8_t> file;
        RgbImage expected;
    } cases[] = {
        {"raw, top first", raw, picture},
        {"run-length, top first", rle, expectedRle},
        {"right to left", mirrored, RgbImage{3, 1, {3, 3, 3, 2, 2, 2, 1, 1, 1}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteFileBytes(dir.file("o.tga"), c.file);
        ReadResult r = ReadFile(FF_TGA, dir.file("o.tga"));
        ASSERT_TRUE(r.section);
        EXPECT_EQ(r.error, EC_OK);
        const RgbImage got = ToRgb(r.section);
        EXPECT_EQ(got, c.expected) << FirstDifference(got, c.expected);
    }
}

TEST(TargaImage, ColourMaps) {
    TempDir dir;
    const std::string path = dir.file("m.tga");
    // 15- and 16-bit entries: 0x7FFF is white at 5 bits a channel, 248 each.
    std::vector<uint8_t> f;
    ReadResult r;
    for (int entryBits : {15, 16}) {
        SCOPED_TRACE(entryBits);
        // Type 1 is colour-mapped: 2 x 1 with 8-bit indices and a map (type 1) of 2 entries of 15
        // or 16 bits starting at index 0.
        f = TargaHeader(1, 2, 1, 8, 0, 1, 0, 2, entryBits);
        // Little-endian 0x7C1F splits into 5-bit red 31, green 0 and blue 31, which scale to 248,
        // 0 and 248. The pixel bytes 0 and 1 select the two entries in turn.
        AppendBytes(f, {0xFF, 0x7F, 0x1F, 0x7C, 0, 1});  // entries 0x7FFF, 0x7C1F
        WriteFileBytes(path, f);
        r = ReadFile(FF_TGA, path);
        ASSERT_TRUE(r.section);
        EXPECT_EQ(ToRgb(r.section).rgb, (std::vector<uint8_t>{248, 248, 248, 248, 0, 248}));
    }

    // First entry 16, 240 entries of 32 bits: table entries 16 to 255.
    f = TargaHeader(9, 2, 1, 8, 0, 1, 16, 240, 32);
    // Each entry is stored blue, green, red, alpha (k, 1, 2, 0xEE) and lands at table index 16 +
    // k.
    for (int k = 0; k < 240; ++k) AppendBytes(f, {uint8_t(k), 1, 2, 0xEE});
    // The run's index 255 is the map's last entry, k = 239.
    AppendBytes(f, {0x81, 255});  // a run of two pixels of index 255
    WriteFileBytes(path, f);
    r = ReadFile(FF_TGA, path);
    ASSERT_TRUE(r.section);
    EXPECT_EQ(r.error, EC_OK);
    const auto table = r.section.Colors();
    // Table slots below the map's first index stay zero. In the slots that are filled, the entry's
    // alpha byte 0xEE does not reach the RGBQUAD's fourth byte.
    EXPECT_EQ(table[15], (RGBQUAD{0, 0, 0, 0}));
    EXPECT_EQ(table[16], (RGBQUAD{0, 1, 2, 0}));
    EXPECT_EQ(table[255], (RGBQUAD{239, 1, 2, 0}));
    // The second pixel confirms that the run covered two pixels.
    EXPECT_EQ(r.section.Row(0)[1], 255);

    // A grey image takes its samples as grey levels, whatever map it carries.
    f = TargaHeader(3, 2, 1, 8, 0, 1, 0, 2, 24);
    // The 2 map entries of 3 bytes take 6 bytes and are passed over. The pixel bytes 10 and 200
    // come out as grey levels.
    AppendBytes(f, {9, 9, 9, 8, 8, 8, 10, 200});
    WriteFileBytes(path, f);
    r = ReadFile(FF_TGA, path);
    ASSERT_TRUE(r.section);
    EXPECT_EQ(ToRgb(r.section).rgb, (std::vector<uint8_t>{10, 10, 10, 200, 200, 200}));
}

TEST(TargaImage, RefusalsAndCutData) {
    TempDir dir;
    const std::string path = dir.file("e.tga");
    std::vector<uint8_t> cutRaw = TargaHeader(2, 4, 4, 24);
    // A 4 x 4 image at 24 bits needs 48 bytes, but only 29 follow the header.
    cutRaw.resize(cutRaw.size() + 3 * 4 * 2 + 5, 0x40);  // two rows and a bit
    std::vector<uint8_t> cutRle = TargaHeader(10, 4, 4, 24);
    // The 0x83 runs give 4 pixels each, filling two rows. 0x03 then opens a literal of 4 pixels
    // (12 bytes), but only 4 bytes arrive: one whole pixel 7, 8, 9 and a lone 10.
    AppendBytes(cutRle, {0x83, 1, 2, 3, 0x83, 4, 5, 6, 0x03, 7, 8, 9, 10});  // two rows, then a literal cut off
    // A map of 200 entries of 3 bytes needs 600 bytes; only 30 are there.
    std::vector<uint8_t> cutMap = TargaHeader(1, 2, 2, 8, 0, 1, 0, 200, 24);
    cutMap.resize(cutMap.size() + 30);
    std::vector<uint8_t> withId = TargaHeader(2, 1, 1, 24);
    withId[0] = 40;  // an image ID longer than the file
    // Depths the reader lacks give EC_BITDEPTH. A type that does not fit its map, and a header
    // shorter than 18 bytes, give EC_FILEFORMAT. A zero width or an unreadable ID or map gives
    // EC_READFILE. Only errors in the pixel data leave a section.
    struct Case {
        const char* name;
        std::vector<uint8_t> file;
        TzalErrorCode error;
        bool section;
    } cases[] = {
        {"1-bit", TargaHeader(3, 8, 1, 1), EC_BITDEPTH, false},
        {"4-bit", TargaHeader(1, 8, 1, 4, 0, 1, 0, 16, 24), EC_BITDEPTH, false},
        {"mapped 16-bit", TargaHeader(1, 8, 1, 16, 0, 1, 0, 16, 24), EC_BITDEPTH, false},
        {"colour map of 8-bit entries", TargaHeader(1, 8, 1, 8, 0, 1, 0, 16, 8), EC_BITDEPTH, false},
        {"grey and alpha", TargaHeader(3, 8, 1, 16), EC_BITDEPTH, false},
        {"true colour of 8 bits", TargaHeader(2, 8, 1, 8), EC_BITDEPTH, false},
        {"indices without a map", TargaHeader(1, 8, 1, 8), EC_FILEFORMAT, false},
        {"unknown type", TargaHeader(4, 8, 1, 8), EC_FILEFORMAT, false},
        {"short header", std::vector<uint8_t>(10, 0), EC_FILEFORMAT, false},
        {"width 0", TargaHeader(2, 0, 1, 24), EC_READFILE, false},
        {"image ID cut off", withId, EC_READFILE, false},
        {"colour map cut off", cutMap, EC_READFILE, false},
        {"raw rows cut off", cutRaw, EC_ENDOFFILE, true},
        {"run-length data cut off", cutRle, EC_ENDOFDATA, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteFileBytes(path, c.file);
        ReadResult r = ReadFile(FF_TGA, path);
        EXPECT_EQ(r.error, c.error);
        EXPECT_EQ(bool(r.section), c.section);
    }
    // The rows decoded before the data ended stay (the file's rows run bottom up).
    WriteFileBytes(path, cutRle);
    ReadResult r = ReadFile(FF_TGA, path);
    ASSERT_TRUE(r.section);
    // Row(3) holds the first stored row, whose pixel 0 starts with blue 1. The bottom-up file
    // fills the section from its last row upwards.
    EXPECT_EQ(r.section.Row(3)[0], 1);
    // Byte 2 of pixel 3 in the second stored row is red in blue-green-red order, and it comes from
    // the run 4, 5, 6.
    EXPECT_EQ(r.section.Row(2)[3 * 3 + 2], 6);
    EXPECT_EQ(r.section.Row(1)[0], 7) << "the part of the cut literal that arrived";
}

namespace {

// A 1 x 1 grey file with footer and extension area.
std::vector<uint8_t> FileWithExtension(int aspectNum, int aspectDen, int month, int day, int year) {
    // A type 3 grey 1 x 1 image. Its single pixel 77 makes the extension area start at byte 19.
    std::vector<uint8_t> f = TargaHeader(3, 1, 1, 8);
    f.push_back(77);
    const size_t ext = f.size();
    // The 495-byte area holds its size at 0, the author at 2, the comment at 43 and the timestamp
    // at 367 as six shorts (month, day, year, hour, minute, second). The software ID is at 426,
    // the version at 467, and the aspect numerator and denominator at 474 and 476.
    f.resize(ext + 495, 0);
    SetLe16(f, ext, 495);
    std::memcpy(&f[ext + 2], "An Artist", 9);
    std::memcpy(&f[ext + 43], "A description", 13);
    const int stamp[] = {month, day, year, 13, 14, 15};
    for (int i = 0; i < 6; ++i) SetLe16(f, ext + 367 + 2 * i, stamp[i]);
    std::memcpy(&f[ext + 426], "Some software", 13);
    // The stored version 250 is read back as 2.5.
    SetLe16(f, ext + 467, 250);
    SetLe16(f, ext + 474, aspectNum);
    SetLe16(f, ext + 476, aspectDen);
    std::vector<uint8_t> footer(26, 0);
    // The footer's first 4 bytes hold the extension offset. ext is 19, so only the low byte is
    // non-zero; bytes 4 to 7 stay 0.
    footer[0] = uint8_t(ext);
    // Copying 18 bytes takes the 17-character signature and its terminating NUL, which fills the
    // footer to 26 bytes.
    std::memcpy(&footer[8], "TRUEVISION-XFILE.", 18);
    AppendBytes(f, footer);
    return f;
}

}  // namespace

TEST(TargaImage, FooterAndExtensionArea) {
    TempDir dir;
    const std::string path = dir.file("x.tga");
    WriteFileBytes(path, FileWithExtension(0, 0, 2, 29, 2024));
    TzalImageInfo info;
    ReadResult r = ReadFile(FF_TGA, path, &info);
    ASSERT_TRUE(r.section);
    EXPECT_EQ(r.error, EC_OK);
    EXPECT_EQ(info.Artist(), "An Artist");
    EXPECT_EQ(info.Description(), "A description");
    EXPECT_EQ(info.Software(), "Some software");
    EXPECT_DOUBLE_EQ(info.Version(), 2.5);
    EXPECT_EQ(info.PixelWidth(), 1) << "an aspect of 0/0 reads as 1/1";
    EXPECT_EQ(info.PixelHeight(), 1);
    EXPECT_DOUBLE_EQ(info.DateTime(), EncodeDateTime(2024, 2, 29, 13, 14, 15));

    // An impossible date is ignored: the file's own date stays.
    WriteFileBytes(path, FileWithExtension(3, 2, 2, 30, 2023));
    TzalImageInfo info2;
    r = ReadFile(FF_TGA, path, &info2);
    EXPECT_EQ(r.error, EC_OK);
    // The impossible day must not roll over into the following month either.
    EXPECT_NE(info2.DateTime(), EncodeDateTime(2023, 3, 2, 13, 14, 15));
    // Instead the timestamp comes from the file itself, which the test expects to be later than
    // the bound given here.
    EXPECT_GT(info2.DateTime(), EncodeDateTime(2025, 1, 1));
    EXPECT_EQ(info2.PixelWidth(), 3);
    EXPECT_EQ(info2.PixelHeight(), 2);

    // A footer pointing past the end, or into itself, is ignored: no error,
    // metadata as it was.
    for (uint32_t offset : {0x7FFFFFF0u, 20u + 495u - 10u, 5u}) {
        SCOPED_TRACE(offset);
        std::vector<uint8_t> f = FileWithExtension(1, 1, 1, 1, 2000);
        const size_t at = f.size() - 26;
        // Overwrites the footer's extension offset, little-endian.
        for (int i = 0; i < 4; ++i) f[at + i] = uint8_t(offset >> (8 * i));
        // Removing 20 bytes from inside the area shortens the file, while the footer stays at the
        // end intact.
        if (offset == 20u + 495u - 10u) f.erase(f.begin() + 100, f.begin() + 120);  // area cut short
        WriteFileBytes(path, f);
        TzalImageInfo other;
        // A preset artist shows whether the reader left the metadata alone.
        other.SetArtist("kept");
        r = ReadFile(FF_TGA, path, &other);
        ASSERT_TRUE(r.section);
        EXPECT_EQ(r.error, EC_OK);
        EXPECT_EQ(other.Artist(), "kept");
    }
}

TEST(TargaImage, MetadataRoundTrip) {
    TempDir dir;
    const std::string path = dir.file("meta.tga");
    Section image = Section(3, 2, 24);
    Fill(image, Pattern::Runs);
    TzalImageInfo info;
    // 60 and 400 characters are more than the author and comment fields hold. They come back as 40
    // and 323, one short of the 41- and 324-byte fields.
    info.SetArtist(std::string(60, 'a'));
    info.SetDescription(std::string(400, 'd'));
    info.SetSoftware("Writer");
    info.SetVersion(2.55);
    info.SetPixelWidth(4);
    info.SetPixelHeight(3);
    info.SetDateTime(EncodeDateTime(2021, 7, 4, 10, 11, 12));
    // Straight to a stream: a save to a file stamps the metadata with the
    // file's own date first.
    TzalTargaImage writer;
    writer.SetImageInfo(&info);
    TMemoryStream memory;
    writer.SaveToFile(dir.file("unused.tga"), image.Handle());  // sets the handle
    // Restores the date the file save stamped over, so the stream carries the one set above.
    info.SetDateTime(EncodeDateTime(2021, 7, 4, 10, 11, 12));
    writer.SaveToStream(&memory);
    ASSERT_EQ(writer.Error(), EC_OK);
    WriteFileBytes(path, memory.Bytes());

    const std::vector<uint8_t> bytes = ReadFileBytes(path);
    ASSERT_GT(bytes.size(), 26u + 495u);
    // The last 18 bytes must be the signature followed by its NUL.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&bytes[bytes.size() - 18]), 17), "TRUEVISION-XFILE.");
    EXPECT_EQ(bytes.back(), 0);
    // The extension offset comes from the footer's low two bytes. The area must end exactly where
    // the footer begins.
    const size_t ext = bytes[bytes.size() - 26] | bytes[bytes.size() - 25] << 8;
    EXPECT_EQ(ext + 495, bytes.size() - 26);
    EXPECT_EQ(bytes[ext] | bytes[ext + 1] << 8, 495);
    // bytes[0] is the ID length: "Writer" has 6 characters and no terminator is counted.
    EXPECT_EQ(bytes[0], 6) << "the image ID is the software";

    TzalImageInfo back;
    ReadResult r = ReadFile(FF_TGA, path, &back);
    ASSERT_TRUE(r.section);
    EXPECT_EQ(back.Artist(), std::string(40, 'a'));
    EXPECT_EQ(back.Description(), std::string(323, 'd'));
    EXPECT_EQ(back.Software(), "Writer");
    EXPECT_DOUBLE_EQ(back.Version(), 2.55);
    EXPECT_EQ(back.PixelWidth(), 4);
    EXPECT_EQ(back.PixelHeight(), 3);
    EXPECT_DOUBLE_EQ(back.DateTime(), EncodeDateTime(2021, 7, 4, 10, 11, 12));
    EXPECT_EQ(ToRgb(r.section), ToRgb(image));

    // A file without footer leaves the metadata alone.
    std::vector<uint8_t> v1 = TargaHeader(3, 1, 1, 8);
    v1.push_back(5);
    WriteFileBytes(path, v1);
    TzalImageInfo untouched;
    untouched.SetArtist("mine");
    r = ReadFile(FF_TGA, path, &untouched);
    EXPECT_EQ(r.error, EC_OK);
    EXPECT_EQ(untouched.Artist(), "mine");
}

// Every depth and table, raw and run-length coded: tgatoppm sees our
// picture, and we read back what we wrote.
TEST(TargaImage, WritesWhatTgatoppmReads) {
    REQUIRE_TOOL("tgatoppm");
    TempDir dir;
    // Each case gives the expected file type and depth. The 1- and 4-bit sections, the inverted
    // grey and the colour table are written as colour-mapped type 1 with 8-bit indices. The ramp
    // is written as grey type 3, and the rest as true colour type 2 at their own depth.
    struct Case {
        const char* name;
        int bits;
        std::vector<RGBQUAD> table;
        int fileType;   // raw type; +8 run-length
        int fileDepth;
    } cases[] = {
        {"1-bit", 1, GreyTable(1), 1, 8},
        {"4-bit colours", 4, ColourTable(16), 1, 8},
        {"8-bit grey ramp", 8, GreyTable(8), 3, 8},
        {"8-bit inverted grey", 8, GreyTable(8, true), 1, 8},
        {"8-bit colours", 8, ColourTable(256), 1, 8},
        {"16-bit", 16, {}, 2, 16},
        {"24-bit", 24, {}, 2, 24},
        {"32-bit", 32, {}, 2, 32},
    };
    for (const Case& c : cases) {
        for (TzalCompress compression : {CP_NONE, CP_TGA_RLE}) {
            SCOPED_TRACE(std::string(c.name) + (compression == CP_NONE ? " raw" : " rle"));
            Section image = Section(61, 13, c.bits, c.table);
            Fill(image, Pattern::Runs, uint32_t(c.bits));
            if (c.bits == 16)  // the top bit is no colour
                for (int y = 0; y < 13; ++y)
                    for (int x = 0; x < 61; ++x) image.Row(y)[2 * x + 1] &= 0x7F;
            const std::string path = dir.file("w.tga");
            TzalTargaImage writer;
            writer.SetCompression(compression);
            writer.SaveToFile(path, image.Handle());
            ASSERT_EQ(writer.Error(), EC_OK);
            const std::vector<uint8_t> bytes = ReadFileBytes(path);
            // Byte 2 is the image type, and run-length adds 8: type 1 becomes 9, 2 becomes 10 and
            // 3 becomes 11.
            EXPECT_EQ(bytes[2], c.fileType + (compression == CP_TGA_RLE ? 8 : 0));
            EXPECT_EQ(bytes[16], c.fileDepth);

            ReadResult r = ReadFile(FF_TGA, path);
            ASSERT_TRUE(r.section);
            EXPECT_EQ(r.error, EC_OK);
            EXPECT_EQ(r.compression, compression);
            EXPECT_EQ(ToRgb(r.section, FiveBits::Times8), ToRgb(image, FiveBits::Times8));
            const RgbImage theirs = ToolPicture("tgatoppm '" + path + "'", path);
            const RgbImage ours = ToRgb(image);
            EXPECT_EQ(theirs, ours) << FirstDifference(theirs, ours);
        }
    }
    Section image = Section(2, 2, 24);
    TzalTargaImage writer;
    // Targa is not written with a PCX compression, so the save fails with EC_COMPRESSION and no
    // file is left.
    writer.SetCompression(CP_PCX_RLE);
    writer.SaveToFile(dir.file("no.tga"), image.Handle());
    EXPECT_EQ(writer.Error(), EC_COMPRESSION);
    EXPECT_FALSE(std::filesystem::exists(dir.file("no.tga")));
}
