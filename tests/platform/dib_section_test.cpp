/*
 * Checks the platform layer's Windows-style bitmap and memory calls. CreateDIBSection returns
 * zeroed, 64-byte aligned pixels behind a tracked handle, reports failures through GetLastError as
 * errno values, and sizes colour tables from the bit count. UniqueSection wraps a handle so that
 * exactly one owner deletes it, and CreateDIBSectionOver turns a GlobalAlloc block into a section
 * without moving its rows. LiveSectionCount and LiveGlobalCount confirm that each test leaves
 * nothing allocated.
 */
#include "platform/color_table.h"
#include "platform/date_time.h"
#include "platform/dib_section.h"
#include "platform/global_memory.h"
#include "platform/last_error.h"
#include "platform/rounding.h"
#include "platform/unique_section.h"

#include <cerrno>
#include <cstdint>
#include <gtest/gtest.h>
#include <utility>

using namespace platform;

namespace {
// Builds a header with only width, height and bit count set; compression, image size and colours
// stay zero for the callee to work out.
BITMAPINFO Header(int w, int h, int bits) {
    BITMAPINFO info{};
    info.bmiHeader.biWidth = w;
    info.bmiHeader.biHeight = h;
    info.bmiHeader.biBitCount = uint16_t(bits);
    return info;
}
}  // namespace

TEST(DibSection, CreatesZeroedAlignedMemoryAndCountsLiveSections) {
    const size_t before = LiveSectionCount();
    BITMAPINFO info = Header(5, 3, 24);
    void* bits = nullptr;
    HBITMAP h = CreateDIBSection(&info, &bits);
    ASSERT_TRUE(h);
    // Pixel memory starts on a 64-byte boundary.
    EXPECT_EQ(reinterpret_cast<uintptr_t>(bits) % 64, 0u);
    DIBSECTION ds;
    ASSERT_TRUE(GetDIBSection(h, &ds));
    // 5 pixels of 3 bytes make 15, padded to a 16-byte stride; 3 rows make the 48 bytes of
    // biSizeImage.
    EXPECT_EQ(ds.dsBm.bmWidthBytes, 16);
    EXPECT_EQ(ds.dsBmih.biSizeImage, 48u);
    for (int i = 0; i < 48; ++i) EXPECT_EQ(static_cast<uint8_t*>(bits)[i], 0);
    EXPECT_EQ(LiveSectionCount(), before + 1);
    EXPECT_TRUE(DeleteObject(h));
    EXPECT_EQ(LiveSectionCount(), before);
    // A deleted handle is recognised as dead, so a second DeleteObject fails instead of freeing
    // twice.
    EXPECT_FALSE(GetDIBSection(h, &ds)) << "a dead handle is detected";
    EXPECT_FALSE(DeleteObject(h));
    EXPECT_FALSE(GetDIBSection(HBITMAP{0xDEADBEEF}, &ds)) << "a foreign handle is detected";
}

TEST(DibSection, RefusesBadSizesBeforeAllocating) {
    struct Case {
        int w, h, bits;
        uint32_t error;
    } cases[] = {
        {0, 1, 8, EINVAL}, {1, 0, 8, EINVAL}, {-3, 1, 8, EINVAL}, {1, 1, 7, EINVAL},
        {100000, 100000, 32, ENOMEM}, {0x7FFFFFFF, 0x7FFFFFFF, 32, ENOMEM},
    };
    // Zero or negative sizes and a bit count of 7 give EINVAL, while sizes whose byte count is
    // beyond the section limit give ENOMEM.
    for (const Case& c : cases) {
        BITMAPINFO info = Header(c.w, c.h, c.bits);
        // bits starts non-null so the test can see a failed call reset it to nullptr.
        void* bits = reinterpret_cast<void*>(1);
        EXPECT_FALSE(CreateDIBSection(&info, &bits)) << c.w << "x" << c.h;
        EXPECT_EQ(bits, nullptr);
        EXPECT_EQ(GetLastError(), c.error);
    }
}

TEST(DibSection, ColorTableFollowsBitCount) {
    BITMAPINFO info = Header(2, 2, 4);
    for (int i = 0; i < 16; ++i) info.bmiColors[i] = RGBQUAD{uint8_t(i), 0, 0, 0};
    void* bits;
    HBITMAP h = CreateDIBSection(&info, &bits);
    // A 4-bit section has a 16-entry table, so asking for 256 entries copies only 16.
    EXPECT_EQ(DIBColorCount(h), 16);
    RGBQUAD out[256];
    EXPECT_EQ(GetDIBColorTable(h, 0, 256, out), 16);
    EXPECT_EQ(out[15].rgbBlue, 15);
    RGBQUAD red{0, 0, 255, 0};
    // Writing 4 entries from index 15 stops at the table's end and reports the 1 entry written;
    // RGBQUAD is blue, green, red, so {0,0,255} is red.
    EXPECT_EQ(SetDIBColorTable(h, 15, 4, &red), 1);
    GetDIBColorTable(h, 15, 1, out);
    EXPECT_EQ(out[0], red);
    DeleteObject(h);
}

TEST(Rounding, TiesGoToEven) {
    // Round sends exact halves to the even neighbour, Trunc drops the fraction toward zero, and
    // ClampByte pins values to 0..255.
    EXPECT_EQ(Round(0.5), 0);
    EXPECT_EQ(Round(1.5), 2);
    EXPECT_EQ(Round(2.5), 2);
    EXPECT_EQ(Round(-2.5), -2);
    EXPECT_EQ(Trunc(-2.7), -2);
    EXPECT_EQ(ClampByte(300), 255);
    EXPECT_EQ(ClampByte(-1), 0);
}

TEST(DateTime, CountsDaysFrom1899_12_30) {
    // Dates are day counts with 1899-12-30 as day 0, so 1900-01-01 is day 2 and noon adds 0.5 to
    // day 36526.
    EXPECT_EQ(EncodeDateTime(1899, 12, 30), 0.0);
    EXPECT_EQ(EncodeDateTime(1900, 1, 1), 2.0);
    EXPECT_DOUBLE_EQ(EncodeDateTime(2000, 1, 1, 12), 36526.5);
    int y, m, d, hh, mm, ss, ms;
    // A leap-day timestamp down to 250 ms survives encoding and decoding.
    ASSERT_TRUE(DecodeDateTime(EncodeDateTime(2024, 2, 29, 23, 59, 58, 250), y, m, d, hh, mm, ss, ms));
    EXPECT_EQ(y, 2024);
    EXPECT_EQ(m, 2);
    EXPECT_EQ(d, 29);
    EXPECT_EQ(hh, 23);
    EXPECT_EQ(mm, 59);
    EXPECT_EQ(ss, 58);
    EXPECT_EQ(ms, 250);
    // A value far outside the calendar range makes DecodeDateTime return false.
    EXPECT_FALSE(DecodeDateTime(1e12, y, m, d, hh, mm, ss, ms));
}

TEST(ColorTable, GreyRamps) {
    // GreyRamp(n) spreads n greys evenly from 0 to 255: with 16 entries the step is 255/15 = 17,
    // with 2 they are black and white, and with 256 entry i is i.
    EXPECT_EQ(GreyRamp(2)[1], (RGBQUAD{255, 255, 255, 0}));
    EXPECT_EQ(GreyRamp(16)[15], (RGBQUAD{255, 255, 255, 0}));
    EXPECT_EQ(GreyRamp(16)[1].rgbRed, 17);
    EXPECT_EQ(GreyRamp(256)[200].rgbGreen, 200);
}

TEST(UniqueSection, DeletesWhatItOwnsExactlyOnce) {
    const size_t before = LiveSectionCount();
    HBITMAP handle;
    {
        const BITMAPINFO info = Header(7, 3, 8);
        // Create makes the section and records its pixel pointer, which matches what GetDIBSection
        // reports.
        UniqueSection a = UniqueSection::Create(&info);
        ASSERT_TRUE(a);
        handle = a.Get();
        DIBSECTION ds;
        ASSERT_TRUE(GetDIBSection(handle, &ds));
        EXPECT_EQ(a.Bits(), ds.dsBm.bmBits);

        UniqueSection b = std::move(a);  // the duty to delete moves along
        EXPECT_FALSE(a);
        EXPECT_EQ(b.Get(), handle);
        EXPECT_EQ(b.Bits(), ds.dsBm.bmBits);

        UniqueSection c;
        c = std::move(b);
        c = std::move(c);  // moving onto itself keeps the section
        EXPECT_TRUE(IsDIBSection(handle));
        c.Reset(handle);   // taking the one it holds deletes nothing
        EXPECT_TRUE(IsDIBSection(handle));
        EXPECT_EQ(LiveSectionCount(), before + 1);
    }
    // Leaving the scope deletes the one live section through c; a and b were moved from and delete
    // nothing.
    EXPECT_FALSE(IsDIBSection(handle));
    EXPECT_EQ(LiveSectionCount(), before);
}

TEST(UniqueSection, ReleaseHandsOverAndResetReplaces) {
    const size_t before = LiveSectionCount();
    const BITMAPINFO info = Header(4, 4, 24);
    UniqueSection owner = UniqueSection::Create(&info);
    // Release hands out the handle and empties the owner, pixel pointer included, without
    // deleting.
    const HBITMAP given = owner.Release();
    EXPECT_FALSE(owner);
    EXPECT_EQ(owner.Bits(), nullptr);
    ASSERT_TRUE(IsDIBSection(given)) << "released, not deleted";

    // Adopting a handle finds its pixels; taking another deletes the first.
    UniqueSection adopted(given);
    ASSERT_NE(adopted.Bits(), nullptr);
    const HBITMAP second = UniqueSection::Create(&info).Release();
    // Reset with a new handle deletes the old one first, and Reset with no argument deletes the
    // current one.
    adopted.Reset(second);
    EXPECT_FALSE(IsDIBSection(given));
    EXPECT_EQ(adopted.Get(), second);
    adopted.Reset();
    EXPECT_FALSE(IsDIBSection(second));
    EXPECT_EQ(LiveSectionCount(), before);
}

TEST(UniqueSection, FailedCreationIsEmptyAndSaysWhy) {
    struct Case {
        int width, height, bits, error;
    } cases[] = {
        {0, 5, 8, EINVAL},      // no width
        {5, 5, 3, EINVAL},      // no such bit count
        {1 << 20, 1 << 14, 32, ENOMEM},  // beyond the section cap
    };
    // Each failure leaves an empty object with no pixels, and GetLastError carries the reason; the
    // last case asks for 2^20 × 2^14 × 4 = 2^36 bytes.
    for (const Case& c : cases) {
        const BITMAPINFO info = Header(c.width, c.height, c.bits);
        UniqueSection s = UniqueSection::Create(&info);
        EXPECT_FALSE(s) << c.width << "x" << c.height << "x" << c.bits;
        EXPECT_EQ(s.Bits(), nullptr);
        EXPECT_EQ(GetLastError(), uint32_t(c.error));
    }
    // Wrapping a null handle gives an empty owner.
    UniqueSection null{HBITMAP{}};
    EXPECT_FALSE(null);
}

// A packed image's block becomes a section without its rows moving, small
// blocks and page-sized ones alike; rows that do not lie wholly in the block
// on a 4-byte boundary leave it with the caller.
TEST(DibSection, TakesOverAPackedImagesBlock) {
    // Both sections and global blocks are counted, so the test can show that no case leaves either
    // behind.
    const size_t sectionsBefore = LiveSectionCount(), blocksBefore = LiveGlobalCount();
    struct Case {
        int w, h;
        uint64_t offset;
        bool taken;
    } cases[] = {
        {5, 3, 40, true},          // rows of 16 bytes after a 40-byte header
        {1000, 700, 40, true},     // a large block, from the large-block allocator
        {5, 3, 42, false},         // rows off the 4-byte boundary
        {5, 3, 48, false},         // rows running past the block
    };
    for (const Case& c : cases) {
        BITMAPINFO info = Header(c.w, c.h, 24);
        // The block is 40 header bytes plus the padded pixel size, so the 5x3 case is 40 + 48 = 88
        // bytes, and offset 48 would need 96.
        const uint64_t pixels = SectionBytes(info.bmiHeader);
        HGLOBAL block = GlobalAlloc(GHND, 40 + pixels);
        ASSERT_NE(block, nullptr);
        auto* memory = static_cast<uint8_t*>(GlobalLock(block));
        // Each byte gets the low byte of i*7, so a moved or rewritten row would show up; the
        // GlobalSize check keeps the writes inside the block.
        for (uint64_t i = 0; i < pixels && 40 + i < GlobalSize(block); ++i) memory[40 + i] = uint8_t(i * 7);
        GlobalUnlock(block);
        void* bits = nullptr;
        const HBITMAP section = CreateDIBSectionOver(block, c.offset, &info, &bits);
        EXPECT_EQ(bool(section), c.taken) << c.w << "x" << c.h << " at " << c.offset;
        if (!c.taken) {
            EXPECT_EQ(GetLastError(), uint32_t(EINVAL));
            EXPECT_EQ(bits, nullptr);
            // On refusal the block keeps its full size, and the caller must free it.
            EXPECT_EQ(GlobalSize(block), 40 + pixels) << "the block stays the caller's";
            EXPECT_TRUE(GlobalFree(block));
            continue;
        }
        EXPECT_EQ(bits, memory + c.offset) << "the rows stay where they were";
        // On success the section owns the block's memory: the global handle reports size 0 and
        // cannot be freed, and DeleteObject alone releases the pixels.
        EXPECT_EQ(GlobalSize(block), 0u) << "the block's handle is gone";
        EXPECT_FALSE(GlobalFree(block));
        DIBSECTION ds;
        ASSERT_TRUE(GetDIBSection(section, &ds));
        EXPECT_EQ(ds.dsBm.bmBits, bits);
        EXPECT_EQ(ds.dsBmih.biSizeImage, pixels);
        // The last pixel byte still holds its pattern, so the rows were adopted in place.
        EXPECT_EQ(static_cast<uint8_t*>(bits)[pixels - 1], uint8_t((pixels - 1) * 7));
        EXPECT_TRUE(DeleteObject(section));
    }
    EXPECT_EQ(LiveSectionCount(), sectionsBefore);
    EXPECT_EQ(LiveGlobalCount(), blocksBefore);
}
