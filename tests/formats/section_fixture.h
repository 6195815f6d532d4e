#pragma once
// A DIB section owned by a test: freed when the object goes, with access to
// its rows in memory order (row 0 is the bottom of the picture).
#include "platform/dib_section.h"

#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

namespace testsupport {

class TestSection {
public:
    TestSection(int width, int height, int bits) {
        platform::BITMAPINFO info{};
        info.bmiHeader.biWidth = width;
        info.bmiHeader.biHeight = height;
        info.bmiHeader.biBitCount = uint16_t(bits);
        if (bits <= 8)
            for (int i = 0; i < (1 << bits); ++i) {
                const uint8_t v = uint8_t(i * 255 / ((1 << bits) - 1));
                info.bmiColors[i] = platform::RGBQUAD{v, uint8_t(255 - v), uint8_t(i * 37), 0};
            }
        void* p = nullptr;
        handle_ = platform::CreateDIBSection(&info, &p);
        bits_ = static_cast<uint8_t*>(p);
        width_ = width;
        height_ = height;
        bitCount_ = bits;
    }
    ~TestSection() { platform::DeleteObject(handle_); }
    TestSection(const TestSection&) = delete;
    TestSection& operator=(const TestSection&) = delete;

    platform::HBITMAP handle() const { return handle_; }
    uint8_t* bits() const { return bits_; }
    int width() const { return width_; }
    int height() const { return height_; }
    uint32_t longWidth() const { return uint32_t(platform::DibRowBytes(width_, bitCount_)); }
    uint32_t rowBytes() const { return uint32_t((int64_t(width_) * bitCount_ + 7) / 8); }
    uint32_t size() const { return longWidth() * uint32_t(height_); }
    uint8_t* row(int memoryRow) const { return bits_ + size_t(memoryRow) * longWidth(); }
    std::vector<uint8_t> bytes() const { return std::vector<uint8_t>(bits_, bits_ + size()); }

    // Pixel bytes with runs and noise mixed (padding stays 0); `levels`
    // limits the values so runs appear.
    void FillPattern(uint32_t seed, int levels = 256) {
        std::mt19937 rng(seed);
        for (int y = 0; y < height_; ++y) {
            uint8_t* r = row(y);
            for (uint32_t x = 0; x < rowBytes();) {
                const uint32_t len = 1 + rng() % 12;
                const bool run = rng() % 2;
                const uint8_t v = uint8_t(rng() % levels);
                for (uint32_t i = 0; i < len && x < rowBytes(); ++i, ++x) r[x] = run ? v : uint8_t(rng() % levels);
            }
            // The unused low bits of a row's last byte are not pixels.
            const int64_t usedBits = int64_t(width_) * bitCount_;
            if (usedBits % 8) r[rowBytes() - 1] &= uint8_t(0xFF << (8 - usedBits % 8));
        }
    }

private:
    platform::HBITMAP handle_;
    uint8_t* bits_ = nullptr;
    int width_ = 0, height_ = 0, bitCount_ = 0;
};

}  // namespace testsupport
