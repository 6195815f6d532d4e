// Whole-image pixel operations: fills, single-pixel reads, colour counts.
#include "imaging/model/image.h"

#include <array>
#include <bitset>
#include <cstring>
#include <memory>

using namespace platform;

// Most significant bits come first. With 1 bit, x = 10 is bit 5 of byte 1. With 4 bits, an even x
// is the high nibble. Other depths give 0.
int TzalImage::PixelIndex(const uint8_t* row, int bitCount, int32_t x) {
    switch (bitCount) {
    case 1: return (row[x >> 3] >> (7 - (x & 7))) & 1;
    case 4: return (x & 1) ? (row[x >> 1] & 0x0F) : (row[x >> 1] >> 4);
    case 8: return row[x];
    default: return 0;
    }
}

TColor TzalImage::Pixel(int32_t x, int32_t y) const {
    const int32_t height = Height();
    // 0xFFFFFFFF marks no pixel buffer or a coordinate outside the image. It is also returned for
    // an unsupported depth.
    if (!bits_ || x < 0 || y < 0 || x >= Width() || y >= height) return 0xFFFFFFFF;
    const uint8_t* row = ScanLine(y);
    switch (bitCount_) {
    case 1:
    case 4:
    case 8: {
        const RGBQUAD& q = info_->bmiColors[PixelIndex(row, bitCount_, x)];
        return RGB(q.rgbRed, q.rgbGreen, q.rgbBlue);
    }
    case 16: {
        const uint16_t v = uint16_t(row[2 * x] | (row[2 * x + 1] << 8));
        // 16-bit pixels are read as 5-5-5. Each component repeats its top bits to fill 8, so 31
        // becomes 255 and 16 becomes 132.
        auto expand = [](int c) { return uint8_t((c << 3) | (c >> 2)); };
        return RGB(expand((v >> 10) & 31), expand((v >> 5) & 31), expand(v & 31));
    }
    // Pixels are stored blue, green, red. The fourth byte of a 32-bit pixel is not read.
    case 24: return RGB(row[3 * x + 2], row[3 * x + 1], row[3 * x]);
    case 32: return RGB(row[4 * x + 2], row[4 * x + 1], row[4 * x]);
    default: return 0xFFFFFFFF;
    }
}

void TzalImage::FillAll(uint8_t value) {
    if (!bits_) return;
    FreeContext();
    // Covers biSizeImage, row padding included.
    std::memset(bits_, value, info_->bmiHeader.biSizeImage);
}

void TzalImage::FillRGB(TColor color) {
    if (!bits_) return;
    const uint8_t r = GetRValue(color), g = GetGValue(color), b = GetBValue(color);
    switch (ImageFormat()) {
    // Grey images take the plain mean, so 255,0,0 fills with 85.
    case IF_GREY8: FillAll(uint8_t((r + g + b) / 3)); break;
    case IF_PAL8: FillAll(uint8_t(GetNearestColorIndex(color))); break;
    case IF_RGB24:
    case IF_RGB32:
    case IF_RGBA32: {
        // A grey colour has equal bytes, so a single memset fills every format here.
        if (r == g && g == b) {
            FillAll(r);
            break;
        }
        FreeContext();
        // One row is built and copied into the others.
        const int bpp = bitCount_ / 8;
        uint8_t* first = ScanLine(0);
        for (int32_t x = 0; x < Width(); ++x) {
            uint8_t* p = first + size_t(x) * bpp;
            p[0] = b;
            p[1] = g;
            p[2] = r;
            if (bpp == 4) p[3] = 0;
        }
        // Whole strides are copied, so the padding of row 0 is repeated too.
        for (int32_t y = 1; y < Height(); ++y) std::memcpy(ScanLine(y), first, longWidth_);
        break;
    }
    default: break;
    }
}

// For indexed depths, this counts distinct indices used, not distinct colours: two entries with
// the same RGB count twice.
int TzalImage::GetUniqueColors() const {
    if (!bits_) return 0;
    const int32_t w = Width(), h = Height();
    if (bitCount_ == 1 || bitCount_ == 4 || bitCount_ == 8) {
        std::array<bool, 256> seen{};
        for (int32_t y = 0; y < h; ++y) {
            const uint8_t* row = ScanLine(y);
            for (int32_t x = 0; x < w; ++x) seen[PixelIndex(row, bitCount_, x)] = true;
        }
        int count = 0;
        // Only the first 2^bits flags can be set, so only those are summed.
        for (int i = 0; i < (1 << bitCount_); ++i) count += seen[i];
        return count;
    }
    if (bitCount_ != 15 && bitCount_ != 16 && bitCount_ != 24 && bitCount_ != 32) return 0;
    // Two components select a 256-bit set, made on first use; the third
    // selects the bit, so memory grows with the colours present.
    std::vector<std::unique_ptr<std::bitset<256>>> sets(256 * 256);
    int count = 0;
    auto mark = [&](int r, int g, int b) {
        auto& set = sets[size_t(r) * 256 + size_t(g)];
        if (!set) set = std::make_unique<std::bitset<256>>();
        if (!set->test(size_t(b))) {
            set->set(size_t(b));
            ++count;
        }
    };
    for (int32_t y = 0; y < h; ++y) {
        const uint8_t* row = ScanLine(y);
        for (int32_t x = 0; x < w; ++x) {
            if (bitCount_ <= 16) {
                const uint16_t v = uint16_t(row[2 * x] | (row[2 * x + 1] << 8));
                // Components are shifted without filling the low bits, so 31 gives 248. Distinct
                // 5-bit values stay distinct.
                mark(((v >> 10) & 31) << 3, ((v >> 5) & 31) << 3, (v & 31) << 3);
            } else {
                const uint8_t* p = row + size_t(x) * (bitCount_ / 8);
                // The fourth byte of a 32-bit pixel is not read, so pixels differing only there
                // count once.
                mark(p[2], p[1], p[0]);
            }
        }
    }
    return count;
}
