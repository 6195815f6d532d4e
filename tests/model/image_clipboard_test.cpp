/*
 * Checks how an image becomes a CF_DIB clipboard block and back again: a header, a colour table
 * and bottom-up rows padded to four bytes. A malformed block is refused without changing the image
 * or signalling. Hand-built blocks cover the 12-byte core header, top-down rows, short colour
 * tables and bit-field masks. The second suite goes through the system clipboard, where a copy
 * offers an "image/bmp" file and a plain image, and a paste prefers the bmp data and otherwise
 * converts whatever image is there.
 */
#include "common/image_fixtures.h"
#include "imaging/model/clipboard.h"
#include "imaging/model/dib_block.h"
#include "platform/dib_section.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

using namespace platform;
using testsupport::FillRandom;
using testsupport::MakeImage;
using testsupport::RawPixel;

namespace {

constexpr int kBitCounts[] = {1, 4, 8, 16, 24, 32};

// Compares size, bit count, raw pixel values (indices at palette bit counts) and the resulting
// colours. ASSERT stops at the first difference, so a broken picture reports only one pixel.
void ExpectSamePicture(const TzalImage& a, const TzalImage& b) {
    ASSERT_EQ(a.Width(), b.Width());
    ASSERT_EQ(a.Height(), b.Height());
    ASSERT_EQ(a.BitCount(), b.BitCount());
    for (int y = 0; y < a.Height(); ++y)
        for (int x = 0; x < a.Width(); ++x) {
            ASSERT_EQ(RawPixel(a, x, y), RawPixel(b, x, y)) << a.BitCount() << " bits at " << x << "," << y;
            ASSERT_EQ(a.Pixel(x, y), b.Pixel(x, y));
        }
}

// SaveToClipboardFormat fills in both the format and the data, and every image here must produce
// CF_DIB.
std::vector<uint8_t> Block(TzalImage& image) {
    uint16_t format = 0;
    std::vector<uint8_t> data;
    image.SaveToClipboardFormat(format, data);
    EXPECT_EQ(format, CF_DIB);
    return data;
}

// memcpy writes the value in host byte order at any offset, aligned or not.
void Put32(std::vector<uint8_t>& b, size_t at, uint32_t v) { std::memcpy(&b[at], &v, 4); }
void Put16(std::vector<uint8_t>& b, size_t at, uint16_t v) { std::memcpy(&b[at], &v, 2); }

// A 40-byte header block of w x h pixels at the bit count, colour table of
// `colors` entries, rows filled with `fill`.
std::vector<uint8_t> HandBlock(int32_t w, int32_t h, int bits, uint32_t colors, uint8_t fill = 0) {
    // The block is the header, plus 4 bytes per table entry, plus padded row bytes times |h|. For
    // example, HandBlock(2, -3, 24, 0) is 40 + 0 + 8 * 3 = 64 bytes.
    const int64_t row = DibRowBytes(w, bits);
    const int64_t rows = h < 0 ? -int64_t(h) : h;
    std::vector<uint8_t> b(size_t(40 + 4 * colors + row * rows), fill);
    // Only the rows keep `fill`. The header and table start zeroed, so every header field not set
    // below, compression and biClrUsed included, is 0.
    std::memset(b.data(), 0, 40 + 4 * colors);
    Put32(b, 0, 40);
    Put32(b, 4, uint32_t(w));
    Put32(b, 8, uint32_t(h));
    Put16(b, 12, 1);
    Put16(b, 14, uint16_t(bits));
    return b;
}

// Loads a block and tells whether the image changed and how often it said so.
struct LoadResult {
    bool changed;
    int events;
};
// Whole blocks are compared before and after, so a change to the size, the table or the pixels all
// count. The callback is cleared before returning because it captures the local counter by
// reference.
LoadResult LoadInto(TzalImage& image, const std::vector<uint8_t>& block) {
    const std::vector<uint8_t> before = Block(image);
    int events = 0;
    image.OnChange = [&](TzalImage*) { ++events; };
    image.LoadFromClipboardFormat(CF_DIB, block);
    image.OnChange = nullptr;
    return {Block(image) != before, events};
}

}  // namespace

TEST(ClipboardBlock, SizesAndHeader) {
    auto grey = MakeImage(10, 7, 8);
    const std::vector<uint8_t> eight = Block(*grey);
    // At 8 bits, 10 pixels pad to 12 bytes a row, and the full 256-entry table (1024 bytes)
    // follows the header. At 24 bits, 30 bytes pad to 32 and there is no table.
    EXPECT_EQ(eight.size(), 40u + 1024 + 12 * 7);
    auto rgb = MakeImage(10, 7, 24);
    EXPECT_EQ(Block(*rgb).size(), 40u + 32 * 7);
    BITMAPINFOHEADER header;
    std::memcpy(&header, eight.data(), 40);
    EXPECT_EQ(header.biSize, 40u);
    EXPECT_EQ(header.biCompression, BI_RGB);
    EXPECT_EQ(header.biSizeImage, 84u);
    EXPECT_EQ(header.biClrUsed, 0u);
    TzalImage empty;
    EXPECT_TRUE(Block(empty).empty());
}

TEST(ClipboardBlock, AttachedSectionStatesTheTableItHolds) {
    // A section made elsewhere with its own biClrUsed: 16 colours for 8
    // bits, and a nonsense count for 24 bits.
    for (auto [bits, used] : {std::pair{8, 16u}, std::pair{24, 300u}}) {
        BITMAPINFO info;
        info.bmiHeader.biWidth = 5;
        info.bmiHeader.biHeight = 3;
        info.bmiHeader.biBitCount = uint16_t(bits);
        info.bmiHeader.biClrUsed = used;
        void* pixels = nullptr;
        const HBITMAP section = CreateDIBSection(&info, &pixels);
        ASSERT_TRUE(section);
        TzalImage image;
        image.SetDibHandle(section);
        const std::vector<uint8_t> block = Block(image);
        BITMAPINFOHEADER header;
        std::memcpy(&header, block.data(), 40);
        // Whatever biClrUsed the section carried, 16 or a meaningless 300, the block states 0 and
        // sizes its table from the bit count alone.
        EXPECT_EQ(header.biClrUsed, 0u);
        const size_t table = bits == 8 ? 1024 : 0;
        EXPECT_EQ(block.size(), 40 + table + size_t(DibRowBytes(5, bits)) * 3);
        TzalImage copy;
        copy.LoadFromClipboardFormat(CF_DIB, block);
        ExpectSamePicture(image, copy);
    }
}

TEST(ClipboardBlock, RoundTripAtEveryBitCount) {
    for (int bits : kBitCounts) {
        auto image = MakeImage(19, 5, bits);
        FillRandom(*image, uint32_t(bits));
        image->SetXResolution(2835);
        image->SetYResolution(1417);
        TzalImage copy;
        copy.SetTransparent(true);
        int events = 0;
        copy.OnChange = [&](TzalImage*) { ++events; };
        copy.LoadFromClipboardFormat(CF_DIB, Block(*image));
        // A load signals exactly once, marks the image modified and carries the resolutions
        // across. A palette comes along only at 8 bits or fewer.
        EXPECT_EQ(events, 1);
        EXPECT_TRUE(copy.Modified());
        EXPECT_TRUE(copy.Transparent());  // only the picture changes
        EXPECT_EQ(copy.XResolution(), 2835);
        EXPECT_EQ(copy.YResolution(), 1417);
        EXPECT_EQ(copy.HasPalette(), bits <= 8);
        ExpectSamePicture(*image, copy);
    }
}

TEST(ClipboardBlock, OtherFormatsAndEmptyData) {
    auto image = MakeImage(4, 4, 8);
    const std::vector<uint8_t> block = Block(*image);
    int events = 0;
    image->OnChange = [&](TzalImage*) { ++events; };
    // An empty block and an unknown format (3) are both ignored: nothing changes and no event
    // fires.
    image->LoadFromClipboardFormat(CF_DIB, {});
    image->LoadFromClipboardFormat(3, block);
    EXPECT_EQ(events, 0);
    EXPECT_FALSE(image->Empty());
    image->LoadFromClipboardFormat(CF_BITMAP, block);  // a device bitmap only clears
    EXPECT_TRUE(image->Empty());
    EXPECT_EQ(events, 1);
}

TEST(ClipboardBlock, MalformedBlocksLeaveTheImageAlone) {
    auto valid = MakeImage(6, 4, 8);
    const std::vector<uint8_t> good = Block(*valid);
    std::vector<std::pair<const char*, std::vector<uint8_t>>> cases;
    cases.push_back({"short header", std::vector<uint8_t>(good.begin(), good.begin() + 30)});
    cases.push_back({"short pixels", std::vector<uint8_t>(good.begin(), good.end() - 1)});
    auto bad = good;
    // The header offsets used below are 0 size, 4 width, 8 height, 12 planes, 14 bit count, 16
    // compression and 32 biClrUsed.
    Put32(bad, 0, 39);
    cases.push_back({"header size 39", bad});
    bad = good;
    Put32(bad, 0, 0x7FFFFFFF);
    cases.push_back({"header size beyond the block", bad});
    bad = good;
    Put16(bad, 12, 2);
    cases.push_back({"two planes", bad});
    bad = good;
    Put16(bad, 14, 7);
    cases.push_back({"7 bits", bad});
    bad = good;
    // This asks for 257 entries in an 8-bit image, one more than 2^8 allows.
    Put32(bad, 32, 257);
    cases.push_back({"biClrUsed above 2^bits", bad});
    bad = good;
    Put32(bad, 16, BI_RLE8);
    cases.push_back({"run-length", bad});
    bad = good;
    Put32(bad, 4, 0);
    cases.push_back({"zero width", bad});
    bad = good;
    Put32(bad, 4, 0x40000000);
    Put32(bad, 8, 0x40000000);
    cases.push_back({"gigantic", bad});
    bad = HandBlock(4, 2, 16, 0);
    // BI_BITFIELDS at 16 bits needs three 4-byte masks after the header. This block has none, so
    // its pixels come up 12 bytes short.
    Put32(bad, 16, BI_BITFIELDS);
    cases.push_back({"bit fields without masks", bad});
    // Inserting 12 zero bytes makes room for the masks, so the next cases fail on the mask values
    // alone.
    bad.insert(bad.begin() + 40, 12, 0);
    Put32(bad, 40, 0xF800);
    Put32(bad, 44, 0x0FE0);  // overlaps red
    Put32(bad, 48, 0x001F);
    cases.push_back({"overlapping masks", bad});
    Put32(bad, 44, 0x0000);
    cases.push_back({"zero mask", bad});
    Put32(bad, 44, 0x0520);
    // 0x0520 has its set bits apart rather than in one contiguous run.
    cases.push_back({"broken mask", bad});
    bad = HandBlock(4, 2, 8, 0);
    Put32(bad, 16, BI_BITFIELDS);
    cases.push_back({"bit fields at 8 bits", bad});

    for (const auto& [name, block] : cases) {
        auto image = MakeImage(3, 3, 24);
        FillRandom(*image, 1);
        const LoadResult result = LoadInto(*image, block);
        // Each case must leave the random 3x3 image unchanged, unsignalled and unmodified.
        EXPECT_FALSE(result.changed) << name;
        EXPECT_EQ(result.events, 0) << name;
        EXPECT_FALSE(image->Modified()) << name;
    }
}

TEST(ClipboardBlock, CoreHeaderTopDownAndShortTables) {
    // 12-byte core header: 3-byte colour entries, 16-bit sizes.
    std::vector<uint8_t> core(12 + 6 + 4 * 2, 0);
    Put32(core, 0, 12);
    Put16(core, 4, 3);   // width
    Put16(core, 6, 2);   // height
    Put16(core, 8, 1);   // planes
    Put16(core, 10, 1);  // bits
    core[12 + 3] = 0x10;  // entry 1: blue 0x10, green 0x20, red 0x30
    core[12 + 4] = 0x20;
    core[12 + 5] = 0x30;
    // Rows are stored bottom-up and the top bit is pixel 0. So 0x40 sets pixel 1 of picture row 1,
    // and 0x80 sets pixel 0 of row 0, both to entry 1.
    core[18] = 0x40;  // bottom row: pixel 1 set
    core[22] = 0x80;  // top row: pixel 0 set
    TzalImage image;
    image.LoadFromClipboardFormat(CF_DIB, core);
    ASSERT_EQ(image.Width(), 3);
    ASSERT_EQ(image.BitCount(), 1);
    EXPECT_EQ(image.Pixel(0, 0), RGB(0x30, 0x20, 0x10));
    EXPECT_EQ(image.Pixel(1, 0), RGB(0, 0, 0));
    EXPECT_EQ(image.Pixel(1, 1), RGB(0x30, 0x20, 0x10));

    // Top-down rows (negative height) are turned bottom-up.
    std::vector<uint8_t> topDown = HandBlock(2, -3, 24, 0);
    // Each 24-bit row of 2 pixels pads from 6 to 8 bytes. The stored rows get blue 10, 20 and 30,
    // and the first stored row must become picture row 0.
    for (int row = 0; row < 3; ++row) topDown[40 + 8 * row] = uint8_t(10 * (row + 1));  // blue of pixel 0
    TzalImage turned;
    turned.LoadFromClipboardFormat(CF_DIB, topDown);
    ASSERT_EQ(turned.Height(), 3);
    for (int y = 0; y < 3; ++y) EXPECT_EQ(GetBValue(turned.Pixel(0, y)), 10 * (y + 1)) << y;

    // biClrUsed 2 at 8 bits: the pixels follow two entries.
    std::vector<uint8_t> shortTable = HandBlock(4, 1, 8, 2);
    // With the table cut to two entries, entry 1's red byte (entries are blue, green, red,
    // reserved) sits at 46. The pixels then start at 48 rather than after 256 entries.
    Put32(shortTable, 32, 2);
    shortTable[40 + 4 + 2] = 0xFF;  // entry 1 red
    shortTable[48] = 1;
    shortTable[49] = 0;
    TzalImage small;
    small.LoadFromClipboardFormat(CF_DIB, shortTable);
    ASSERT_EQ(small.BitCount(), 8);
    EXPECT_EQ(small.Pixel(0, 0), RGB(255, 0, 0));
    EXPECT_EQ(small.Pixel(1, 0), RGB(0, 0, 0));
}

TEST(ClipboardBlock, BitFieldMasks) {
    // 5-6-5: widened to 24 bits without losing green's sixth bit.
    std::vector<uint8_t> b = HandBlock(2, 1, 16, 3);
    Put32(b, 16, BI_BITFIELDS);
    Put32(b, 40, 0xF800);
    Put32(b, 44, 0x07E0);
    Put32(b, 48, 0x001F);
    Put16(b, 52, 0xF800);  // pure red
    Put16(b, 54, 0x07E0);  // pure green
    TzalImage wide;
    wide.LoadFromClipboardFormat(CF_DIB, b);
    ASSERT_EQ(wide.BitCount(), 24);
    // A full 5-bit red and a full 6-bit green both widen to 255.
    EXPECT_EQ(wide.Pixel(0, 0), RGB(255, 0, 0));
    EXPECT_EQ(wide.Pixel(1, 0), RGB(0, 255, 0));

    // 5-5-5 masks are plain 16-bit pixels; 8-8-8 masks plain 32-bit ones.
    b = HandBlock(1, 1, 16, 3);
    Put32(b, 16, BI_BITFIELDS);
    Put32(b, 40, 0x7C00);
    Put32(b, 44, 0x03E0);
    Put32(b, 48, 0x001F);
    Put16(b, 52, 0x7C00);
    TzalImage plain;
    plain.LoadFromClipboardFormat(CF_DIB, b);
    ASSERT_EQ(plain.BitCount(), 16);
    EXPECT_EQ(plain.Pixel(0, 0), RGB(255, 0, 0));

    // 32 bits with red and blue exchanged.
    b = HandBlock(1, 1, 32, 3);
    Put32(b, 16, BI_BITFIELDS);
    Put32(b, 40, 0x000000FF);
    Put32(b, 44, 0x0000FF00);
    Put32(b, 48, 0x00FF0000);
    // Red's mask is on the low byte, so 0x11 is red and 0x33 is blue.
    Put32(b, 52, 0x00332211);
    TzalImage swapped;
    swapped.LoadFromClipboardFormat(CF_DIB, b);
    ASSERT_EQ(swapped.BitCount(), 32);
    EXPECT_EQ(swapped.Pixel(0, 0), RGB(0x11, 0x22, 0x33));
}

TEST(SystemClipboard, RoundTripAtEveryBitCount) {
    for (int bits : kBitCounts) {
        auto image = MakeImage(13, 6, bits);
        FillRandom(*image, uint32_t(40 + bits));
        ASSERT_TRUE(CopyImageToClipboard(*image));
        const QMimeData* mime = QGuiApplication::clipboard()->mimeData();
        ASSERT_TRUE(mime);
        EXPECT_TRUE(mime->hasFormat("image/bmp"));
        // The bmp data is a whole BMP file, so it starts with the "BM" signature.
        EXPECT_EQ(mime->data("image/bmp").left(2), QByteArray("BM"));
        ASSERT_TRUE(mime->hasImage());
        // Other programs see the right picture.
        const QImage picture = qvariant_cast<QImage>(mime->imageData());
        ASSERT_EQ(picture.size(), QSize(13, 6));
        for (int y = 0; y < 6; ++y)
            for (int x = 0; x < 13; ++x)
                ASSERT_EQ(picture.pixel(x, y), testsupport::ToQRgb(image->Pixel(x, y))) << bits;
        EXPECT_TRUE(ClipboardHasImage());
        TzalImage copy;
        ASSERT_TRUE(PasteImageFromClipboard(copy));
        // Pasting reads the bmp data back, so the bit count and raw values match, not just the
        // colours.
        ExpectSamePicture(*image, copy);
    }
}

TEST(SystemClipboard, PrefersBmpAndElseConvertsTheImage) {
    auto exact = MakeImage(3, 2, 4);
    FillRandom(*exact, 3);
    uint16_t format = 0;
    std::vector<uint8_t> block;
    exact->SaveToClipboardFormat(format, block);
    // The clipboard carries both the exact 4-bit bmp file and a different 7x7 red image, and the
    // paste must pick the bmp.
    const std::vector<uint8_t> file = BmpFileFromDibBlock(block);
    auto* mime = new QMimeData;
    mime->setData("image/bmp", QByteArray(reinterpret_cast<const char*>(file.data()), qsizetype(file.size())));
    QImage other(7, 7, QImage::Format_RGB32);
    other.fill(Qt::red);
    mime->setImageData(other);
    // setMimeData hands ownership of mime to the clipboard, which is why it is not deleted here.
    QGuiApplication::clipboard()->setMimeData(mime);
    TzalImage pasted;
    ASSERT_TRUE(PasteImageFromClipboard(pasted));
    ExpectSamePicture(*exact, pasted);

    // Each Qt format maps to a bit count: RGB32 and RGB888 to 24, ARGB32 to 32, Indexed8 and
    // Grayscale8 to 8, and Mono to 1.
    struct Case {
        QImage::Format format;
        int bits;
    } cases[] = {{QImage::Format_RGB32, 24}, {QImage::Format_ARGB32, 32}, {QImage::Format_Indexed8, 8},
                 {QImage::Format_Grayscale8, 8}, {QImage::Format_Mono, 1}, {QImage::Format_RGB888, 24}};
    for (const Case& c : cases) {
        QImage source(5, 3, QImage::Format_RGB32);
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 5; ++x) source.setPixel(x, y, ((x + y) & 1) ? qRgb(255, 255, 255) : qRgb(0, 0, 0));
        source = source.convertToFormat(c.format);
        QGuiApplication::clipboard()->setImage(source);
        TzalImage image;
        ASSERT_TRUE(PasteImageFromClipboard(image)) << c.format;
        ASSERT_EQ(image.BitCount(), c.bits) << c.format;
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 5; ++x)
                ASSERT_EQ(image.Pixel(x, y), ((x + y) & 1) ? clWhite : clBlack) << c.format << " at " << x << "," << y;
    }

    // A broken "image/bmp" falls back to the image.
    auto* broken = new QMimeData;
    broken->setData("image/bmp", QByteArray("BMnonsense"));
    broken->setImageData(other);
    QGuiApplication::clipboard()->setMimeData(broken);
    TzalImage fallback;
    ASSERT_TRUE(PasteImageFromClipboard(fallback));
    EXPECT_EQ(fallback.Width(), 7);
    EXPECT_EQ(fallback.Pixel(0, 0), RGB(255, 0, 0));

    QGuiApplication::clipboard()->clear();
    TzalImage nothing;
    EXPECT_FALSE(PasteImageFromClipboard(nothing));
    EXPECT_TRUE(nothing.Empty());
}
