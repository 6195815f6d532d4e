#include "platform/dib_section.h"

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

struct AlignedFree {
    void operator()(uint8_t* p) const { FreeLarge(p); }
};

struct Section {
    BITMAPINFOHEADER header;
    RGBQUAD colors[256];
    int colorCount = 0;
    std::unique_ptr<uint8_t, AlignedFree> bits;
};

struct Table {
    std::mutex mutex;
    std::unordered_map<uint32_t, std::unique_ptr<Section>> sections;
    uint32_t nextId = 1;
};

Table& table() {
    static Table* t = new Table;  // never destroyed: sections may outlive static destructors
    return *t;
}

std::atomic<uint64_t> g_cap{kDefaultSectionByteCap};

bool ValidBitCount(int bits) {
    return bits == 1 || bits == 4 || bits == 8 || bits == 16 || bits == 24 || bits == 32;
}

}  // namespace

uint64_t SectionByteCap() { return g_cap.load(); }
void SetSectionByteCap(uint64_t bytes) { g_cap.store(bytes); }

uint64_t SectionBytes(const BITMAPINFOHEADER& h) {
    if (h.biWidth <= 0 || h.biHeight == 0 || !ValidBitCount(h.biBitCount)) return 0;
    const int64_t height = h.biHeight < 0 ? -int64_t(h.biHeight) : int64_t(h.biHeight);
    return uint64_t(DibRowBytes(h.biWidth, h.biBitCount)) * uint64_t(height);
}

HBITMAP CreateDIBSection(const BITMAPINFO* info, void** bits) {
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
    if (bytes > SectionByteCap()) {
        SetLastError(ENOMEM);
        return {};
    }
    // Like the system call it stands for, this reports a failure through
    // the last error and throws nothing.
    std::unique_ptr<Section> section(new (std::nothrow) Section);
    const uint64_t rounded = (bytes + 63) / 64 * 64;
    if (section) section->bits.reset(static_cast<uint8_t*>(AllocateLarge(rounded)));
    if (!section || !section->bits) {
        SetLastError(ENOMEM);
        return {};
    }
    section->header = h;
    section->header.biSize = 40;
    section->header.biPlanes = 1;
    section->header.biSizeImage = uint32_t(bytes);
    if (h.biBitCount <= 8) {
        const int full = 1 << h.biBitCount;
        int n = full;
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

bool GetDIBSection(HBITMAP handle, DIBSECTION* out) {
    Table& t = table();
    std::lock_guard lock(t.mutex);
    auto it = t.sections.find(handle.id);
    if (it == t.sections.end()) return false;
    if (out) {
        const Section& s = *it->second;
        *out = DIBSECTION{};
        out->dsBm.bmWidth = s.header.biWidth;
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
    if (it == t.sections.end() || !colors || start < 0 || count <= 0) return 0;
    const Section& s = *it->second;
    if (start >= s.colorCount) return 0;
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
