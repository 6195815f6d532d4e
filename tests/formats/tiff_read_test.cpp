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

struct Loaded {
    TzalErrorCode error = EC_OK;
    RgbImage picture;
};

Loaded Load(const std::string& path, int32_t index = 0, TzalImageInfo* info = nullptr) {
    TzalTIFFImage t;
    t.SetImageIndex(index);
    t.SetImageInfo(info);
    const Section h(t.LoadFromFile(path));
    return {t.Error(), ToRgb(h)};
}

Loaded LoadBytes(const std::vector<uint8_t>& bytes, int32_t index = 0, TzalImageInfo* info = nullptr) {
    TzalTIFFImage t;
    t.SetImageIndex(index);
    t.SetImageInfo(info);
    platform::TMemoryStream s(bytes);
    t.LoadFromStream(&s);
    Loaded out{t.Error(), ToRgb(t.DibHandle())};
    return out;
}

std::string Q(const std::string& s) { return "'" + s + "'"; }

// A bi-level picture with text-like runs, saved as an uncompressed TIFF by
// the reference tools.
std::string BilevelSource(const TempDir& dir, RgbImage& picture) {
    Section d(301, 123, 1);
    Fill(d, Pattern::Text, 11);
    picture = ToRgb(d.Handle());
    WritePnm(d, dir.file("src.pbm"));
    testsupport::Run("pnmtotiff " + Q(dir.file("src.pbm")) + " > " + Q(dir.file("src.tif")) + " 2>/dev/null");
    return dir.file("src.tif");
}

}  // namespace

// One compression per test case, so the cases run side by side.
class TiffcpBilevel : public testing::TestWithParam<const char*> {};

TEST_P(TiffcpBilevel, ReadsAsTifftopnmReadsIt) {
    REQUIRE_TOOL("tiffcp");
    REQUIRE_TOOL("tifftopnm");
    REQUIRE_TOOL("pnmtotiff");
    TempDir dir;
    RgbImage original;
    const std::string src = BilevelSource(dir, original);
    const char* options[] = {"", "-f lsb2msb", "-B", "-r 37", "-f lsb2msb -B -r 37"};
    for (const char* o : options) {
        SCOPED_TRACE(std::string(GetParam()) + " " + o);
        const std::string out = dir.file("out.tif");
        ASSERT_EQ(testsupport::Run(std::string("tiffcp ") + GetParam() + " " + o + " " + Q(src) + " " + Q(out)), 0);
        const Loaded ours = Load(out);
        ASSERT_EQ(ours.error, EC_OK);
        const RgbImage ref = Reference(out, dir);
        ASSERT_GT(ref.width, 0);
        EXPECT_TRUE(ours.picture == ref);
        EXPECT_TRUE(ours.picture == original);
    }
}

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
    const std::string pnm = dir.file(kind == "grey8" || kind == "grey4" ? "src.pgm" : "src.ppm");
    if (kind == "grey8") {
        Section grey(97, 41, 8, GreyTable(8));
        Fill(grey, Pattern::Random, 3);
        WritePnm(grey, pnm);
    } else if (kind == "grey4") {
        std::vector<uint8_t> g4 = {'P', '5', '\n', '9', '7', ' ', '4', '1', '\n', '1', '5', '\n'};
        for (int i = 0; i < 97 * 41; ++i) g4.push_back(uint8_t((i * 7 + i / 97) % 16));
        testsupport::WriteFileBytes(pnm, g4);
    } else if (kind == "rgb") {
        Section colour(97, 41, 24);
        Fill(colour, Pattern::Random, 4);
        WritePnm(colour, pnm);
    } else {
        Section few(97, 41, 24);
        Fill(few, Pattern::Blocks);
        for (int32_t y = 0; y < 41; ++y)
            for (int32_t x = 0; x < 97 * 3; ++x) few.Row(y)[x] = few.Row(y)[x] ? uint8_t(40 + (x % 3) * 60) : 7;
        WritePnm(few, pnm);
    }
    const std::string tif = dir.file("src.tif");
    ASSERT_EQ(testsupport::Run("pnmtotiff " + Q(pnm) + " > " + Q(tif) + " 2>/dev/null"), 0);
    std::vector<std::string> options = {"-c none", "-c packbits -B -r 7", "-c none -r 5 -f lsb2msb"};
    if (kind == "rgb") options = {"-c packbits", "-c none -p separate", "-c none -p separate -r 9 -B"};
    for (const std::string& o : options) {
        SCOPED_TRACE(o);
        const std::string out = dir.file("out.tif");
        ASSERT_EQ(testsupport::Run("tiffcp " + o + " " + Q(tif) + " " + Q(out)), 0);
        const Loaded ours = Load(out);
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
    uint32_t count = 0, bytes = d.LongWidth() * 40;
    ASSERT_EQ(coder.Compress(raw, count, bytes), EC_OK);
    testsupport::WriteFileBytes(dir.file("page.raw"), std::vector<uint8_t>(raw, raw + count));
    const char* outputs[] = {"", "-8", "-5 -m -p -r 16"};
    for (const char* o : outputs) {
        SCOPED_TRACE(o);
        const std::string out = dir.file("fax.tif");
        ASSERT_EQ(testsupport::Run(std::string("fax2tiff -M ") + o + " -o " + Q(out) + " " + Q(dir.file("page.raw")) +
                      " 2>/dev/null"), 0);
        const Loaded ours = Load(out);
        ASSERT_EQ(ours.error, EC_OK);
        EXPECT_TRUE(ours.picture == Reference(out, dir));
        // The EOL after the last row reads as one more, white, line to fax2tiff.
        const RgbImage source = ToRgb(d.Handle());
        ASSERT_EQ(ours.picture.height, source.height + 1);
        EXPECT_TRUE(std::equal(source.rgb.begin(), source.rgb.end(), ours.picture.rgb.begin()));
    }
}

TEST(TiffRead, BigEndianTwinReadsLikeLittleEndian) {
    std::vector<uint8_t> rows(5 * 3);
    for (size_t i = 0; i < rows.size(); ++i) rows[i] = uint8_t(i * 17);
    RgbImage pictures[2];
    TzalImageInfo infos[2];
    for (int big = 0; big < 2; ++big) {
        TiffBuilder b(big != 0);
        b.SimplePage(5, 3, 8, 1, 1, rows);
        b.Entry(296, 3, {3});        // centimetre
        b.Entry(297, 3, {2, 9});     // page 2 of 9
        b.Entry(282, 5, {118, 1});
        b.Entry(283, 5, {59, 1});
        b.Ascii(271, "Maker");
        const Loaded l = LoadBytes(b.Build(), 0, &infos[big]);
        ASSERT_EQ(l.error, EC_OK);
        pictures[big] = l.picture;
    }
    EXPECT_TRUE(pictures[0] == pictures[1]);
    EXPECT_EQ(pictures[0].rgb[3], 17);
    for (TzalImageInfo& info : infos) {
        info.SetUnits(UN_CENTIMETER);
        EXPECT_DOUBLE_EQ(info.XResolution(), 118);
        EXPECT_DOUBLE_EQ(info.YResolution(), 59);
        EXPECT_EQ(info.PageNumber(), 2);
        EXPECT_EQ(info.Make(), "Maker");
    }
}

TEST(TiffRead, DefaultsAndValuesOfTheDirectory) {
    const std::vector<uint8_t> row = {0x00, 0x01};
    struct Case {
        const char* what;
        std::function<void(TiffBuilder&)> edit;
        std::function<void(const Loaded&, TzalImageInfo&)> check;
    } cases[] = {
        {"no resolution reads 300 dpi", [](TiffBuilder&) {},
         [](const Loaded&, TzalImageInfo& i) {
             i.SetUnits(UN_INCH);
             EXPECT_NEAR(i.XResolution(), 300, 1e-9);
         }},
        {"resolution unit 1 is inch",
         [](TiffBuilder& b) {
             b.Entry(296, 3, {1});
             b.Entry(282, 5, {150, 1});
         },
         [](const Loaded&, TzalImageInfo& i) {
             i.SetUnits(UN_INCH);
             EXPECT_NEAR(i.XResolution(), 150, 1e-9);
         }},
        {"no strip byte counts reads the rows", [](TiffBuilder& b) { b.Remove(279); },
         [](const Loaded& l, TzalImageInfo&) { EXPECT_EQ(l.picture.rgb[3 * 1], 0x01); }},
        {"colour map high bytes",
         [](TiffBuilder& b) {
             b.Entry(262, 3, {3});
             std::vector<uint32_t> map(3 * 256, 0);
             map[1] = 0xFF80;        // red of entry 1
             map[256 + 1] = 0x1234;  // green
             map[512 + 1] = 0x00FF;  // blue
             b.Entry(320, 3, map);
         },
         [](const Loaded& l, TzalImageInfo&) {
             EXPECT_EQ(l.picture.rgb[3], 0xFF);
             EXPECT_EQ(l.picture.rgb[4], 0x12);
             EXPECT_EQ(l.picture.rgb[5], 0x00);
         }},
        {"rows per strip 0 is the whole image", [](TiffBuilder& b) { b.Entry(278, 4, {0}); },
         [](const Loaded& l, TzalImageInfo&) { EXPECT_EQ(l.picture.rgb[3], 0x01); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TiffBuilder b;
        b.SimplePage(2, 1, 8, 1, 1, row);
        c.edit(b);
        TzalImageInfo info;
        const Loaded l = LoadBytes(b.Build(), 0, &info);
        ASSERT_EQ(l.error, EC_OK);
        c.check(l, info);
    }
}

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
             b.Entry(258, 3, {2}); b.Entry(277, 3, {4}); b.Entry(262, 3, {1}); }, EC_BITDEPTH},
        {"no width", [](TiffBuilder& b) { b.Remove(256); }, EC_TIFFTAG},
        {"no strips", [](TiffBuilder& b) { b.Remove(273); }, EC_TIFFTAG},
        {"fill order 3", [](TiffBuilder& b) { b.Entry(266, 3, {3}); }, EC_BITORDER},
        {"Group 4 on 8 bits", [](TiffBuilder& b) { b.Entry(259, 3, {4}); }, EC_BITDEPTH},
        {"planar PackBits", [](TiffBuilder& b) {
             b.Entry(259, 3, {32773}); b.Entry(284, 3, {2}); b.Entry(277, 3, {3}); b.Entry(258, 3, {8, 8, 8});
             b.Entry(262, 3, {2}); }, EC_NOTSUPPORTED},
        {"planar with four samples", [](TiffBuilder& b) {
             b.Entry(284, 3, {2}); b.Entry(277, 3, {4}); b.Entry(258, 3, {8, 8, 8, 8}); b.Entry(262, 3, {2}); },
         EC_NOTSUPPORTED},
        {"directory past the file end", [](TiffBuilder& b) { b.RawEntry(273, 4, 0x40000000, 8); }, EC_READFILE},
        {"strip beyond the file", [](TiffBuilder& b) { b.Entry(273, 4, {1u << 30}); }, EC_ENDOFFILE},
        {"too few rows", [](TiffBuilder& b) { b.Entry(257, 4, {40}); b.Entry(278, 4, {40}); }, EC_ENDOFFILE},
    };
    std::vector<uint8_t> rows(16 * 4, 0x5A);
    for (const Case& c : cases) {
        TiffBuilder b;
        b.SimplePage(16, 4, 8, 1, 1, rows);
        c.edit(b);
        EXPECT_EQ(LoadBytes(b.Build()).error, c.expected) << c.what;
    }
    const std::vector<uint8_t> text = {'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd', '!'};
    EXPECT_EQ(LoadBytes(text).error, EC_FILEFORMAT);
}

TEST(TiffRead, ToolMadeLzwJpegAndTiledFilesAreRefused) {
    REQUIRE_TOOL("tiffcp");
    REQUIRE_TOOL("pnmtotiff");
    TempDir dir;
    Section colour(64, 32, 24);
    Fill(colour, Pattern::Random, 8);
    WritePnm(colour, dir.file("c.ppm"));
    ASSERT_EQ(testsupport::Run("pnmtotiff " + Q(dir.file("c.ppm")) + " > " + Q(dir.file("c.tif")) + " 2>/dev/null"), 0);
    const std::pair<const char*, TzalErrorCode> cases[] = {
        {"-c lzw", EC_ARITHMETIC}, {"-c jpeg", EC_COMPRESSION}, {"-t -w 16 -l 16", EC_NOTSUPPORTED}};
    for (auto [opts, code] : cases) {
        ASSERT_EQ(testsupport::Run(std::string("tiffcp ") + opts + " " + Q(dir.file("c.tif")) + " " + Q(dir.file("o.tif"))), 0);
        EXPECT_EQ(Load(dir.file("o.tif")).error, code) << opts;
    }
}

TEST(TiffRead, PagesByIndexAndTheirCount) {
    TiffBuilder b(true);
    for (uint8_t page = 0; page < 3; ++page) {
        if (page) b.NextPage();
        b.SimplePage(3, 1, 8, 1, 1, {page, page, page});
    }
    const std::vector<uint8_t> bytes = b.Build();
    for (int32_t i = 0; i < 3; ++i) {
        const Loaded l = LoadBytes(bytes, i);
        ASSERT_EQ(l.error, EC_OK);
        EXPECT_EQ(l.picture.rgb[0], i);
    }
    EXPECT_EQ(LoadBytes(bytes, 3).error, EC_NOSUBIMAGE);
    TzalTIFFImage t;
    platform::TMemoryStream s(bytes);
    t.LoadFromStream(&s);
    EXPECT_EQ(t.GetNumberOfImages(), 3);

    // Through the file manager.
    TempDir dir;
    testsupport::WriteFileBytes(dir.file("three.tif"), bytes);
    TzalImageFileMgr mgr;
    ASSERT_TRUE(Section(mgr.LoadImage(dir.file("three.tif"), FF_DETECT)));
    EXPECT_TRUE(mgr.IsMultiImage());
    for (int page = 1; page <= 2; ++page) {
        const Section h(mgr.LoadImageIndex(dir.file("three.tif"), FF_DETECT, -1));
        ASSERT_TRUE(h);
        EXPECT_EQ(ToRgb(h).rgb[0], page);
    }
    EXPECT_FALSE(mgr.LoadImageIndex(dir.file("three.tif"), FF_DETECT, -1));
    EXPECT_EQ(mgr.Error(), EC_OK);
    // The .cri name reads the same file.
    testsupport::WriteFileBytes(dir.file("three.cri"), bytes);
    EXPECT_TRUE(Section(mgr.LoadImage(dir.file("three.cri"), FF_DETECT)));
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
        const uint32_t to = c.target < 0 ? b.dirPos[size_t(-c.target - 1)] : uint32_t(c.target);
        b.PatchLong(b.linkPos[size_t(c.linkFrom)], to);
        bytes = b.bytes();
        TzalTIFFImage t;
        platform::TMemoryStream s(bytes);
        t.LoadFromStream(&s);
        EXPECT_EQ(t.GetNumberOfImages(), c.count);
        EXPECT_EQ(LoadBytes(bytes, 7).error, EC_NOSUBIMAGE);
        EXPECT_EQ(LoadBytes(bytes, c.count - 1).error, EC_OK);
    }
}

TEST(TiffRead, ColourMapLongerThanTheTableIsClamped) {
    TiffBuilder b;
    b.SimplePage(2, 1, 4, 1, 3, {0x0F});
    std::vector<uint32_t> map(3 * 256, 0);
    map[15] = 0xAB00;  // red of entry 15 in a map of 256 entries
    b.Entry(320, 3, map);
    const Loaded l = LoadBytes(b.Build());
    ASSERT_EQ(l.error, EC_OK);
    EXPECT_EQ(l.picture.rgb[3], 0xAB);
}

TEST(TiffRead, CommittedModifiedHuffmanFixture) {
    // Hand-assembled by scripts/make_tiff_fixtures.py: 16 x 4, rows
    // "white 16", "black 16", "white 4 black 8 white 4", "black 1 white 15".
    const std::string path = testsupport::SourcePath("tests/formats/data/mh_16x4.tif");
    const Loaded l = Load(path);
    ASSERT_EQ(l.error, EC_OK);
    ASSERT_EQ(l.picture.width, 16);
    std::string rows;
    for (int32_t y = 0; y < 4; ++y) {
        for (int32_t x = 0; x < 16; ++x) rows += l.picture.rgb[(size_t(y) * 16 + x) * 3] ? '.' : '#';
        rows += '|';
    }
    EXPECT_EQ(rows, "................|################|....########....|#...............|");
    if (testsupport::HaveTool("tifftopnm")) {
        TempDir dir;
        EXPECT_TRUE(l.picture == Reference(path, dir));
    }
}
