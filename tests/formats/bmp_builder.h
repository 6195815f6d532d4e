/*
 * Assembles a BMP file in memory from public fields written as given, with nothing checked, so
 * tests can make valid variants and broken ones alike. Build writes, little-endian, the 14-byte
 * file header, then a 12-byte core header or an info header of 40 bytes or more, any bit masks,
 * the colour table, zero bytes up to the pixel offset and the stored pixels.
 */
#pragma once
// Hand-made BMP and icon files for tests: every field can be set wrong.
#include <cstdint>
#include <vector>

namespace testsupport {

struct BmpBuilder {
    uint16_t type = 0x4D42;
    uint32_t headerSize = 40;  // 12 writes the OS/2 core header
    int32_t width = 1;
    int32_t height = 1;
    uint16_t bitCount = 24;
    uint32_t compression = 0;
    uint32_t clrUsed = 0;
    int32_t xPelsPerMeter = 2835;
    int32_t yPelsPerMeter = 2835;
    std::vector<uint32_t> masks;     // after a 40-byte header, inside a longer one
    std::vector<uint32_t> table;     // 0x00RRGGBB entries
    std::vector<uint8_t> pixels;     // rows or coded data as stored
    int64_t offBits = -1;            // -1: right after the table

    std::vector<uint8_t> Build() const {
        std::vector<uint8_t> h;
        auto u16 = [&](uint32_t v) {
            h.push_back(uint8_t(v));
            h.push_back(uint8_t(v >> 8));
        };
        auto u32 = [&](uint32_t v) {
            for (int i = 0; i < 4; ++i) h.push_back(uint8_t(v >> (8 * i)));
        };
        const bool core = headerSize == 12;
        // Masks after a 40-byte header are fields of their own and move the offset; a longer
        // header carries them inside itself, so they add nothing here.
        const size_t maskBytes = headerSize == 40 ? masks.size() * 4 : 0;
        const size_t tableBytes = table.size() * (core ? 3 : 4);
        // With offBits -1 the offset is derived: a 40-byte header and 256 four-byte entries give
        // 14 + 40 + 1024 = 1078.
        const uint32_t off = offBits >= 0 ? uint32_t(offBits) : uint32_t(14 + headerSize + maskBytes + tableBytes);
        u16(type);
        u32(uint32_t(off + pixels.size()));
        u32(0);
        u32(off);
        u32(headerSize);
        if (core) {
            u16(uint32_t(width));
            u16(uint32_t(height));
            u16(1);
            u16(bitCount);
        } else {
            u32(uint32_t(width));
            u32(uint32_t(height));
            u16(1);
            u16(bitCount);
            u32(compression);
            u32(uint32_t(pixels.size()));
            u32(uint32_t(xPelsPerMeter));
            u32(uint32_t(yPelsPerMeter));
            u32(clrUsed);
            u32(0);
            for (size_t i = 0; headerSize > 40 && i < 4; ++i) u32(i < masks.size() ? masks[i] : 0);
            while (h.size() < 14 + headerSize) h.push_back(0);
            if (headerSize == 40)
                for (uint32_t m : masks) u32(m);
        }
        for (uint32_t c : table) {
            h.push_back(uint8_t(c));
            h.push_back(uint8_t(c >> 8));
            h.push_back(uint8_t(c >> 16));
            if (!core) h.push_back(0);
        }
        while (h.size() < off) h.push_back(0);
        h.insert(h.end(), pixels.begin(), pixels.end());
        return h;
    }
};

}  // namespace testsupport
