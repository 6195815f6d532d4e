#pragma once
// Small image builders and pixel readers shared by the processing tests.
#include "common/image_fixtures.h"
#include "imaging/model/image.h"
#include "platform/gdi_types.h"

#include <cstdint>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

namespace proctest {

struct Rgb {
    int r = 0, g = 0, b = 0;
    friend bool operator==(const Rgb&, const Rgb&) = default;
};

using testsupport::MakeImage;

// Writes a whole colour table (count entries).
inline void SetTable(TzalImage& img, const std::vector<Rgb>& colors) {
    platform::LOGPALETTE pal;
    pal.palNumEntries = uint16_t(colors.size());
    for (size_t i = 0; i < colors.size(); ++i)
        pal.palPalEntry[i] = {uint8_t(colors[i].r), uint8_t(colors[i].g), uint8_t(colors[i].b), 0};
    img.SetPaletteEntries(&pal);
}

inline Rgb TableEntry(const TzalImage& img, int index) {
    const platform::RGBQUAD& q = img.BitmapInfo()->bmiColors[index];
    return {q.rgbRed, q.rgbGreen, q.rgbBlue};
}

// The stored index (1, 4, 8 bits) or 5-5-5 word (16 bits) at x, y.
inline int RawValue(const TzalImage& img, int x, int y) { return int(testsupport::RawPixel(img, x, y)); }

// The colour a pixel shows: table formats through their table, 5-5-5
// components shifted left by 3, 24 and 32 bits from blue, green, red.
inline Rgb ColorAt(const TzalImage& img, int x, int y) {
    const uint8_t* row = img.ScanLine(y);
    switch (img.BitCount()) {
    case 1:
    case 4:
    case 8: return TableEntry(img, RawValue(img, x, y));
    case 16: {
        const int v = RawValue(img, x, y);
        return {((v >> 10) & 31) << 3, ((v >> 5) & 31) << 3, (v & 31) << 3};
    }
    case 24: return {row[3 * x + 2], row[3 * x + 1], row[3 * x]};
    case 32: return {row[4 * x + 2], row[4 * x + 1], row[4 * x]};
    default: return {-1, -1, -1};
    }
}

// Writes one pixel: an index for table formats, a colour otherwise.
inline void PutValue(TzalImage& img, int x, int y, int index) {
    uint8_t* row = img.ScanLine(y);
    switch (img.BitCount()) {
    case 1:
        if (index) row[x >> 3] |= uint8_t(0x80 >> (x & 7));
        else row[x >> 3] &= uint8_t(~(0x80 >> (x & 7)));
        break;
    case 4:
        if (x & 1) row[x >> 1] = uint8_t((row[x >> 1] & 0xF0) | index);
        else row[x >> 1] = uint8_t((row[x >> 1] & 0x0F) | (index << 4));
        break;
    case 8: row[x] = uint8_t(index); break;
    case 16:
        row[2 * x] = uint8_t(index);
        row[2 * x + 1] = uint8_t(index >> 8);
        break;
    default: break;
    }
}

inline void PutColor(TzalImage& img, int x, int y, Rgb c) {
    uint8_t* row = img.ScanLine(y);
    const int bpp = img.BitCount() / 8;
    if (img.BitCount() == 16) {
        PutValue(img, x, y, ((c.r >> 3) << 10) | ((c.g >> 3) << 5) | (c.b >> 3));
        return;
    }
    row[bpp * x] = uint8_t(c.b);
    row[bpp * x + 1] = uint8_t(c.g);
    row[bpp * x + 2] = uint8_t(c.r);
}

// A 24- or 32-bit image of random colours.
inline std::unique_ptr<TzalImage> RandomImage(int w, int h, TzalImageFormat format, unsigned seed) {
    auto img = MakeImage(w, h, format);
    std::mt19937 rng(seed);
    const int bpp = img->BitCount() / 8;
    for (int y = 0; y < h; ++y) {
        uint8_t* row = img->ScanLine(y);
        for (int i = 0; i < w * bpp; ++i) row[i] = uint8_t(rng());
    }
    return img;
}

// Every byte of the pixel rows (padding excluded) and the colour table.
inline bool SamePixels(const TzalImage& a, const TzalImage& b) {
    if (a.Width() != b.Width() || a.Height() != b.Height() || a.BitCount() != b.BitCount()) return false;
    const size_t bytes = (size_t(a.Width()) * size_t(a.BitCount()) + 7) / 8;
    for (int y = 0; y < a.Height(); ++y)
        if (std::memcmp(a.ScanLine(y), b.ScanLine(y), bytes) != 0) return false;
    if (a.BitCount() <= 8)
        for (int i = 0; i < (1 << a.BitCount()); ++i)
            if (!(TableEntry(a, i) == TableEntry(b, i))) return false;
    return true;
}

}  // namespace proctest
