#pragma once
// DIB sections: bottom-up pixel memory (rows padded to 4 bytes, 64-byte
// aligned and zero-filled unless made over a packed image's block) with a 40-byte header and up to 256 colour-table
// entries, addressed through opaque handles. The handle table is guarded by
// a mutex because loader threads create sections too; a dead or foreign
// handle is detected instead of being dereferenced.
#include "platform/gdi_types.h"
#include <cstdint>
#include <cstddef>

namespace platform {

struct HBITMAP {
    uint32_t id = 0;
    explicit operator bool() const { return id != 0; }
    friend bool operator==(HBITMAP, HBITMAP) = default;
};
inline constexpr HBITMAP kNullBitmap{};

struct BITMAP {
    int32_t bmType = 0;
    int32_t bmWidth = 0;
    int32_t bmHeight = 0;
    int32_t bmWidthBytes = 0;
    uint16_t bmPlanes = 0;
    uint16_t bmBitsPixel = 0;
    void* bmBits = nullptr;
};

struct DIBSECTION {
    BITMAP dsBm;
    BITMAPINFOHEADER dsBmih;
    uint32_t dsBitfields[3] = {0, 0, 0};
    void* dshSection = nullptr;
    uint32_t dsOffset = 0;
};

// Largest pixel memory one section may have. Sizes above it are refused
// before any allocation (a hostile file header cannot make us reserve
// gigabytes). Tests may lower it.
constexpr uint64_t kDefaultSectionByteCap = uint64_t(1) << 30;
uint64_t SectionByteCap();
void SetSectionByteCap(uint64_t bytes);

// The section's pixel bytes for a header: row bytes x |height|, in 64 bits.
// 0 when width, height or bit count is not usable.
uint64_t SectionBytes(const BITMAPINFOHEADER& header);

// Creates a section for header (width >= 1, height != 0, bit count 1, 4, 8,
// 16, 24 or 32) and the colour table that follows it in info (2^bits entries
// up to 8 bits; biClrUsed entries when given and smaller). Returns a null
// handle and sets the last error (EINVAL, ENOMEM) on failure.
HBITMAP CreateDIBSection(const BITMAPINFO* info, void** bits);

// A section for header and table in info whose pixels are the bottom-up
// rows already in a global block at pixelOffset (a packed image handed over
// by a scanner), so that a page is not copied on its way. The block's
// handle dies (as by GlobalFree) and the section frees its memory. A null
// handle (last error EINVAL) leaves the block with the caller when the rows
// do not lie wholly in it on a 4-byte boundary.
HBITMAP CreateDIBSectionOver(void* block, uint64_t pixelOffset, const BITMAPINFO* info, void** bits);

// False for a null, deleted or foreign handle.
bool GetDIBSection(HBITMAP handle, DIBSECTION* out);
bool IsDIBSection(HBITMAP handle);
bool DeleteObject(HBITMAP handle);

// Colour-table access; both return the number of entries transferred.
int GetDIBColorTable(HBITMAP handle, int start, int count, RGBQUAD* colors);
int SetDIBColorTable(HBITMAP handle, int start, int count, const RGBQUAD* colors);
// Number of colour-table entries the section has (0 above 8 bits).
int DIBColorCount(HBITMAP handle);

// Live sections, so tests can catch leaks.
size_t LiveSectionCount();

}  // namespace platform
