/*
 * Lays out and renders a ScanImage's pixels: bits per pixel from the pixel type, row sizes packed
 * and padded to 4 bytes, rows computed from PagePixel, single colours for previews, and the DIB
 * colour table. Palette images carry the grey level as their index, so grey and palette rows are
 * the same bytes and differ only in their tables.
 */
#include "twain/sources/virtual/scan_image.h"

#include "twain/protocol/twain_constants.h"

#include <cstring>

namespace virtual_scanner {

int ScanImage::BitsPerPixel() const {
    switch (pixelType) {
    case TWPT_BW: return 1;
    case TWPT_RGB: return 24;
    // Grey and palette: one 8-bit index.
    default: return 8;
    }
}

int ScanImage::SamplesPerPixel() const { return pixelType == TWPT_RGB ? 3 : 1; }

// Rounded up to whole bytes in 64 bits: 850 bilevel pixels need 107 bytes.
uint32_t ScanImage::PackedRowBytes() const { return uint32_t((uint64_t(width) * BitsPerPixel() + 7) / 8); }

// Rounded up to a multiple of 4: 107 becomes 108, and 850 colour pixels (2550 bytes) become 2552.
uint32_t ScanImage::PaddedRowBytes() const { return (PackedRowBytes() + 3) & ~3u; }

void ScanImage::RenderRow(int y, RowOrder order, uint8_t* out) const {
    switch (pixelType) {
    case TWPT_BW:
        // Cleared first because only white bits are set below; black is 0.
        std::memset(out, 0, PackedRowBytes());
        for (int x = 0; x < width; ++x)
            if (IsWhite(PagePixel(page, x, y, width, height))) out[x >> 3] |= uint8_t(0x80 >> (x & 7));
        return;
    case TWPT_RGB:
        for (int x = 0; x < width; ++x, out += 3) {
            const Rgb c = PagePixel(page, x, y, width, height);
            // Bgr swaps red and blue, the order a DIB stores them in.
            out[0] = order == RowOrder::Rgb ? c.red : c.blue;
            out[1] = c.green;
            out[2] = order == RowOrder::Rgb ? c.blue : c.red;
        }
        return;
    default:  // grey, and palette images whose index is the grey level
        for (int x = 0; x < width; ++x) out[x] = GreyOf(PagePixel(page, x, y, width, height));
        return;
    }
}

Rgb ScanImage::ColourAt(int x, int y) const {
    const Rgb c = PagePixel(page, x, y, width, height);
    switch (pixelType) {
    case TWPT_BW: return IsWhite(c) ? Rgb{255, 255, 255} : Rgb{0, 0, 0};
    case TWPT_GRAY: return Rgb{GreyOf(c), GreyOf(c), GreyOf(c)};
    case TWPT_PALETTE: return PaletteColour(GreyOf(c));
    default: return c;
    }
}

std::vector<uint8_t> ScanImage::ColourTable() const {
    std::vector<uint8_t> table;
    // Each entry as a DIB stores it: blue, green, red, then a 0 byte.
    auto add = [&](Rgb c) { table.insert(table.end(), {c.blue, c.green, c.red, 0}); };
    if (pixelType == TWPT_BW) {
        add(Rgb{0, 0, 0});
        add(Rgb{255, 255, 255});
    } else if (pixelType == TWPT_GRAY) {
        // The grey table is the identity ramp, so index i shows grey level i.
        for (int i = 0; i < 256; ++i) add(Rgb{uint8_t(i), uint8_t(i), uint8_t(i)});
    } else if (pixelType == TWPT_PALETTE) {
        for (int i = 0; i < 256; ++i) add(PaletteColour(i));
    }
    return table;
}

}  // namespace virtual_scanner
