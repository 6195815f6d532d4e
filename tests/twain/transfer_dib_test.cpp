// A native transfer's packed DIB and a BMP transfer file turned into a DIB
// section or a packed DIB: small DIBs built here, the good ones in every
// layout a source may send and the broken ones that must be refused without
// reading past their block or file.
#include "twain/data/twain_transfer_dib.h"

#include "common/test_support.h"
#include "platform/dib_section.h"

#include <gtest/gtest.h>

namespace {

using platform::BITMAPINFOHEADER;

// A packed DIB: header (12 bytes for the core form, else headerBytes with
// the information header first), table, optional gap, rows. Pixel byte k
// of row y (as stored) is Pixel(y, k).
struct DibSpec {
    int32_t width = 5;
    int32_t height = 3;  // negative: rows stored top row first
    // The depth the converter checks is bits times planes.
    uint16_t bits = 24;
    uint16_t planes = 1;
    uint32_t compression = 0;
    // 12 selects the core header with 16-bit sizes; other values write an information header of
    // that length.
    uint32_t headerBytes = 40;
    uint32_t tableEntries = 0;  // written after the header
    // Written into biClrUsed independently of tableEntries, so the header can claim more or fewer
    // entries than are there.
    uint32_t clrUsed = 0;
    int32_t xPels = 3780, yPels = 3780;
    int64_t trim = 0;  // bytes cut from the end
    // Written into the header in place of the real size (pixels are built
    // for the real one), for headers that claim more than a test can make.
    int32_t claimedWidth = 0, claimedHeight = 0;
};

// Makes every byte depend on its row and position, wrapping at 256; for example row 1, byte 2 is
// 31 + 14 + 1 = 46.
uint8_t Pixel(int64_t y, int64_t k) { return uint8_t(y * 31 + k * 7 + 1); }

// Rows round up to four bytes: 5 pixels at 8 bits take 8 bytes, and 5 at 24 bits take 16.
uint64_t RowBytes(const DibSpec& s) { return uint64_t(platform::DibRowBytes(s.width, s.bits * s.planes)); }
int64_t Height(const DibSpec& s) { return s.height < 0 ? -int64_t(s.height) : s.height; }

std::vector<uint8_t> BuildDib(const DibSpec& s) {
    std::vector<uint8_t> out(s.headerBytes, 0);
    auto put = [&](size_t at, auto v) { std::memcpy(out.data() + at, &v, sizeof v); };
    // For both header forms, the first four bytes hold the header's length.
    put(0, s.headerBytes);
    if (s.headerBytes == 12) {
        put(4, uint16_t(s.width));
        put(6, uint16_t(s.height));
        put(8, s.planes);
        put(10, s.bits);
    } else {
        BITMAPINFOHEADER h;
        h.biSize = s.headerBytes;
        h.biWidth = s.claimedWidth ? s.claimedWidth : s.width;
        h.biHeight = s.claimedHeight ? s.claimedHeight : s.height;
        h.biPlanes = s.planes;
        h.biBitCount = s.bits;
        h.biCompression = s.compression;
        h.biXPelsPerMeter = s.xPels;
        h.biYPelsPerMeter = s.yPels;
        h.biClrUsed = s.clrUsed;
        // Copies no more than headerBytes: a 16-byte header gets only the start of the information
        // header, and a 108-byte one is zero past it.
        std::memcpy(out.data(), &h, std::min<size_t>(sizeof h, s.headerBytes));
    }
    const uint32_t entrySize = s.headerBytes == 12 ? 3 : 4;
    for (uint32_t i = 0; i < s.tableEntries; ++i)
        for (uint32_t c = 0; c < entrySize; ++c) out.push_back(uint8_t(i * 3 + c));
    for (int64_t y = 0; y < Height(s); ++y)
        for (uint64_t k = 0; k < RowBytes(s); ++k) out.push_back(Pixel(y, int64_t(k)));
    // Trimming cuts pixel bytes first, then the table once trim passes the pixel data.
    out.resize(size_t(int64_t(out.size()) - s.trim));
    return out;
}

// Ownership of the returned block passes to whoever is given it; NativeToDIBSection frees the
// block it receives.
platform::HGLOBAL ToBlock(const std::vector<uint8_t>& bytes) {
    platform::HGLOBAL block = platform::GlobalAlloc(platform::GHND, bytes.size());
    std::memcpy(platform::GlobalLock(block), bytes.data(), bytes.size());
    platform::GlobalUnlock(block);
    return block;
}

// The section's rows equal the DIB's, turned bottom-up when it was stored
// top-down.
void ExpectRows(const TTwnDIB& dib, const DibSpec& s) {
    // The converted header always has a positive height, no biClrUsed, and biSizeImage equal to
    // row bytes times rows.
    ASSERT_TRUE(dib);
    const BITMAPINFOHEADER& h = dib.info->bmiHeader;
    EXPECT_EQ(h.biWidth, s.width);
    EXPECT_EQ(h.biHeight, Height(s));
    EXPECT_EQ(h.biBitCount, s.bits * s.planes);
    EXPECT_EQ(h.biClrUsed, 0u);
    EXPECT_EQ(h.biSizeImage, RowBytes(s) * Height(s));
    const auto* bits = static_cast<const uint8_t*>(dib.bits);
    for (int64_t y = 0; y < Height(s); ++y) {
        // The section is bottom-up: for height -4, section row 0 holds stored row 3.
        const int64_t stored = s.height < 0 ? Height(s) - 1 - y : y;
        for (uint64_t k = 0; k < RowBytes(s); ++k)
            ASSERT_EQ(bits[y * RowBytes(s) + k], Pixel(stored, int64_t(k))) << "row " << y << " byte " << k;
    }
}

struct GoodCase {
    const char* what;
    DibSpec spec;
    uint32_t firstEntries;  // table entries expected from the DIB, the rest black
};

const GoodCase kGoodDibs[] = {
    {"1 bit", {.width = 13, .bits = 1, .tableEntries = 2}, 2},
    {"4 bits", {.width = 7, .bits = 4, .tableEntries = 16}, 16},
    {"8 bits", {.bits = 8, .tableEntries = 256}, 256},
    {"8 bits with a short table", {.bits = 8, .tableEntries = 3, .clrUsed = 3}, 3},
    {"8 bits, biClrUsed above the table a byte can index",
     {.bits = 8, .tableEntries = 256, .clrUsed = 300}, 256},
    {"16 bits", {.bits = 16}, 0},
    {"24 bits, odd width", {.width = 5, .bits = 24}, 0},
    {"24 bits with a table the source put in", {.bits = 24, .tableEntries = 4, .clrUsed = 4}, 0},
    {"32 bits", {.bits = 32}, 0},
    {"rows top row first", {.height = -4, .bits = 24}, 0},
    {"core header", {.bits = 8, .headerBytes = 12, .tableEntries = 256}, 256},
    {"fourth-version header", {.bits = 4, .headerBytes = 108, .tableEntries = 16}, 16},
};

// The first entries must match the DIB; the rest, up to 2 to the power of the depth, must be
// black. Depths over 8 have no table to check.
void ExpectTable(const TTwnDIB& dib, const DibSpec& s, uint32_t firstEntries) {
    for (uint32_t i = 0; i < firstEntries; ++i) {
        const platform::RGBQUAD q = dib.info->bmiColors[i];
        EXPECT_EQ(q, (platform::RGBQUAD{uint8_t(i * 3), uint8_t(i * 3 + 1), uint8_t(i * 3 + 2), 0})) << i;
    }
    const int full = s.bits * s.planes <= 8 ? 1 << (s.bits * s.planes) : 0;
    for (int i = int(firstEntries); i < full; ++i) EXPECT_EQ(dib.info->bmiColors[i], platform::RGBQUAD{}) << i;
}

TEST(NativeToDIBSection, EveryLayoutASourceMaySend) {
    for (const GoodCase& c : kGoodDibs) {
        SCOPED_TRACE(c.what);
        const size_t blocks = platform::LiveGlobalCount();
        TTwnDIB dib = NativeToDIBSection(ToBlock(BuildDib(c.spec)));
        // The count is taken before the block is made and matches afterwards, so the converter
        // freed the block.
        EXPECT_EQ(platform::LiveGlobalCount(), blocks) << "the native block is the converter's to free";
        ExpectRows(dib, c.spec);
        ExpectTable(dib, c.spec, c.firstEntries);
        // The pixel pointer points into the section's own storage.
        EXPECT_EQ(dib.bits, dib.section.Bits());
    }
}

TEST(NativeToDIBSection, BrokenDIBsAreRefusedAndFreed) {
    struct BadCase {
        const char* what;
        DibSpec spec;
    } const cases[] = {
        {"one pixel byte short", {.bits = 24, .trim = 1}},
        // 5 x 3 at 8 bits has 24 pixel bytes: one more cuts the table.
        {"table cut short", {.bits = 8, .tableEntries = 256, .trim = 25}},
        {"bit count 2", {.bits = 2, .tableEntries = 4}},
        {"bit count 12", {.bits = 12}},
        {"two planes of 24 bits", {.bits = 24, .planes = 2}},
        {"run-length coded", {.bits = 8, .compression = 1, .tableEntries = 256}},
        {"bit fields", {.bits = 32, .compression = 3}},
        {"no width", {.width = 0}},
        {"no height", {.height = 0}},
        {"header shorter than the information header", {.headerBytes = 16}},
        {"header longer than any", {.headerBytes = 200}},
        {"skipped table past the block", {.bits = 24, .clrUsed = 0xFFFFFFFF}},
        {"rows larger than a section may be",
         {.bits = 32, .claimedWidth = 0x7FFFFFFF, .claimedHeight = 0x7FFFFFFF}},
        {"rows that overflow 32 bits", {.bits = 32, .claimedWidth = 0x10000, .claimedHeight = 0x4000}},
    };
    for (const BadCase& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<uint8_t> bytes = BuildDib(c.spec);
        const size_t blocks = platform::LiveGlobalCount();
        const size_t sections = platform::LiveSectionCount();
        TTwnDIB dib = NativeToDIBSection(ToBlock(bytes));
        EXPECT_FALSE(dib);
        EXPECT_FALSE(dib.info);
        // The block is freed on refusal too, and no section is left behind.
        EXPECT_EQ(platform::LiveGlobalCount(), blocks);
        EXPECT_EQ(platform::LiveSectionCount(), sections);
    }
    // A block too small for a header length, and no block at all.
    EXPECT_FALSE(NativeToDIBSection(ToBlock({40, 0})));
    EXPECT_FALSE(NativeToDIBSection(nullptr));
}

TEST(NativeToDIBSection, AMissingResolutionIsFilledIn) {
    struct {
        int32_t x, y, wantX, wantY;
    } const cases[] = {{0, 0, 11811, 11811}, {0, 5000, 5000, 5000}, {4000, -1, 4000, 4000}, {100, 200, 100, 200}};
    for (const auto& c : cases) {
        TTwnDIB dib = NativeToDIBSection(ToBlock(BuildDib({.xPels = c.x, .yPels = c.y})));
        ASSERT_TRUE(dib);
        EXPECT_EQ(dib.info->bmiHeader.biXPelsPerMeter, c.wantX) << c.x << "," << c.y;
        EXPECT_EQ(dib.info->bmiHeader.biYPelsPerMeter, c.wantY) << c.x << "," << c.y;
    }
}

// --- BMP files read back -----------------------------------------------------

struct BmpSpec {
    DibSpec dib;
    uint32_t gap = 0;          // bytes between the table and the pixels
    int64_t sizeDelta = 0;     // added to the true bfSize
    int64_t offsetDelta = 0;   // added to the true bfOffBits
    int64_t fileTrim = 0;      // bytes cut from the file (negative: zeros added)
    const char* magic = "BM";
};

std::vector<uint8_t> BuildBmp(const BmpSpec& b) {
    DibSpec head = b.dib;
    // With height 0, BuildDib gives only the header and table, whose size locates the gap and the
    // pixel offset.
    head.height = 0;  // header and table only
    std::vector<uint8_t> dib = BuildDib(b.dib);
    const size_t tableEnd = BuildDib(head).size();
    dib.insert(dib.begin() + std::ptrdiff_t(tableEnd), b.gap, uint8_t(0xEE));
    std::vector<uint8_t> file(14, 0);
    file[0] = uint8_t(b.magic[0]);
    file[1] = uint8_t(b.magic[1]);
    // For 24 bits at 5 by 3: 40 header bytes plus 48 pixel bytes, so bfSize is 102 and bfOffBits
    // is 54.
    const uint32_t size = uint32_t(int64_t(14 + dib.size()) + b.sizeDelta);
    const uint32_t offset = uint32_t(int64_t(14 + tableEnd + b.gap) + b.offsetDelta);
    std::memcpy(file.data() + 2, &size, 4);
    std::memcpy(file.data() + 10, &offset, 4);
    file.insert(file.end(), dib.begin(), dib.end());
    // A negative trim resizes the file upwards, padding it with zeros.
    file.resize(size_t(int64_t(file.size()) - b.fileTrim));
    return file;
}

class BmpReadBack : public ::testing::Test {
protected:
    QString Write(const BmpSpec& b) {
        // Every call writes a new numbered file, so cases never read each other's file.
        const std::string path = dir_.file("t" + std::to_string(++n_) + ".bmp");
        testsupport::WriteFileBytes(path, BuildBmp(b));
        return QString::fromStdString(path);
    }
    testsupport::TempDir dir_;
    int n_ = 0;
};

TEST_F(BmpReadBack, SectionAndPackedDIBOfGoodFiles) {
    const struct {
        const char* what;
        BmpSpec bmp;
    } cases[] = {
        {"24 bits", {.dib = {.bits = 24}}},
        {"8 bits with a gap before the pixels", {.dib = {.bits = 8, .tableEntries = 256}, .gap = 6}},
        {"1 bit, rows top row first", {.dib = {.width = 9, .height = -3, .bits = 1, .tableEntries = 2}}},
        {"8 bits, biClrUsed beyond 256", {.dib = {.bits = 8, .tableEntries = 256, .clrUsed = 100000}}},
        {"file longer than bfSize", {.dib = {.bits = 24}, .fileTrim = -10}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QString path = Write(c.bmp);
        const TTwnDIB dib = LoadBmpToDIBSection(path);
        ExpectRows(dib, c.bmp.dib);

        // A packed DIB in a global block; passing it to NativeToDIBSection hands the block over.
        platform::HGLOBAL block = LoadBmpToGlobal(path);
        ASSERT_NE(block, nullptr);
        // The packed DIB converts back to the same picture.
        ExpectRows(NativeToDIBSection(block), c.bmp.dib);
    }
}

TEST_F(BmpReadBack, FilesThatLieAboutTheirSizesAreRefused) {
    const struct {
        const char* what;
        BmpSpec bmp;
    } cases[] = {
        {"bfSize past the end of the file", {.dib = {.bits = 24}, .fileTrim = 1}},
        {"pixels past bfSize", {.dib = {.bits = 24}, .sizeDelta = -1}},
        {"bfOffBits past bfSize", {.dib = {.bits = 24}, .offsetDelta = 1000}},
        {"bfOffBits inside the colour table", {.dib = {.bits = 8, .tableEntries = 256}, .offsetDelta = -8}},
        {"bfOffBits inside the file header", {.dib = {.bits = 24}, .offsetDelta = -50}},
        {"not a BMP", {.dib = {.bits = 24}, .magic = "MB"}},
        {"run-length coded", {.dib = {.bits = 8, .compression = 1, .tableEntries = 256}}},
        {"bit count 2", {.dib = {.bits = 2, .tableEntries = 4}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QString path = Write(c.bmp);
        EXPECT_FALSE(LoadBmpToDIBSection(path));
        EXPECT_EQ(LoadBmpToGlobal(path), nullptr);
    }
    // A directory and a path that does not exist both give an empty result.
    EXPECT_FALSE(LoadBmpToDIBSection(QString::fromStdString(dir_.path().string())));
    EXPECT_FALSE(LoadBmpToDIBSection(QString::fromStdString(dir_.file("missing.bmp"))));
}

}  // namespace
