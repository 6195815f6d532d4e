// Writing and appending TIFF pages: what we write passes tiffinfo and reads
// back pixel for pixel through tifftopnm and our reader; appends link new
// directories and never damage the old pages.
#include "imaging/formats/image_file_mgr.h"
#include "imaging/formats/tiff_image.h"
#include "full_disk_stream.h"
#include "tiff_fixtures.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <random>

using namespace testfixture;
using namespace testsupport;

namespace {

std::string Quoted(const std::string& s) { return "'" + s + "'"; }

// A fixed seed gives the same palette on every run. Each channel takes the low byte of one draw,
// and the reserved byte stays 0.
std::vector<platform::RGBQUAD> RandomPalette(int entries, uint32_t seed) {
    std::mt19937 rng(seed);
    std::vector<platform::RGBQUAD> v;
    for (int i = 0; i < entries; ++i) v.push_back({uint8_t(rng()), uint8_t(rng()), uint8_t(rng()), 0});
    return v;
}

// invert goes to the writer's constructor. The caller reads the result from Error(), not from the
// save call.
TzalErrorCode SaveTiff(const std::string& path, const Section& d, TzalCompress c, bool invert = true,
                   TzalImageInfo* info = nullptr) {
    TzalTIFFImage t(invert);
    t.SetCompression(c);
    t.SetImageInfo(info);
    t.SaveToFile(path, d.Handle());
    return t.Error();
}

// Appends with a default-constructed writer, so it uses the constructor's default invert setting.
TzalErrorCode AppendTiffPage(const std::string& path, const Section& d, TzalCompress c, TzalImageInfo* info = nullptr) {
    TzalTIFFImage t;
    t.SetCompression(c);
    t.SetImageInfo(info);
    t.AppendToFile(path, d.Handle());
    return t.Error();
}

// Also keeps the directory's tags and the page count, so tests can inspect what the writer put in
// the file.
struct ReadBack {
    TzalErrorCode error = EC_OK;
    RgbImage picture;
    std::vector<TzalTIFFTag> tags;
    int pages = 0;
};

ReadBack Read(const std::vector<uint8_t>& bytes, int32_t index = 0) {
    TzalTIFFImage t;
    t.SetImageIndex(index);
    platform::TMemoryStream s(bytes);
    t.LoadFromStream(&s);
    // The same FiveBits mode is used when building the expected pictures, so 16-bit pages compare
    // alike on both sides.
    ReadBack r{t.Error(), ToRgb(t.DibHandle(), FiveBits::Replicate), t.Tags(), t.GetNumberOfImages()};
    return r;
}

// Returns the first tag with that number, or nullptr. Callers that dereference the result directly
// expect the tag to be present.
const TzalTIFFTag* Tag(const ReadBack& r, uint16_t tag) {
    for (const TzalTIFFTag& t : r.tags)
        if (t.Tag == tag) return &t;
    return nullptr;
}

// Reads a little-endian LONG, so it fits only files in that byte order.
uint32_t Long(const std::vector<uint8_t>& b, size_t at) {
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}

// tiffinfo -D reads every strip; it must neither fail nor complain.
void ExpectTiffinfoClean(const std::string& path) {
    // 2>&1 merges the messages into the output, and the appended rc=$? puts tiffinfo's exit status
    // in the same string.
    const std::string out = testsupport::RunOutput("tiffinfo -D " + Quoted(path) + " 2>&1; echo rc=$?");
    EXPECT_NE(out.find("rc=0"), std::string::npos) << out;
    EXPECT_EQ(out.find("Error"), std::string::npos) << out;
    EXPECT_EQ(out.find("Warning"), std::string::npos) << out;
}

// Page `index` of a file as tifftopnm sees it.
RgbImage ReferencePage(const std::string& path, int index, const TempDir& dir) {
    // Page 0 is read directly. Other pages are first extracted with tiffcp's "file,index" syntax.
    if (index == 0) return Reference(path, dir);
    const std::string page = dir.file("page.tif");
    // Removes any earlier extract, so a failed tiffcp cannot leave a previous page to be compared.
    std::remove(page.c_str());
    testsupport::Run("tiffcp " + Quoted(path + "," + std::to_string(index)) + " " + Quoted(page) + " 2>/dev/null");
    return Reference(page, dir);
}

struct WriteCase {
    const char* name;
    int bits;
    TzalCompress compression;
    bool invert;
    // A null palette lets Section use its default colours.
    std::function<std::vector<platform::RGBQUAD>()> palette;
};

std::ostream& operator<<(std::ostream& o, const WriteCase& c) { return o << c.name; }

const WriteCase kWriteCases[] = {
    {"bilevel_none", 1, CP_NONE, true, nullptr},
    {"bilevel_packbits", 1, CP_PACKBITS, true, nullptr},
    {"bilevel_mh", 1, CP_MODHUFFMAN, true, nullptr},
    {"bilevel_g3", 1, CP_CCITT3_1D, true, nullptr},
    {"bilevel_g3_2d", 1, CP_CCITT3_2D, true, nullptr},
    {"bilevel_g4", 1, CP_CCITT4, true, nullptr},
    {"bilevel_g4_not_inverted", 1, CP_CCITT4, false, nullptr},
    {"bilevel_white_is_zero_mh", 1, CP_MODHUFFMAN, true, [] { return GreyTable(1) /* reversed below */; }},
    {"palette4_none", 4, CP_NONE, true, [] { return RandomPalette(16, 4); }},
    {"grey4_packbits", 4, CP_PACKBITS, true, [] { return GreyTable(4); }},
    {"grey8_none", 8, CP_NONE, true, [] { return GreyTable(8); }},
    {"palette8_packbits", 8, CP_PACKBITS, true, [] { return RandomPalette(256, 8); }},
    {"rgb16_none", 16, CP_NONE, true, nullptr},
    {"rgb16_packbits", 16, CP_PACKBITS, true, nullptr},
    {"rgb24_none", 24, CP_NONE, true, nullptr},
    {"rgb24_packbits", 24, CP_PACKBITS, true, nullptr},
    {"rgb32_none", 32, CP_NONE, true, nullptr},
    {"rgb32_packbits", 32, CP_PACKBITS, true, nullptr},
};

class TiffWrite : public testing::TestWithParam<WriteCase> {};

}  // namespace

TEST_P(TiffWrite, PassesTiffinfoAndReadsBackPixelExactly) {
    REQUIRE_TOOL("tiffinfo");
    REQUIRE_TOOL("tifftopnm");
    const WriteCase& c = GetParam();
    std::vector<platform::RGBQUAD> palette = c.palette ? c.palette() : std::vector<platform::RGBQUAD>{};
    // Swaps the first two entries of the two-entry grey table, so the writer must flip the
    // photometric meaning.
    if (std::string(c.name) == "bilevel_white_is_zero_mh") std::swap(palette[0], palette[1]);
    Section d(131, 45, c.bits, palette);
    Fill(d, Pattern::Text, 13);
    // Snapshot of the caller's pixels (LongWidth padded bytes times 45 rows). After the save they
    // must be unchanged, whatever the writer does with them during coding.
    const std::vector<uint8_t> before(d.Bits(), d.Bits() + size_t(d.LongWidth()) * 45);
    TempDir dir;
    const std::string path = dir.file("w.tif");
    ASSERT_EQ(SaveTiff(path, d, c.compression, c.invert), EC_OK);
    EXPECT_EQ(std::vector<uint8_t>(d.Bits(), d.Bits() + before.size()), before);  // the caller's pixels
    ExpectTiffinfoClean(path);
    const RgbImage expected = ToRgb(d.Handle(), FiveBits::Replicate);
    // Both tifftopnm and our reader must give exactly the pixels of the section that was saved.
    EXPECT_TRUE(Reference(path, dir) == expected);
    const ReadBack r = Read(testsupport::ReadFileBytes(path));
    ASSERT_EQ(r.error, EC_OK);
    EXPECT_TRUE(r.picture == expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, TiffWrite, testing::ValuesIn(kWriteCases),
                         [](const testing::TestParamInfo<WriteCase>& i) { return std::string(i.param.name); });

TEST(TiffWriteTags, BilevelGreyIsWrittenInvertedUnlessAskedNotTo) {
    Section d(20, 3, 1);  // entry 0 black, 1 white: grey, black on white
    Fill(d, Pattern::Random, 2);
    const std::vector<uint8_t> before(d.Bits(), d.Bits() + size_t(d.LongWidth()) * 3);
    TempDir dir;
    for (bool invert : {true, false}) {
        ASSERT_EQ(SaveTiff(dir.file("b.tif"), d, CP_CCITT4, invert), EC_OK);
        const auto bytes = testsupport::ReadFileBytes(dir.file("b.tif"));
        const ReadBack r = Read(bytes);
        ASSERT_EQ(r.error, EC_OK);
        // Photometric 0 (WhiteIsZero) when inverting, 1 (BlackIsZero) when not. The pixels read
        // back the same either way.
        EXPECT_EQ(Tag(r, 262)->Value, invert ? 0u : 1u);
        EXPECT_TRUE(r.picture == ToRgb(d.Handle(), FiveBits::Replicate));
        EXPECT_EQ(std::vector<uint8_t>(d.Bits(), d.Bits() + before.size()), before);
    }
}

TEST(TiffWriteTags, FailedWriteStillRestoresTheCallersBitmap) {
    Section d(300, 40, 1);
    Fill(d, Pattern::Text, 6);
    const std::vector<uint8_t> before(d.Bits(), d.Bits() + size_t(d.LongWidth()) * 40);
    for (TzalCompress c : {CP_NONE, CP_CCITT4, CP_PACKBITS}) {
        TzalTIFFImage t;
        t.SetCompression(c);
        // A stream that runs out of room after 200 bytes, so each compression meets a write
        // failure.
        FullDiskStream s(200);
        t.SaveToStream(&s);
        EXPECT_NE(t.Error(), EC_OK);
        EXPECT_EQ(std::vector<uint8_t>(d.Bits(), d.Bits() + before.size()), before);
    }
}

TEST(TiffWriteTags, StripsExtraSamplesDepthAndResolution) {
    TempDir dir;
    const std::string path = dir.file("t.tif");
    {  // PackBits: strips of 16 rows; a fax code: one strip.
        Section d(40, 100, 8, GreyTable(8));
        Fill(d, Pattern::Random, 1);
        ASSERT_EQ(SaveTiff(path, d, CP_PACKBITS), EC_OK);
        const ReadBack r = Read(testsupport::ReadFileBytes(path));
        EXPECT_EQ(Tag(r, 273)->TagCount, 7u);
        EXPECT_EQ(Tag(r, 278)->Value, 16u);
        Section b(40, 100, 1);
        ASSERT_EQ(SaveTiff(path, b, CP_CCITT3_2D), EC_OK);
        const ReadBack f = Read(testsupport::ReadFileBytes(path));
        EXPECT_EQ(Tag(f, 273)->TagCount, 1u);
        EXPECT_EQ(Tag(f, 292)->Value, 1u);
    }
    {  // 32 bits: four samples, the fourth described; 16 bits: written as 24-bit RGB.
        Section d(5, 2, 32);
        ASSERT_EQ(SaveTiff(path, d, CP_NONE), EC_OK);
        const ReadBack r = Read(testsupport::ReadFileBytes(path));
        ASSERT_NE(Tag(r, 338), nullptr);
        EXPECT_EQ(Tag(r, 277)->Value, 4u);
        Section h(5, 2, 16);
        ASSERT_EQ(SaveTiff(path, h, CP_NONE), EC_OK);
        const ReadBack s = Read(testsupport::ReadFileBytes(path));
        EXPECT_EQ(Tag(s, 262)->Value, 2u);
        EXPECT_EQ(Tag(s, 258)->TagCount, 3u);
    }
    {  // 11811 pixels a metre is 2999994 / 10000 dots an inch; empty texts are left out.
        Section d(4, 4, 8, GreyTable(8));
        TzalImageInfo info;
        info.SetUnits(UN_METER);
        info.SetXResolution(11811);
        info.SetYResolution(11811);
        info.SetMake("ABC");
        info.SetArtist("");
        ASSERT_EQ(SaveTiff(path, d, CP_NONE, true, &info), EC_OK);
        const auto bytes = testsupport::ReadFileBytes(path);
        const ReadBack r = Read(bytes);
        const TzalTIFFTag* x = Tag(r, 282);
        ASSERT_NE(x, nullptr);
        // For a RATIONAL, the tag's Value is the offset of its numerator; the denominator follows
        // 4 bytes later.
        EXPECT_EQ(Long(bytes, x->Value), 2999994u);
        EXPECT_EQ(Long(bytes, x->Value + 4), 10000u);
        EXPECT_EQ(Tag(r, 315), nullptr);
        const TzalTIFFTag* make = Tag(r, 271);
        ASSERT_NE(make, nullptr);
        // The empty Artist (315) is absent. Make counts its terminating NUL, so "ABC" has a count
        // of 4.
        EXPECT_EQ(make->TagCount, 4u);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(make->Raw), 4), std::string("ABC\0", 4));
        EXPECT_EQ(Tag(r, 297)->Value, 0u);
    }
}

TEST(TiffWriteTags, RefusalsWriteNothing) {
    TempDir dir;
    Section grey(8, 8, 8, GreyTable(8));
    // RLE8 is refused for TIFF with EC_COMPRESSION, and no file may be created.
    EXPECT_EQ(SaveTiff(dir.file("a.tif"), grey, CP_RLE8), EC_COMPRESSION);
    // Word-aligned Modified Huffman is read but not written.
    Section bilevel(8, 8, 1);
    EXPECT_EQ(SaveTiff(dir.file("a.tif"), bilevel, CP_MODHUFFMAN_WORD), EC_COMPRESSION);
    // A fax code on an 8-bit page gives EC_BITDEPTH, not EC_COMPRESSION.
    EXPECT_EQ(SaveTiff(dir.file("b.tif"), grey, CP_CCITT4), EC_BITDEPTH);  // fax codes are bi-level
    EXPECT_FALSE(std::filesystem::exists(dir.file("a.tif")));
    EXPECT_FALSE(std::filesystem::exists(dir.file("b.tif")));
}

TEST(TiffAppend, PagesAreLinkedInTheFilesByteOrder) {
    REQUIRE_TOOL("tiffcp");
    REQUIRE_TOOL("tiffdump");
    REQUIRE_TOOL("tifftopnm");
    TempDir dir;
    Section first(70, 20, 8, GreyTable(8));
    Fill(first, Pattern::Random, 1);
    Section second(33, 17, 1);
    Fill(second, Pattern::Text, 2);
    Section third(9, 5, 24);
    Fill(third, Pattern::Random, 3);
    for (bool big : {false, true}) {
        SCOPED_TRACE(big ? "big-endian" : "little-endian");
        const std::string path = dir.file("pages.tif");
        // The first page is written by us, then rewritten by tiffcp in little-endian (-L) or
        // big-endian (-B) order. The appended pages must then follow the file's byte order.
        ASSERT_EQ(SaveTiff(dir.file("one.tif"), first, CP_PACKBITS), EC_OK);
        ASSERT_EQ(testsupport::Run("tiffcp " + std::string(big ? "-B " : "-L ") + Quoted(dir.file("one.tif")) + " " +
                                   Quoted(path)), 0);
        TzalImageInfo info;
        ASSERT_EQ(AppendTiffPage(path, second, CP_CCITT4, &info), EC_OK);
        // After each append, info reports the index of the new page: 1, then 2.
        EXPECT_EQ(info.PageNumber(), 1);
        ASSERT_EQ(AppendTiffPage(path, third, CP_NONE, &info), EC_OK);
        EXPECT_EQ(info.PageNumber(), 2);

        const std::string dump = testsupport::RunOutput("tiffdump " + Quoted(path) + " 2>&1");
        // The file keeps its byte-order mark: II (0x4949) or MM (0x4d4d).
        EXPECT_NE(dump.find(big ? "Magic: 0x4d4d" : "Magic: 0x4949"), std::string::npos) << dump;
        for (const char* d : {"Directory 0:", "Directory 1:", "Directory 2:"})
            EXPECT_NE(dump.find(d), std::string::npos) << dump;
        ExpectTiffinfoClean(path);

        const auto bytes = testsupport::ReadFileBytes(path);
        const Section* pages[] = {&first, &second, &third};
        for (int i = 0; i < 3; ++i) {
            const ReadBack r = Read(bytes, i);
            ASSERT_EQ(r.error, EC_OK) << i;
            EXPECT_TRUE(r.picture == ToRgb(pages[i]->Handle(), FiveBits::Replicate)) << i;
            // Each page must match both its own source and tifftopnm's view of that page.
            EXPECT_TRUE(ReferencePage(path, i, dir) == r.picture) << i;
            if (i == 2) {
                // The third page's PageNumber tag holds its index, 2.
                EXPECT_EQ(Tag(r, 297)->Value, 2u);
            }
        }
        EXPECT_EQ(Read(bytes).pages, 3);
    }
}

TEST(TiffAppend, AFailedAppendLeavesTheOldPagesReadable) {
    TempDir dir;
    const std::string path = dir.file("two.tif");
    Section a(64, 30, 8, GreyTable(8));
    Fill(a, Pattern::Random, 5);
    ASSERT_EQ(SaveTiff(path, a, CP_NONE), EC_OK);
    ASSERT_EQ(AppendTiffPage(path, a, CP_PACKBITS), EC_OK);
    const std::vector<uint8_t> original = testsupport::ReadFileBytes(path);
    Section big(500, 300, 24);
    Fill(big, Pattern::Random, 6);

    // The disk fills up half-way through the new page's strips.
    for (int64_t room : {int64_t(10), int64_t(400), int64_t(100000)}) {
        // Index -1 with SaveToStream appends a page to the data already in the stream, after
        // seeking to its end.
        TzalTIFFImage t;
        t.SetImageIndex(-1);
        t.SetCompression(CP_NONE);
        // The stream starts with the two-page file and takes only room more bytes. 500 x 300 x 3
        // is 450000 pixel bytes, so room values of 10, 400 and 100000 all fail at different points
        // of the append.
        FullDiskStream s(int64_t(original.size()) + room, original);
        s.Seek(0, platform::soEnd);
        t.SaveToStream(&s);
        EXPECT_NE(t.Error(), EC_OK) << room;
        // After the failure the stream must hold exactly the original bytes; nothing written or
        // linked may remain.
        EXPECT_EQ(s.Bytes(), original) << room;
    }
    // Refusals change nothing either.
    EXPECT_EQ(AppendTiffPage(path, a, CP_RLE8), EC_COMPRESSION);
    EXPECT_EQ(testsupport::ReadFileBytes(path), original);
    testsupport::WriteFileBytes(dir.file("text.tif"), {'n', 'o', 't', ' ', 'a', ' ', 't', 'i', 'f', 'f'});
    // Appending to a file without a TIFF header fails with EC_FILEFORMAT and leaves its 10 bytes
    // as they were.
    EXPECT_EQ(AppendTiffPage(dir.file("text.tif"), a, CP_NONE), EC_FILEFORMAT);
    EXPECT_EQ(testsupport::ReadFileBytes(dir.file("text.tif")).size(), 10u);
    EXPECT_EQ(Read(testsupport::ReadFileBytes(path), 1).error, EC_OK);
    EXPECT_EQ(Read(testsupport::ReadFileBytes(path)).pages, 2);
}

TEST(TiffAppend, AppendingToALoopingChainIsRefused) {
    TempDir dir;
    TiffBuilder b;
    b.SimplePage(2, 1, 8, 1, 1, {1, 2});
    b.NextPage();
    b.SimplePage(2, 1, 8, 1, 1, {3, 4});
    b.Build();
    // Links the second directory back to the first, so the chain has no end to append after.
    b.PatchLong(b.linkPos[1], b.dirPos[0]);
    testsupport::WriteFileBytes(dir.file("loop.tif"), b.bytes());
    Section a(4, 4, 8, GreyTable(8));
    // The loop is refused with EC_NOSUBIMAGE, and the file stays byte for byte unchanged.
    EXPECT_EQ(AppendTiffPage(dir.file("loop.tif"), a, CP_NONE), EC_NOSUBIMAGE);
    EXPECT_EQ(testsupport::ReadFileBytes(dir.file("loop.tif")), b.bytes());
}

TEST(TiffAppend, FileManagerAppendsAndCountsPages) {
    TempDir dir;
    const std::string path = dir.file("m.tif");
    Section a(10, 10, 1);
    TzalImageFileMgr mgr;
    mgr.SaveImage(path, FF_TIFF, a.Handle());
    ASSERT_EQ(mgr.Error(), EC_OK);
    mgr.SetCompression(CP_CCITT4);
    // The append uses Group 4, set on the manager before the call.
    mgr.AppendImage(path, FF_TIFF, a.Handle());
    ASSERT_EQ(mgr.Error(), EC_OK);
    // FF_DETECT also appends a TIFF page here, giving three pages in all.
    mgr.AppendImage(path, FF_DETECT, a.Handle());
    ASSERT_EQ(mgr.Error(), EC_OK);
    EXPECT_EQ(Read(testsupport::ReadFileBytes(path)).pages, 3);
    ASSERT_TRUE(Section(mgr.LoadImage(path, FF_DETECT)));
    EXPECT_TRUE(mgr.IsMultiImage());
}
