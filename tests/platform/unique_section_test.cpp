/*
 * Tests UniqueSection, a single owner of one DIB section handle. Create makes a section from a
 * BITMAPINFO, moves and Reset pass or replace ownership, Release gives it up undeleted, and
 * destruction deletes it. LiveSectionCount is read before and after each test to show that no
 * section is leaked or deleted twice.
 */
#include "platform/dib_section.h"
#include "platform/last_error.h"
#include "platform/unique_section.h"

#include <cerrno>
#include <gtest/gtest.h>
#include <utility>

using namespace platform;

namespace {

// Only width, height and bit count are set; every other header field stays zero.
BITMAPINFO Header(int w, int h, int bits) {
    BITMAPINFO info{};
    info.bmiHeader.biWidth = w;
    info.bmiHeader.biHeight = h;
    info.bmiHeader.biBitCount = uint16_t(bits);
    return info;
}

}  // namespace

TEST(UniqueSection, DeletesWhatItOwnsExactlyOnce) {
    const size_t before = LiveSectionCount();
    HBITMAP handle;
    {
        const BITMAPINFO info = Header(7, 3, 8);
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
        // Exactly one section exists across the three owners, since each move leaves its source
        // empty.
        EXPECT_EQ(LiveSectionCount(), before + 1);
    }
    // Leaving the scope destroys a, b and c, but only c still owns the handle, so it is deleted
    // once.
    EXPECT_FALSE(IsDIBSection(handle));
    EXPECT_EQ(LiveSectionCount(), before);
}

TEST(UniqueSection, ReleaseHandsOverAndResetReplaces) {
    const size_t before = LiveSectionCount();
    const BITMAPINFO info = Header(4, 4, 24);
    UniqueSection owner = UniqueSection::Create(&info);
    const HBITMAP given = owner.Release();
    EXPECT_FALSE(owner);
    EXPECT_EQ(owner.Bits(), nullptr);
    ASSERT_TRUE(IsDIBSection(given)) << "released, not deleted";

    // Adopting a handle finds its pixels; taking another deletes the first.
    UniqueSection adopted(given);
    ASSERT_NE(adopted.Bits(), nullptr);
    // Releasing from the temporary keeps the new section alive after that owner is gone.
    const HBITMAP second = UniqueSection::Create(&info).Release();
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
    for (const Case& c : cases) {
        const BITMAPINFO info = Header(c.width, c.height, c.bits);
        UniqueSection s = UniqueSection::Create(&info);
        EXPECT_FALSE(s) << c.width << "x" << c.height << "x" << c.bits;
        EXPECT_EQ(s.Bits(), nullptr);
        // A failed Create records an errno value read back through GetLastError: EINVAL for a bad
        // header, ENOMEM past the size cap.
        EXPECT_EQ(GetLastError(), uint32_t(c.error));
    }
    UniqueSection null{HBITMAP{}};
    EXPECT_FALSE(null);
}
