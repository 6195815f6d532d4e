#pragma once
// Reading the layout of a CF_DIB block (a BITMAPINFOHEADER or the 12-byte
// core header, the colour table, the pixel rows) without trusting any of
// its fields: every size is checked against the block before use.
#include <cstdint>
#include <optional>
#include <span>

struct TzalDibLayout {
    int32_t width = 0;
    int32_t height = 0;        // always positive; see topDown
    bool topDown = false;      // rows stored top row first (negative height)
    int bitCount = 0;          // 1, 4, 8, 16, 24 or 32
    bool coreHeader = false;   // 12-byte header: 3-byte colour entries, no resolution
    int32_t xResolution = 0;
    int32_t yResolution = 0;
    int64_t tableOffset = 0;   // first colour-table entry
    int tableEntries = 0;      // entries stored in the block
    int64_t pixelOffset = 0;   // first pixel row
    int64_t rowBytes = 0;      // bytes per stored row (padded to 4)
    bool bitFields = false;    // channel masks other than 5-5-5 / 8-8-8
    uint32_t masks[3] = {0, 0, 0};  // red, green, blue when bitFields
};

// The layout of a well-formed block, or nullopt: unknown header size,
// planes other than 1, an unsupported bit count or compression, bad
// channel masks, a colour table larger than the bit count allows, a size
// above the section cap, or a block shorter than its pixels.
std::optional<TzalDibLayout> ParseDibBlock(std::span<const uint8_t> block);

// Bits per pixel of the image that holds a block's pixels: blocks with
// unusual 16-bit channel masks are widened to 24 bits.
int DibTargetBitCount(const TzalDibLayout& layout);
