#include "platform/large_memory.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <sys/mman.h>
#include <unordered_map>

namespace platform {

namespace {

constexpr size_t kHugePage = size_t(2) << 20;
constexpr size_t kHugeThreshold = size_t(4) << 20;

// Every block and its length; mapped blocks are marked, everything else
// came from aligned_alloc.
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

void Remember(void* p, size_t length, bool mapped) {
    std::lock_guard lock(MapLock());
    Blocks().emplace(p, Block{length, mapped});
    g_inUse += length;
    g_peak = std::max(g_peak, g_inUse);
}

// A fresh mapping is zero-filled by the system, so large blocks need no
// clearing pass of their own.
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
    Remember(p, rounded, true);
    return p;
}

}  // namespace

void* AllocateLarge(size_t bytes) {
    if (bytes == 0) bytes = 1;
    if (bytes >= kHugeThreshold) {
        const size_t rounded = (bytes + kHugePage - 1) / kHugePage * kHugePage;
        if (void* p = MapHuge(rounded)) return p;
        return nullptr;
    }
    const size_t rounded = (bytes + 63) / 64 * 64;
    void* p = std::aligned_alloc(64, rounded);
    if (p) {
        std::memset(p, 0, rounded);
        Remember(p, rounded, false);
    }
    return p;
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
