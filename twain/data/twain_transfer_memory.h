#pragma once
// The pieces of a memory transfer that need no source: the header an image
// is assembled under, strips gathered into its rows, its colour table, its
// resolution, and the flip that turns top-down RGB strips into a bottom-up
// BGR DIB.
#include "platform/gdi_types.h"
#include "twain/protocol/twain_types.h"

#include <array>
#include <functional>
#include <memory>

// The colour buffer of DAT_PALETTE8: entry i holds colour i.
using TTwnPalette = std::array<TW_ELEMENT8, 256>;

// The header a memory transfer of info is assembled under: bottom-up, BI_RGB,
// biSizeImage its 4-byte aligned rows, no colour table yet. nullptr when the
// image has no size, a bit count a DIB cannot hold (1, 4, 8, 16, 24 or 32),
// or is larger than a section may be.
std::unique_ptr<platform::BITMAPINFO> MemXferHeader(const TW_IMAGEINFO& info);

// Colour-table entries of a DIB of bitsPerPixel: 2 to the power for 8 bits
// or less, else none.
int ColorEntries(int bitsPerPixel);

// Where the strips of one image go: rows 4-byte aligned, in the order the
// strips bring them (top row first), or with flip from the last row up, as
// FlipImage would turn them afterwards (swapRgb: and every 24-bit pixel's
// red-green-blue into blue-green-red), which spares a pass over the image.
struct TStripImage {
    uint8_t* rows = nullptr;
    int32_t width = 0;
    int32_t height = 0;
    int bitsPerPixel = 0;
    bool flip = false;
    bool swapRgb = false;
};

// DAT_IMAGEMEMXFER / MSG_GET as the loop sends it.
using TStripCall = std::function<TW_UINT16(TW_IMAGEMEMXFER&)>;

// Asks for strips of up to bufSize bytes until the source ends the image
// (TWRC_XFERDONE) or fails, and places their rows in image. The source
// writes into a buffer of exactly bufSize bytes, never into the image, so
// rows of any length are spread or packed to the image's row size. A strip
// the image cannot take fails it (TWRC_FAILURE): rows shorter than the
// image's, a tile (fewer columns or an offset), compressed data, more rows
// than the image has, counts larger than the buffer, or a source that goes
// on after the last row or brings nothing. Returns the last result;
// TWRC_FAILURE without a call when bufSize is 0 or there is no image.
TW_UINT16 MemXferLoop(TW_IMAGEMEMXFER& memXfer, const TStripImage& image, uint32_t bufSize, const TStripCall& call);

// Fills entries colour-table entries (nothing for entries outside 1..256):
// from palette when given, else a grey ramp (2 entries 0 and 255, 16 entries
// 0, 16, 33 ... 254, else entry i = i), inverted for TWPF_VANILLA.
void FillColorTable(int entries, int flavor, platform::RGBQUAD* table, const TTwnPalette* palette);

// A DAT_PALETTE8 answer into the colour buffer: cleared first, then each
// answered element at the entry its Index names; a count above 256 reads
// 256 elements.
void ReadPalette8(const TW_PALETTE8& answer, TTwnPalette& palette);
// The colour buffer as a DAT_PALETTE8 of 256 colours.
TW_PALETTE8 MakePalette8(const TTwnPalette& palette, TW_UINT16 paletteType);

// A resolution in ICAP_UNITS units per inch, centimetre, ... as pixels per
// metre, rounded; 11811 (300 dpi) for other units or a value out of range.
int32_t PelsPerMeter(double resolution, int units);

// Turns the rows upside down and, for TWPT_RGB at 24 bits, every pixel's
// red-green-blue into blue-green-red. False, leaving the pixels as they
// are, when there is no memory for a row.
bool FlipImage(uint8_t* pixels, const platform::BITMAPINFOHEADER& header, int pixelType);
