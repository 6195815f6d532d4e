// Large blocks: mappings of their own in every build, kept once freed and
// handed out again, given back at rest. Under the sanitizer a write one
// byte past a large section or buffer, or into a block that sits freed
// among the kept ones, must stop the program, as it would for any other
// heap block, so that every test and fuzz run checks the readers' large
// pictures too.
#include "platform/dib_section.h"
#include "platform/large_memory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#define TEST_UNDER_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TEST_UNDER_ASAN 1
#endif
#endif

namespace {

// Writes one byte just past `bytes` bytes at p.
void WritePast(void* p, size_t bytes) {
    volatile uint8_t* end = static_cast<uint8_t*>(p) + bytes;
    *end = 1;
}

// Frees as many blocks of `bytes` as must be freed after a kept block
// before it is handed out again (none outside the sanitizer build).
void FreeBlocksHeldBackFor(size_t bytes) {
    std::vector<void*> later;
    for (size_t i = 0; i < platform::KeptBlocksHeldBack(); ++i)
        later.push_back(platform::AllocateLargeUncleared(bytes));
    for (void* p : later) platform::FreeLarge(p);
}

TEST(LargeMemoryDeathTest, WriteOnePastALargeBlockIsCaught) {
#ifndef TEST_UNDER_ASAN
    GTEST_SKIP() << "only the sanitizer build sees overruns";
#endif
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // A section whose rows fill its memory exactly, and buffers of odd
    // sizes on both sides of the size where huge pages begin.
    const std::function<void()> overruns[] = {
        [] {
            platform::BITMAPINFO info{};
            info.bmiHeader.biWidth = 2048;
            info.bmiHeader.biHeight = 1024;
            info.bmiHeader.biPlanes = 1;
            info.bmiHeader.biBitCount = 24;
            void* bits = nullptr;
            platform::CreateDIBSection(&info, &bits);
            WritePast(bits, platform::SectionBytes(info.bmiHeader));
        },
        [] { WritePast(platform::AllocateLarge((size_t(5) << 20) + 3), (size_t(5) << 20) + 3); },
        [] { WritePast(platform::AllocateLarge((size_t(1) << 20) + 5), (size_t(1) << 20) + 5); },
        [] { WritePast(platform::AllocateLargeUncleared((size_t(5) << 20) + 3), (size_t(5) << 20) + 3); },
        [] { WritePast(platform::AllocateLarge((size_t(300) << 10) + 1), (size_t(300) << 10) + 1); },
        // A kept block handed out again for fewer bytes than it held.
        [] {
            platform::FreeLarge(platform::AllocateLargeUncleared(size_t(7) << 20));
            FreeBlocksHeldBackFor((size_t(6) << 20) + 1);
            WritePast(platform::AllocateLargeUncleared((size_t(6) << 20) + 1), (size_t(6) << 20) + 1);
        },
        // A block written after it was freed, while it is kept.
        [] {
            void* p = platform::AllocateLarge(size_t(3) << 20);
            platform::FreeLarge(p);
            WritePast(p, 100);
        },
        // The same once the next block of its size was asked for: that one
        // is another block, and the freed one is still watched.
        [] {
            void* p = platform::AllocateLarge(size_t(3) << 20);
            platform::FreeLarge(p);
            void* next = platform::AllocateLarge(size_t(3) << 20);
            WritePast(p, 100);
            platform::FreeLarge(next);
        },
    };
    for (const auto& overrun : overruns) EXPECT_DEATH(overrun(), "AddressSanitizer");
}

// Uncleared blocks, which may be kept and handed out again once freed,
// are whole blocks each time and count as in use only while they are.
TEST(LargeMemory, UnclearedBlocksAreReusedWhole) {
    const size_t before = platform::LargeMemoryInUse();
    for (int round = 0; round < 3; ++round)
        for (size_t bytes : {(size_t(1) << 20) + 5, (size_t(5) << 20) + 3, size_t(9) << 20}) {
            auto* p = static_cast<uint8_t*>(platform::AllocateLargeUncleared(bytes));
            ASSERT_NE(p, nullptr);
            std::fill_n(p, bytes, uint8_t(0xA5));
            auto* cleared = static_cast<uint8_t*>(platform::AllocateLarge(bytes));
            ASSERT_NE(cleared, nullptr);
            EXPECT_TRUE(std::all_of(cleared, cleared + bytes, [](uint8_t v) { return v == 0; }));
            EXPECT_GE(platform::LargeMemoryInUse(), before + 2 * bytes);
            platform::FreeLarge(cleared);
            platform::FreeLarge(p);
            EXPECT_EQ(platform::LargeMemoryInUse(), before);
        }
}

// Rows a reader is done with are given back in whole huge pages: the rest of
// the block keeps its bytes, and what was given back reads as zeros where the
// block is a mapping of its own (it keeps its bytes otherwise, as small
// blocks do).
TEST(LargeMemory, DiscardedHeadReadsZeroAndTheRestKeepsItsBytes) {
    constexpr size_t kHuge = size_t(2) << 20;
    for (const size_t bytes : {size_t(4096), size_t(9) << 20}) {
        auto* p = static_cast<uint8_t*>(platform::AllocateLarge(bytes));
        ASSERT_NE(p, nullptr);
        std::fill(p, p + bytes, uint8_t(0x5A));
        const size_t head = bytes / 2 + kHuge;
        platform::DiscardLarge(p, head);
        const bool zeroed = p[0] == 0;
        const size_t whole = bytes < kHuge ? 0 : head / kHuge * kHuge;
        for (size_t i = 0; i < whole; i += 512) ASSERT_EQ(p[i], zeroed ? 0 : 0x5A) << i;
        for (size_t i = whole; i < bytes; i += 512) ASSERT_EQ(p[i], 0x5A) << i;
        platform::FreeLarge(p);
    }
}

// A freed mapping is handed out again for the next block of about its size,
// so that a codec called again finds its memory resident (under the
// sanitizer once the blocks held back were freed after it, so that a stale
// pointer into it is caught meanwhile), and the kept ones go back to the
// system when the program rests.
TEST(LargeMemory, FreedMappingsAreKeptUntilReleased) {
    platform::ReleaseKeptMemory();
    for (const size_t bytes : {size_t(700) << 10, size_t(9) << 20}) {
        SCOPED_TRACE(bytes);
        void* first = platform::AllocateLargeUncleared(bytes);
        ASSERT_NE(first, nullptr);
        platform::FreeLarge(first);
        EXPECT_GE(platform::KeptLargeMemory(), bytes);
        if (platform::KeptBlocksHeldBack() > 0) {
            void* next = platform::AllocateLargeUncleared(bytes);
            EXPECT_NE(next, first) << "a block just freed is not handed straight back out";
            platform::FreeLarge(next);
            FreeBlocksHeldBackFor(bytes - 1);
        }
        bool zeroed = true;
        void* again = platform::AllocateLargeUncleared(bytes - 100, &zeroed);
        EXPECT_EQ(again, first);
        EXPECT_FALSE(zeroed);
        platform::FreeLarge(again);
        platform::ReleaseKeptMemory();
        EXPECT_EQ(platform::KeptLargeMemory(), 0u);
    }
}

}  // namespace
