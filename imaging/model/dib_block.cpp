/*
 * Validates and measures a CF_DIB block so callers can read its table and pixels by offset.
 * ParseDibBlock reads the header (12-byte core, or 40 bytes and larger), rejects anything it
 * cannot describe, then locates the optional channel masks, the colour table and the pixel rows.
 * Sizes are checked against the section cap and the block length. DibTargetBitCount gives the
 * depth of the image that will hold the pixels, which the cap check uses.
 */
#include "imaging/model/dib_block.h"

#include "platform/dib_section.h"

#include <bit>

using namespace platform;

namespace {

// Callers must have checked that the bytes exist: up to offset 11 for a core header, and up to 35
// once headerSize is at least 40 and within the block.
uint32_t Le16(std::span<const uint8_t> b, size_t at) { return uint32_t(b[at] | (b[at + 1] << 8)); }
uint32_t Le32(std::span<const uint8_t> b, size_t at) {
    return uint32_t(b[at]) | (uint32_t(b[at + 1]) << 8) | (uint32_t(b[at + 2]) << 16) |
           (uint32_t(b[at + 3]) << 24);
}

bool ValidBits(int bits) {
    return bits == 1 || bits == 4 || bits == 8 || bits == 16 || bits == 24 || bits == 32;
}

// One run of set bits that fits the pixel.
bool ValidMask(uint32_t mask, int bits) {
    if (mask == 0) return false;
    if (bits < 32 && (mask >> bits) != 0) return false;
    // Shifts the lowest set bit down to bit 0; a single run of ones then becomes 2^k-1, and adding
    // one clears every bit. For example, 0x03E0 becomes 0x1F, and 0x1F & 0x20 is 0. But 0x0505
    // becomes 0x101, and 0x101 & 0x102 is 0x100, so it is rejected.
    const uint32_t run = mask >> std::countr_zero(mask);
    return (run & (run + 1)) == 0;
}

}  // namespace

std::optional<TzalDibLayout> ParseDibBlock(std::span<const uint8_t> block) {
    if (block.size() < 12) return std::nullopt;
    const uint32_t headerSize = Le32(block, 0);
    TzalDibLayout d;
    uint32_t compression = 0, colorsUsed = 0;
    int64_t height = 0;
    int planes = 0;
    if (headerSize == 12) {
        d.coreHeader = true;
        d.width = int32_t(Le16(block, 4));
        // Core dimensions are unsigned 16-bit values, so a core block is never top-down.
        height = Le16(block, 6);
        planes = int(Le16(block, 8));
        d.bitCount = int(Le16(block, 10));
    } else if (headerSize >= 40 && headerSize <= block.size()) {
        d.width = int32_t(Le32(block, 4));
        // Read as signed, so a negative height marks top-down rows; it is kept in 64 bits because
        // negating INT32_MIN does not fit in int32.
        height = int32_t(Le32(block, 8));
        planes = int(Le16(block, 12));
        d.bitCount = int(Le16(block, 14));
        compression = Le32(block, 16);
        d.xResolution = int32_t(Le32(block, 24));
        d.yResolution = int32_t(Le32(block, 28));
        colorsUsed = Le32(block, 32);
    } else {
        return std::nullopt;
    }
    if (planes != 1 || !ValidBits(d.bitCount) || d.width <= 0 || height == 0) return std::nullopt;
    d.topDown = height < 0;
    if (d.topDown && compression != BI_RGB && compression != BI_BITFIELDS) return std::nullopt;
    height = height < 0 ? -height : height;
    if (height > INT32_MAX) return std::nullopt;
    d.height = int32_t(height);

    int64_t offset = headerSize;
    if (compression == BI_BITFIELDS) {
        if (d.bitCount != 16 && d.bitCount != 32) return std::nullopt;
        // The masks follow a 40-byte header; larger headers hold them.
        if (headerSize == 40) offset += 12;
        if (int64_t(block.size()) < 52) return std::nullopt;
        for (int i = 0; i < 3; ++i) {
            d.masks[i] = Le32(block, 40 + 4 * size_t(i));
            if (!ValidMask(d.masks[i], d.bitCount)) return std::nullopt;
        }
        if ((d.masks[0] & d.masks[1]) || (d.masks[1] & d.masks[2]) || (d.masks[0] & d.masks[2]))
            return std::nullopt;
        // Standard 5-5-5 and 8-8-8 masks are treated as plain RGB. Any other valid masks, such as
        // 5-6-5 (0xF800, 0x07E0, 0x001F), set bitFields.
        const bool plain = d.bitCount == 16
                               ? d.masks[0] == 0x7C00 && d.masks[1] == 0x03E0 && d.masks[2] == 0x001F
                               : d.masks[0] == 0xFF0000 && d.masks[1] == 0xFF00 && d.masks[2] == 0xFF;
        d.bitFields = !plain;
    } else if (compression != BI_RGB) {
        return std::nullopt;  // run-length and embedded JPEG/PNG blocks are not taken
    }

    const int full = d.bitCount <= 8 ? 1 << d.bitCount : 0;
    if (d.bitCount <= 8) {
        if (colorsUsed > uint32_t(full)) return std::nullopt;
        // A zero count means the full table, for example 256 entries for 8 bits. A count above the
        // full size is rejected.
        d.tableEntries = colorsUsed ? int(colorsUsed) : full;
    } else {
        // An optional table before true-colour pixels is skipped.
        if (colorsUsed > 256) return std::nullopt;
        d.tableEntries = int(colorsUsed);
    }
    d.tableOffset = offset;
    // Core entries are 3 bytes and others 4. An 8-bit block with a 40-byte header and a full table
    // starts its pixels at 40 + 1024 = 1064.
    d.pixelOffset = offset + int64_t(d.tableEntries) * (d.coreHeader ? 3 : 4);
    d.rowBytes = DibRowBytes(d.width, d.bitCount);
    const int64_t pixels = d.rowBytes * d.height;
    // The cap applies to the image that will hold the pixels, which is 24-bit for a bitFields
    // 16-bit block. The length check then uses the rows as stored.
    const int64_t targetPixels = DibRowBytes(d.width, DibTargetBitCount(d)) * d.height;
    if (uint64_t(targetPixels) > SectionByteCap()) return std::nullopt;
    if (d.pixelOffset + pixels > int64_t(block.size())) return std::nullopt;
    return d;
}

int DibTargetBitCount(const TzalDibLayout& layout) {
    return layout.bitFields && layout.bitCount == 16 ? 24 : layout.bitCount;
}
