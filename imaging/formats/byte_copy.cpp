/*
 * Widens a 1-, 4- or 8-bit DIB section to one byte per pixel, keeping indices or mapping them to
 * grey, and checks whether a colour table is the plain grey ramp.
 */
#include "imaging/formats/byte_copy.h"

#include <cstring>

using namespace platform;

UniqueSection ByteCopy(HBITMAP source, const uint8_t* map) {
    UniqueSection copy;
    DIBSECTION ds;
    if (!GetDIBSection(source, &ds) || !ds.dsBm.bmBits) return copy;
    const BITMAPINFOHEADER& sh = ds.dsBmih;
    const int bits = sh.biPlanes * sh.biBitCount;
    if (bits != 1 && bits != 4 && bits != 8) return copy;

    BITMAPINFO info{};
    info.bmiHeader = sh;
    info.bmiHeader.biBitCount = 8;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biClrUsed = 0;
    info.bmiHeader.biCompression = BI_RGB;
    if (map) {
        for (int i = 0; i < 256; ++i) info.bmiColors[i] = RGBQUAD{uint8_t(i), uint8_t(i), uint8_t(i), 0};
    } else {
        // Only the source's 2^bits entries are copied; the rest of the 256-entry table stays zero.
        GetDIBColorTable(source, 0, 1 << bits, info.bmiColors);
    }
    copy = UniqueSection::Create(&info);
    if (!copy) return copy;

    const int32_t width = sh.biWidth;
    // The header, height sign included, is copied unchanged, so rows are copied in memory order
    // and stay in the same orientation.
    const int32_t height = sh.biHeight < 0 ? -sh.biHeight : sh.biHeight;
    const size_t srcStride = size_t(DibRowBytes(width, bits));
    const size_t dstStride = size_t(DibRowBytes(width, 8));
    const auto* src = static_cast<const uint8_t*>(ds.dsBm.bmBits);
    for (int32_t y = 0; y < height; ++y) {
        const uint8_t* s = src + size_t(y) * srcStride;
        uint8_t* d = copy.Bits() + size_t(y) * dstStride;
        for (int32_t x = 0; x < width; ++x) {
            const uint8_t index = PixelIndex(s, x, bits);
            d[x] = map ? map[index] : index;
        }
    }
    return copy;
}

bool IsPlainGreyRamp(const RGBQUAD* table, int bits) {
    if (bits != 1 && bits != 4 && bits != 8) return false;
    const int n = 1 << bits;
    // The ramp step is 255 for 1 bit, 17 for 4 bits and 1 for 8 bits; for example, 4-bit entry 3
    // must be (51, 51, 51).
    const int step = 255 / (n - 1);
    for (int i = 0; i < n; ++i) {
        const RGBQUAD& q = table[i];
        if (q.rgbRed != i * step || q.rgbGreen != q.rgbRed || q.rgbBlue != q.rgbRed) return false;
    }
    return true;
}
