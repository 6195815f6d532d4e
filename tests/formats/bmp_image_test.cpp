// BMP files: hand-made variants and faults, saves that must not hurt the
// old file, and cross-checks with netpbm and ImageMagick both ways.
#include "imaging/formats/bmp_image.h"
#include "imaging/formats/image_file_mgr.h"
#include "bmp_builder.h"
#include "common/test_support.h"
#include "common/rgb_picture.h"

#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <random>

using namespace platform;
using namespace testsupport;

namespace {

// The outcome of one load: the error code, whether a section came out, and that section's pixels
// as RGB, its bit count and the compression the reader reported.
struct BmpLoaded {
    TzalErrorCode error = EC_OK;
    bool section = false;
    RgbImage image;
    int bitCount = 0;
    TzalCompress compression = CP_NONE;
};

// Reads bytes through the BMP class from a memory stream.
BmpLoaded LoadBmpBytes(const std::vector<uint8_t>& bytes) {
    TMemoryStream stream(bytes);
    TzalBmpImage bmp;
    bmp.LoadFromStream(&stream);
    BmpLoaded r;
    r.error = bmp.Error();
    // The section is taken even after an error, so the fault cases can check which failures still
    // leave a partly filled picture.
    const Section section(bmp.TakeSection());
    r.section = bool(section);
    r.compression = bmp.Compression();
    r.image = ToRgb(section);
    r.bitCount = section.BitCount();
    return r;
}

// Rows are given top to bottom, three bytes per pixel in red, green, blue order, which is how the
// stored BGR rows are expected to come out.
RgbImage RgbPicture(int w, int h, std::vector<uint8_t> rgb) {
    RgbImage img;
    img.width = w;
    img.height = h;
    img.rgb = std::move(rgb);
    return img;
}

TEST(BmpRead, HandMadeVariants) {
    const std::vector<uint32_t> grey4 = {0x000000, 0x555555, 0xAAAAAA, 0xFFFFFF};
    struct Case {
        const char* what;
        BmpBuilder bmp;
        RgbImage expected;
    };
    std::vector<Case> cases;
    {
        // OS/2 core header with 3-byte entries; rows bottom-up, padded to 4.
        BmpBuilder b;
        b.headerSize = 12;
        b.width = 2;
        b.height = 2;
        b.bitCount = 8;
        b.table = {0x102030, 0x405060};
        // A core header has no count of colours used, so the table carries all 256 entries an
        // 8-bit picture has.
        b.table.resize(256);
        // Each 2-pixel row takes 2 bytes padded to 4; the first stored row is the bottom one, so
        // indices 1, 0 give the bottom row 0x405060 then 0x102030.
        b.pixels = {1, 0, 0, 0, 0, 1, 0, 0};
        cases.push_back({"core header", b, RgbPicture(2, 2, {0x10, 0x20, 0x30, 0x40, 0x50, 0x60, 0x40, 0x50, 0x60, 0x10, 0x20, 0x30})});
    }
    {
        // Top-down rows: the first stored row is the top of the picture.
        BmpBuilder b;
        b.width = 1;
        b.height = -2;
        // A 1-pixel row is 3 bytes padded to 4; the BGR bytes 1 2 3 read as red 3, green 2, blue
        // 1.
        b.pixels = {1, 2, 3, 0, 4, 5, 6, 0};
        cases.push_back({"top-down", b, RgbPicture(1, 2, {3, 2, 1, 6, 5, 4})});
    }
    {
        // 5-6-5 bit fields: green has six bits.
        BmpBuilder b;
        b.width = 2;
        b.height = 1;
        b.bitCount = 16;
        b.compression = BI_BITFIELDS;
        b.masks = {0xF800, 0x07E0, 0x001F};
        // Each field is widened to 8 bits: red 31 of 31 gives 255, green 32 of 63 gives 130, red 1
        // gives 8, blue 16 gives 132.
        const uint16_t p0 = (31 << 11) | (32 << 5) | 0, p1 = (1 << 11) | (63 << 5) | 16;
        b.pixels = {uint8_t(p0), uint8_t(p0 >> 8), uint8_t(p1), uint8_t(p1 >> 8)};
        cases.push_back({"5-6-5", b, RgbPicture(2, 1, {255, 130, 0, 8, 255, 132})});
    }
    {
        // The same masks inside a 124-byte header.
        BmpBuilder b;
        b.headerSize = 124;
        b.width = 1;
        b.height = 1;
        b.bitCount = 16;
        b.compression = BI_BITFIELDS;
        // The fourth mask, for alpha, is 0; Build writes all four inside the 124-byte header
        // rather than after it.
        b.masks = {0xF800, 0x07E0, 0x001F, 0};
        const uint16_t p = (31 << 11) | (63 << 5);
        b.pixels = {uint8_t(p), uint8_t(p >> 8), 0, 0};
        cases.push_back({"124-byte header", b, RgbPicture(1, 1, {255, 255, 0})});
    }
    {
        // 32 bits with the usual masks read as plain 32-bit pixels.
        BmpBuilder b;
        b.width = 1;
        b.height = 1;
        b.bitCount = 32;
        b.compression = BI_BITFIELDS;
        b.masks = {0xFF0000, 0xFF00, 0xFF};
        // The little-endian value 0x001E140A holds red 30, green 20 and blue 10 under these masks.
        b.pixels = {10, 20, 30, 0};
        cases.push_back({"32-bit bit fields", b, RgbPicture(1, 1, {30, 20, 10})});
    }
    {
        // RLE4: a run of 3 of 0x12, a delta one right and one up, a run of 2.
        BmpBuilder b;
        b.width = 6;
        b.height = 2;
        b.bitCount = 4;
        b.compression = BI_RLE4;
        b.table = grey4;
        b.table.resize(16);
        // The run 3, 0x12 alternates the nibbles as 1 2 1 along the bottom row; the delta 0, 2, 1,
        // 1 moves from x 3 to x 4 one row up, where 2, 0x30 puts 3 then 0; 0, 1 ends the bitmap
        // and every pixel not reached is entry 0.
        b.pixels = {3, 0x12, 0, 2, 1, 1, 2, 0x30, 0, 1};
        // Top row: 0 0 0 0 3 0; bottom row: 1 2 1 0 0 0.
        std::vector<uint8_t> rgb;
        // Entry v of the four greys is v times 0x55, so index 3 is 255.
        for (int v : {0, 0, 0, 0, 3, 0, 1, 2, 1, 0, 0, 0}) rgb.insert(rgb.end(), 3, uint8_t(v * 0x55));
        cases.push_back({"RLE4", b, RgbPicture(6, 2, rgb)});
    }
    {
        // biClrUsed entries only; bfOffBits 0 means right after them.
        BmpBuilder b;
        b.width = 2;
        b.height = 1;
        b.bitCount = 8;
        b.clrUsed = 2;
        b.table = {0x0000FF, 0x00FF00};
        // Two entries are stored; the pixels 1, 0 pick green then blue from them, and the 2-byte
        // row is padded to 4.
        b.offBits = 0;
        b.pixels = {1, 0, 0, 0};
        cases.push_back({"two colours used", b, RgbPicture(2, 1, {0, 255, 0, 0, 0, 255})});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const BmpLoaded r = LoadBmpBytes(c.bmp.Build());
        EXPECT_EQ(r.error, EC_OK);
        EXPECT_EQ(FirstDifference(r.image, c.expected), "");
    }
}

TEST(BmpRead, FaultsGiveTheirCodes) {
    BmpBuilder ok;
    ok.width = 4;
    ok.height = 4;
    // 4 pixels of 24 bits make a 12-byte row, already a multiple of 4, so 48 bytes fill the
    // picture.
    ok.pixels.assign(4 * 12, 7);
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        TzalErrorCode expected;
        bool section;
    };
    // Each case is the valid file with one field changed.
    auto with = [&](auto change) {
        BmpBuilder b = ok;
        change(b);
        return b.Build();
    };
    // The unchanged file, cut below for the truncation cases: 12 bytes end inside the 14-byte file
    // header, 30 bytes inside the info header.
    std::vector<uint8_t> full = ok.Build();
    // The last field says whether a section still comes out; in this table that holds only for the
    // two cases whose pixel data is there but ends early.
    const std::vector<Case> cases = {
        {"not BM", with([](BmpBuilder& b) { b.type = 0x5842; }), EC_FILEFORMAT, false},
        {"unknown header size", with([](BmpBuilder& b) { b.headerSize = 20; }), EC_FILEFORMAT, false},
        {"2 bits", with([](BmpBuilder& b) { b.bitCount = 2; }), EC_BITDEPTH, false},
        {"JPEG pixels", with([](BmpBuilder& b) { b.bitCount = 0, b.compression = BI_JPEG; }), EC_DECOMPRESSION, false},
        {"PNG pixels", with([](BmpBuilder& b) { b.bitCount = 0, b.compression = BI_PNG; }), EC_DECOMPRESSION, false},
        {"RLE8 at 4 bits", with([](BmpBuilder& b) { b.bitCount = 4, b.compression = BI_RLE8; }), EC_DECOMPRESSION, false},
        {"RLE4 at 8 bits", with([](BmpBuilder& b) { b.bitCount = 8, b.compression = BI_RLE4; }), EC_DECOMPRESSION, false},
        {"bit fields at 24 bits", with([](BmpBuilder& b) { b.compression = BI_BITFIELDS; }), EC_DECOMPRESSION, false},
        {"width 0", with([](BmpBuilder& b) { b.width = 0; }), EC_FILEFORMAT, false},
        {"too large", with([](BmpBuilder& b) { b.width = b.height = 60000; }), EC_MEMORY, false},
        {"short probe", std::vector<uint8_t>(full.begin(), full.begin() + 12), EC_FILEFORMAT, false},
        {"short header", std::vector<uint8_t>(full.begin(), full.begin() + 30), EC_READFILE, false},
        {"short colour table",
         [] {
             BmpBuilder b;
             b.bitCount = 8;
             b.table.assign(256, 0);
             auto v = b.Build();
             // The table starts at byte 54 and needs 1024 bytes; cutting at 154 leaves 25 whole
             // entries.
             v.resize(54 + 100);
             return v;
         }(),
         EC_READFILE, false},
        {"short pixel data", std::vector<uint8_t>(full.begin(), full.end() - 20), EC_ENDOFFILE, true},
        {"pixel data past the end",
         [&] {
             auto v = with([](BmpBuilder& b) { b.offBits = 5000; });
             // Only the 54 header bytes remain, while the header points at pixels from byte 5000.
             v.resize(54);
             return v;
         }(),
         EC_ENDOFFILE, false},
        {"RLE8 cut short",
         with([](BmpBuilder& b) {
             b.bitCount = 8;
             b.compression = BI_RLE8;
             b.table.assign(256, 0);
             // The run of four index 1 fills the bottom row and 0, 0 ends it; 0, 6 then asks for
             // six literal bytes of which only two follow.
             b.pixels = {4, 1, 0, 0, 0, 6, 1, 2};
         }),
         EC_ENDOFDATA, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const BmpLoaded r = LoadBmpBytes(c.bytes);
        EXPECT_EQ(r.error, c.expected);
        EXPECT_EQ(r.section, c.section);
    }
}

TEST(BmpRead, ShortPixelDataKeepsTheRowsRead) {
    BmpBuilder b;
    b.width = 1;
    b.height = 3;
    b.pixels = {1, 2, 3, 0, 4, 5, 6, 0};  // the bottom two rows of three
    const BmpLoaded r = LoadBmpBytes(b.Build());
    EXPECT_EQ(r.error, EC_ENDOFFILE);
    // Rows are stored bottom-up, so the two present fill the bottom and middle rows and the
    // missing top row reads as black; BGR 1 2 3 shows as 3 2 1.
    EXPECT_EQ(FirstDifference(r.image, RgbPicture(1, 3, {0, 0, 0, 6, 5, 4, 3, 2, 1})), "");
}

// One manager serves every save and load in a test, so tests set the compression before each call
// that depends on it.
class BmpFiles : public ::testing::Test {
protected:
    TempDir dir;
    TzalImageFileMgr mgr;
};

TEST_F(BmpFiles, FailedSavesKeepTheOldFile) {
    Section s24(5, 3, 24), s8(5, 3, 8);
    const std::string target = dir.file("keep.bmp");
    const std::vector<uint8_t> original = {'o', 'l', 'd', '!'};
    struct Case {
        const char* what;
        HBITMAP handle;
        TzalCompress compression;
        TzalErrorCode expected;
    } cases[] = {
        {"PackBits", s8.Handle(), CP_PACKBITS, EC_COMPRESSION},
        {"RLE8 at 24 bits", s24.Handle(), CP_RLE8, EC_COMPRESSION},
        {"RLE4 at 8 bits", s8.Handle(), CP_RLE4, EC_COMPRESSION},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The target is reset to four known bytes before each case, so any write to it by the
        // failed save shows in the check below.
        WriteFileBytes(target, original);
        mgr.SetCompression(c.compression);
        mgr.SaveImage(target, FF_DETECT, c.handle);
        EXPECT_EQ(mgr.Error(), c.expected);
        EXPECT_EQ(ReadFileBytes(target), original);
        // Nor is a file made where there was none.
        mgr.SaveImage(dir.file("new.bmp"), FF_DETECT, c.handle);
        EXPECT_EQ(mgr.Error(), c.expected);
        EXPECT_FALSE(std::filesystem::exists(dir.file("new.bmp")));
    }
    // A dead handle: the format object reports it.
    TzalBmpImage bmp;
    bmp.SaveToFile(target, HBITMAP{999999});
    EXPECT_EQ(bmp.Error(), EC_INVALIDHANDLE);
    EXPECT_EQ(ReadFileBytes(target), original);
    // Only keep.bmp may remain: new.bmp was never made and the failed saves leave no temporary
    // file.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1) << "no temporary left";
}

TEST_F(BmpFiles, RunLengthFilesStateTheirCodedSize) {
    Section s(64, 16, 8);
    Fill(s, Pattern::Runs, 5, 4);
    mgr.SetCompression(CP_RLE8);
    mgr.SaveImage(dir.file("rle.bmp"), FF_DETECT, s.Handle());
    ASSERT_EQ(mgr.Error(), EC_OK);
    const std::vector<uint8_t> f = ReadFileBytes(dir.file("rle.bmp"));
    auto u32 = [&](size_t at) { return uint32_t(f[at] | f[at + 1] << 8 | f[at + 2] << 16 | uint32_t(f[at + 3]) << 24); };
    // 14 + 40 + 256 × 4 = 1078: the RLE8 file still stores a full 8-bit table.
    EXPECT_EQ(u32(10), 1078u);             // bfOffBits
    EXPECT_EQ(u32(2), f.size());           // bfSize
    // biSizeImage gives the coded bytes, which run from the pixel offset to the end of the file.
    EXPECT_EQ(u32(34), f.size() - 1078);   // biSizeImage
    EXPECT_EQ(u32(30), BI_RLE8);
    // The coding must save space: the file is smaller than the header and table plus the section's
    // Size() bytes.
    EXPECT_LT(f.size(), 1078u + s.Size());
    mgr.SetCompression(CP_NONE);
    // The manager's compression is CP_NONE before loading, yet the load must report the file's own
    // RLE8.
    const Section h(mgr.LoadImage(dir.file("rle.bmp"), FF_DETECT));
    ASSERT_TRUE(h);
    EXPECT_EQ(mgr.Compression(), CP_RLE8);
    EXPECT_EQ(FirstDifference(ToRgb(h), ToRgb(s.Handle())), "");
}

TEST_F(BmpFiles, FoundBySearchingWhateverTheName) {
    Section s(3, 2, 24);
    Fill(s, Pattern::Runs, 1);
    mgr.SaveImage(dir.file("a.bmp"), FF_DETECT, s.Handle());
    // The copy keeps BMP bytes under a .png name, and the load must still find FF_BMP from the
    // contents.
    std::filesystem::copy_file(dir.file("a.bmp"), dir.file("a.png"));
    const Section h(mgr.LoadImage(dir.file("a.png"), FF_DETECT));
    ASSERT_TRUE(h);
    EXPECT_EQ(mgr.Error(), EC_OK);
    EXPECT_EQ(mgr.ImageInfo()->FileFormat(), FF_BMP);
    // A missing file gives no section and EC_OPENFILE.
    EXPECT_FALSE(mgr.LoadImage(dir.file("missing.bmp"), FF_DETECT));
    EXPECT_EQ(mgr.Error(), EC_OPENFILE);
}

// --- Cross-checks with the reference tools -----------------------------

// Channels cut to the bits a 16-bit file has: tools widen 5 and 6 bits to 8
// in different ways (replicating the high bits, scaling with or without
// rounding), and every one of them keeps the high bits.
RgbImage Reduce(RgbImage img, int redBits, int greenBits, int blueBits) {
    for (size_t i = 0; i < img.rgb.size(); i += 3) {
        // At 5 bits a channel of 0x84 becomes 0x84 >> 3 = 16.
        img.rgb[i] = uint8_t(img.rgb[i] >> (8 - redBits));
        img.rgb[i + 1] = uint8_t(img.rgb[i + 1] >> (8 - greenBits));
        img.rgb[i + 2] = uint8_t(img.rgb[i + 2] >> (8 - blueBits));
    }
    return img;
}

// A picture with `colours` distinct colours (0: any) in runs and noise.
RgbImage ColouredSource(int w, int h, int colours, uint32_t seed) {
    std::mt19937 rng(seed);
    std::vector<std::array<uint8_t, 3>> palette;
    // colours 0 still makes one entry, which the runs then repeat.
    for (int i = 0; i < std::max(colours, 1); ++i)
        palette.push_back({uint8_t(rng()), uint8_t(rng()), uint8_t(i)});
    RgbImage img;
    img.width = w;
    img.height = h;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w;) {
            const int len = 1 + int(rng() % 9);
            const bool run = rng() % 2;
            const auto c = palette[rng() % palette.size()];
            // A run stops at the row's end, so runs never cross rows, and the seeded generator
            // makes each source the same every time.
            for (int i = 0; i < len && x < w; ++i, ++x) {
                // With colours 0 a pixel outside a run is three random bytes; with a palette such
                // a pixel picks a fresh entry of its own.
                if (colours == 0 && !run) {
                    for (int k = 0; k < 3; ++k) img.rgb.push_back(uint8_t(rng()));
                } else {
                    const auto& p = run ? c : palette[rng() % palette.size()];
                    img.rgb.insert(img.rgb.end(), p.begin(), p.end());
                }
            }
        }
    return img;
}

TEST_F(BmpFiles, ReadsWhatTheReferenceToolsWrite) {
    REQUIRE_TOOL("ppmtobmp");
    REQUIRE_TOOL("bmptopnm");
    REQUIRE_TOOL("convert-im6.q16");
    constexpr const char* kNetpbm = "bmptopnm {in} > {out}";
    constexpr const char* kMagick = "convert-im6.q16 {in} -depth 8 ppm:{out}";
    struct Case {
        const char* command;
        int colours;
        bool lossless;
        const char* reference = kNetpbm;
        int greenBits = 8;  // 16-bit files compare at their own precision
    } cases[] = {
        {"ppmtobmp -windows -bpp 1 {in} > {out}", 2, true},
        {"ppmtobmp -windows -bpp 4 {in} > {out}", 16, true},
        {"ppmtobmp -windows -bpp 8 {in} > {out}", 200, true},
        {"ppmtobmp -windows -bpp 24 {in} > {out}", 0, true},
        {"ppmtobmp -os2 -bpp 1 {in} > {out}", 2, true},
        {"ppmtobmp -os2 -bpp 4 {in} > {out}", 16, true},
        {"ppmtobmp -os2 -bpp 8 {in} > {out}", 200, true},
        {"ppmtobmp -os2 -bpp 24 {in} > {out}", 0, true},
        {"convert-im6.q16 {in} BMP3:{out}", 0, true},
        {"convert-im6.q16 {in} BMP2:{out}", 0, true},
        {"convert-im6.q16 {in} BMP:{out}", 0, true},  // 124-byte header
        // bmptopnm refuses ImageMagick's RLE8 rows of odd width.
        {"convert-im6.q16 {in} -type Palette -compress RLE BMP3:{out}", 40, true, kMagick},
        {"convert-im6.q16 {in} -define bmp:subtype=RGB565 BMP:{out}", 0, false, kNetpbm, 6},
        {"convert-im6.q16 {in} -define bmp:subtype=RGB565 BMP:{out}", 0, false, kMagick, 6},
        {"convert-im6.q16 {in} -define bmp:subtype=RGB555 BMP:{out}", 0, false, kNetpbm, 5},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        // ++n gives each case its own seed and file names; colours fits each depth, 2 for 1 bit,
        // 16 for 4, 200 for 8, and 0, any colour, otherwise.
        const RgbImage source = ColouredSource(37, 11, c.colours, uint32_t(++n));
        const std::string in = dir.file("src" + std::to_string(n) + ".ppm");
        const std::string bmp = dir.file("ref" + std::to_string(n) + ".bmp");
        WriteFileBytes(in, ToP6(source));
        std::string cmd = c.command;
        // Only the first {in} and {out} are replaced, each by the path in single quotes.
        cmd.replace(cmd.find("{in}"), 4, "'" + in + "'");
        cmd.replace(cmd.find("{out}"), 5, "'" + bmp + "'");
        // The writer's messages are dropped; only its exit status counts.
        ASSERT_EQ(testsupport::Run(cmd + " 2>/dev/null"), 0);
        const Section h(mgr.LoadImage(bmp, FF_DETECT));
        ASSERT_TRUE(h) << mgr.Error();
        EXPECT_EQ(mgr.Error(), EC_OK);
        const RgbImage ours = ToRgb(h);
        // Lossless writes must give back the source exactly; the 5-6-5 and 5-5-5 writes only have
        // to agree with the reference reader.
        if (c.lossless) {
            EXPECT_EQ(FirstDifference(ours, source), "");
        }
        const RgbImage theirs = ToolToPnm(c.reference, bmp, dir.file("ref.pnm"));
        // For 16-bit files red and blue are compared on 5 bits and green on greenBits, since the
        // readers widen the bits differently.
        if (c.greenBits == 8)
            EXPECT_EQ(FirstDifference(ours, theirs), "") << c.reference;
        else
            EXPECT_EQ(FirstDifference(Reduce(ours, 5, c.greenBits, 5), Reduce(theirs, 5, c.greenBits, 5)), "")
                << c.reference;
    }
}

TEST_F(BmpFiles, TheReferenceToolsReadWhatWeWrite) {
    REQUIRE_TOOL("bmptopnm");
    REQUIRE_TOOL("convert-im6.q16");
    struct Case {
        int bits;
        TzalCompress compression;
    } cases[] = {
        {1, CP_NONE}, {4, CP_NONE}, {8, CP_NONE}, {16, CP_NONE}, {24, CP_NONE},
        {32, CP_NONE}, {4, CP_RLE4}, {8, CP_RLE8},
    };
    for (const Case& c : cases) {
        // Widths 1 and 13 leave rows short of a multiple of 4 bytes at most depths, 13 pixels of
        // 24 bits taking 39 bytes padded to 40; 40 fills whole bytes even at 1 bit.
        for (int width : {1, 13, 40}) {
            SCOPED_TRACE(testing::Message() << c.bits << " bits, compression " << c.compression << ", width " << width);
            Section s(width, 7, c.bits);
            Fill(s, Pattern::Runs, uint32_t(c.bits * 100 + width), c.bits == 4 ? 256 : 5);
            if (c.bits == 32)  // the fourth byte is not a colour
                for (int y = 0; y < 7; ++y)
                    for (int x = 0; x < width; ++x) s.Row(y)[4 * x + 3] = 0;
            const std::string file = dir.file("ours.bmp");
            mgr.SetCompression(c.compression);
            mgr.SaveImage(file, FF_DETECT, s.Handle());
            ASSERT_EQ(mgr.Error(), EC_OK);
            const RgbImage ours = ToRgb(s.Handle());
            // 16-bit pictures are compared on the top 5 bits of each channel, every other depth on
            // all 8.
            const int keep = c.bits == 16 ? 5 : 8;
            auto cut = [&](const RgbImage& img) { return Reduce(img, keep, keep, keep); };
            EXPECT_EQ(FirstDifference(cut(ours), cut(ToolToPnm("bmptopnm {in} > {out}", file, dir.file("n.pnm")))), "")
                << "bmptopnm";
            EXPECT_EQ(FirstDifference(cut(ours), cut(ToolToPnm("convert-im6.q16 {in} -depth 8 ppm:{out}", file,
                                                               dir.file("m.ppm")))),
                      "")
                << "ImageMagick";
            mgr.SetCompression(CP_NONE);
            const Section h(mgr.LoadImage(file, FF_DETECT));
            ASSERT_TRUE(h);
            // Our own reader must give the picture back with no bits cut, whatever the depth.
            EXPECT_EQ(FirstDifference(ToRgb(h), ours), "") << "our own reader";
        }
    }
}

}  // namespace
