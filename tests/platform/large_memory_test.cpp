// Large blocks under the sanitizer build: a write one byte past a large
// section or buffer must stop the program, as it would for any other heap
// block, so that every test and fuzz run checks the readers' large
// pictures too.
#include "platform/dib_section.h"
#include "platform/large_memory.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>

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
    };
    for (const auto& overrun : overruns) EXPECT_DEATH(overrun(), "AddressSanitizer");
}

}  // namespace
