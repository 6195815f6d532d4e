#include "platform/large_memory.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <sys/mman.h>
#include <unordered_map>

// Under AddressSanitizer every block is an ordinary allocation of exactly
// the bytes asked for, so that the sanitizer sees a write one byte past
// any of them (a mapping of our own is memory it knows nothing about).
#if defined(__SANITIZE_ADDRESS__)
#define VELTRANE_PLAIN_BLOCKS 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VELTRANE_PLAIN_BLOCKS 1
#endif
#endif
#ifndef VELTRANE_PLAIN_BLOCKS
#define VELTRANE_PLAIN_BLOCKS 0
#endif

namespace platform {

namespace {

constexpr size_t kPage = 4096;
constexpr size_t kHugePage = size_t(2) << 20;
constexpr size_t kHugeThreshold = size_t(4) << 20;

// Every block and its length; mapped blocks are marked, everything else
// came from posix_memalign.
std::mutex& MapLock() {
    static std::mutex m;
    return m;
}
struct Block {
    size_t length;
    bool mapped;
};
std::unordered_map<void*, Block>& Blocks() {
    static std::unordered_map<void*, Block> m;
    return m;
}
size_t g_inUse = 0;  // guarded by MapLock
size_t g_peak = 0;

// False when the table itself has no room; the caller gives the block back.
bool Remember(void* p, size_t length, bool mapped) {
    std::lock_guard lock(MapLock());
    try {
        Blocks().emplace(p, Block{length, mapped});
    } catch (const std::bad_alloc&) {
        return false;
    }
    g_inUse += length;
    g_peak = std::max(g_peak, g_inUse);
    return true;
}

// A fresh mapping is zero-filled by the system, so large blocks need no
// clearing pass of their own. The mapping ends at the page after the last
// byte, not at the next huge page: the tail's 2 MB range then cannot take
// a huge page, and memory the block does not use is never made resident.
void* MapHuge(size_t rounded) {
    const size_t length = rounded + kHugePage;
    void* raw = mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (raw == MAP_FAILED) return nullptr;
    const uintptr_t start = reinterpret_cast<uintptr_t>(raw);
    const uintptr_t aligned = (start + kHugePage - 1) & ~uintptr_t(kHugePage - 1);
    if (aligned > start) munmap(raw, aligned - start);
    const size_t tail = (start + length) - (aligned + rounded);
    if (tail > 0) munmap(reinterpret_cast<void*>(aligned + rounded), tail);
    void* p = reinterpret_cast<void*>(aligned);
#ifdef MADV_HUGEPAGE
    madvise(p, rounded, MADV_HUGEPAGE);  // a hint: failure changes nothing
#endif
    if (Remember(p, rounded, true)) return p;
    munmap(p, rounded);
    return nullptr;
}

}  // namespace

void* AllocateLarge(size_t bytes) {
    if (bytes == 0) bytes = 1;
    if (!VELTRANE_PLAIN_BLOCKS && bytes >= kHugeThreshold) {
        if (bytes > SIZE_MAX - kHugePage - kPage) return nullptr;
        return MapHuge((bytes + kPage - 1) / kPage * kPage);
    }
    const size_t rounded = VELTRANE_PLAIN_BLOCKS ? bytes : (bytes + 63) / 64 * 64;
    void* p = nullptr;
    if (posix_memalign(&p, 64, rounded) != 0) return nullptr;
    std::memset(p, 0, rounded);
    if (Remember(p, rounded, false)) return p;
    std::free(p);
    return nullptr;
}

void FreeLarge(void* p) {
    if (!p) return;
    Block block{0, false};
    {
        std::lock_guard lock(MapLock());
        auto it = Blocks().find(p);
        if (it != Blocks().end()) {
            block = it->second;
            g_inUse -= block.length;
            Blocks().erase(it);
        }
    }
    if (block.mapped)
        munmap(p, block.length);
    else
        std::free(p);
}

size_t LargeMemoryInUse() {
    std::lock_guard lock(MapLock());
    return g_inUse;
}

size_t LargeMemoryPeak() {
    std::lock_guard lock(MapLock());
    return g_peak;
}

void ResetLargeMemoryPeak() {
    std::lock_guard lock(MapLock());
    g_peak = g_inUse;
}

}  // namespace platform
