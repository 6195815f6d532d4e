/*
 * Tests the handle-based block allocator. GlobalAlloc registers a zero-filled block that
 * LiveGlobalCount counts, GlobalLock returns the same 16-byte-aligned address on every call and
 * counts its locks, and GlobalFree ends the block whatever its lock count. A freed handle, an
 * unknown value or null fails with EINVAL, and a size above GlobalByteCap fails with ENOMEM before
 * anything is registered.
 */
#include "platform/dib_section.h"
#include "platform/global_memory.h"
#include "platform/last_error.h"

#include <cerrno>
#include <cstdint>
#include <gtest/gtest.h>

using namespace platform;

TEST(GlobalMemory, BlockLivesFromAllocToFreeAndCountsItsLocks) {
    const size_t before = LiveGlobalCount();
    HGLOBAL block = GlobalAlloc(GHND, 100);
    ASSERT_NE(block, nullptr);
    EXPECT_GE(reinterpret_cast<uintptr_t>(block), 32u) << "small values mean no handle to the protocol's callers";
    EXPECT_EQ(LiveGlobalCount(), before + 1);
    EXPECT_EQ(GlobalSize(block), 100u);

    auto* bytes = static_cast<uint8_t*>(GlobalLock(block));
    ASSERT_NE(bytes, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(bytes) % 16, 0u);
    for (int i = 0; i < 100; ++i) ASSERT_EQ(bytes[i], 0) << "zero-filled";
    bytes[99] = 7;
    // The second lock returns the same address and raises the lock count to 2.
    EXPECT_EQ(GlobalLock(block), bytes) << "a block never moves";
    EXPECT_EQ(GlobalLockCount(block), 2u);
    // GlobalUnlock returns true while locks remain and false once the count reaches zero.
    EXPECT_TRUE(GlobalUnlock(block)) << "one lock remains";
    EXPECT_FALSE(GlobalUnlock(block)) << "the last lock is gone";
    // Unlocking keeps the contents: relocking sees the byte written earlier.
    EXPECT_EQ(static_cast<uint8_t*>(GlobalLock(block))[99], 7);

    EXPECT_TRUE(GlobalFree(block)) << "freed even while locked";
    EXPECT_EQ(LiveGlobalCount(), before);
}

TEST(GlobalMemory, DeadAndForeignHandlesAreDetected) {
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, 8);
    ASSERT_TRUE(GlobalFree(block));
    const HGLOBAL foreign = reinterpret_cast<HGLOBAL>(uintptr_t(0xDEADBEEF));
    for (HGLOBAL handle : {block, foreign, HGLOBAL(nullptr)}) {
        SetLastError(0);
        EXPECT_EQ(GlobalLock(handle), nullptr);
        EXPECT_EQ(GetLastError(), uint32_t(EINVAL));
        EXPECT_FALSE(GlobalUnlock(handle));
        EXPECT_FALSE(GlobalFree(handle));
        EXPECT_EQ(GlobalSize(handle), 0u);
    }
    HGLOBAL next = GlobalAlloc(GMEM_MOVEABLE, 8);
    // Handle values are not reused, so a stale handle cannot reach a newer block.
    EXPECT_NE(next, block) << "a handle is never given out twice";
    GlobalFree(next);
}

TEST(GlobalMemory, SizesAboveTheCapAreRefusedBeforeAllocating) {
    const uint64_t cap = SectionByteCap();
    // GlobalByteCap follows the section cap. The test sets that cap to 1 MiB and restores the
    // previous one at the end.
    SetSectionByteCap(1 << 20);
    const size_t before = LiveGlobalCount();
    SetLastError(0);
    EXPECT_EQ(GlobalAlloc(GHND, GlobalByteCap() + 1), nullptr);
    EXPECT_EQ(GetLastError(), uint32_t(ENOMEM));
    // The largest possible request is refused as well, and none of these refusals registers a
    // block.
    EXPECT_EQ(GlobalAlloc(GHND, UINT64_MAX), nullptr);
    EXPECT_EQ(LiveGlobalCount(), before);
    // With a 1 MiB cap a block of (1 << 20) + 40 + 1024 bytes must still be granted.
    HGLOBAL packedImage = GlobalAlloc(GHND, (1 << 20) + 40 + 1024) ;
    EXPECT_NE(packedImage, nullptr) << "a packed image of the largest section fits";
    GlobalFree(packedImage);
    SetSectionByteCap(cap);
}
