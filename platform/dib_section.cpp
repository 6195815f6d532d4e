/*
 * Keeps DIB sections in a process-wide table keyed by 32-bit ids, which serve as the HBITMAP
 * handles. Creation checks the header and the byte cap and gets pixel memory, either from
 * AllocateLarge or by taking over a global block. AddSection then fills in the header and colour
 * table and registers the section under the mutex. Lookups, colour-table reads and writes, and
 * deletion all find the section by id under that same mutex, so an unknown id yields false or 0.
 * PixelMemory frees its block through the release function it holds when the section is destroyed.
 */
#include "platform/dib_section.h"

#include "platform/global_memory.h"
#include "platform/large_memory.h"
#include "platform/last_error.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <unordered_map>



namespace platform {
namespace {

// The pixels and the memory block that holds them: a block of its own, or
// a packed image's block, whose pixels lie after its header.
struct PixelMemory {
    // Start of the pixels; for a section over a global block it lies pixelOffset past base.
    uint8_t* bits = nullptr;
    // The block start that release receives; null means there is nothing to free.
    void* base = nullptr;
    void (*release)(void*) = nullptr;

    PixelMemory() = default;
    PixelMemory(const PixelMemory&) = delete;
    PixelMemory& operator=(const PixelMemory&) = delete;
    ~PixelMemory() {
        if (base) release(base);
    }
    uint8_t* get() const { return bits; }
    explicit operator bool() const { return bits != nullptr; }
};

struct Section {
    BITMAPINFOHEADER header;
    // Room for 256 entries; only the first colorCount are in use, and colorCount stays 0 above 8
    // bits.
    RGBQUAD colors[256];
    int colorCount = 0;
    PixelMemory bits;
};

struct Table {
    std::mutex mutex;
    std::unordered_map<uint32_t, std::unique_ptr<Section>> sections;
    // Starts at 1 so the first handle is never the null handle.
    uint32_t nextId = 1;
};

Table& table() {
    static Table* t = new Table;  // never destroyed: sections may outlive static destructors
    return *t;
}

// Atomic so that SetSectionByteCap can run while other threads check sizes against the cap.
std::atomic<uint64_t> g_cap{kDefaultSectionByteCap};

bool ValidBitCount(int bits) {
    return bits == 1 || bits == 4 || bits == 8 || bits == 16 || bits == 24 || bits == 32;
}

// A made section into the table, with its header and colour table from
// info; a null handle when the table has no room (the section is freed).
HBITMAP AddSection(std::unique_ptr<Section> section, const BITMAPINFOHEADER& h, const BITMAPINFO* info,
                   uint64_t bytes, void** bits) {
    section->header = h;
    // The stored header is normalized to a 40-byte size, one plane and the computed pixel size.
    section->header.biSize = 40;
    section->header.biPlanes = 1;
    section->header.biSizeImage = uint32_t(bytes);
    if (h.biBitCount <= 8) {
        const int full = 1 << h.biBitCount;
        int n = full;
        // Only n entries are copied while colorCount stays at 2^bits: 8 bits with biClrUsed 16
        // copies 16 entries, and colorCount is 256.
        if (h.biClrUsed > 0 && h.biClrUsed < uint32_t(full)) n = int(h.biClrUsed);
        section->colorCount = full;
        std::memcpy(section->colors, info->bmiColors, sizeof(RGBQUAD) * n);
    }
    if (bits) *bits = section->bits.get();

    Table& t = table();
    std::lock_guard lock(t.mutex);
    uint32_t id = t.nextId++;
    if (id == 0) id = t.nextId++;  // wrapped: 0 is the null handle
    try {
        t.sections.emplace(id, std::move(section));
    } catch (const std::bad_alloc&) {
        SetLastError(ENOMEM);
        return {};
    }
    return HBITMAP{id};
}

}  // namespace

uint64_t SectionByteCap() { return g_cap.load(); }
void SetSectionByteCap(uint64_t bytes) { g_cap.store(bytes); }

uint64_t SectionBytes(const BITMAPINFOHEADER& h) {
    if (h.biWidth <= 0 || h.biHeight == 0 || !ValidBitCount(h.biBitCount)) return 0;
    // A negative height marks top-down rows and counts by its magnitude: rows of 32 bytes with a
    // height of -100 give 3200 bytes.
    const int64_t height = h.biHeight < 0 ? -int64_t(h.biHeight) : int64_t(h.biHeight);
    return uint64_t(DibRowBytes(h.biWidth, h.biBitCount)) * uint64_t(height);
}

HBITMAP CreateDIBSection(const BITMAPINFO* info, void** bits) {
    // Cleared first, so every failure below leaves the caller's pointer null.
    if (bits) *bits = nullptr;
    if (!info) {
        SetLastError(EINVAL);
        return {};
    }
    const BITMAPINFOHEADER& h = info->bmiHeader;
    const uint64_t bytes = SectionBytes(h);
    if (bytes == 0) {
        SetLastError(EINVAL);
        return {};
    }
    // The cap is checked before any allocation, so an oversized header costs no memory.
    if (bytes > SectionByteCap()) {
        SetLastError(ENOMEM);
        return {};
    }
    // Like the system call it stands for, this reports a failure through
    // the last error and throws nothing.
    std::unique_ptr<Section> section(new (std::nothrow) Section);
    // The allocation is rounded up to whole 64-byte units, for example 100 bytes to 128; the
    // header still records the unrounded size.
    const uint64_t rounded = (bytes + 63) / 64 * 64;
    if (section) {
        section->bits.base = AllocateLarge(rounded);
        section->bits.bits = static_cast<uint8_t*>(section->bits.base);
        section->bits.release = FreeLarge;
    }
    // Covers both a failed Section allocation and a failed pixel allocation.
    if (!section || !section->bits) {
        SetLastError(ENOMEM);
        return {};
    }
    return AddSection(std::move(section), h, info, bytes, bits);
}

HBITMAP CreateDIBSectionOver(HGLOBAL block, uint64_t pixelOffset, const BITMAPINFO* info, void** bits) {
    if (bits) *bits = nullptr;
    const uint64_t bytes = info ? SectionBytes(info->bmiHeader) : 0;
    const uint64_t size = GlobalSize(block);
    // Locked only to learn the block's address, which the alignment check needs; a null address
    // rejects the block.
    void* memory = GlobalLock(block);
    if (memory) GlobalUnlock(block);
    // The pixels must lie wholly in the block, on a 4-byte boundary as rows are.
    if (bytes == 0 || bytes > SectionByteCap() || !memory || pixelOffset > size || bytes > size - pixelOffset ||
        (reinterpret_cast<uintptr_t>(memory) + pixelOffset) % 4 != 0) {
        SetLastError(EINVAL);
        return {};
    }
    std::unique_ptr<Section> section(new (std::nothrow) Section);
    if (!section) {
        SetLastError(ENOMEM);
        return {};
    }
    // Taken only after every check and the Section allocation have succeeded, so any earlier
    // failure leaves the block with the caller.
    const DetachedGlobal taken = GlobalDetach(block);
    if (!taken.memory) {
        SetLastError(EINVAL);
        return {};
    }
    section->bits.base = taken.memory;
    section->bits.release = taken.release;
    section->bits.bits = static_cast<uint8_t*>(taken.memory) + pixelOffset;
    return AddSection(std::move(section), info->bmiHeader, info, bytes, bits);
}

bool GetDIBSection(HBITMAP handle, DIBSECTION* out) {
    Table& t = table();
    std::lock_guard lock(t.mutex);
    auto it = t.sections.find(handle.id);
    if (it == t.sections.end()) return false;
    if (out) {
        const Section& s = *it->second;
        *out = DIBSECTION{};
        out->dsBm.bmWidth = s.header.biWidth;
        // Height is reported as a magnitude here, while dsBmih keeps its sign.
        out->dsBm.bmHeight = s.header.biHeight < 0 ? -s.header.biHeight : s.header.biHeight;
        out->dsBm.bmWidthBytes = int32_t(DibRowBytes(s.header.biWidth, s.header.biBitCount));
        out->dsBm.bmPlanes = 1;
        out->dsBm.bmBitsPixel = s.header.biBitCount;
        out->dsBm.bmBits = s.bits.get();
        out->dsBmih = s.header;
    }
    return true;
}

bool IsDIBSection(HBITMAP handle) { return GetDIBSection(handle, nullptr); }

bool DeleteObject(HBITMAP handle) {
    // Holds the removed section so that its pixel memory is released when this function returns,
    // after the lock scope has closed and other threads can use the table again.
    std::unique_ptr<Section> doomed;
    Table& t = table();
    {
        std::lock_guard lock(t.mutex);
        auto it = t.sections.find(handle.id);
        if (it == t.sections.end()) return false;
        doomed = std::move(it->second);
        t.sections.erase(it);
    }
    return true;  // memory freed outside the lock
}

int GetDIBColorTable(HBITMAP handle, int start, int count, RGBQUAD* colors) {
    Table& t = table();
    std::lock_guard lock(t.mutex);
    auto it = t.sections.find(handle.id);
    // Unknown handles, a null buffer, a negative start or a non-positive count transfer nothing.
    if (it == t.sections.end() || !colors || start < 0 || count <= 0) return 0;
    const Section& s = *it->second;
    if (start >= s.colorCount) return 0;
    // The count is clipped to the table: with 16 entries, start 10 and count 10 copy 6.
    const int n = std::min(count, s.colorCount - start);
    std::memcpy(colors, s.colors + start, sizeof(RGBQUAD) * n);
    return n;
}

int SetDIBColorTable(HBITMAP handle, int start, int count, const RGBQUAD* colors) {
    Table& t = table();
    std::lock_guard lock(t.mutex);
    auto it = t.sections.find(handle.id);
    if (it == t.sections.end() || !colors || start < 0 || count <= 0) return 0;
    Section& s = *it->second;
    // Writes are clipped the same way, so entries beyond colorCount are never touched.
    if (start >= s.colorCount) return 0;
    const int n = std::min(count, s.colorCount - start);
    std::memcpy(s.colors + start, colors, sizeof(RGBQUAD) * n);
    return n;
}

int DIBColorCount(HBITMAP handle) {
    Table& t = table();
    std::lock_guard lock(t.mutex);
    auto it = t.sections.find(handle.id);
    return it == t.sections.end() ? 0 : it->second->colorCount;
}

size_t LiveSectionCount() {
    Table& t = table();
    std::lock_guard lock(t.mutex);
    return t.sections.size();
}

}  // namespace platform
