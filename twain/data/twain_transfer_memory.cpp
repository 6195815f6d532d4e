/*
 * Assembles a memory-transfer image with no source involved. MemXferHeader sizes the bottom-up DIB
 * header. MemXferLoop calls the caller's DAT_IMAGEMEMXFER function again and again into one reused
 * buffer and places each strip's rows into the image. The palette, resolution and flip helpers
 * then finish the header and pixels. The colour buffer passed between ReadPalette8, MakePalette8
 * and FillColorTable is always 256 entries indexed by colour number.
 */
#include "twain/data/twain_transfer_memory.h"

#include "platform/dib_section.h"
#include "platform/rgb_order.h"
#include "twain/protocol/twain_constants.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <vector>

// A positive ImageLength becomes a positive biHeight, so rows lie bottom-up. The pixel byte count
// is checked against the section cap before it is narrowed to 32 bits.
std::unique_ptr<platform::BITMAPINFO> MemXferHeader(const TW_IMAGEINFO& info) {
    auto header = std::make_unique<platform::BITMAPINFO>();
    platform::BITMAPINFOHEADER& h = header->bmiHeader;
    h.biWidth = info.ImageWidth;
    h.biHeight = info.ImageLength;
    h.biPlanes = 1;
    h.biBitCount = uint16_t(info.BitsPerPixel);
    h.biCompression = platform::BI_RGB;
    // Zero for a negative or unknown length, or a bit count a section
    // cannot have.
    const uint64_t bytes = info.ImageLength > 0 && info.BitsPerPixel > 0 ? platform::SectionBytes(h) : 0;
    if (bytes == 0 || bytes > platform::SectionByteCap()) return nullptr;
    h.biSizeImage = uint32_t(bytes);
    return header;
}

// For example, 1 bit gives 2 entries and 8 bits give 256; 0, 16, 24 or 32 bits give none.
int ColorEntries(int bitsPerPixel) { return bitsPerPixel >= 1 && bitsPerPixel <= 8 ? 1 << bitsPerPixel : 0; }

namespace {

// Whether the rows of a strip can go into the image after rowsDone rows.
bool StripFits(const TW_IMAGEMEMXFER& strip, const TStripImage& image, uint32_t length, int64_t rowsDone,
               uint64_t packedRowBytes) {
    // A strip of zero rows passes here and is left to the loop, which accepts it only together
    // with TWRC_XFERDONE.
    if (strip.Compression != TWCP_NONE) return false;
    if (strip.Rows == 0) return true;
    if (strip.Columns != uint32_t(image.width) || strip.XOffset != 0) return false;
    if (strip.BytesPerRow < packedRowBytes) return false;
    // Both counts are bounded by the buffer length, so reading Rows rows of BytesPerRow bytes
    // never runs past the strip buffer.
    if (strip.BytesWritten > length || uint64_t(strip.BytesPerRow) * strip.Rows > length) return false;
    // Example: with height 100 and 90 rows done, a strip may bring at most 10 rows.
    return int64_t(strip.Rows) <= int64_t(image.height) - rowsDone;
}

}  // namespace

TW_UINT16 MemXferLoop(TW_IMAGEMEMXFER& memXfer, const TStripImage& image, uint32_t bufSize, const TStripCall& call) {
    if (bufSize == 0 || !image.rows || image.width <= 0 || image.height <= 0) return TWRC_FAILURE;
    const uint64_t rowBytes = uint64_t(platform::DibRowBytes(image.width, image.bitsPerPixel));
    // Packed rows carry only the pixels. At width 5 and 24 bits that is (120 + 7) / 8 = 15 bytes,
    // while each image row is rowBytes long.
    const uint64_t packedRowBytes = (uint64_t(image.width) * uint64_t(image.bitsPerPixel) + 7) / 8;
    std::vector<uint8_t> strip;
    try {
        strip.resize(bufSize);
    } catch (const std::bad_alloc&) {
        return TWRC_FAILURE;
    }
    int64_t rowsDone = 0;
    for (;;) {
        // Reset before each call so that no field of the previous strip survives into the next
        // answer.
        memXfer = TW_IMAGEMEMXFER{};
        memXfer.Compression = TWCP_NONE;
        memXfer.Memory = TW_MEMORY{TWMF_APPOWNS | TWMF_POINTER, bufSize, strip.data()};
        const TW_UINT16 rc = call(memXfer);
        if (rc != TWRC_SUCCESS && rc != TWRC_XFERDONE) return rc;
        if (!StripFits(memXfer, image, bufSize, rowsDone, packedRowBytes)) return TWRC_FAILURE;
        // The padding of a spread row stays zero, as the image started.
        for (uint32_t r = 0; r < memXfer.Rows; ++r) {
            const int64_t y = rowsDone + r;
            // With flip, strip row y lands at height - 1 - y, so for height 100 the first row
            // brought goes to row 99.
            uint8_t* out = image.rows + uint64_t(image.flip ? image.height - 1 - y : y) * rowBytes;
            const uint8_t* in = strip.data() + uint64_t(r) * memXfer.BytesPerRow;
            if (image.swapRgb && image.bitsPerPixel == 24)
                platform::SwapRedBlueRow(in, out, image.width);
            else
                std::memcpy(out, in, packedRowBytes);
        }
        rowsDone += memXfer.Rows;
        if (rc == TWRC_XFERDONE) return rc;
        // A source that goes on without bringing rows (after the last one,
        // say) would never end the image.
        if (memXfer.Rows == 0) return TWRC_FAILURE;
    }
}

void FillColorTable(int entries, int flavor, platform::RGBQUAD* table, const TTwnPalette* palette) {
    if (entries < 1 || entries > 256 || !table) return;
    if (palette) {
        for (int i = 0; i < entries; ++i) {
            const TW_ELEMENT8& e = (*palette)[size_t(i)];
            // RGBQUAD stores blue first, so Channel1 ends up as red and Channel3 as blue.
            table[i] = platform::RGBQUAD{e.Channel3, e.Channel2, e.Channel1, 0};
        }
        return;
    }
    // Tracing two entries: i = 1 gives 256, lowered to 255; with TWPF_VANILLA the two entries
    // become 255 and 0.
    const int step = entries == 2 ? 256 : entries == 16 ? 17 : 1;
    for (int i = 0; i < entries; ++i) {
        int v = i * step;
        // So that the last entry is white (255), not 256 or 255 + 17.
        if (v > 1 && step > 1) --v;
        if (flavor == TWPF_VANILLA) v = 255 - v;
        table[i] = platform::RGBQUAD{uint8_t(v), uint8_t(v), uint8_t(v), 0};
    }
}

void ReadPalette8(const TW_PALETTE8& answer, TTwnPalette& palette) {
    // Clearing first leaves every colour the answer does not name black, with index 0. An Index
    // named twice keeps its last element.
    palette.fill(TW_ELEMENT8{});
    const int count = std::min<int>(answer.NumColors, 256);
    for (int i = 0; i < count; ++i) {
        const TW_ELEMENT8& e = answer.Colors[i];
        palette[e.Index] = TW_ELEMENT8{e.Index, e.Channel1, e.Channel2, e.Channel3};
    }
}

TW_PALETTE8 MakePalette8(const TTwnPalette& palette, TW_UINT16 paletteType) {
    TW_PALETTE8 out{};
    out.NumColors = 256;
    out.PaletteType = paletteType;
    for (int i = 0; i < 256; ++i) {
        const TW_ELEMENT8& e = palette[size_t(i)];
        // The Index written is the entry's position, not whatever Index the buffer held.
        out.Colors[i] = TW_ELEMENT8{uint8_t(i), e.Channel1, e.Channel2, e.Channel3};
    }
    return out;
}

int32_t PelsPerMeter(double resolution, int units) {
    constexpr int32_t kDefault = 11811;
    double perMeter;
    switch (units) {
    // Example: 300 per inch gives 300 * 100 / 2.54 = 11811.02, which rounds to 11811. Picas,
    // points and twips are first multiplied by 6, 72 and 1440 per inch.
    case TWUN_INCHES: perMeter = resolution * 100 / 2.54; break;
    case TWUN_CENTIMETERS: perMeter = resolution * 100; break;
    case TWUN_PICAS: perMeter = resolution * 100 / 2.54 * 6; break;
    case TWUN_POINTS: perMeter = resolution * 100 / 2.54 * 72; break;
    case TWUN_TWIPS: perMeter = resolution * 100 / 2.54 * 1440; break;
    default: return kDefault;
    }
    const double rounded = std::nearbyint(perMeter);
    if (!std::isfinite(rounded) || rounded < INT32_MIN || rounded > INT32_MAX) return kDefault;
    return int32_t(rounded);
}

bool FlipImage(uint8_t* pixels, const platform::BITMAPINFOHEADER& header, int pixelType) {
    const int64_t height = header.biHeight;
    // Nothing to turn counts as success, so only a failed row allocation returns false.
    if (!pixels || height <= 0 || header.biWidth <= 0) return true;
    const int64_t bits = int64_t(header.biBitCount) * header.biPlanes;
    const uint64_t rowBytes = uint64_t(platform::DibRowBytes(header.biWidth, bits));
    std::vector<uint8_t> row;
    try {
        row.resize(rowBytes);
    } catch (const std::bad_alloc&) {
        return false;
    }
    const bool swapRgb = pixelType == TWPT_RGB && bits == 24;
    auto swapChannels = [&](uint8_t* p) {
        if (swapRgb) platform::SwapRedBlueRow(p, p, header.biWidth);
    };
    // The two row indices meet in the middle. Height 3 swaps rows 0 and 2, then visits row 1
    // alone, so each row's channels are swapped exactly once.
    for (int64_t top = 0, bottom = height - 1; top <= bottom; ++top, --bottom) {
        uint8_t* a = pixels + uint64_t(top) * rowBytes;
        uint8_t* b = pixels + uint64_t(bottom) * rowBytes;
        if (a != b) {
            std::memcpy(row.data(), a, rowBytes);
            std::memcpy(a, b, rowBytes);
            std::memcpy(b, row.data(), rowBytes);
            swapChannels(b);
        }
        swapChannels(a);
    }
    return true;
}
