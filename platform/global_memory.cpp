#include "platform/global_memory.h"

#include "platform/dib_section.h"
#include "platform/large_memory.h"
#include "platform/last_error.h"

#include <cerrno>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <utility>

namespace platform {
namespace {

// Blocks from this size on (a scanned page, say) are large blocks: they go
// back to the system when freed instead of staying in the allocator's heap,
// where page after page would leave the process larger each time.
constexpr uint64_t kLargeBlockBytes = uint64_t(1) << 20;

void FreeSmall(void* p) { std::free(p); }

struct Block {
    void* memory = nullptr;
    void (*release)(void*) = nullptr;
    uint64_t size = 0;
    uint32_t locks = 0;

    Block() = default;
    Block(Block&& other) noexcept { *this = std::move(other); }
    Block& operator=(Block&& other) noexcept {
        std::swap(memory, other.memory);
        std::swap(release, other.release);
        size = other.size;
        locks = other.locks;
        return *this;
    }
    ~Block() {
        if (memory) release(memory);
    }
};

// Ids start well above the values the protocol's callers take for "none".
constexpr uintptr_t kFirstId = 0x10000;

struct Table {
    std::mutex mutex;
    std::unordered_map<uintptr_t, Block> blocks;
    uintptr_t nextId = kFirstId;
};

Table& table() {
    static Table* t = new Table;  // never destroyed: blocks may outlive static destructors
    return *t;
}

// The handle's block, or nullptr (last error EINVAL); the caller holds the lock.
Block* Find(Table& t, HGLOBAL handle) {
    auto it = t.blocks.find(reinterpret_cast<uintptr_t>(handle));
    if (it != t.blocks.end()) return &it->second;
    SetLastError(EINVAL);
    return nullptr;
}

}  // namespace

uint64_t GlobalByteCap() { return SectionByteCap() + 40 + 256 * 4; }

HGLOBAL GlobalAlloc(uint32_t, uint64_t bytes) {
    if (bytes > GlobalByteCap()) {
        SetLastError(ENOMEM);
        return nullptr;
    }
    Block block;
    block.size = bytes;
    if (bytes >= kLargeBlockBytes) {
        block.memory = AllocateLarge(size_t(bytes));
        block.release = FreeLarge;
    } else {
        block.memory = std::calloc(1, bytes == 0 ? 1 : size_t(bytes));
        block.release = FreeSmall;
    }
    if (!block.memory) {
        SetLastError(ENOMEM);
        return nullptr;
    }
    Table& t = table();
    std::lock_guard lock(t.mutex);
    const uintptr_t id = t.nextId++;
    t.blocks.emplace(id, std::move(block));
    return reinterpret_cast<HGLOBAL>(id);
}

void* GlobalLock(HGLOBAL handle) {
    Table& t = table();
    std::lock_guard lock(t.mutex);
    Block* block = Find(t, handle);
    if (!block) return nullptr;
    ++block->locks;
    return block->memory;
}

bool GlobalUnlock(HGLOBAL handle) {
    Table& t = table();
    std::lock_guard lock(t.mutex);
    Block* block = Find(t, handle);
    if (!block) return false;
    if (block->locks > 0) --block->locks;
    return block->locks > 0;
}

bool GlobalFree(HGLOBAL handle) {
    Block doomed;
    Table& t = table();
    {
        std::lock_guard lock(t.mutex);
        Block* block = Find(t, handle);
        if (!block) return false;
        doomed = std::move(*block);
        t.blocks.erase(reinterpret_cast<uintptr_t>(handle));
    }
    return true;  // memory freed outside the lock
}

DetachedGlobal GlobalDetach(HGLOBAL handle) {
    Table& t = table();
    std::lock_guard lock(t.mutex);
    Block* block = Find(t, handle);
    if (!block) return {};
    DetachedGlobal out{block->memory, block->size, block->release};
    block->memory = nullptr;
    t.blocks.erase(reinterpret_cast<uintptr_t>(handle));
    return out;
}

uint64_t GlobalSize(HGLOBAL handle) {
    Table& t = table();
    std::lock_guard lock(t.mutex);
    const Block* block = Find(t, handle);
    return block ? block->size : 0;
}

uint32_t GlobalLockCount(HGLOBAL handle) {
    Table& t = table();
    std::lock_guard lock(t.mutex);
    const Block* block = Find(t, handle);
    return block ? block->locks : 0;
}

size_t LiveGlobalCount() {
    Table& t = table();
    std::lock_guard lock(t.mutex);
    return t.blocks.size();
}

}  // namespace platform
