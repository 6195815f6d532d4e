#include "platform/large_memory.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <sys/mman.h>
#include <unordered_map>
#include <vector>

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
// Blocks of AllocateLargeUncleared kept after they are freed, for the next
// such request: at most this many and this many bytes together.
constexpr size_t kKeptBlocks = 4;
constexpr size_t kKeptBytes = size_t(128) << 20;

// Every block and its length; mapped blocks are marked, everything else
// came from posix_memalign.
std::mutex& MapLock() {
    static std::mutex m;
    return m;
}
struct Block {
    size_t length;
    size_t extra;  // of length, the rounding up to a whole huge page
    bool mapped;
    bool reusable = false;  // mapped for AllocateLargeUncleared: may be kept
};
std::unordered_map<void*, Block>& Blocks() {
    static std::unordered_map<void*, Block> m;
    return m;
}
size_t g_inUse = 0;  // guarded by MapLock
size_t g_peak = 0;
size_t g_extraInUse = 0;  // the blocks' rounding up to whole huge pages
size_t g_extraAtPeak = 0;

void Count(size_t length, size_t extra) {  // MapLock held
    g_inUse += length;
    g_extraInUse += extra;
    if (g_inUse > g_peak) {
        g_peak = g_inUse;
        g_extraAtPeak = g_extraInUse;
    }
}
struct Kept {
    void* p;
    size_t length;
};
std::vector<Kept>& KeptBlocks() {  // guarded by MapLock, oldest first
    static std::vector<Kept> v;
    return v;
}

// False when the table itself has no room; the caller gives the block back.
bool Remember(void* p, size_t length, size_t extra, bool mapped, bool reusable = false) {
    std::lock_guard lock(MapLock());
    try {
        Blocks().emplace(p, Block{length, extra, mapped, reusable});
    } catch (const std::bad_alloc&) {
        return false;
    }
    Count(length, extra);
    return true;
}

// A fresh mapping is zero-filled by the system, so large blocks need no
// clearing pass of their own. A block ends on a whole huge page unless
// its last 2 MB range is used less than an eighth: that range then takes
// one fault instead of up to 512, each of which costs more than the memory
// it wastes (under a hypervisor, several microseconds). A smaller tail
// ends at the page after the last byte, so that little memory is made
// resident for nothing.
size_t HugeLength(size_t rounded) {
    const size_t tail = rounded % kHugePage;
    return tail >= kHugePage / 8 ? rounded + (kHugePage - tail) : rounded;
}

void* MapHuge(size_t asked, bool reusable) {
    const size_t rounded = HugeLength(asked);
    const size_t length = rounded + kHugePage;
    void* raw = mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (raw == MAP_FAILED) return nullptr;
    const uintptr_t start = reinterpret_cast<uintptr_t>(raw);
    const uintptr_t aligned = (start + kHugePage - 1) & ~uintptr_t(kHugePage - 1);
    if (aligned > start) munmap(raw, aligned - start);
    const size_t after = (start + length) - (aligned + rounded);
    if (after > 0) munmap(reinterpret_cast<void*>(aligned + rounded), after);
    void* p = reinterpret_cast<void*>(aligned);
#ifdef MADV_HUGEPAGE
    madvise(p, rounded, MADV_HUGEPAGE);  // a hint: failure changes nothing
#endif
    if (Remember(p, rounded, rounded - asked, true, reusable)) return p;
    munmap(p, rounded);
    return nullptr;
}

// A kept block for `asked` bytes (a whole number of pages): the smallest
// one at least as long as a fresh block for them would be and less than
// twice that, taken out of the kept ones and cut down to that length, so
// that a smaller picture after a larger one holds no more memory than its
// own; nullptr when there is none, or when the block table has no room
// (`tableFull`), which is out of memory like any other.
void* TakeKept(size_t asked, bool& tableFull) {
    const size_t length = HugeLength(asked);
    std::lock_guard lock(MapLock());
    std::vector<Kept>& kept = KeptBlocks();
    size_t best = kept.size();
    for (size_t i = 0; i < kept.size(); ++i)
        if (kept[i].length >= length && kept[i].length / 2 < length &&
            (best == kept.size() || kept[i].length < kept[best].length))
            best = i;
    if (best == kept.size()) return nullptr;
    Kept k = kept[best];
    kept.erase(kept.begin() + long(best));
    if (k.length > length) {
        munmap(static_cast<char*>(k.p) + length, k.length - length);
        k.length = length;
    }
    try {
        Blocks().emplace(k.p, Block{k.length, k.length - asked, true, true});
    } catch (const std::bad_alloc&) {
        munmap(k.p, k.length);
        tableFull = true;
        return nullptr;
    }
    Count(k.length, k.length - asked);
    return k.p;
}

// Keeps a freed reusable block, giving back the oldest ones beyond the
// limits; false when the block is not kept (the caller unmaps it).
bool Keep(void* p, size_t length) {
    if (length > kKeptBytes) return false;
    std::vector<Kept> release;
    {
        std::lock_guard lock(MapLock());
        std::vector<Kept>& kept = KeptBlocks();
        try {
            kept.push_back({p, length});
        } catch (const std::bad_alloc&) {
            return false;
        }
        size_t total = 0;
        for (const Kept& k : kept) total += k.length;
        while (kept.size() > kKeptBlocks || total > kKeptBytes) {
            total -= kept.front().length;
            release.push_back(kept.front());
            kept.erase(kept.begin());
        }
    }
    for (const Kept& k : release) munmap(k.p, k.length);
    return true;
}

}  // namespace

namespace {

// A block from posix_memalign, cleared when asked.
void* AllocateSmall(size_t bytes, bool clear) {
    const size_t rounded = VELTRANE_PLAIN_BLOCKS ? bytes : (bytes + 63) / 64 * 64;
    void* p = nullptr;
    if (posix_memalign(&p, 64, rounded) != 0) return nullptr;
    if (clear) std::memset(p, 0, rounded);
    if (Remember(p, rounded, 0, false)) return p;
    std::free(p);
    return nullptr;
}

}  // namespace

void* AllocateLarge(size_t bytes) {
    if (bytes == 0) bytes = 1;
    if (!VELTRANE_PLAIN_BLOCKS && bytes >= kHugeThreshold) {
        if (bytes > SIZE_MAX - kHugePage - kPage) return nullptr;
        return MapHuge((bytes + kPage - 1) / kPage * kPage, false);
    }
    return AllocateSmall(bytes, true);
}

void* AllocateLargeUncleared(size_t bytes, bool* zeroed) {
    if (zeroed) *zeroed = false;
    if (bytes == 0) bytes = 1;
    if (!VELTRANE_PLAIN_BLOCKS && bytes >= kHugeThreshold) {
        if (bytes > SIZE_MAX - kHugePage - kPage) return nullptr;
        const size_t rounded = (bytes + kPage - 1) / kPage * kPage;
        bool tableFull = false;
        if (void* p = TakeKept(rounded, tableFull)) return p;
        if (tableFull) return nullptr;
        void* p = MapHuge(rounded, true);
        if (zeroed) *zeroed = p != nullptr;
        return p;
    }
    return AllocateSmall(bytes, false);
}

void FreeLarge(void* p) {
    if (!p) return;
    Block block{0, 0, false};
    {
        std::lock_guard lock(MapLock());
        auto it = Blocks().find(p);
        if (it != Blocks().end()) {
            block = it->second;
            g_inUse -= block.length;
            g_extraInUse -= block.extra;
            Blocks().erase(it);
        }
    }
    if (!block.mapped)
        std::free(p);
    else if (!(block.reusable && Keep(p, block.length)))
        munmap(p, block.length);
}

void DiscardLarge(void* p, size_t bytes) {
    std::lock_guard lock(MapLock());
    auto it = Blocks().find(p);
    if (it == Blocks().end() || !it->second.mapped) return;
    // Whole huge pages only: giving back part of one splits it, which costs
    // far more than the memory is worth.
    const size_t pages = std::min(bytes, it->second.length) / kHugePage * kHugePage;
    if (pages > 0) madvise(p, pages, MADV_DONTNEED);
}

size_t LargeMemoryInUse() {
    std::lock_guard lock(MapLock());
    return g_inUse;
}

size_t LargeMemoryPeak() {
    std::lock_guard lock(MapLock());
    return g_peak;
}

size_t LargeMemoryPeakRounding() {
    std::lock_guard lock(MapLock());
    return g_extraAtPeak;
}

void ResetLargeMemoryPeak() {
    std::lock_guard lock(MapLock());
    g_peak = g_inUse;
    g_extraAtPeak = g_extraInUse;
}

}  // namespace platform
