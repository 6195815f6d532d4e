/*
 * Checks the bit-level copying behind TzalImage regions. CopyRowBits moves runs of bits, highest
 * bit of each byte first, between any offsets. CopyRegion cuts a clamped rectangle into a new or
 * given image and clears the row padding. PasteRegion writes a whole source image at a position,
 * clipping to the target and leaving padding bits alone. Results are compared pixel by pixel with
 * RawPixel, and OnChange counts show when a call reports a change.
 */
#include "common/image_fixtures.h"
#include "imaging/model/bit_rows.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <vector>

using namespace platform;
using testsupport::FillRandom;
using testsupport::MakeImage;
using testsupport::RawPixel;

namespace {

constexpr int kRegionBitCounts[] = {1, 4, 8, 16, 24, 32};

// Every pixel of dest equals the source pixel at (left + x, top + y), and
// the bits of each row past the region's width are 0.
void ExpectRegion(const TzalImage& src, const TzalImage& dest, int left, int top, int w, int h) {
    ASSERT_EQ(dest.Width(), w);
    ASSERT_EQ(dest.Height(), h);
    ASSERT_EQ(dest.BitCount(), src.BitCount());
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x)
            ASSERT_EQ(RawPixel(dest, x, y), RawPixel(src, left + x, top + y))
                << src.BitCount() << " bits, pixel " << x << "," << y << " of region at " << left;
        const uint8_t* row = dest.ScanLine(y);
        // Rows are padded to LongWidth bytes; bits from w * BitCount to the end of the row must be
        // zero, with bit 0 being the high bit of byte 0.
        for (int64_t bit = int64_t(w) * dest.BitCount(); bit < dest.LongWidth() * 8; ++bit)
            ASSERT_EQ((row[bit >> 3] >> (7 - (bit & 7))) & 1, 0) << "padding bit " << bit;
    }
}

}  // namespace

// The reference moves one bit at a time; offsets up to 15 and counts up to 40 reach at most bit
// 54, inside the 8-byte buffers.
TEST(CopyRowBits, MatchesBitByBitCopyForEveryOffset) {
    std::mt19937 random(5);
    uint8_t src[8], dst[8], expected[8];
    for (int srcBit = 0; srcBit < 16; ++srcBit) {
        for (int dstBit = 0; dstBit < 16; ++dstBit) {
            for (int count = 0; count <= 40; ++count) {
                for (auto& b : src) b = uint8_t(random());
                for (auto& b : dst) b = uint8_t(random());
                std::memcpy(expected, dst, 8);
                for (int i = 0; i < count; ++i) {
                    const int s = srcBit + i, d = dstBit + i;
                    const int bit = (src[s >> 3] >> (7 - (s & 7))) & 1;
                    expected[d >> 3] = uint8_t((expected[d >> 3] & ~(0x80 >> (d & 7))) | (bit << (7 - (d & 7))));
                }
                CopyRowBits(src, srcBit, dst, dstBit, count);
                ASSERT_EQ(std::memcmp(dst, expected, 8), 0) << srcBit << " " << dstBit << " " << count;
            }
        }
    }
}

// Left 0 to 9 covers every 1-bit phase within a byte and one past it, both 4-bit nibble parities,
// and odd and even widths; width 37 - left runs to the right edge.
TEST(CopyRegion, EveryBitCountShiftAndParity) {
    for (int bits : kRegionBitCounts) {
        auto src = MakeImage(37, 6, bits);
        FillRandom(*src, uint32_t(bits));
        // Every 1-bit shift (left 0..8), both 4-bit parities, odd and even widths.
        for (int left = 0; left <= 9; ++left) {
            for (int w : {1, 2, 5, 8, 13, 37 - left}) {
                if (left + w > 37) continue;
                // Right and bottom are inclusive: {left, 1, left + w - 1, 4} yields w columns and
                // rows 1 to 4.
                auto dest = src->CopyRegion(TRect{left, 1, left + w - 1, 4});
                ASSERT_TRUE(dest);
                ExpectRegion(*src, *dest, left, 1, w, 4);
            }
        }
    }
}

TEST(CopyRegion, WholeRowsAndInclusiveRightBottom) {
    for (int bits : kRegionBitCounts) {
        auto src = MakeImage(13, 5, bits);
        FillRandom(*src, 77);
        // (0, 0, Width, Height): Right and Bottom are clamped to the last pixel.
        auto whole = src->CopyRegion(TRect{0, 0, 13, 5});
        ASSERT_TRUE(whole);
        ExpectRegion(*src, *whole, 0, 0, 13, 5);
        // Full-width rows 2 to 3 give a 13 x 2 copy.
        auto rows = src->CopyRegion(TRect{0, 2, 12, 3});
        ASSERT_TRUE(rows);
        ExpectRegion(*src, *rows, 0, 2, 13, 2);
    }
}

TEST(CopyRegion, FourBitFromOddColumn) {
    auto src = MakeImage(12, 1, 4);
    uint8_t* row = src->ScanLine(0);
    const uint8_t pixels[6] = {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB};  // pixel i has value i
    std::memcpy(row, pixels, 6);
    // Columns 3 to 7 pack as 0x34, 0x56, then 7 in the high nibble with the unused low nibble
    // cleared.
    auto dest = src->CopyRegion(TRect{3, 0, 7, 0});
    ASSERT_TRUE(dest);
    const uint8_t* out = dest->ScanLine(0);
    EXPECT_EQ(out[0], 0x34);
    EXPECT_EQ(out[1], 0x56);
    EXPECT_EQ(out[2], 0x70);
}

TEST(CopyRegion, NewImageTakesFormatTableAndResolution) {
    auto src = MakeImage(10, 10, 8);
    FillRandom(*src, 3);
    src->SetXResolution(3780);
    auto dest = src->CopyRegion(TRect{2, 2, 5, 5});
    ASSERT_TRUE(dest);
    EXPECT_EQ(dest->ImageFormat(), IF_PAL8);
    EXPECT_TRUE(dest->HasPalette());
    // All 256 four-byte palette entries must match.
    EXPECT_EQ(std::memcmp(dest->BitmapInfo()->bmiColors, src->BitmapInfo()->bmiColors, 1024), 0);
    EXPECT_EQ(dest->Pixel(0, 0), src->Pixel(2, 2));
    EXPECT_EQ(dest->XResolution(), 3780);

    auto rgb15 = MakeImage(4, 4, 16);
    rgb15->SetImageFormat(IF_RGB15);
    auto copy15 = rgb15->CopyRegion(TRect{0, 0, 1, 1});
    ASSERT_TRUE(copy15);
    EXPECT_EQ(copy15->ImageFormat(), IF_RGB15);
}

// Rectangles clamp to the image: {-5, -3, 4, 2} keeps columns 0 to 4 and rows 0 to 2, a 5 x 3
// copy.
TEST(CopyRegion, HostileRectanglesCopyOnlyWhatLiesInside) {
    struct Case {
        TRect rect;
        int left, top, w, h;  // expected region; w == 0: nothing
    } cases[] = {
        {{-5, -3, 4, 2}, 0, 0, 5, 3},
        {{6, 7, 2, 1}, 2, 1, 5, 7},  // reversed corners are normalised
        {{INT_MIN, INT_MIN, INT_MAX, INT_MAX}, 0, 0, 10, 8},
        {{8, 6, 100, 100}, 8, 6, 2, 2},
        {{10, 0, 20, 5}, 0, 0, 0, 0},   // right of the image
        {{-20, -20, -1, -1}, 0, 0, 0, 0},
        {{0, 8, 9, 8}, 0, 0, 0, 0},     // below the last row
        {{INT_MAX, INT_MAX, INT_MAX, INT_MAX}, 0, 0, 0, 0},
    };
    for (int bits : kRegionBitCounts) {
        auto src = MakeImage(10, 8, bits);
        FillRandom(*src, 11);
        for (const Case& c : cases) {
            auto dest = src->CopyRegion(c.rect);
            // An empty result gives a null image, and copying into a given image leaves it empty
            // with no OnChange call.
            if (c.w == 0) {
                EXPECT_FALSE(dest) << c.rect.Left;
                TzalImage given;
                int changes = 0;
                given.OnChange = [&](TzalImage*) { ++changes; };
                src->CopyRegion(given, c.rect);
                EXPECT_TRUE(given.Empty());
                EXPECT_EQ(changes, 0);
                continue;
            }
            ASSERT_TRUE(dest) << c.rect.Left;
            ExpectRegion(*src, *dest, c.left, c.top, c.w, c.h);
        }
    }
}

TEST(CopyRegion, IntoGivenImageResizesAndConverts) {
    auto src = MakeImage(20, 10, 4);
    FillRandom(*src, 21);
    TzalImage dest;
    src->CopyRegion(dest, TRect{3, 2, 9, 6});
    ExpectRegion(*src, dest, 3, 2, 7, 5);
    // Reused with leftover bits: the new region's padding is still cleared.
    dest.FillAll(0xFF);
    src->CopyRegion(dest, TRect{1, 0, 7, 4});
    ExpectRegion(*src, dest, 1, 0, 7, 5);
    // Copying a region of an image into itself.
    auto self = MakeImage(9, 9, 1);
    FillRandom(*self, 4);
    // The reference is taken first because copying into itself overwrites the source pixels.
    auto reference = self->CopyRegion(TRect{0, 0, 8, 8});
    self->CopyRegion(*self, TRect{3, 2, 7, 6});
    ExpectRegion(*reference, *self, 3, 2, 5, 5);
}

// Only the rectangle's Left and Top are used; positions from -12 to 30 put the 11 x 4 source
// wholly outside, partly outside and inside the 23 x 9 target.
TEST(PasteRegion, EveryBitCountAndPositionAgainstReference) {
    for (int bits : kRegionBitCounts) {
        auto source = MakeImage(11, 4, bits);
        FillRandom(*source, 100 + bits);
        for (int left : {-12, -9, -3, -1, 0, 1, 2, 3, 5, 7, 8, 9, 15, 20, 22, 30}) {
            for (int top : {-5, -2, 0, 3, 7}) {
                auto target = MakeImage(23, 9, bits);
                FillRandom(*target, 7);
                auto before = target->CopyRegion(TRect{0, 0, 22, 8});
                std::vector<uint8_t> memory(target->Bits(),
                                            target->Bits() + target->BitmapInfo()->bmiHeader.biSizeImage);
                int changes = 0;
                target->OnChange = [&](TzalImage*) { ++changes; };
                target->PasteRegion(source.get(), TRect{left, top, 0, 0});
                // OnChange fires once per paste, even when the source lands wholly outside.
                EXPECT_EQ(changes, 1);
                for (int y = 0; y < 9; ++y) {
                    for (int x = 0; x < 23; ++x) {
                        const bool inside = x >= left && x < left + 11 && y >= top && y < top + 4;
                        const uint32_t expected =
                            inside ? RawPixel(*source, x - left, y - top) : RawPixel(*before, x, y);
                        ASSERT_EQ(RawPixel(*target, x, y), expected)
                            << bits << " bits at " << left << "," << top << " pixel " << x << "," << y;
                    }
                    // Nothing beyond the row's last pixel changes.
                    const uint8_t* row = target->ScanLine(y);
                    // Memory rows are stored bottom-up, so scanline y of the 9-row target sits at
                    // memory row 8 - y in the saved copy.
                    const uint8_t* old = memory.data() + (8 - y) * target->LongWidth();
                    for (int64_t bit = 23LL * bits; bit < target->LongWidth() * 8; ++bit)
                        ASSERT_EQ((row[bit >> 3] >> (7 - (bit & 7))) & 1, (old[bit >> 3] >> (7 - (bit & 7))) & 1);
                }
            }
        }
    }
}

// Null, empty and different-depth sources (24 bits onto 8) are ignored, with no change event.
TEST(PasteRegion, IgnoresMissingEmptyAndMismatchedSources) {
    auto target = MakeImage(8, 8, 8);
    FillRandom(*target, 1);
    const std::vector<uint8_t> before(target->Bits(), target->Bits() + target->BitmapInfo()->bmiHeader.biSizeImage);
    int changes = 0;
    target->OnChange = [&](TzalImage*) { ++changes; };
    TzalImage empty;
    auto other = MakeImage(4, 4, 24);
    target->PasteRegion(nullptr, TRect{});
    target->PasteRegion(&empty, TRect{});
    target->PasteRegion(other.get(), TRect{});
    EXPECT_EQ(changes, 0);
    EXPECT_EQ(std::memcmp(before.data(), target->Bits(), before.size()), 0);
    // Pasting an image onto itself reads from a copy.
    target->PasteRegion(target.get(), TRect{2, 2, 0, 0});
    // At 8 bits each pixel is one byte: target (2, 2) takes old (0, 0) at memory row 7, byte 0,
    // and (7, 7) takes old (5, 5) at memory row 2, byte 5.
    EXPECT_EQ(RawPixel(*target, 2, 2), before[7 * target->LongWidth() + 0]);
    EXPECT_EQ(RawPixel(*target, 7, 7), before[2 * target->LongWidth() + 5]);
}

// Positions near INT_MIN and INT_MAX and just past each edge must write no byte, so the offset
// arithmetic has to stay in range.
TEST(PasteRegion, ExtremePositionsWriteNothingOutside) {
    for (int bits : kRegionBitCounts) {
        auto source = MakeImage(5, 5, bits);
        FillRandom(*source, 2);
        auto target = MakeImage(6, 6, bits);
        FillRandom(*target, 3);
        const std::vector<uint8_t> before(target->Bits(), target->Bits() + target->BitmapInfo()->bmiHeader.biSizeImage);
        for (TRect at : {TRect{INT_MIN, INT_MIN, 0, 0}, TRect{INT_MAX, INT_MAX, 0, 0}, TRect{INT_MAX - 2, 0, 0, 0},
                         TRect{0, INT_MIN + 1, 0, 0}, TRect{-5, -5, 0, 0}, TRect{6, 0, 0, 0}})
            target->PasteRegion(source.get(), at);
        EXPECT_EQ(std::memcmp(before.data(), target->Bits(), before.size()), 0) << bits;
    }
}
