#pragma once
// One page as the virtual scanner delivers it: its size and kind, and its
// rows made on demand from the pixel function, so no transfer needs to hold
// the whole picture beyond what it hands over.
#include "twain/sources/virtual/pixel_function.h"

#include <cstdint>
#include <vector>

namespace virtual_scanner {

enum class RowOrder { Rgb, Bgr };

struct ScanImage {
    int page = 1;
    int width = 0;
    int height = 0;
    double xResolution = 0;  // dots per inch
    double yResolution = 0;
    uint16_t pixelType = 0;  // TWPT_BW, TWPT_GRAY, TWPT_RGB or TWPT_PALETTE

    int BitsPerPixel() const;
    int SamplesPerPixel() const;
    // Bytes of one row without padding.
    uint32_t PackedRowBytes() const;
    // Bytes of one row padded to 4 bytes, as a DIB keeps them.
    uint32_t PaddedRowBytes() const;
    uint64_t PackedBytes() const { return uint64_t(PackedRowBytes()) * uint64_t(height); }

    // Row y (top-down) into out, which holds PackedRowBytes(); colour rows
    // in the order asked, bilevel rows most significant bit first with 1
    // for white.
    void RenderRow(int y, RowOrder order, uint8_t* out) const;

    // The colour pixel (x, y) shows once reduced to the pixel type.
    Rgb ColourAt(int x, int y) const;

    // The colour table of a DIB of this image: 2 entries for bilevel, 256
    // for grey and palette, none for colour; each as blue, green, red, 0.
    std::vector<uint8_t> ColourTable() const;
};

}  // namespace virtual_scanner
