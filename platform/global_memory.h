#pragma once
// Global memory blocks: the moveable, lockable blocks that scanning hands
// across module boundaries (capability containers, native images). A block
// is addressed through an opaque handle from a mutex-guarded table, so a dead
// or foreign handle is detected instead of being dereferenced, and tests can
// count live blocks to catch leaks. The table lives in the one shared
// platform library, so a block made by a data source is the application's to
// lock and free, and the other way round.
//
// Handles are never below 32 (callers of the scanning protocol take smaller
// values for "no image") and never reused within a process.
#include <cstddef>
#include <cstdint>

namespace platform {

// Opaque: the value is a table id, never an address. Pointer-wide, as the
// protocol records' handle fields are, so it goes into them unchanged.
using HGLOBAL = void*;

// Flags kept for the callers' sake; every block is zero-filled and never
// moves, so GMEM_FIXED and GMEM_MOVEABLE behave alike.
inline constexpr uint32_t GMEM_FIXED = 0x0000;
inline constexpr uint32_t GMEM_MOVEABLE = 0x0002;
inline constexpr uint32_t GMEM_ZEROINIT = 0x0040;
inline constexpr uint32_t GHND = GMEM_MOVEABLE | GMEM_ZEROINIT;

// A zero-filled block of bytes (at least one byte is reserved). nullptr and
// the last error ENOMEM when the size is above GlobalByteCap() or memory
// runs out.
HGLOBAL GlobalAlloc(uint32_t flags, uint64_t bytes);
// The block's memory (16-byte aligned); counts one lock. nullptr for a dead
// or foreign handle.
void* GlobalLock(HGLOBAL block);
// Takes back one lock. True while locks remain (as the system call does);
// false when the count reached zero or the handle is dead (last error EINVAL
// then).
bool GlobalUnlock(HGLOBAL block);
// Frees the block whatever its lock count. True when it was freed.
bool GlobalFree(HGLOBAL block);
// A block's memory taken out of the table: the handle dies as by
// GlobalFree, but the memory lives on for whoever took it, who frees it
// with release. Empty (memory nullptr) for a dead or foreign handle.
struct DetachedGlobal {
    void* memory = nullptr;
    uint64_t size = 0;
    void (*release)(void*) = nullptr;
};
DetachedGlobal GlobalDetach(HGLOBAL block);

// The size asked for at allocation; 0 for a dead or foreign handle.
uint64_t GlobalSize(HGLOBAL block);
uint32_t GlobalLockCount(HGLOBAL block);

// Largest block: a section's pixels plus a header and a full colour table,
// so a packed image of the largest section still fits.
uint64_t GlobalByteCap();

// Blocks alive now, so tests can catch leaks.
size_t LiveGlobalCount();

}  // namespace platform
