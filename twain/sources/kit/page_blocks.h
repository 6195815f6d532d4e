#pragma once
// A page in the shapes the transfers hand over: a packed bottom-up DIB in a
// global block (native), strips of a memory transfer, and a file written
// through the project's own writers (BMP, uncompressed TIFF, JFIF). The page
// itself stays with its source, which gives its rows on demand.
#include "platform/global_memory.h"
#include "twain/protocol/twain_types.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace source_kit {

struct PageShape {
    int width = 0;
    int height = 0;
    int bitsPerPixel = 0;  // 1, 8 or 24
    double xResolution = 0, yResolution = 0;  // dots per inch
    // The DIB's colour table: blue, green, red, 0 per entry; empty for colour.
    std::vector<uint8_t> colourTable{};

    // Bytes of one row without padding.
    uint32_t PackedRowBytes() const { return uint32_t((uint64_t(width) * uint64_t(bitsPerPixel) + 7) / 8); }
    // Bytes of one row padded to 4 bytes, as a DIB keeps them.
    uint32_t PaddedRowBytes() const { return (PackedRowBytes() + 3) & ~3u; }
};

// Writes top-down row y (PackedRowBytes() bytes) into out; colour rows in
// the order the caller asked the source for.
using RowWriter = std::function<void(int y, uint8_t* out)>;

// Told how many rows are done as the page is made; false stops it (the
// user cancelled).
using RowProgress = std::function<bool(int rowsDone)>;

// Rows as DIBs keep them: colour in blue, green, red order. nullptr when
// the image is too large for a block, memory runs out or progress stopped it.
platform::HGLOBAL NewPackedDib(const PageShape& shape, const RowWriter& bgrRow, const RowProgress& progress = {});

// format is a TWFF_ code (TIFF, BMP or JFIF); rows in blue, green, red
// order. False when the file could not be written or progress stopped it
// (nothing is written then).
bool WriteImageFile(const PageShape& shape, const RowWriter& bgrRow, const std::string& fileName, uint16_t format,
                    const RowProgress& progress = {});

// One strip of a memory transfer into the application's buffer: as many
// whole rows from firstRow on as fit, each rowBytes apart (at least
// PackedRowBytes(), the rest zeroed), rows in red, green, blue order. Fills
// the strip's counts. The rows written, or -1 when the buffer is missing or
// too small for one row.
int FillStrip(TW_IMAGEMEMXFER& strip, const PageShape& shape, uint32_t rowBytes, int firstRow,
              const RowWriter& rgbRow);

// The buffer sizes DAT_SETUPMEMXFER reports for rows of rowBytes.
void FillSetupMemXfer(TW_SETUPMEMXFER& setup, uint32_t rowBytes);

// DAT_IMAGEINFO of a page of pixelType, uncompressed and chunky.
void FillImageInfo(TW_IMAGEINFO& info, const PageShape& shape, TW_UINT16 pixelType);

}  // namespace source_kit
