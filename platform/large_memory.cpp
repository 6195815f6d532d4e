#include "platform/large_memory.h"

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

// Mapped blocks and their lengths; everything else came from aligned_alloc.
std::mutex& MapLock() {
    static std::mutex m;
    return m;
}
std::unordered_map<void*, size_t>& Mapped() {
    static std::unordered_map<void*, size_t> m;
    return m;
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
    std::lock_guard lock(MapLock());
    Mapped().emplace(p, rounded);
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
    if (p) std::memset(p, 0, rounded);
    return p;
}

void FreeLarge(void* p) {
    if (!p) return;
    {
        std::lock_guard lock(MapLock());
        auto it = Mapped().find(p);
        if (it != Mapped().end()) {
            const size_t length = it->second;
            Mapped().erase(it);
            munmap(p, length);
            return;
        }
    }
    std::free(p);
}

}  // namespace platform
