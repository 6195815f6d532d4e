#include "platform/large_memory.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <malloc.h>
#include <mutex>
#include <new>
#include <sys/mman.h>
#include <unordered_map>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#define VELTRANE_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VELTRANE_ASAN 1
#endif
#endif

#ifdef VELTRANE_ASAN
#include <sanitizer/asan_interface.h>
#endif

namespace platform {

namespace {

constexpr size_t kPage = 4096;
constexpr size_t kHugePage = size_t(2) << 20;
constexpr size_t kHugeThreshold = size_t(4) << 20;
// From this size on a block is a mapping of its own, which can be kept:
// below it the heap serves well, above it glibc maps and unmaps a block
// on every call, or grows and trims its heap for it, so that every call
// of a codec met fresh memory again.
constexpr size_t kMapThreshold = size_t(256) << 10;
// Freed mappings kept for the next request: at most this many and this
// many bytes together, enough for a large picture's decode and encode
// buffers (a 12-megapixel progressive decode uses about 110 MB).
constexpr size_t kKeptBlocks = 24;
constexpr size_t kKeptBytes = size_t(256) << 20;
// Under the sanitizer a freed block is handed out again only after this
// many blocks were freed after it, oldest first: a block handed straight
// back out would end the sanitizer's watch on it at once, and a write
// through a stale pointer would land in the next picture unseen.
#ifdef VELTRANE_ASAN
constexpr size_t kHeldBack = 8;
#else
constexpr size_t kHeldBack = 0;
#endif
static_assert(kHeldBack < kKeptBlocks);
constexpr bool kSmallestFirst = kHeldBack == 0;

// A block handed out is usable up to the bytes asked for. Under the
// sanitizer the rest of its mapping is poisoned, and a kept block wholly,
// so that a write past a block or into a freed one is reported as it is
// for any heap block. A mapping's shadow must be clean again before it is
// unmapped: the next mapping at that address may be anyone's.
void Poison([[maybe_unused]] void* p, [[maybe_unused]] size_t bytes) {
#ifdef VELTRANE_ASAN
    ASAN_POISON_MEMORY_REGION(p, bytes);
#endif
}
void Unpoison([[maybe_unused]] void* p, [[maybe_unused]] size_t bytes) {
#ifdef VELTRANE_ASAN
    ASAN_UNPOISON_MEMORY_REGION(p, bytes);
#endif
}
void Unmap(void* p, size_t length) {
    Unpoison(p, length);
    munmap(p, length);
}


size_t PageRounded(size_t bytes) { return (bytes + kPage - 1) / kPage * kPage; }

// A huge-page block ends on a whole huge page unless its last 2 MB range
// is used less than an eighth: that range then takes one fault instead of
// up to 512, each of which costs more than the memory it wastes (under a
// hypervisor, several microseconds). A smaller tail ends at the page after
// the last byte, so that little memory is made resident for nothing.
size_t MappedLength(size_t bytes) {
    const size_t rounded = PageRounded(bytes);
    if (rounded < kHugeThreshold) return rounded;
    const size_t tail = rounded % kHugePage;
    return tail >= kHugePage / 8 ? rounded + (kHugePage - tail) : rounded;
}
bool Huge(size_t length) { return length >= kHugeThreshold; }

std::mutex& MapLock() {
    static std::mutex m;
    return m;
}
// Every block alive and its length; mapped blocks are marked, everything
// else came from posix_memalign.
struct Block {
    size_t length;
    size_t extra;  // of length, the rounding up to a whole huge page
    bool mapped;
};
std::unordered_map<void*, Block>& Blocks() {
    static std::unordered_map<void*, Block> m;
    return m;
}
size_t g_inUse = 0;  // guarded by MapLock
size_t g_peak = 0;
size_t g_extraInUse = 0;  // the blocks' rounding up to whole huge pages
size_t g_extraAtPeak = 0;

struct Kept {
    void* p;
    size_t length;
};
// Keeping a block allocates nothing: a failure there would cost a call
// that itself succeeded nothing, and its room is made once.
std::vector<Kept>& KeptBlocks() {  // guarded by MapLock, oldest first
    static std::vector<Kept> v = [] {
        std::vector<Kept> room;
        room.reserve(kKeptBlocks + 1);
        return room;
    }();
    return v;
}
// Blocks taken out of the list, to be unmapped outside the lock.
struct Released {
    std::array<Kept, kKeptBlocks + 1> blocks;
    size_t count = 0;
    void GiveBack() const;
};
size_t g_keptBytes = 0;  // guarded by MapLock

// False when the table has no room; the caller gives the block back.
bool Remember(void* p, const Block& block) {  // MapLock held
    try {
        Blocks().emplace(p, block);
    } catch (const std::bad_alloc&) {
        return false;
    }
    g_inUse += block.length;
    g_extraInUse += block.extra;
    if (g_inUse > g_peak) {
        g_peak = g_inUse;
        g_extraAtPeak = g_extraInUse;
    }
    return true;
}

// A fresh mapping of `length` bytes, zero-filled by the system; a huge one
// aligned to 2 MB.
void* MapFresh(size_t length) {
    if (!Huge(length)) {
        void* p = mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        return p == MAP_FAILED ? nullptr : p;
    }
    const size_t padded = length + kHugePage;
    void* raw = mmap(nullptr, padded, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (raw == MAP_FAILED) return nullptr;
    const uintptr_t start = reinterpret_cast<uintptr_t>(raw);
    const uintptr_t aligned = (start + kHugePage - 1) & ~uintptr_t(kHugePage - 1);
    if (aligned > start) munmap(raw, aligned - start);
    const size_t after = (start + padded) - (aligned + length);
    if (after > 0) munmap(reinterpret_cast<void*>(aligned + length), after);
    void* p = reinterpret_cast<void*>(aligned);
#ifdef MADV_HUGEPAGE
    madvise(p, length, MADV_HUGEPAGE);  // a hint: failure changes nothing
#endif
    return p;
}

// A kept block for `length` bytes: the smallest one at least that long and
// less than twice it, of the same kind (huge-page aligned or not), taken
// out of the kept ones and cut down to that length, so that a smaller
// picture after a larger one holds no more memory than its own; nullptr
// when there is none. Under the sanitizer the oldest such block among
// those not held back.
void* TakeKept(size_t length) {
    Kept k{};
    {
        std::lock_guard lock(MapLock());
        std::vector<Kept>& kept = KeptBlocks();
        const size_t ready = kept.size() > kHeldBack ? kept.size() - kHeldBack : 0;
        size_t best = ready;
        for (size_t i = 0; i < ready; ++i)
            if (kept[i].length >= length && kept[i].length / 2 < length && Huge(kept[i].length) == Huge(length) &&
                (best == ready || (kSmallestFirst && kept[i].length < kept[best].length)))
                best = i;
        if (best == ready) return nullptr;
        k = kept[best];
        kept.erase(kept.begin() + long(best));
        g_keptBytes -= k.length;
    }
    if (k.length > length) Unmap(static_cast<char*>(k.p) + length, k.length - length);
    return k.p;
}

void Released::GiveBack() const {
    for (size_t i = 0; i < count; ++i) Unmap(blocks[i].p, blocks[i].length);
}

// Keeps a freed mapping, giving back the oldest ones beyond the bounds;
// false when it is not kept (the caller unmaps it).
bool Keep(void* p, size_t length) {
    if (length > kKeptBytes) return false;
    Poison(p, length);
    Released release;
    {
        std::lock_guard lock(MapLock());
        std::vector<Kept>& kept = KeptBlocks();
        if (kept.size() >= kept.capacity()) return false;
        kept.push_back({p, length});
        g_keptBytes += length;
        while (kept.size() - release.count > kKeptBlocks || g_keptBytes > kKeptBytes) {
            g_keptBytes -= kept[release.count].length;
            release.blocks[release.count] = kept[release.count];
            ++release.count;
        }
        kept.erase(kept.begin(), kept.begin() + long(release.count));
    }
    release.GiveBack();
    return true;
}

// A mapping for `bytes`, kept or fresh, recorded as in use and poisoned
// past `bytes`; `zeroed` tells whether it is a fresh one.
void* AllocateMapped(size_t bytes, bool& zeroed) {
    const size_t length = MappedLength(bytes);
    void* p = TakeKept(length);
    zeroed = p == nullptr;
    if (!p) p = MapFresh(length);
    if (!p) return nullptr;
    const Block block{length, length - PageRounded(bytes), true};
    bool remembered;
    {
        std::lock_guard lock(MapLock());
        remembered = Remember(p, block);
    }
    if (!remembered) {
        Unmap(p, length);
        return nullptr;
    }
    Unpoison(p, bytes);
    Poison(static_cast<char*>(p) + bytes, length - bytes);
    return p;
}

// A block from posix_memalign, cleared when asked. Under the sanitizer of
// exactly the bytes asked for, so that it sees a write past them.
void* AllocateSmall(size_t bytes, bool clear) {
#ifdef VELTRANE_ASAN
    const size_t rounded = bytes;
#else
    const size_t rounded = (bytes + 63) / 64 * 64;
#endif
    void* p = nullptr;
    if (posix_memalign(&p, 64, rounded) != 0) return nullptr;
    if (clear) std::memset(p, 0, rounded);
    bool remembered;
    {
        std::lock_guard lock(MapLock());
        remembered = Remember(p, Block{rounded, 0, false});
    }
    if (remembered) return p;
    std::free(p);
    return nullptr;
}

// Over this the size cannot be rounded up to whole huge pages.
bool TooLarge(size_t bytes) { return bytes > SIZE_MAX - 2 * kHugePage; }

}  // namespace

void* AllocateLarge(size_t bytes) {
    if (bytes == 0) bytes = 1;
    if (TooLarge(bytes)) return nullptr;
    if (bytes < kMapThreshold) return AllocateSmall(bytes, true);
    bool zeroed = false;
    void* p = AllocateMapped(bytes, zeroed);
    if (p && !zeroed) std::memset(p, 0, bytes);
    return p;
}

void* AllocateLargeUncleared(size_t bytes, bool* zeroed) {
    if (zeroed) *zeroed = false;
    if (bytes == 0) bytes = 1;
    if (TooLarge(bytes)) return nullptr;
    if (bytes < kMapThreshold) return AllocateSmall(bytes, false);
    bool fresh = false;
    void* p = AllocateMapped(bytes, fresh);
    if (zeroed) *zeroed = p && fresh;
    return p;
}

void FreeLarge(void* p) {
    if (!p) return;
    Block block{0, 0, false};
    {
        std::lock_guard lock(MapLock());
        auto it = Blocks().find(p);
        if (it == Blocks().end()) return;
        block = it->second;
        g_inUse -= block.length;
        g_extraInUse -= block.extra;
        Blocks().erase(it);
    }
    if (!block.mapped)
        std::free(p);
    else if (!Keep(p, block.length))
        Unmap(p, block.length);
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

void ReleaseKeptMemory() {
    Released release;
    {
        std::lock_guard lock(MapLock());
        std::vector<Kept>& kept = KeptBlocks();
        for (const Kept& k : kept) release.blocks[release.count++] = k;
        kept.clear();
        g_keptBytes = 0;
    }
    release.GiveBack();
    malloc_trim(0);
}

size_t KeptLargeMemory() {
    std::lock_guard lock(MapLock());
    return g_keptBytes;
}

size_t KeptBlocksHeldBack() { return kHeldBack; }

void SetHeapLimitsForPictures() {
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    mallopt(M_TRIM_THRESHOLD, 64 << 20);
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
