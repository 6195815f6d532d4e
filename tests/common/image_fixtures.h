#pragma once
// Small images with known pixels for the model and control tests
// (header-only: only programs that link the image model include it).
#include "imaging/model/image.h"

#include <QImage>

#include <cstdint>
#include <memory>
#include <random>

namespace testsupport {

inline std::unique_ptr<TzalImage> MakeImage(int width, int height, int bits) {
    auto image = std::make_unique<TzalImage>();
    image->SetBitCount(bits);
    image->SetWidth(width);
    image->SetHeight(height);
    return image;
}

// An image in a pixel format; the colour table stays as the format leaves
// it (a grey format does not write its ramp).
inline std::unique_ptr<TzalImage> MakeImage(int width, int height, TzalImageFormat format) {
    auto image = std::make_unique<TzalImage>();
    image->SetWidth(width);
    image->SetHeight(height);
    image->SetImageFormat(format);
    return image;
}

// Every byte of the pixel memory (row padding included) from a seeded
// generator; palette images get a table of distinct colours.
inline void FillRandom(TzalImage& image, uint32_t seed) {
    std::mt19937 random(seed);
    uint8_t* bits = image.Bits();
    for (uint32_t i = 0; i < image.BitmapInfo()->bmiHeader.biSizeImage; ++i) bits[i] = uint8_t(random());
    if (image.BitCount() == 16) {  // 5-5-5 pixels leave the top bit clear
        for (uint32_t i = 1; i < image.BitmapInfo()->bmiHeader.biSizeImage; i += 2) bits[i] &= 0x7F;
    }
    if (image.BitCount() <= 8) {
        platform::LOGPALETTE palette;
        palette.palNumEntries = uint16_t(1 << image.BitCount());
        for (int i = 0; i < palette.palNumEntries; ++i)
            palette.palPalEntry[i] = {uint8_t(i * 37 + 11), uint8_t(255 - i), uint8_t(i * 91 + 3), 0};
        image.SetPaletteEntries(&palette);
    }
}

// The raw value of one pixel: its index up to 8 bits, its bytes (little
// endian) above.
inline uint32_t RawPixel(const TzalImage& image, int x, int y) {
    const uint8_t* row = image.ScanLine(y);
    const int bits = image.BitCount();
    if (bits <= 8) return uint32_t(TzalImage::PixelIndex(row, bits, x));
    uint32_t v = 0;
    for (int i = 0; i < bits / 8; ++i) v |= uint32_t(row[x * (bits / 8) + i]) << (8 * i);
    return v;
}

inline QRgb ToQRgb(platform::TColor c) {
    return qRgb(platform::GetRValue(c), platform::GetGValue(c), platform::GetBValue(c));
}

}  // namespace testsupport
