// The pieces of a memory transfer: strips of any row layout gathered into an
// image (and the strips that must fail it without writing past it), the
// colour table, PALETTE8 answers, resolutions and the flip.
#include "twain/data/twain_transfer_memory.h"

#include "twain/protocol/twain_constants.h"

#include <gtest/gtest.h>

namespace {

// Gives the byte expected at row y, packed byte k, wrapping modulo 256, so every row and column
// differs (y 1, k 2 gives 29 + 10 + 3 = 42). Both the source and the checks use it, so a row or
// byte placed wrongly shows.
uint8_t Sample(int64_t y, int64_t k) { return uint8_t(y * 29 + k * 5 + 3); }

// A scripted source: hands out rows of an image of width x height at
// bitsPerPixel with bytesPerRow bytes each (the packed bytes from Sample,
// the rest 0xAA), up to `rows` per strip and never more than the buffer
// takes. tamper may bend each strip's record after it is filled.
struct StripSource {
    int32_t width = 5;
    int32_t height = 7;
    int bitsPerPixel = 24;
    uint32_t bytesPerRow = 0;  // 0: packed
    // Most rows one strip may carry; the buffer and the rows left can cut it further.
    uint32_t rows = 3;
    std::function<void(TW_IMAGEMEMXFER&, int strip)> tamper{};
    std::vector<uint32_t> lengths{};  // Length of each call
    // Row the next strip starts at; it also becomes that strip's YOffset.
    int next = 0;
    // Calls made so far; tamper sees it before the increment, so the first strip is 0.
    int strips = 0;

    // Bytes a row needs with no padding, rounded up to whole bytes: 5 pixels at 24 bits give (120
    // + 7) / 8 = 15, and 13 pixels at 1 bit give 2.
    uint64_t Packed() const { return (uint64_t(width) * bitsPerPixel + 7) / 8; }
    TW_UINT16 operator()(TW_IMAGEMEMXFER& x) {
        lengths.push_back(uint32_t(x.Memory.Length));  // a copy: the record is packed
        const uint32_t bpr = bytesPerRow ? bytesPerRow : uint32_t(Packed());
        // Whole rows only: with the defaults (15-byte rows) and a 64-byte buffer, min(3, 4, 7)
        // gives 3, then 3, then 1 once 6 rows are out. A buffer smaller than one row, or a full
        // image, yields an empty strip.
        const uint32_t n = std::min<uint32_t>({rows, x.Memory.Length / bpr, uint32_t(height - next)});
        auto* out = static_cast<uint8_t*>(x.Memory.TheMem);
        for (uint32_t r = 0; r < n; ++r)
            for (uint32_t k = 0; k < bpr; ++k) out[r * bpr + k] = k < Packed() ? Sample(next + r, k) : 0xAA;
        x.BytesPerRow = bpr;
        x.Columns = uint32_t(width);
        x.Rows = n;
        x.YOffset = uint32_t(next);
        x.BytesWritten = n * bpr;
        next += int(n);
        // Runs after the honest record is filled, so a case can bend one field and keep the rest
        // true.
        if (tamper) tamper(x, strips);
        ++strips;
        // Ends the image exactly when the last row has gone out.
        return next >= height ? TWRC_XFERDONE : TWRC_SUCCESS;
    }
};

// The image with guard bytes behind it that no strip may touch.
struct Target {
    // Rows of DibRowBytes length, zero-filled, with kGuard bytes after the last row.
    explicit Target(const StripSource& s)
        : rowBytes(uint64_t(platform::DibRowBytes(s.width, s.bitsPerPixel))),
          bytes(rowBytes * uint64_t(s.height) + kGuard, 0) {
        // Guard bytes hold 0x5C, which no strip writes, so any write past the image changes one of
        // them.
        std::fill(bytes.end() - kGuard, bytes.end(), uint8_t(0x5C));
        // The image points into bytes, so it is valid only while this Target lives.
        image = TStripImage{bytes.data(), s.width, s.height, s.bitsPerPixel};
    }
    bool GuardIntact() const {
        return std::all_of(bytes.end() - kGuard, bytes.end(), [](uint8_t b) { return b == 0x5C; });
    }
    static constexpr size_t kGuard = 64;
    uint64_t rowBytes;
    std::vector<uint8_t> bytes;
    TStripImage image;
};

// For each layout and buffer size, every row byte is checked, the guard too, and each call is
// checked to have been offered the whole buffer.
TEST(MemXferLoop, RowsOfEveryLayoutLandFourByteAligned) {
    const struct {
        const char* what;
        StripSource source;
        uint32_t bufSize;
    } cases[] = {
        {"24 bits, odd width, packed rows", {.width = 5, .bitsPerPixel = 24}, 64},
        {"rows already aligned", {.width = 5, .bitsPerPixel = 24, .bytesPerRow = 16}, 64},
        {"rows longer than aligned", {.width = 5, .bitsPerPixel = 24, .bytesPerRow = 24}, 50},
        {"1 bit", {.width = 13, .bitsPerPixel = 1, .rows = 2}, 16},
        {"8 bits, one strip", {.width = 6, .bitsPerPixel = 8, .rows = 100}, 4096},
        {"a buffer of one row", {.width = 3, .height = 4, .bitsPerPixel = 8}, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh copy, since the cases are const and a run moves next, strips and lengths
        // forward.
        StripSource source = c.source;
        Target target(source);
        TW_IMAGEMEMXFER xfer{};
        // std::ref makes the loop call this very source, so the lengths it records stay readable
        // here.
        EXPECT_EQ(MemXferLoop(xfer, target.image, c.bufSize, std::ref(source)), TWRC_XFERDONE);
        for (int64_t y = 0; y < source.height; ++y)
            for (uint64_t k = 0; k < target.rowBytes; ++k)
                ASSERT_EQ(target.bytes[y * target.rowBytes + k], k < source.Packed() ? Sample(y, int64_t(k)) : 0)
                    << "row " << y << " byte " << k;
        EXPECT_TRUE(target.GuardIntact());
        for (uint32_t length : source.lengths) EXPECT_EQ(length, c.bufSize);
    }
}

// Rows placed turned (and colour rows swapped) as they arrive are what
// turning the gathered image afterwards gives.
TEST(MemXferLoop, RowsLandTurnedAsFlipImageWouldTurnThem) {
    // Packed, over-long, 1-bit and single-row layouts; with one row the flip leaves rows in place.
    const StripSource layouts[] = {
        {.width = 5, .bitsPerPixel = 24},
        {.width = 5, .bitsPerPixel = 24, .bytesPerRow = 24},
        {.width = 13, .bitsPerPixel = 1, .rows = 2},
        {.width = 6, .height = 1, .bitsPerPixel = 8},
    };
    for (const StripSource& layout : layouts) {
        for (const int pixelType : {TWPT_RGB, TWPT_GRAY}) {
            SCOPED_TRACE(::testing::Message() << layout.bitsPerPixel << " bits, pixel type " << pixelType);
            // Two sources and two targets, since each run uses up its source.
            StripSource first = layout, second = layout;
            Target afterwards(first), turned(second);
            TW_IMAGEMEMXFER xfer{};
            // The reference result: gather the image plainly, then flip it as a whole.
            ASSERT_EQ(MemXferLoop(xfer, afterwards.image, 64, std::ref(first)), TWRC_XFERDONE);
            platform::BITMAPINFOHEADER h;
            h.biWidth = layout.width;
            h.biHeight = layout.height;
            h.biBitCount = uint16_t(layout.bitsPerPixel);
            // Only width, height and bit count are set in the header for the flip.
            ASSERT_TRUE(FlipImage(afterwards.bytes.data(), h, pixelType));
            turned.image.flip = true;
            // Channels are swapped only for RGB; grey rows are only turned.
            turned.image.swapRgb = pixelType == TWPT_RGB;
            ASSERT_EQ(MemXferLoop(xfer, turned.image, 64, std::ref(second)), TWRC_XFERDONE);
            // Comparing whole buffers covers the guard bytes as well.
            EXPECT_EQ(turned.bytes, afterwards.bytes);
        }
    }
}

// Each case bends one field of every strip (or of one strip); the loop must report failure and
// leave the guard bytes as they were.
TEST(MemXferLoop, StripsTheImageCannotTakeFailItWithoutOverrun) {
    using Tamper = std::function<void(TW_IMAGEMEMXFER&, int)>;
    const struct {
        const char* what;
        Tamper tamper;
        uint32_t bytesPerRow = 0;
    } cases[] = {
        {"rows shorter than the image's", {}, 14},
        {"a tile narrower than the image", [](TW_IMAGEMEMXFER& x, int) { x.Columns -= 1; }},
        {"a tile to the right", [](TW_IMAGEMEMXFER& x, int) { x.XOffset = 2; }},
        {"more rows than the image has", [](TW_IMAGEMEMXFER& x, int s) { x.Rows += s == 2 ? 1 : 0; }},
        {"more bytes written than the buffer", [](TW_IMAGEMEMXFER& x, int) { x.BytesWritten = 1000; }},
        {"rows longer than the buffer", [](TW_IMAGEMEMXFER& x, int) { x.BytesPerRow = 100; }},
        {"compressed", [](TW_IMAGEMEMXFER& x, int) { x.Compression = 1; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Defaults otherwise: 5 by 7 at 24 bits, up to 3 rows per strip.
        StripSource source{.bytesPerRow = c.bytesPerRow, .tamper = c.tamper};
        Target target(source);
        TW_IMAGEMEMXFER xfer{};
        EXPECT_EQ(MemXferLoop(xfer, target.image, 64, std::ref(source)), TWRC_FAILURE);
        EXPECT_TRUE(target.GuardIntact());
    }
}

TEST(MemXferLoop, ASourceThatNeverEndsTheImageFailsIt) {
    // Every row delivered, yet the source keeps saying there is more.
    struct Endless : StripSource {
        TW_UINT16 operator()(TW_IMAGEMEMXFER& x) {
            // Delivers rows as usual but drops the done signal.
            StripSource::operator()(x);
            return TWRC_SUCCESS;
        }
    } source;
    Target target(source);
    TW_IMAGEMEMXFER xfer{};
    EXPECT_EQ(MemXferLoop(xfer, target.image, 64, std::ref(source)), TWRC_FAILURE);
    EXPECT_TRUE(target.GuardIntact());
    // Its last call brought nothing: the image was full.
    EXPECT_EQ(source.strips, 4);

    // Ending with an empty strip after the last row is fine.
    StripSource late;
    Target lateTarget(late);
    int calls = 0;
    // Calls 1 to 3 deliver 3, 3 and 1 rows but report success; call 4 sends nothing and ends the
    // image.
    auto endLate = [&](TW_IMAGEMEMXFER& x) {
        if (++calls == 4) {
            x.Rows = x.BytesWritten = 0;
            return TWRC_XFERDONE;
        }
        late(x);
        return TWRC_SUCCESS;
    };
    EXPECT_EQ(MemXferLoop(xfer, lateTarget.image, 64, endLate), TWRC_XFERDONE);

    // Results other than success pass through; nothing at all is sent for
    // an empty buffer size.
    int sent = 0;
    // The comma operator counts the call, then yields TWRC_CANCEL.
    auto cancel = [&](TW_IMAGEMEMXFER&) { return ++sent, TWRC_CANCEL; };
    EXPECT_EQ(MemXferLoop(xfer, target.image, 64, cancel), TWRC_CANCEL);
    // sent stays 1: with a zero buffer size the source is never called.
    EXPECT_EQ(MemXferLoop(xfer, target.image, 0, cancel), TWRC_FAILURE);
    EXPECT_EQ(sent, 1);
}

TEST(MemXferHeader, SizesAndBitCounts) {
    auto info = [](int32_t w, int32_t h, int16_t bits) {
        TW_IMAGEINFO i{};
        i.ImageWidth = w;
        i.ImageLength = h;
        i.BitsPerPixel = bits;
        return i;
    };
    const auto header = MemXferHeader(info(5, 3, 24));
    ASSERT_TRUE(header);
    EXPECT_EQ(header->bmiHeader.biHeight, 3);
    // 5 pixels of 3 bytes give 15 bytes, padded to 16 per row; times 3 rows, 48.
    EXPECT_EQ(header->bmiHeader.biSizeImage, 16u * 3);
    EXPECT_EQ(header->bmiHeader.biBitCount, 24);
    // Refused: zero width, negative height, 48, 2 and negative bit counts, and a size whose byte
    // count cannot fit.
    for (const TW_IMAGEINFO& bad : {info(0, 3, 24), info(5, -1, 24), info(5, 3, 48), info(5, 3, 2), info(5, 3, -8),
                                    info(0x7FFFFFFF, 0x7FFFFFFF, 32)})
        EXPECT_FALSE(MemXferHeader(bad)) << bad.ImageWidth << "x" << bad.ImageLength << "@" << bad.BitsPerPixel;
    EXPECT_EQ(ColorEntries(1), 2);
    EXPECT_EQ(ColorEntries(8), 256);
    // Images of more than 8 bits get no colour table.
    EXPECT_EQ(ColorEntries(24), 0);
}

// Fills a table with no palette, checks that each entry is grey with reserved 0, and returns the
// grey levels in order.
std::vector<int> Greys(int entries, int flavor) {
    std::vector<platform::RGBQUAD> table(static_cast<size_t>(entries));
    FillColorTable(entries, flavor, table.data(), nullptr);
    std::vector<int> out;
    for (const auto& q : table) {
        EXPECT_TRUE(q.rgbRed == q.rgbGreen && q.rgbGreen == q.rgbBlue && q.rgbReserved == 0);
        out.push_back(q.rgbRed);
    }
    return out;
}

TEST(FillColorTable, GreyRampsAndPalettes) {
    EXPECT_EQ(Greys(2, TWPF_CHOCOLATE), (std::vector<int>{0, 255}));
    // Chocolate runs from black to white; vanilla runs the other way.
    EXPECT_EQ(Greys(2, TWPF_VANILLA), (std::vector<int>{255, 0}));
    const std::vector<int> sixteen = Greys(16, TWPF_CHOCOLATE);
    EXPECT_EQ(sixteen.front(), 0);
    EXPECT_EQ(sixteen[1], 16);
    EXPECT_EQ(sixteen[2], 33);
    // A 16-entry ramp starts at 0, rises in steps of 16 or 17 and ends at 254, not 255.
    EXPECT_EQ(sixteen.back(), 254);
    const std::vector<int> full = Greys(256, TWPF_VANILLA);
    EXPECT_EQ(full[0], 255);
    // Vanilla at 256 entries: entry 200 is 255 - 200 = 55.
    EXPECT_EQ(full[200], 55);

    TTwnPalette palette{};
    palette[7] = TW_ELEMENT8{7, 10, 20, 30};
    platform::RGBQUAD table[256];
    FillColorTable(256, TWPF_CHOCOLATE, table, &palette);
    // Palette channels 10, 20, 30 land in RGBQUAD's blue-green-red order as {30, 20, 10}, with
    // reserved 0.
    EXPECT_EQ(table[7], (platform::RGBQUAD{30, 20, 10, 0}));

    // Counts outside a colour table leave it alone.
    platform::RGBQUAD untouched[2] = {{1, 2, 3, 4}, {5, 6, 7, 8}};
    FillColorTable(0, TWPF_CHOCOLATE, untouched, nullptr);
    // 257 entries would pass the end of this 2-entry array, so the call must write nothing.
    FillColorTable(257, TWPF_CHOCOLATE, untouched, nullptr);
    EXPECT_EQ(untouched[1], (platform::RGBQUAD{5, 6, 7, 8}));
}

TEST(Palette8, AnswersAreReadByIndexAndCountsCapped) {
    TW_PALETTE8 answer{};
    answer.NumColors = 60000;  // more than the record holds
    for (int i = 0; i < 256; ++i)
        answer.Colors[i] = TW_ELEMENT8{uint8_t(255 - i), uint8_t(i), uint8_t(i / 2), uint8_t(i / 3)};
    TTwnPalette palette;
    palette.fill(TW_ELEMENT8{9, 9, 9, 9});
    ReadPalette8(answer, palette);
    EXPECT_EQ(palette[255].Channel1, 0);
    EXPECT_EQ(palette[0].Channel1, 255);
    // Element 255 is written to index 0: Channel1 255 and Channel3 255 / 3 = 85.
    EXPECT_EQ(palette[0].Channel3, 85);

    answer.NumColors = 1;  // one element: the rest of the buffer is cleared
    ReadPalette8(answer, palette);
    EXPECT_EQ(palette[255].Channel1, 0);
    // Index 0 held 255 before and now reads 0.
    EXPECT_EQ(palette[0].Channel1, 0);

    const TW_PALETTE8 sent = MakePalette8(palette, TWPA_RGB);
    EXPECT_EQ(sent.NumColors, 256);
    // All 256 entries go out, each with its own position as index.
    EXPECT_EQ(sent.Colors[255].Index, 255);
}

// 300 per inch is 300 / 0.0254 = 11811 per metre; picas, points and twips are first converted at
// 6, 72 and 1440 per inch, so 0.2083 twips gives 299.95 per inch and 11809. Pixels count as per
// inch, a huge value yields the 300-per-inch figure, and zero gives zero.
TEST(PelsPerMeter, EveryUnit) {
    const struct {
        double resolution;
        int units;
        int32_t want;
    } cases[] = {
        {300, TWUN_INCHES, 11811},  {100, TWUN_CENTIMETERS, 10000}, {50, TWUN_PICAS, 11811},
        {4.1666, TWUN_POINTS, 11811}, {0.2083, TWUN_TWIPS, 11809},   {300, TWUN_PIXELS, 11811},
        {1e30, TWUN_INCHES, 11811}, {0, TWUN_INCHES, 0},
    };
    for (const auto& c : cases) EXPECT_EQ(PelsPerMeter(c.resolution, c.units), c.want) << c.resolution << " " << c.units;
}

TEST(FlipImage, RowsTurnedAndColourRowsSwappedOnce) {
    // Heights 1 and 3 put a row in the middle that turns onto itself; it must still be swapped
    // only once.
    for (int height : {1, 2, 3}) {
        SCOPED_TRACE(height);
        platform::BITMAPINFOHEADER h;
        h.biWidth = 1;
        h.biHeight = height;
        h.biBitCount = 24;
        // Row y holds the pixel (r, g, b) = (y, 10 + y, 20 + y).
        std::vector<uint8_t> rgb(4 * size_t(height));
        for (int y = 0; y < height; ++y) std::copy_n(std::array<uint8_t, 3>{uint8_t(y), uint8_t(10 + y), uint8_t(20 + y)}.begin(), 3, rgb.begin() + 4 * y);
        std::vector<uint8_t> grey = rgb;
        ASSERT_TRUE(FlipImage(rgb.data(), h, TWPT_RGB));
        ASSERT_TRUE(FlipImage(grey.data(), h, TWPT_GRAY));
        for (int y = 0; y < height; ++y) {
            const int from = height - 1 - y;
            // Flipped as RGB, row y holds row height - 1 - y with its first and third bytes
            // exchanged; as grey, the bytes keep their order.
            EXPECT_EQ(rgb[4 * y], 20 + from) << y;
            EXPECT_EQ(rgb[4 * y + 2], from) << y;
            EXPECT_EQ(grey[4 * y], from) << y;
            EXPECT_EQ(grey[4 * y + 2], 20 + from) << y;
        }
    }
}

}  // namespace
