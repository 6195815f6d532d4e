/*
 * Builds a DIB section for a test and owns it: the constructor creates it, the destructor deletes
 * its handle, and copying is disabled so the handle is deleted only once. The height is positive,
 * so rows are stored bottom-up; Row maps picture row y to that storage, and SetBit, Bit, Pixels
 * and Fill all go through it. Pixels returns the rows without padding so they can be compared with
 * decoded output, and Fill writes pattern bytes with different run structures into each row.
 */
#pragma once
// A DIB section owned by a test, with row access by picture row (0 = top)
// and a few pixel patterns that exercise run-length coders.
#include "platform/dib_section.h"

#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

namespace testfixture {

class Dib {
public:
    Dib(int32_t width, int32_t height, int bits, const std::vector<platform::RGBQUAD>& colours = {}) {
        platform::BITMAPINFO info{};
        info.bmiHeader.biSize = 40;
        info.bmiHeader.biWidth = width;
        info.bmiHeader.biHeight = height;
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = uint16_t(bits);
        for (size_t i = 0; i < colours.size() && i < 256; ++i) info.bmiColors[i] = colours[i];
        // A 1-bit section with no palette given gets black at index 0 and white at index 1.
        if (bits == 1 && colours.empty()) {
            info.bmiColors[0] = {0, 0, 0, 0};
            info.bmiColors[1] = {255, 255, 255, 0};
        }
        void* p = nullptr;
        handle = platform::CreateDIBSection(&info, &p);
        pixels = static_cast<uint8_t*>(p);
        this->width = width;
        this->height = height;
        this->bits = bits;
        // Rows are padded to a multiple of 4 bytes. For example, 301 pixels at 1 bit give
        // (301+31)/32 = 10 words, so 40 bytes.
        stride = uint32_t(((int64_t(width) * bits + 31) / 32) * 4);
    }
    ~Dib() {
        if (handle) platform::DeleteObject(handle);
    }
    Dib(const Dib&) = delete;
    Dib& operator=(const Dib&) = delete;

    // Picture row 0 is the last stored row, at offset (height-1)*stride.
    uint8_t* Row(int32_t y) const { return pixels + size_t(height - 1 - y) * stride; }
    void SetBit(int32_t x, int32_t y, bool on) const {
        uint8_t& b = Row(y)[x >> 3];
        // Bits are packed most significant first: x = 10 falls in byte 1 with mask 0x80>>2 = 0x20.
        const uint8_t m = uint8_t(0x80 >> (x & 7));
        b = on ? uint8_t(b | m) : uint8_t(b & ~m);
    }
    bool Bit(int32_t x, int32_t y) const { return (Row(y)[x >> 3] >> (7 - (x & 7))) & 1; }
    // The pixel bytes of every row (padding excluded, unused bits masked).
    std::vector<uint8_t> Pixels() const {
        std::vector<uint8_t> out;
        const uint32_t rowBytes = uint32_t((int64_t(width) * bits + 7) / 8);
        // Unused low bits in the last byte of a row. With 301 pixels at 1 bit there are 38 bytes
        // and 38*8-301 = 3 spare bits, so the last byte is masked with 0xF8.
        const int spare = int(int64_t(rowBytes) * 8 - int64_t(width) * bits);
        for (int32_t y = 0; y < height; ++y) {
            const uint8_t* r = Row(y);
            for (uint32_t i = 0; i < rowBytes; ++i) {
                uint8_t v = r[i];
                if (i + 1 == rowBytes && spare) v = uint8_t(v & (0xFF << spare));
                out.push_back(v);
            }
        }
        return out;
    }

    platform::HBITMAP handle{};
    uint8_t* pixels = nullptr;
    int32_t width = 0;
    int32_t height = 0;
    int bits = 0;
    uint32_t stride = 0;
};

enum class Pattern { Random, Dither, Blocks, Stripes, Solid, Text };

// Fills a section's pixel bytes (any bit count) with a pattern.
inline void Fill(Dib& d, Pattern p, uint32_t seed = 1) {
    std::mt19937 rng(seed);
    // Only the pixel bytes of each row are written; the padding bytes are left as they were.
    const uint32_t rowBytes = uint32_t((int64_t(d.width) * d.bits + 7) / 8);
    for (int32_t y = 0; y < d.height; ++y) {
        uint8_t* r = d.Row(y);
        for (uint32_t i = 0; i < rowBytes; ++i) {
            uint8_t v = 0;
            switch (p) {
            case Pattern::Random: v = uint8_t(rng()); break;
            case Pattern::Dither: v = (y & 1) ? 0xAA : 0x55; break;
            // A checkerboard of 5-byte by 7-row blocks.
            case Pattern::Blocks: v = ((i / 5 + uint32_t(y) / 7) & 1) ? 0xFF : 0x00; break;
            case Pattern::Stripes: v = uint8_t(0xF0 >> (y % 5)); break;
            case Pattern::Solid: v = 0xFF; break;
            // About one byte in nine is random; the rest are 0x00 two times in three and 0xFF
            // otherwise.
            case Pattern::Text: v = (rng() % 9 == 0) ? uint8_t(rng()) : (rng() % 3 ? 0x00 : 0xFF); break;
            }
            r[i] = v;
        }
    }
}

}  // namespace testfixture
