/*
 * Checks that TzalImageColor::ConvertTo turns every source format into every target format with
 * the expected pixels, bit depth, palette and row padding. It also checks a few hand-worked byte
 * layouts, the same-format copy path, when the result slot is reused or dropped, the recorded keep
 * flag, and that each failed buffer allocation surfaces as EC_MEMORY. MakeSources builds one 5x2
 * image per source format from the shared kColors list. Expected is an independent model of each
 * target's rounding, and the big loop compares it pixel by pixel with ColorAt on the output. The
 * caller takes ownership of each result through ResultImage.
 */
#include "imaging/processing/image_color.h"
#include "imaging/processing/kernel_buffer.h"
#include "processing_test_util.h"

#include <gtest/gtest.h>

#include <string>

using namespace proctest;

namespace {

// Ten colours, one per pixel of a kW by kH image, so MakeSources and Expected can index them by
// pixel number i.
const std::vector<Rgb> kColors = {{0, 0, 0},     {255, 255, 255}, {200, 100, 50}, {16, 64, 128},
                                  {255, 0, 0},   {0, 0, 255},     {40, 200, 120}, {128, 128, 128},
                                  {96, 8, 240},  {248, 248, 0}};
constexpr int kW = 5;  // odd, so 1- and 4-bit rows end inside a byte
constexpr int kH = 2;

int Intensity(Rgb c) { return (c.r + c.g + c.b) / 3; }
// Models how a colour's 5-bit cell is stretched back to 8 bits. For example, 200 gives 25, then
// 8*25 + 200/35 = 205. The top cell 31 gives 248 + 7 = 255, so white survives.
int Expand5(int v) { return 8 * (v >> 3) + 8 * (v >> 3) / 35; }

// Pairs a test image with a label used in SCOPED_TRACE output.
struct Source {
    std::string name;
    std::unique_ptr<TzalImage> image;
};

// One small image per source format, all showing (a form of) kColors.
std::vector<Source> MakeSources() {
    std::vector<Source> out;
    auto add = [&](std::string name, std::unique_ptr<TzalImage> img) {
        out.push_back({std::move(name), std::move(img)});
    };
    // Builds a second bi-level source with a swapped table, so the conversion has to read the
    // palette rather than treat index 1 as white.
    for (bool inverted : {false, true}) {
        auto bw = MakeImage(kW, kH, IF_BW);
        SetTable(*bw, inverted ? std::vector<Rgb>{{255, 255, 255}, {0, 0, 0}}
                               : std::vector<Rgb>{{0, 0, 0}, {255, 255, 255}});
        // Scatters 0s and 1s. For example, i = 3 gives 7 & 1 = 1, while i = 1 gives 2 & 1 = 0.
        for (int i = 0; i < kW * kH; ++i) PutValue(*bw, i % kW, i / kW, (i * 7 / 3) & 1);
        add(inverted ? "bw-inverted" : "bw", std::move(bw));
    }
    auto grey4 = MakeImage(kW, kH, IF_GREY4);
    grey4->CreateGreyPalette();
    for (int i = 0; i < kW * kH; ++i) PutValue(*grey4, i % kW, i / kW, (i * 3) % 16);
    add("grey4", std::move(grey4));

    auto pal4 = MakeImage(kW, kH, IF_PAL4);
    std::vector<Rgb> table4 = kColors;
    // Pads the table to the 16 entries a 4-bit image needs; the pixels only use indices 0 to 9.
    table4.resize(16, Rgb{10, 20, 30});
    SetTable(*pal4, table4);
    for (int i = 0; i < kW * kH; ++i) PutValue(*pal4, i % kW, i / kW, i);
    add("pal4", std::move(pal4));

    auto grey8 = MakeImage(kW, kH, IF_GREY8);
    grey8->CreateGreyPalette();
    for (int i = 0; i < kW * kH; ++i) PutValue(*grey8, i % kW, i / kW, Intensity(kColors[size_t(i)]));
    add("grey8", std::move(grey8));

    auto pal8 = MakeImage(kW, kH, IF_PAL8);
    std::vector<Rgb> table8(256);
    // The colours sit at index 10 and up, so a conversion that used raw indices as intensities
    // would fail.
    for (size_t i = 0; i < kColors.size(); ++i) table8[10 + i] = kColors[i];
    SetTable(*pal8, table8);
    for (int i = 0; i < kW * kH; ++i) PutValue(*pal8, i % kW, i / kW, 10 + i);
    add("pal8", std::move(pal8));

    for (TzalImageFormat f : {IF_RGB15, IF_RGB16, IF_RGB24, IF_RGBA32}) {
        auto img = MakeImage(kW, kH, f);
        for (int i = 0; i < kW * kH; ++i) PutColor(*img, i % kW, i / kW, kColors[size_t(i)]);
        add("format" + std::to_string(int(f)), std::move(img));
    }
    return out;
}

// What a pixel of colour c shows after conversion to target.
Rgb Expected(TzalImageFormat from, int fromBits, TzalImageFormat target, Rgb c) {
    // Converting to the same format, or from RGBA32 to RGB32, is a plain copy and keeps the colour
    // exactly.
    const bool copy = target == from || (target == IF_RGB32 && from == IF_RGBA32);
    if (copy) return c;
    const int i = Intensity(c);
    switch (target) {
    case IF_RGB24:
    case IF_RGB32:
    case IF_RGBA32: return c;
    case IF_RGB15:
    // The 15- and 16-bit targets keep the top five bits of each channel, with low bits zero; for
    // example, 200 becomes 200 and 100 becomes 96.
    case IF_RGB16: return {c.r >> 3 << 3, c.g >> 3 << 3, c.b >> 3 << 3};
    case IF_GREY8: return {i, i, i};
    case IF_GREY4: {
        // Rounds intensity to the nearest multiple of 17, one of the 16 grey-ramp levels. For
        // example, {200,100,50} has intensity 116, which gives 17*(124/17) = 119.
        const int level = 17 * ((i + 8) / 17);
        return {level, level, level};
    }
    case IF_BW: {
        // Nearer to white than to black, in 8-bit units; white wins ties.
        const Rgb e{Expand5(c.r), Expand5(c.g), Expand5(c.b)};
        const int toBlack = e.r * e.r + e.g * e.g + e.b * e.b;
        const int toWhite = (255 - e.r) * (255 - e.r) + (255 - e.g) * (255 - e.g) + (255 - e.b) * (255 - e.b);
        return toWhite <= toBlack ? Rgb{255, 255, 255} : Rgb{0, 0, 0};
    }
    case IF_PAL4:
    case IF_PAL8: {
        const int targetBits = target == IF_PAL4 ? 4 : 8;
        // When the source has no more colours than the palette can hold, or is bi-level, every
        // colour gets its own entry and is kept unchanged.
        if (fromBits == 1 || fromBits <= targetBits) return c;
        return {Expand5(c.r), Expand5(c.g), Expand5(c.b)};  // one box per colour
    }
    default: return {-1, -1, -1};
    }
}

// Indexes by the format's enum value, so the table's order must follow the enum's order.
int BitsOf(TzalImageFormat f) {
    static constexpr int kBits[] = {1, 4, 4, 8, 8, 16, 16, 24, 32, 32};
    return kBits[f];
}

bool IsGreyRamp(const TzalImage& img) {
    // Expects entries spaced 255/(n-1) apart: steps of 17 for 4 bits and steps of 1 for 8 bits.
    const int n = 1 << img.BitCount();
    for (int i = 0; i < n; ++i) {
        const int v = i * (255 / (n - 1));
        if (!(TableEntry(img, i) == Rgb{v, v, v})) return false;
    }
    return true;
}

}  // namespace

// Every source format to every target format, pixel by pixel.
TEST(ColorConvert, EverySourceToEveryTarget) {
    // Each target is checked against every source, including the same format, so the copy path is
    // covered too.
    const std::vector<Source> sources = MakeSources();
    const TzalImageFormat targets[] = {IF_BW,   IF_GREY4, IF_PAL4,  IF_GREY8, IF_PAL8,
                                       IF_RGB15, IF_RGB16, IF_RGB24, IF_RGB32, IF_RGBA32};
    for (const Source& s : sources) {
        const TzalImageFormat from = s.image->ImageFormat();
        for (TzalImageFormat target : targets) {
            SCOPED_TRACE(s.name + " to format " + std::to_string(int(target)));
            TzalImageColor color;
            color.SetSourceImage(0, s.image.get());
            // ConvertTo returns the result slot, and ResultImage hands that same pointer to the
            // test, which then owns it.
            TzalImage* out = color.ConvertTo(target, false);
            std::unique_ptr<TzalImage> owned(color.ResultImage());
            ASSERT_NE(out, nullptr);
            ASSERT_EQ(out, owned.get());
            EXPECT_EQ(color.Error(), EC_OK);
            ASSERT_EQ(out->BitCount(), BitsOf(target));
            ASSERT_EQ(out->Width(), kW);
            ASSERT_EQ(out->Height(), kH);
            for (int y = 0; y < kH; ++y)
                for (int x = 0; x < kW; ++x) {
                    // The model is fed the colour the source shows, not its raw value, so palette
                    // sources are judged by their table.
                    const Rgb want = Expected(from, s.image->BitCount(), target, ColorAt(*s.image, x, y));
                    const Rgb got = ColorAt(*out, x, y);
                    EXPECT_EQ(got, want) << "pixel " << x << "," << y << " got " << got.r << " " << got.g
                                         << " " << got.b << " want " << want.r << " " << want.g << " "
                                         << want.b;
                }
            if (target == IF_GREY4 || target == IF_GREY8) {
                EXPECT_TRUE(IsGreyRamp(*out));
                EXPECT_EQ(out->ImageFormat(), target);
            }
            // Bits right of the last pixel stay clear in 1- and 4-bit rows.
            if (out->BitCount() == 1 && target != from) {
                // With 5 pixels, a 1-bit row fills bits 7..3 of byte 0, leaving the low three bits
                // as padding.
                for (int y = 0; y < kH; ++y) EXPECT_EQ(out->ScanLine(y)[0] & 0x07, 0);
            }
            if (out->BitCount() == 4 && target != from) {
                // With 5 pixels, a 4-bit row fills bytes 0 and 1 and the high nibble of byte 2.
                for (int y = 0; y < kH; ++y) EXPECT_EQ(out->ScanLine(y)[2] & 0x0F, 0);
            }
        }
    }
}

TEST(ColorConvert, HandCheckedBytes) {
    auto rgb = MakeImage(3, 1, IF_RGB24);
    PutColor(*rgb, 0, 0, {200, 100, 50});
    PutColor(*rgb, 1, 0, {255, 255, 255});
    PutColor(*rgb, 2, 0, {7, 8, 9});
    TzalImageColor color;
    color.SetSourceImage(0, rgb.get());

    // 5-5-5: red 25, green 12, blue 6 -> 0x6586, little-endian.
    std::unique_ptr<TzalImage> w15(color.ConvertTo(IF_RGB15, false));
    ASSERT_TRUE(w15);
    // 200, 100 and 50 shift to 25, 12 and 6, and (25<<10)|(12<<5)|6 = 0x6586.
    EXPECT_EQ(RawValue(*w15, 0, 0), 0x6586);
    EXPECT_EQ(RawValue(*w15, 1, 0), 0x7FFF);
    // {7,8,9} keeps 0, 1 and 1 after the shift, so only the green and blue low bits are set.
    EXPECT_EQ(RawValue(*w15, 2, 0), (1 << 5) | 1);
    // Empties the slot so the next conversion makes a fresh image instead of touching the one w15
    // now owns.
    color.SetResultImage(nullptr);

    // 32 bits: the fourth byte is not written; an alpha target is opaque.
    std::unique_ptr<TzalImage> w32(color.ConvertTo(IF_RGB32, false));
    ASSERT_TRUE(w32);
    // Bytes run blue, green, red, so byte 0 is blue 50 and byte 2 is red 200.
    EXPECT_EQ(w32->ScanLine(0)[0], 50);
    EXPECT_EQ(w32->ScanLine(0)[2], 200);
    EXPECT_EQ(w32->ScanLine(0)[3], 0);
    color.SetResultImage(nullptr);
    std::unique_ptr<TzalImage> wa(color.ConvertTo(IF_RGBA32, false));
    ASSERT_TRUE(wa);
    EXPECT_EQ(wa->ScanLine(0)[3], 255);
    color.SetResultImage(nullptr);

    // A 15-bit pixel with bit 15 set is the same colour.
    auto w = MakeImage(2, 1, IF_RGB15);
    PutValue(*w, 0, 0, 0x6586);
    PutValue(*w, 1, 0, 0x8000 | 0x6586);
    color.SetSourceImage(0, w.get());
    std::unique_ptr<TzalImage> p8(color.ConvertTo(IF_PAL8, false));
    ASSERT_TRUE(p8);
    EXPECT_EQ(RawValue(*p8, 0, 0), RawValue(*p8, 1, 0));
    // A 16-bit source has more colours than 8 bits can hold, so the palette entry is the Expand5
    // cell of (25,12,6), which is (205,98,49).
    EXPECT_EQ(ColorAt(*p8, 0, 0), (Rgb{25 * 8 + 5, 12 * 8 + 2, 6 * 8 + 1}));
    color.SetResultImage(nullptr);
    std::unique_ptr<TzalImage> e24(color.ConvertTo(IF_RGB24, false));
    ASSERT_TRUE(e24);
    // Byte 5 is the red byte of pixel 1, the pixel with bit 15 set.
    EXPECT_EQ(e24->ScanLine(0)[5], 200);  // 25 << 3
    color.SetResultImage(nullptr);

    // Bi-level white into 16 bits fills both bytes.
    auto bw = MakeImage(9, 1, IF_BW);
    SetTable(*bw, {{0, 0, 0}, {255, 255, 255}});
    // Pixel 8 falls in the second byte of the row, so the conversion must carry on past a byte
    // boundary.
    PutValue(*bw, 8, 0, 1);
    color.SetSourceImage(0, bw.get());
    std::unique_ptr<TzalImage> b16(color.ConvertTo(IF_RGB16, false));
    ASSERT_TRUE(b16);
    EXPECT_EQ(RawValue(*b16, 0, 0), 0);
    EXPECT_EQ(RawValue(*b16, 8, 0), 0xFFFF);
}

TEST(ColorConvert, SameFormatIsACopy) {
    for (TzalImageFormat f : {IF_BW, IF_PAL8, IF_RGB24}) {
        auto src = MakeImage(10, 3, f);
        // Writes an arbitrary byte pattern so SamePixels can tell a real copy from a blank image.
        src->ScanLine(1)[0] = 0xA5;
        if (f == IF_PAL8) SetTable(*src, {{1, 2, 3}, {4, 5, 6}});
        TzalImageColor color;
        color.SetSourceImage(0, src.get());
        std::unique_ptr<TzalImage> out(color.ConvertTo(f, true));
        ASSERT_TRUE(out);
        EXPECT_TRUE(SamePixels(*out, *src));
        EXPECT_FALSE(color.KeepWindowsColors());  // a copy does not record the flag
    }
    auto wide = MakeImage(4, 2, IF_RGBA32);
    // An alpha byte of 77 has to survive the RGBA32-to-RGB32 copy, unlike the zero fourth byte an
    // RGB24 source leaves.
    wide->ScanLine(0)[3] = 77;
    TzalImageColor color;
    color.SetSourceImage(0, wide.get());
    std::unique_ptr<TzalImage> out(color.ConvertTo(IF_RGB32, false));
    ASSERT_TRUE(out);
    EXPECT_EQ(out->ScanLine(0)[3], 77);
}

TEST(ColorConvert, ResultReusedOrDropped) {
    auto src = RandomImage(6, 4, IF_RGB24, 1);
    TzalImageColor color;
    EXPECT_EQ(color.ConvertTo(IF_RGB16, false), nullptr);  // no source: the result slot as it is
    auto mine = MakeImage(6, 4, IF_RGB16);
    color.SetResultImage(mine.get());
    EXPECT_EQ(color.ConvertTo(IF_RGB16, false), mine.get());  // still no source

    color.SetSourceImage(0, src.get());
    EXPECT_EQ(color.ConvertTo(IF_RGB16, false), mine.get());  // right format and size: written
    // ScanLine(3)[17] is the red byte of pixel 5 (5*3 + 2), cut to its top five bits.
    EXPECT_EQ(ColorAt(*mine, 5, 3).r, src->ScanLine(3)[17] >> 3 << 3);

    // A 32-bit image reports IF_RGBA32 yet fits an IF_RGB32 conversion.
    auto wide = MakeImage(6, 4, IF_RGBA32);
    color.SetResultImage(wide.get());
    // The slot is kept because a 32-bit image counts as a match for IF_RGB32.
    EXPECT_EQ(color.ConvertTo(IF_RGB32, false), wide.get());

    // Wrong width: dropped, not deleted; a new result is made.
    auto narrow = MakeImage(5, 4, IF_RGB16);
    color.SetResultImage(narrow.get());
    std::unique_ptr<TzalImage> made(color.ConvertTo(IF_RGB16, false));
    ASSERT_TRUE(made);
    EXPECT_NE(made.get(), narrow.get());
    EXPECT_EQ(made->Width(), 6);
    // The dropped image is neither freed nor emptied, since the test still owns it.
    EXPECT_FALSE(narrow->Empty());
    EXPECT_EQ(narrow->Width(), 5);
    // The made result stays in the slot for the next call.
    EXPECT_EQ(color.ConvertTo(IF_RGB16, false), made.get());

    // Wrong format: dropped too.
    color.SetResultImage(mine.get());
    std::unique_ptr<TzalImage> pal(color.ConvertTo(IF_PAL8, false));
    EXPECT_NE(pal.get(), mine.get());
    EXPECT_EQ(pal->BitCount(), 8);

    // An empty source gives nullptr.
    TzalImage empty;
    TzalImageColor other;
    other.SetSourceImage(0, &empty);
    // Takes whatever the untouched slot holds before the conversion, so both are released at the
    // end of the test.
    std::unique_ptr<TzalImage> blank(other.ResultImage());
    EXPECT_EQ(other.ConvertTo(IF_RGB24, false), nullptr);
    blank.reset(other.ResultImage());  // the empty image it made is the caller's
}

TEST(ColorConvert, RecordsKeepWindowsColors) {
    auto src = RandomImage(4, 4, IF_RGB24, 2);
    TzalImageColor color;
    color.SetSourceImage(0, src.get());
    std::unique_ptr<TzalImage> a(color.ConvertTo(IF_PAL8, true));
    // The flag records the bool given to the last converting call, so it reads false after the
    // next call below.
    EXPECT_TRUE(color.KeepWindowsColors());
    color.SetResultImage(nullptr);
    std::unique_ptr<TzalImage> b(color.ConvertTo(IF_RGB15, false));
    EXPECT_FALSE(color.KeepWindowsColors());
}

TEST(ColorConvert, EveryBufferFailureGivesMemoryError) {
    for (TzalImageFormat target : {IF_PAL8, IF_BW, IF_GREY4, IF_RGB24}) {
        auto src = RandomImage(7, 5, IF_RGBA32, 3);
        bool succeeded = false;
        // Fails allocation n for n = 1, 2, ... until a run gets through, so each allocation
        // ConvertTo makes is failed once.
        for (int n = 1; n < 20 && !succeeded; ++n) {
            SCOPED_TRACE("allocation " + std::to_string(n));
            TzalImageColor color;
            color.SetSourceImage(0, src.get());
            processing::testhooks::FailNthAllocation(n);
            TzalImage* out = color.ConvertTo(target, true);
            // Resets the hook right away so the test's own cleanup and checks allocate normally.
            processing::testhooks::FailNthAllocation(0);
            std::unique_ptr<TzalImage> owned(color.ResultImage());
            if (out) {
                succeeded = true;
                EXPECT_EQ(color.Error(), EC_OK);
            } else {
                EXPECT_EQ(color.Error(), EC_MEMORY);
            }
        }
        // The conversion must need fewer than 20 allocations, or no run succeeds.
        EXPECT_TRUE(succeeded);
    }
}
