// Reading TIFF: files made by the reference tools read pixel for pixel as
// tifftopnm reads them; hand-made files probe the directory handling and
// the refusals.
#include "imaging/formats/fax_codecs.h"
#include "imaging/formats/image_file_mgr.h"
#include "imaging/formats/tiff_image.h"
#include "tiff_fixtures.h"

#include <functional>

#include <gtest/gtest.h>

using namespace testfixture;
using namespace testsupport;


namespace {

struct TiffLoaded {
    TzalErrorCode error = EC_OK;
    RgbImage picture;
};

// Builds a fresh reader for every call, so no page index, image info or error carries over between
// loads. The index picks the page, and a non-null info receives the directory's values. The error
// is read after the load, so a partial read still returns whatever picture was produced.
TiffLoaded Load(const std::string& path, int32_t index = 0, TzalImageInfo* info = nullptr) {
    TzalTIFFImage t;
    t.SetImageIndex(index);
    t.SetImageInfo(info);
    const Section h(t.LoadFromFile(path));
    return {t.Error(), ToRgb(h)};
}

// Same as Load, but reads the file from memory through a TMemoryStream. The picture is taken from
// the reader's DibHandle after LoadFromStream, not from a returned handle.
TiffLoaded LoadTiffBytes(const std::vector<uint8_t>& bytes, int32_t index = 0, TzalImageInfo* info = nullptr) {
    TzalTIFFImage t;
    t.SetImageIndex(index);
    t.SetImageInfo(info);
    platform::TMemoryStream s(bytes);
    t.LoadFromStream(&s);
    TiffLoaded out{t.Error(), ToRgb(t.DibHandle())};
    return out;
}

// Wraps a path in single quotes so that a path with spaces reaches the shell as one word.
std::string Q(const std::string& s) { return "'" + s + "'"; }

// A bi-level picture with text-like runs, saved as an uncompressed TIFF by
// the reference tools.
std::string BilevelSource(const TempDir& dir, RgbImage& picture) {
    // The width of 301 is not a multiple of 8, so every row ends in padding bits. The 123 rows
    // split into four strips at 37 rows per strip, which the damaged-strip test relies on.
    Section d(301, 123, 1);
    Fill(d, Pattern::Text, 11);
    picture = ToRgb(d.Handle());
    WritePnm(d, dir.file("src.pbm"));
    // The tool's messages are discarded; the caller gets the path of the TIFF that pnmtotiff
    // wrote.
    testsupport::Run("pnmtotiff " + Q(dir.file("src.pbm")) + " > " + Q(dir.file("src.tif")) + " 2>/dev/null");
    return dir.file("src.tif");
}

}  // namespace

// One compression per test case, so the cases run side by side.
class TiffcpBilevel : public testing::TestWithParam<const char*> {};

// Each option string re-encodes the same source with the case's compression plus a fill order
// (lsb2msb), big-endian byte order (-B) or 37 rows per strip (-r 37). Our reader must match both
// tifftopnm and the pixels the file was made from.
TEST_P(TiffcpBilevel, ReadsAsTifftopnmReadsIt) {
    REQUIRE_TOOL("tiffcp");
    REQUIRE_TOOL("tifftopnm");
    REQUIRE_TOOL("pnmtotiff");
    TempDir dir;
    RgbImage original;
    const std::string src = BilevelSource(dir, original);
    const char* options[] = {"", "-f lsb2msb", "-B", "-r 37", "-f lsb2msb -B -r 37"};
    for (const char* o : options) {
        // Labels each failure with the compression and the option string, since every iteration
        // writes the same out.tif.
        SCOPED_TRACE(std::string(GetParam()) + " " + o);
        const std::string out = dir.file("out.tif");
        ASSERT_EQ(testsupport::Run(std::string("tiffcp ") + GetParam() + " " + o + " " + Q(src) + " " + Q(out)), 0);
        const TiffLoaded ours = Load(out);
        ASSERT_EQ(ours.error, EC_OK);
        const RgbImage ref = Reference(out, dir);
        // Makes sure tifftopnm actually produced a picture before it is compared.
        ASSERT_GT(ref.width, 0);
        EXPECT_TRUE(ours.picture == ref);
        EXPECT_TRUE(ours.picture == original);
    }
}

// One-dimensional Group 3, two-dimensional Group 3, Group 3 with fill bits before each EOL, Group
// 4, PackBits and no compression.
INSTANTIATE_TEST_SUITE_P(Compressions, TiffcpBilevel,
                         testing::Values("-c g3", "-c g3:2d", "-c g3:fill", "-c g4", "-c packbits", "-c none"));

// 8-bit grey, 4-bit grey (maximum 15), a few colours (a palette file) and
// many colours (RGB), each a test case of its own.
class TiffcpDeep : public testing::TestWithParam<const char*> {};

TEST_P(TiffcpDeep, ReadsAsTifftopnmReadsIt) {
    REQUIRE_TOOL("tiffcp");
    REQUIRE_TOOL("tifftopnm");
    REQUIRE_TOOL("pnmtotiff");
    TempDir dir;
    const std::string kind = GetParam();
    // Only the grey kinds go through a PGM file; palette and RGB pictures go through PPM.
    const std::string pnm = dir.file(kind == "grey8" || kind == "grey4" ? "src.pgm" : "src.ppm");
    if (kind == "grey8") {
        Section grey(97, 41, 8, GreyTable(8));
        Fill(grey, Pattern::Random, 3);
        WritePnm(grey, pnm);
    } else if (kind == "grey4") {
        // A hand-built P5 header for 97 x 41 with a maximum of 15, so pnmtotiff writes 4-bit grey.
        // Values stay in 0..15: i = 0 gives 0, i = 1 gives 7, i = 97 gives 680 % 16 = 8.
        std::vector<uint8_t> g4 = {'P', '5', '\n', '9', '7', ' ', '4', '1', '\n', '1', '5', '\n'};
        for (int i = 0; i < 97 * 41; ++i) g4.push_back(uint8_t((i * 7 + i / 97) % 16));
        testsupport::WriteFileBytes(pnm, g4);
    } else if (kind == "rgb") {
        Section colour(97, 41, 24);
        Fill(colour, Pattern::Random, 4);
        WritePnm(colour, pnm);
    } else {
        // Every non-zero byte becomes 40, 100 or 160 according to its channel (x % 3), and every
        // zero byte becomes 7. Each pixel therefore has at most eight colours, few enough for a
        // palette file.
        Section few(97, 41, 24);
        Fill(few, Pattern::Blocks);
        for (int32_t y = 0; y < 41; ++y)
            for (int32_t x = 0; x < 97 * 3; ++x) few.Row(y)[x] = few.Row(y)[x] ? uint8_t(40 + (x % 3) * 60) : 7;
        WritePnm(few, pnm);
    }
    const std::string tif = dir.file("src.tif");
    ASSERT_EQ(testsupport::Run("pnmtotiff " + Q(pnm) + " > " + Q(tif) + " 2>/dev/null"), 0);
    // Uncompressed; PackBits big-endian in strips of 7 rows; uncompressed in strips of 5 rows with
    // reversed fill order.
    std::vector<std::string> options = {"-c none", "-c packbits -B -r 7", "-c none -r 5 -f lsb2msb"};
    // RGB instead tries PackBits and separate colour planes (-p separate), once in big-endian
    // strips of 9 rows.
    if (kind == "rgb") options = {"-c packbits", "-c none -p separate", "-c none -p separate -r 9 -B"};
    for (const std::string& o : options) {
        SCOPED_TRACE(o);
        const std::string out = dir.file("out.tif");
        ASSERT_EQ(testsupport::Run("tiffcp " + o + " " + Q(tif) + " " + Q(out)), 0);
        const TiffLoaded ours = Load(out);
        ASSERT_EQ(ours.error, EC_OK);
        EXPECT_TRUE(ours.picture == Reference(out, dir));
    }
}

INSTANTIATE_TEST_SUITE_P(Pictures, TiffcpDeep, testing::Values("grey8", "grey4", "palette", "rgb"));

TEST(TiffRead, Fax2tiffFilesRead) {
    REQUIRE_TOOL("fax2tiff");
    REQUIRE_TOOL("tifftopnm");
    TempDir dir;
    // Raw Group 3 data (one-dimensional, EOL before each row) of our coder;
    // a 1 bit is black.
    Section d(1728, 40, 1, {{255, 255, 255, 0}, {0, 0, 0, 0}});
    Fill(d, Pattern::Text, 21);
    TzalImageCCITT coder;
    coder.SetImage(d.Handle());
    uint8_t* raw = nullptr;
    // bytes is the size of the whole bitmap: LongWidth bytes per padded row times 40 rows.
    // Compress returns the coded data in raw and its length in count.
    uint32_t count = 0, bytes = d.LongWidth() * 40;
    ASSERT_EQ(coder.Compress(raw, count, bytes), EC_OK);
    testsupport::WriteFileBytes(dir.file("page.raw"), std::vector<uint8_t>(raw, raw + count));
    const char* outputs[] = {"", "-8", "-5 -m -p -r 16"};
    for (const char* o : outputs) {
        SCOPED_TRACE(o);
        const std::string out = dir.file("fax.tif");
        ASSERT_EQ(testsupport::Run(std::string("fax2tiff -M ") + o + " -o " + Q(out) + " " + Q(dir.file("page.raw")) +
                      " 2>/dev/null"), 0);
        const TiffLoaded ours = Load(out);
        ASSERT_EQ(ours.error, EC_OK);
        EXPECT_TRUE(ours.picture == Reference(out, dir));
        // The EOL after the last row reads as one more, white, line to fax2tiff.
        const RgbImage source = ToRgb(d.Handle());
        // The extra row comes after the source rows, so the source must match the beginning of our
        // picture byte for byte.
        ASSERT_EQ(ours.picture.height, source.height + 1);
        // RGB rows are contiguous, so a prefix comparison over the source's bytes covers all 40
        // source rows.
        EXPECT_TRUE(std::equal(source.rgb.begin(), source.rgb.end(), ours.picture.rgb.begin()));
    }
}

namespace {

// Where the strips of the first page of a little-endian file lie.
std::vector<std::pair<uint32_t, uint32_t>> StripsOf(const std::vector<uint8_t>& f) {
    // Little-endian reads; the file must be in that byte order.
    auto u16 = [&](size_t at) { return uint32_t(f[at] | f[at + 1] << 8); };
    auto u32 = [&](size_t at) { return u16(at) | u16(at + 2) << 16; };
    // Header offset 4 holds the offset of the first directory; its first two bytes count its
    // 12-byte entries.
    const size_t dir = u32(4);
    std::vector<uint32_t> offsets, counts;
    for (uint32_t i = 0; i < u16(dir); ++i) {
        const size_t e = dir + 2 + 12 * i;
        const uint32_t tag = u16(e), type = u16(e + 2), count = u32(e + 4);
        // 273 is StripOffsets and 279 is StripByteCounts; every other tag is skipped.
        std::vector<uint32_t>* out = tag == 273 ? &offsets : tag == 279 ? &counts : nullptr;
        if (!out) continue;
        // SHORT (type 3) values are two bytes; any other type is read as four-byte LONGs.
        const int size = type == 3 ? 2 : 4;
        // Values stay inside the entry's 4-byte value field only when count * size is at most 4.
        // Otherwise the field holds their offset; for example, four LONG offsets (16 bytes) are
        // read from where the field points.
        const size_t at = size_t(count) * size <= 4 ? e + 8 : u32(e + 8);
        for (uint32_t k = 0; k < count; ++k) out->push_back(size == 2 ? u16(at + 2 * k) : u32(at + 4 * k));
    }
    std::vector<std::pair<uint32_t, uint32_t>> strips;
    // Pairs are formed only up to the shorter of the two lists.
    for (size_t i = 0; i < offsets.size() && i < counts.size(); ++i) strips.push_back({offsets[i], counts[i]});
    return strips;
}

// The rows first .. end - 1 of a picture.
std::vector<uint8_t> Rows(const RgbImage& p, int first, int end) {
    // at(0, first) points to the start of row first. Rows are contiguous at 3 bytes a pixel, so
    // the range runs up to, but not including, row end.
    return std::vector<uint8_t>(p.at(0, first), p.at(0, first) + 3 * size_t(p.width) * size_t(end - first));
}

}  // namespace

// Group 4 strips as libtiff writes them, each ending in its own end-of-
// block code. One damaged byte costs at most the rows of its own strip:
// in the end-of-block code (after the strip's rows) none at all, as
// tifftopnm, which never reads past a strip's rows, shows; inside the
// coded rows of a middle strip the strips after it still read.
TEST(TiffRead, ADamagedFaxStripCostsOnlyItsOwnRows) {
    REQUIRE_TOOL("tiffcp");
    REQUIRE_TOOL("tifftopnm");
    REQUIRE_TOOL("pnmtotiff");
    TempDir dir;
    RgbImage original;
    const std::string src = BilevelSource(dir, original);
    const std::string g4 = dir.file("g4.tif");
    ASSERT_EQ(testsupport::Run("tiffcp -c g4 -r 37 " + Q(src) + " " + Q(g4)), 0);
    const std::vector<uint8_t> file = testsupport::ReadFileBytes(g4);
    const auto strips = StripsOf(file);
    // 123 = 3 * 37 + 12.
    ASSERT_EQ(strips.size(), 4u);  // 123 rows: 37, 37, 37 and 12
    {
        SCOPED_TRACE("end of block");
        std::vector<uint8_t> damaged = file;
        // Inverts the last byte of the second strip, which lies in its end-of-block code after all
        // 37 coded rows.
        damaged[strips[1].first + strips[1].second - 1] ^= 0xFF;
        const std::string path = dir.file("eob.tif");
        testsupport::WriteFileBytes(path, damaged);
        const TiffLoaded ours = Load(path);
        EXPECT_EQ(ours.error, EC_OK);
        EXPECT_TRUE(ours.picture == Reference(path, dir));
        EXPECT_TRUE(ours.picture == original);
    }
    {
        SCOPED_TRACE("coded rows");
        std::vector<uint8_t> damaged = file;
        // Zeroes the bytes of the second strip from a third to a half of its length, inside its
        // coded rows 37..73.
        for (uint32_t i = strips[1].second / 3; i < strips[1].second / 2; ++i) damaged[strips[1].first + i] = 0;
        const std::string path = dir.file("rows.tif");
        testsupport::WriteFileBytes(path, damaged);
        const TiffLoaded ours = Load(path);
        // The load reports an error but keeps the full height. Rows 0..36 (strip 0) and 74..122
        // (strips 2 and 3) must still equal the original.
        EXPECT_NE(ours.error, EC_OK);
        ASSERT_EQ(ours.picture.height, original.height);
        EXPECT_TRUE(Rows(ours.picture, 0, 37) == Rows(original, 0, 37));
        EXPECT_TRUE(Rows(ours.picture, 74, 123) == Rows(original, 74, 123));
    }
}

TEST(TiffRead, BigEndianTwinReadsLikeLittleEndian) {
    // A 5 x 3 grey page whose bytes are i * 17 (0, 17, ..., 238), so the second pixel's red,
    // rgb[3], is 17.
    std::vector<uint8_t> rows(5 * 3);
    for (size_t i = 0; i < rows.size(); ++i) rows[i] = uint8_t(i * 17);
    RgbImage pictures[2];
    TzalImageInfo infos[2];
    for (int big = 0; big < 2; ++big) {
        // The first pass builds a little-endian file and the second a big-endian one with the same
        // entries.
        TiffBuilder b(big != 0);
        b.SimplePage(5, 3, 8, 1, 1, rows);
        // ResolutionUnit 3, PageNumber (2, 9), XResolution and YResolution as RATIONALs 118/1 and
        // 59/1, and an ASCII Make.
        b.Entry(296, 3, {3});        // centimetre
        b.Entry(297, 3, {2, 9});     // page 2 of 9
        b.Entry(282, 5, {118, 1});
        b.Entry(283, 5, {59, 1});
        b.Ascii(271, "Maker");
        const TiffLoaded l = LoadTiffBytes(b.Build(), 0, &infos[big]);
        ASSERT_EQ(l.error, EC_OK);
        pictures[big] = l.picture;
    }
    EXPECT_TRUE(pictures[0] == pictures[1]);
    EXPECT_EQ(pictures[0].rgb[3], 17);
    for (TzalImageInfo& info : infos) {
        // Asking in centimetres, the unit the file declares, must return the stored numbers
        // unchanged.
        info.SetUnits(UN_CENTIMETER);
        EXPECT_DOUBLE_EQ(info.XResolution(), 118);
        EXPECT_DOUBLE_EQ(info.YResolution(), 59);
        EXPECT_EQ(info.PageNumber(), 2);
        EXPECT_EQ(info.Make(), "Maker");
    }
}

TEST(TiffRead, DefaultsAndValuesOfTheDirectory) {
    // Two 8-bit grey pixels, 0 and 1.
    const std::vector<uint8_t> row = {0x00, 0x01};
    struct Case {
        const char* what;
        std::function<void(TiffBuilder&)> edit;
        std::function<void(const TiffLoaded&, TzalImageInfo&)> check;
    } cases[] = {
        {"no resolution reads 300 dpi", [](TiffBuilder&) {},
         [](const TiffLoaded&, TzalImageInfo& i) {
             i.SetUnits(UN_INCH);
             EXPECT_NEAR(i.XResolution(), 300, 1e-9);
         }},
        {"resolution unit 1 is inch",
         [](TiffBuilder& b) {
             // ResolutionUnit 1 is read as inches, so 150/1 stays 150 dots an inch.
             b.Entry(296, 3, {1});
             b.Entry(282, 5, {150, 1});
         },
         [](const TiffLoaded&, TzalImageInfo& i) {
             i.SetUnits(UN_INCH);
             EXPECT_NEAR(i.XResolution(), 150, 1e-9);
         }},
        {"no strip byte counts reads the rows", [](TiffBuilder& b) { b.Remove(279); },
         [](const TiffLoaded& l, TzalImageInfo&) { EXPECT_EQ(l.picture.rgb[3 * 1], 0x01); }},
        {"colour map high bytes",
         [](TiffBuilder& b) {
             // Photometric 3 is a palette. The colour map holds 256 reds, then 256 greens, then
             // 256 blues, and only the high byte of each 16-bit value is kept: 0xFF80 gives 0xFF,
             // 0x1234 gives 0x12 and 0x00FF gives 0x00.
             b.Entry(262, 3, {3});
             std::vector<uint32_t> map(3 * 256, 0);
             map[1] = 0xFF80;        // red of entry 1
             map[256 + 1] = 0x1234;  // green
             map[512 + 1] = 0x00FF;  // blue
             b.Entry(320, 3, map);
         },
         [](const TiffLoaded& l, TzalImageInfo&) {
             EXPECT_EQ(l.picture.rgb[3], 0xFF);
             EXPECT_EQ(l.picture.rgb[4], 0x12);
             EXPECT_EQ(l.picture.rgb[5], 0x00);
         }},
        {"rows per strip 0 is the whole image", [](TiffBuilder& b) { b.Entry(278, 4, {0}); },
         [](const TiffLoaded& l, TzalImageInfo&) { EXPECT_EQ(l.picture.rgb[3], 0x01); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TiffBuilder b;
        b.SimplePage(2, 1, 8, 1, 1, row);
        // Each case edits its own fresh 2 x 1 page after SimplePage has written the page's usual
        // entries.
        c.edit(b);
        TzalImageInfo info;
        const TiffLoaded l = LoadTiffBytes(b.Build(), 0, &info);
        ASSERT_EQ(l.error, EC_OK);
        c.check(l, info);
    }
}

// Each case starts from a valid 16 x 4 grey page of 0x5A bytes, makes one edit and expects that
// exact code. LZW keeps EC_ARITHMETIC while JPEG gets EC_COMPRESSION.
TEST(TiffRead, UnsupportedFilesGiveTheirCodes) {
    struct Case {
        const char* what;
        std::function<void(TiffBuilder&)> edit;
        TzalErrorCode expected;
    } cases[] = {
        {"LZW", [](TiffBuilder& b) { b.Entry(259, 3, {5}); }, EC_ARITHMETIC},
        {"JPEG", [](TiffBuilder& b) { b.Entry(259, 3, {7}); }, EC_COMPRESSION},
        {"tiled", [](TiffBuilder& b) { b.Entry(322, 3, {16}); b.Entry(323, 3, {16}); }, EC_NOTSUPPORTED},
        {"tiles without strips", [](TiffBuilder& b) { b.Remove(273); b.Entry(324, 4, {8}); }, EC_NOTSUPPORTED},
        {"16-bit grey", [](TiffBuilder& b) { b.Entry(258, 3, {16}); }, EC_BITDEPTH},
        {"CMYK", [](TiffBuilder& b) { b.Entry(262, 3, {5}); }, EC_COLORDEPTH},
        {"CIE Lab", [](TiffBuilder& b) { b.Entry(262, 3, {8}); }, EC_COLORDEPTH},
        {"samples 8, 8, 16", [](TiffBuilder& b) { b.Entry(258, 3, {8, 8, 16}); b.Entry(277, 3, {3}); }, EC_NOTSUPPORTED},
        // One BitsPerSample value for several narrow samples: a 4- or 8-bit
        // pixel whose rows were once swapped as if they held bytes.
        {"four 1-bit samples", [](TiffBuilder& b) { b.Entry(258, 3, {1}); b.Entry(277, 3, {4}); }, EC_BITDEPTH},
        {"two 4-bit samples", [](TiffBuilder& b) { b.Entry(258, 3, {4}); b.Entry(277, 3, {2}); }, EC_BITDEPTH},
        {"four 2-bit RGBA samples", [](TiffBuilder& b) {
             // Photometric 1 with one BitsPerSample of 2 over four samples is refused like the
             // other narrow-sample cases.
             b.Entry(258, 3, {2}); b.Entry(277, 3, {4}); b.Entry(262, 3, {1}); }, EC_BITDEPTH},
        {"no width", [](TiffBuilder& b) { b.Remove(256); }, EC_TIFFTAG},
        {"no strips", [](TiffBuilder& b) { b.Remove(273); }, EC_TIFFTAG},
        {"fill order 3", [](TiffBuilder& b) { b.Entry(266, 3, {3}); }, EC_BITORDER},
        {"Group 4 on 8 bits", [](TiffBuilder& b) { b.Entry(259, 3, {4}); }, EC_BITDEPTH},
        {"planar PackBits", [](TiffBuilder& b) {
             // Compression 32773 is PackBits; PlanarConfiguration 2 stores each sample in its own
             // planes.
             b.Entry(259, 3, {32773}); b.Entry(284, 3, {2}); b.Entry(277, 3, {3}); b.Entry(258, 3, {8, 8, 8});
             b.Entry(262, 3, {2}); }, EC_NOTSUPPORTED},
        {"planar with four samples", [](TiffBuilder& b) {
             b.Entry(284, 3, {2}); b.Entry(277, 3, {4}); b.Entry(258, 3, {8, 8, 8, 8}); b.Entry(262, 3, {2}); },
         EC_NOTSUPPORTED},
        {"directory past the file end", [](TiffBuilder& b) { b.RawEntry(273, 4, 0x40000000, 8); }, EC_READFILE},
        {"strip beyond the file", [](TiffBuilder& b) { b.Entry(273, 4, {1u << 30}); }, EC_ENDOFFILE},
        {"too few rows", [](TiffBuilder& b) { b.Entry(257, 4, {40}); b.Entry(278, 4, {40}); }, EC_ENDOFFILE},
    };
    // 16 pixels times 4 rows of 8-bit grey.
    std::vector<uint8_t> rows(16 * 4, 0x5A);
    for (const Case& c : cases) {
        TiffBuilder b;
        b.SimplePage(16, 4, 8, 1, 1, rows);
        c.edit(b);
        EXPECT_EQ(LoadTiffBytes(b.Build()).error, c.expected) << c.what;
    }
    // Twelve bytes of text have no TIFF byte-order mark, so detection fails with EC_FILEFORMAT.
    const std::vector<uint8_t> text = {'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd', '!'};
    EXPECT_EQ(LoadTiffBytes(text).error, EC_FILEFORMAT);
}

// A tag of one number is taken only with a count of one and an integer
// type: otherwise its value field holds an offset or part of a list. The
// page's size and layout cannot do without theirs; the others fall back to
// their defaults.
TEST(TiffRead, TagsOfOneNumberNeedACountOfOneAndAnIntegerType) {
    struct Case {
        const char* what;
        std::function<void(TiffBuilder&)> edit;
        TzalErrorCode expected;
    } cases[] = {
        {"length of two LONGs", [](TiffBuilder& b) { b.Entry(257, 4, {4, 4}); }, EC_TIFFTAG},
        {"width of two SHORTs", [](TiffBuilder& b) { b.Entry(256, 3, {16, 16}); }, EC_TIFFTAG},
        {"width as a RATIONAL", [](TiffBuilder& b) { b.Entry(256, 5, {16, 1}); }, EC_TIFFTAG},
        {"width as ASCII", [](TiffBuilder& b) { b.Ascii(256, "16"); }, EC_TIFFTAG},
        {"negative width", [](TiffBuilder& b) { b.Entry(256, 8, {0xFFF0}); }, EC_TIFFTAG},
        {"length of no values", [](TiffBuilder& b) { b.Entry(257, 4, {}); }, EC_TIFFTAG},
        {"rows per strip of two", [](TiffBuilder& b) { b.Entry(278, 4, {4, 4}); }, EC_TIFFTAG},
        {"planar configuration of two", [](TiffBuilder& b) { b.Entry(284, 3, {1, 1}); }, EC_TIFFTAG},
        {"bits per sample of no values", [](TiffBuilder& b) { b.Entry(258, 3, {}); }, EC_TIFFTAG},
        {"compression of two values that differ", [](TiffBuilder& b) { b.Entry(259, 3, {1, 4}); }, EC_TIFFTAG},
        {"width as SLONG", [](TiffBuilder& b) { b.Entry(256, 9, {16}); }, EC_OK},
        {"width as BYTE", [](TiffBuilder& b) { b.Entry(256, 1, {16}); }, EC_OK},
        {"photometric of two is left out", [](TiffBuilder& b) { b.Entry(262, 3, {5, 5}); }, EC_OK},
        {"fill order as a RATIONAL is left out", [](TiffBuilder& b) { b.Entry(266, 5, {3, 1}); }, EC_OK},
    };
    // The same 16 x 4 page as in the refusal test; each case changes one entry's type or count.
    std::vector<uint8_t> rows(16 * 4, 0x5A);
    for (const Case& c : cases) {
        TiffBuilder b;
        b.SimplePage(16, 4, 8, 1, 1, rows);
        c.edit(b);
        EXPECT_EQ(LoadTiffBytes(b.Build()).error, c.expected) << c.what;
    }
    // One compression per sample, all the same, is one compression.
    TiffBuilder rgb;
    // A 4 x 2 RGB page with three 8-bit samples.
    rgb.SimplePage(4, 2, 8, 3, 2, std::vector<uint8_t>(4 * 2 * 3, 0x33));
    // Compression given once per sample, each value 1, is accepted as one uncompressed
    // compression.
    rgb.Entry(259, 3, {1, 1, 1});
    EXPECT_EQ(LoadTiffBytes(rgb.Build()).error, EC_OK);
}

// ImageLength as two LONGs: its value field is the offset of the pair,
// which was taken as the length (13,107,200 rows of a bi-level page of
// 640 pixels, 1 GB, kept as a partial read). tiffinfo refuses the file
// ("Incorrect count for field "ImageLength""); so does the reader, before
// any section is made.
TEST(TiffRead, LengthReadFromAnOffsetIsRefused) {
    TiffBuilder b;
    // Blob returns the offset of the stored 594 zero bytes, used below as the only strip.
    const uint32_t strip = b.Blob(std::vector<uint8_t>(594, 0));
    b.Entry(256, 3, {640});
    // Count 2 with 13107200 in the value field, which for a pair of LONGs is read as an offset,
    // not a length.
    b.RawEntry(257, 4, 2, 13107200);
    b.Entry(258, 3, {1});
    b.Entry(259, 3, {1});
    b.Entry(262, 3, {0});
    b.Entry(273, 4, {strip});
    b.Entry(278, 4, {13107200});
    b.Entry(279, 4, {594});
    const std::vector<uint8_t> file = b.Build();
    // Pins the built file's size, so the value 13107200 lies far beyond anything in the file.
    ASSERT_EQ(file.size(), 704u);
    TzalTIFFImage t;
    platform::TMemoryStream s(file);
    t.LoadFromStream(&s);
    EXPECT_EQ(t.Error(), EC_TIFFTAG);
    // No bitmap is made at all, not even a partial one.
    EXPECT_FALSE(t.DibHandle());
}

TEST(TiffRead, ToolMadeLzwJpegAndTiledFilesAreRefused) {
    REQUIRE_TOOL("tiffcp");
    REQUIRE_TOOL("pnmtotiff");
    TempDir dir;
    Section colour(64, 32, 24);
    Fill(colour, Pattern::Random, 8);
    WritePnm(colour, dir.file("c.ppm"));
    ASSERT_EQ(testsupport::Run("pnmtotiff " + Q(dir.file("c.ppm")) + " > " + Q(dir.file("c.tif")) + " 2>/dev/null"), 0);
    // LZW keeps the code it has always given; its text names LZW, not the
    // arithmetic coding the code's own message speaks of. Deflate and JPEG
    // keep the code of any compression without a codec, and are named.
    const struct {
        const char* options;
        TzalErrorCode code;
        std::string text;
    } cases[] = {{"-c lzw", EC_ARITHMETIC, "LZW compression is not supported."},
                 {"-c jpeg", EC_COMPRESSION, "JPEG compression is not supported."},
                 {"-c zip", EC_COMPRESSION, "Deflate compression is not supported."},
                 {"-t -w 16 -l 16", EC_NOTSUPPORTED, ErrorMessages[EC_NOTSUPPORTED]}};
    for (const auto& c : cases) {
        // Each iteration re-encodes the same RGB file into o.tif with one option: LZW, JPEG,
        // Deflate, or 16 x 16 tiles.
        ASSERT_EQ(testsupport::Run(std::string("tiffcp ") + c.options + " " + Q(dir.file("c.tif")) + " " + Q(dir.file("o.tif"))), 0);
        EXPECT_EQ(Load(dir.file("o.tif")).error, c.code) << c.options;
        TzalImageFileMgr mgr;
        // Through the file manager with format detection, the load returns no picture. The manager
        // keeps both the reader's code and the text for that compression.
        EXPECT_FALSE(Section(mgr.LoadImage(dir.file("o.tif"), FF_DETECT)));
        EXPECT_EQ(mgr.Error(), c.code) << c.options;
        EXPECT_EQ(mgr.ErrorText(), c.text) << c.options;
    }
    // The next call's outcome speaks for itself again.
    ASSERT_EQ(testsupport::Run("tiffcp -c lzw " + Q(dir.file("c.tif")) + " " + Q(dir.file("lzw.tif"))), 0);
    TzalImageFileMgr mgr;
    EXPECT_FALSE(Section(mgr.LoadImage(dir.file("lzw.tif"), FF_DETECT)));
    EXPECT_EQ(mgr.ErrorText(), "LZW compression is not supported.");
    // none.tif is never written. This failure must replace the LZW text with the stock message for
    // its own code, not keep the earlier text.
    EXPECT_FALSE(Section(mgr.LoadImage(dir.file("none.tif"), FF_DETECT)));
    EXPECT_NE(mgr.Error(), EC_OK);
    EXPECT_EQ(mgr.ErrorText(), ErrorMessages[mgr.Error()]);
}

TEST(TiffRead, PagesByIndexAndTheirCount) {
    // A big-endian file of three 3 x 1 pages whose pixels all hold the page's number.
    TiffBuilder b(true);
    for (uint8_t page = 0; page < 3; ++page) {
        // NextPage starts a new directory before every page but the first.
        if (page) b.NextPage();
        b.SimplePage(3, 1, 8, 1, 1, {page, page, page});
    }
    const std::vector<uint8_t> bytes = b.Build();
    for (int32_t i = 0; i < 3; ++i) {
        const TiffLoaded l = LoadTiffBytes(bytes, i);
        ASSERT_EQ(l.error, EC_OK);
        EXPECT_EQ(l.picture.rgb[0], i);
    }
    // Index 3 is one past the last page.
    EXPECT_EQ(LoadTiffBytes(bytes, 3).error, EC_NOSUBIMAGE);
    TzalTIFFImage t;
    platform::TMemoryStream s(bytes);
    t.LoadFromStream(&s);
    EXPECT_EQ(t.GetNumberOfImages(), 3);

    // Through the file manager.
    TempDir dir;
    testsupport::WriteFileBytes(dir.file("three.tif"), bytes);
    TzalImageFileMgr mgr;
    // The first LoadImage returns page 0. The manager then keeps the file's position, so each
    // LoadImageIndex call with -1 returns the next page: 1, then 2.
    ASSERT_TRUE(Section(mgr.LoadImage(dir.file("three.tif"), FF_DETECT)));
    EXPECT_TRUE(mgr.IsMultiImage());
    for (int page = 1; page <= 2; ++page) {
        const Section h(mgr.LoadImageIndex(dir.file("three.tif"), FF_DETECT, -1));
        ASSERT_TRUE(h);
        EXPECT_EQ(ToRgb(h).rgb[0], page);
    }
    // Past the last page no picture comes back, yet the manager's error stays EC_OK.
    EXPECT_FALSE(mgr.LoadImageIndex(dir.file("three.tif"), FF_DETECT, -1));
    EXPECT_EQ(mgr.Error(), EC_OK);
    // The .cri name reads the same file.
    testsupport::WriteFileBytes(dir.file("three.cri"), bytes);
    EXPECT_TRUE(Section(mgr.LoadImage(dir.file("three.cri"), FF_DETECT)));
    // The same bytes under a .cri name load and are reported as FF_CRI.
    EXPECT_EQ(mgr.ImageInfo()->FileFormat(), FF_CRI);
}

TEST(TiffRead, DirectoryChainsThatLoopOrLeaveTheFileEnd) {
    struct Case {
        const char* what;
        int linkFrom;     // the directory whose link is bent
        int64_t target;   // -1..-3: to that directory; otherwise an offset
        int count;
    } cases[] = {
        {"last links to the first", 2, -1, 3},
        {"first links to itself", 0, -1, 1},
        {"link past the end", 1, 1 << 30, 2},
        {"link into the header", 1, 2, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TiffBuilder b;
        for (uint8_t page = 0; page < 3; ++page) {
            if (page) b.NextPage();
            b.SimplePage(2, 1, 8, 1, 1, {page, page});
        }
        std::vector<uint8_t> bytes = b.Build();
        // A negative target picks a directory's start: -1 gives dirPos[0], -3 gives dirPos[2].
        // Otherwise the target is a raw offset, such as 1 << 30 (past the end) or 2 (inside the
        // header).
        const uint32_t to = c.target < 0 ? b.dirPos[size_t(-c.target - 1)] : uint32_t(c.target);
        // The link is patched after Build, so the bytes are fetched again from bytes(); the
        // earlier copy predates the patch.
        b.PatchLong(b.linkPos[size_t(c.linkFrom)], to);
        bytes = b.bytes();
        TzalTIFFImage t;
        platform::TMemoryStream s(bytes);
        t.LoadFromStream(&s);
        // The count stops where the chain loops or leaves the file: three, one, two and two pages
        // for the four cases.
        EXPECT_EQ(t.GetNumberOfImages(), c.count);
        EXPECT_EQ(LoadTiffBytes(bytes, 7).error, EC_NOSUBIMAGE);
        // The last page that was counted must still load.
        EXPECT_EQ(LoadTiffBytes(bytes, c.count - 1).error, EC_OK);
    }
}

TEST(TiffRead, ColourMapLongerThanTheTableIsClamped) {
    TiffBuilder b;
    // A 4-bit palette page of two pixels in the byte 0x0F: the first pixel is entry 0 and the
    // second is entry 15.
    b.SimplePage(2, 1, 4, 1, 3, {0x0F});
    std::vector<uint32_t> map(3 * 256, 0);
    // The map has 256 entries per colour though 4 bits address only 16. Entry 15's red of 0xAB00
    // must still reach the second pixel as 0xAB.
    map[15] = 0xAB00;  // red of entry 15 in a map of 256 entries
    b.Entry(320, 3, map);
    const TiffLoaded l = LoadTiffBytes(b.Build());
    ASSERT_EQ(l.error, EC_OK);
    EXPECT_EQ(l.picture.rgb[3], 0xAB);
}

TEST(TiffRead, CommittedModifiedHuffmanFixture) {
    // Hand-assembled by scripts/make_tiff_fixtures.py: 16 x 4, rows
    // "white 16", "black 16", "white 4 black 8 white 4", "black 1 white 15".
    const std::string path = testsupport::SourcePath("tests/formats/data/mh_16x4.tif");
    const TiffLoaded l = Load(path);
    ASSERT_EQ(l.error, EC_OK);
    ASSERT_EQ(l.picture.width, 16);
    std::string rows;
    for (int32_t y = 0; y < 4; ++y) {
        // Red 0 marks black with '#'; any other red marks white with '.'. Rows are separated by
        // '|'.
        for (int32_t x = 0; x < 16; ++x) rows += l.picture.rgb[(size_t(y) * 16 + x) * 3] ? '.' : '#';
        rows += '|';
    }
    EXPECT_EQ(rows, "................|################|....########....|#...............|");
    // The tifftopnm comparison runs only where the tool exists; the pixel pattern above is checked
    // everywhere.
    if (testsupport::HaveTool("tifftopnm")) {
        TempDir dir;
        EXPECT_TRUE(l.picture == Reference(path, dir));
    }
}
