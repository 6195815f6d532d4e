#pragma once
// Turning what a source delivers into the forms the application asks for:
// a native transfer's packed DIB into a DIB section, and a BMP transfer file
// read back into a section or a packed DIB. Everything read comes from
// another module or a file another program wrote, so every size is checked
// against the block or file that holds it before a byte is copied: a header
// of 12 bytes, or 40 to 124 bytes of which the first 40 are read; bit
// counts 1, 4, 8, 16, 24 and 32, uncompressed; at most 256 table entries.
#include "platform/gdi_types.h"
#include "platform/global_memory.h"
#include "platform/unique_section.h"

#include <QString>
#include <cstdint>
#include <memory>
#include <optional>

// A DIB section made from a transfer, with the header and colour table it
// was made from (what THDT_DIBSEC hands over beside it).
struct TTwnDIB {
    platform::UniqueSection section;
    void* bits = nullptr;
    std::unique_ptr<platform::BITMAPINFO> info;
    explicit operator bool() const { return bool(section); }
};

// Where the parts of a packed DIB lie, and the 40-byte header and colour
// table a section is made from: positive height, BI_RGB, biSizeImage the
// rows' real size, biClrUsed 0 (a full table, entries the DIB left out
// black).
struct TDibLayout {
    platform::BITMAPINFO info{};
    uint64_t pixelOffset = 0;  // from the start of the header
    uint64_t pixelBytes = 0;   // 4-byte aligned rows times the height
    bool topDown = false;      // rows stored top row first (negative height)
};

// The layout of a packed DIB of size bytes whose first available bytes are
// at data (the header and colour table must lie within them). nullopt for
// anything unusable or larger than size or a section may be.
std::optional<TDibLayout> ReadDibLayout(const uint8_t* data, uint64_t available, uint64_t size);

// The rows of a DIB at pixels (laid out as layout says) into a section's
// bottom-up memory.
void CopyDibRows(const TDibLayout& layout, const uint8_t* pixels, uint8_t* bits);

// A native transfer's packed DIB as a DIB section; a resolution below 1
// pixel per metre takes the other axis' value, or 300 dpi when both are.
// The block is freed in every case; the result is empty on failure. The
// rows of a bottom-up DIB are not copied: its block becomes the section's
// memory.
TTwnDIB NativeToDIBSection(platform::HGLOBAL handle);

// A BMP transfer file read back, bounded by the file: its bfSize may not
// exceed the file, its pixels (at bfOffBits) may not run past bfSize. Empty
// (nullptr) when the file cannot be read or is not a BMP of that kind.
TTwnDIB LoadBmpToDIBSection(const QString& fileName);
// The same as a packed DIB in a global block (header, full colour table for
// 8 bits or less, bottom-up rows).
platform::HGLOBAL LoadBmpToGlobal(const QString& fileName);
