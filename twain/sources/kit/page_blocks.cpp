/*
 * Turns a page supplied row by row through a RowWriter into the forms a transfer hands over: a
 * packed DIB in a global block, a file saved from a DIB section, or strips in the application's
 * buffer. It also fills the figures that DAT_SETUPMEMXFER and DAT_IMAGEINFO report. HeaderOf
 * builds the header shared by the DIB and file paths. FillRows writes rows bottom-up into either
 * kind of memory and asks progress after each row, so a cancel stops both paths partway.
 */
#include "twain/sources/kit/page_blocks.h"

#include "imaging/formats/format_factories.h"
#include "imaging/model/image_info.h"
#include "platform/dib_section.h"
#include "platform/gdi_types.h"
#include "platform/unique_section.h"
#include "twain/protocol/fix32.h"
#include "twain/protocol/twain_constants.h"

#include <algorithm>
#include <cstring>

namespace source_kit {
namespace {

platform::BITMAPINFOHEADER HeaderOf(const PageShape& shape) {
    platform::BITMAPINFOHEADER header;
    header.biWidth = shape.width;
    header.biHeight = shape.height;
    header.biBitCount = uint16_t(shape.bitsPerPixel);
    // The image size counts padded rows: width 10 at 24 bits packs to 30 bytes and pads to 32, so
    // 100 rows take 3200 bytes.
    header.biSizeImage = uint32_t(uint64_t(shape.PaddedRowBytes()) * uint64_t(shape.height));
    // Dots per inch become dots per metre, rounded: 300 / 0.0254 is 11811.02, which is stored as
    // 11811.
    header.biXPelsPerMeter = int32_t(shape.xResolution / 0.0254 + 0.5);
    header.biYPelsPerMeter = int32_t(shape.yResolution / 0.0254 + 0.5);
    // Each table entry takes four bytes, so a 1024-byte grey table gives 256 colours used.
    header.biClrUsed = uint32_t(shape.colourTable.size() / 4);
    return header;
}

// Bottom-up rows, as DIBs keep them. False when progress stopped it.
bool FillRows(const PageShape& shape, const RowWriter& bgrRow, uint8_t* bits, const RowProgress& progress) {
    const uint32_t stride = shape.PaddedRowBytes();
    for (int y = 0; y < shape.height; ++y) {
        // Top-down row y goes to DIB row height-1-y: in a 100-row page, row 0 lands 99 strides
        // into the buffer.
        bgrRow(y, bits + uint64_t(shape.height - 1 - y) * stride);
        if (progress && !progress(y + 1)) return false;
    }
    return true;
}

std::unique_ptr<TzalImageFile> WriterFor(uint16_t format) {
    switch (format) {
    case TWFF_TIFF: return NewTIFFImage(false);
    case TWFF_JFIF: return NewJPEGImage(0);
    default: return NewBmpImage();
    }
}

}  // namespace

platform::HGLOBAL NewPackedDib(const PageShape& shape, const RowWriter& bgrRow, const RowProgress& progress) {
    const platform::BITMAPINFOHEADER header = HeaderOf(shape);
    const std::vector<uint8_t>& table = shape.colourTable;
    const uint64_t pixels = uint64_t(shape.PaddedRowBytes()) * uint64_t(shape.height);
    const uint64_t bytes = sizeof header + table.size() + pixels;
    // The size is computed in 64 bits and checked before allocating, so a huge page is refused
    // instead of wrapping.
    if (shape.width <= 0 || shape.height <= 0 || bytes > platform::GlobalByteCap()) return nullptr;
    platform::HGLOBAL block = platform::GlobalAlloc(platform::GHND, bytes);
    if (!block) return nullptr;
    auto* p = static_cast<uint8_t*>(platform::GlobalLock(block));
    std::memcpy(p, &header, sizeof header);
    if (!table.empty()) std::memcpy(p + sizeof header, table.data(), table.size());
    const bool filled = FillRows(shape, bgrRow, p + sizeof header + table.size(), progress);
    platform::GlobalUnlock(block);
    // A stopped fill frees the block, so the caller gets nullptr and never a partial page.
    if (filled) return block;
    platform::GlobalFree(block);
    return nullptr;
}

bool WriteImageFile(const PageShape& shape, const RowWriter& bgrRow, const std::string& fileName, uint16_t format,
                    const RowProgress& progress) {
    const uint64_t pixels = uint64_t(shape.PaddedRowBytes()) * uint64_t(shape.height);
    if (shape.width <= 0 || shape.height <= 0 || pixels > platform::SectionByteCap()) return false;
    platform::BITMAPINFO info{};
    info.bmiHeader = HeaderOf(shape);
    const std::vector<uint8_t>& table = shape.colourTable;
    // At most 256 four-byte entries are copied.
    if (!table.empty()) std::memcpy(info.bmiColors, table.data(), std::min<size_t>(table.size(), 256 * 4));
    void* bits = nullptr;
    platform::UniqueSection section(platform::CreateDIBSection(&info, &bits));
    if (!section.Get() || !bits) return false;
    // A cancelled fill returns before any writer is made, so no file is written.
    if (!FillRows(shape, bgrRow, static_cast<uint8_t*>(bits), progress)) return false;
    auto writer = WriterFor(format);
    writer->SetCompression(CP_NONE);
    // JFIF keeps the density in its own header, not the section's.
    TzalImageInfo density;
    density.SetUnits(UN_INCH);
    density.SetXResolution(shape.xResolution);
    density.SetYResolution(shape.yResolution);
    if (format == TWFF_JFIF) writer->SetImageInfo(&density);
    writer->SaveToFile(fileName, section.Get());
    return writer->Error() == EC_OK;
}

int FillStrip(TW_IMAGEMEMXFER& strip, const PageShape& shape, uint32_t rowBytes, int firstRow,
              const RowWriter& rgbRow) {
    const bool handle = (strip.Memory.Flags & TWMF_HANDLE) != 0;
    // For a handle, the usable room is the smaller of the stated length and the block's real size.
    const uint64_t capacity = handle ? std::min<uint64_t>(strip.Memory.Length, platform::GlobalSize(strip.Memory.TheMem))
                                     : strip.Memory.Length;
    const uint32_t packed = shape.PackedRowBytes();
    if (!strip.Memory.TheMem || rowBytes < packed || capacity < rowBytes) return -1;
    auto* buffer = static_cast<uint8_t*>(handle ? platform::GlobalLock(strip.Memory.TheMem) : strip.Memory.TheMem);
    if (!buffer) return -1;
    // Only whole rows are written, and none past the page: 65536 bytes of 3000-byte rows hold 21,
    // but from row 90 of a 100-row page only 10 remain.
    const int rows = int(std::min<uint64_t>(capacity / rowBytes, uint64_t(std::max(shape.height - firstRow, 0))));
    for (int i = 0; i < rows; ++i) {
        uint8_t* row = buffer + uint64_t(i) * rowBytes;
        rgbRow(firstRow + i, row);
        // Bytes past the packed row, up to rowBytes, are zeroed so the padding never carries stale
        // data.
        std::memset(row + packed, 0, rowBytes - packed);
    }
    if (handle) platform::GlobalUnlock(strip.Memory.TheMem);
    strip.Compression = TWCP_NONE;
    strip.BytesPerRow = rowBytes;
    strip.Columns = TW_UINT32(shape.width);
    strip.Rows = TW_UINT32(rows);
    strip.XOffset = 0;
    strip.YOffset = TW_UINT32(firstRow);
    strip.BytesWritten = rowBytes * TW_UINT32(rows);
    return rows;
}

// The most a strip buffer needs: an application that takes the most (a
// big share of a big page) allocates its buffer afresh for every image,
// and fresh memory is paid page by page; a quarter of a megabyte keeps
// the strips few and the buffer in the processor's cache.
void FillSetupMemXfer(TW_SETUPMEMXFER& setup, uint32_t rowBytes) {
    // With 1000-byte rows this reports 1000, 262144 and 65536; a 300000-byte row exceeds both
    // caps, so all three become 300000 and one row always fits.
    setup.MinBufSize = rowBytes;
    setup.MaxBufSize = std::max<uint32_t>(rowBytes, 256u << 10);
    setup.Preferred = std::max<uint32_t>(rowBytes, 64u << 10);
}

void FillImageInfo(TW_IMAGEINFO& info, const PageShape& shape, TW_UINT16 pixelType) {
    std::memset(&info, 0, sizeof info);
    info.XResolution = FloatToFIX32(shape.xResolution);
    info.YResolution = FloatToFIX32(shape.yResolution);
    info.ImageWidth = shape.width;
    info.ImageLength = shape.height;
    // 24 bits become three 8-bit samples; 8 or 1 bit stay as one sample of that depth.
    const int samples = shape.bitsPerPixel == 24 ? 3 : 1;
    info.SamplesPerPixel = TW_INT16(samples);
    for (int i = 0; i < samples; ++i) info.BitsPerSample[i] = TW_INT16(shape.bitsPerPixel / samples);
    info.BitsPerPixel = TW_INT16(shape.bitsPerPixel);
    info.Planar = 0;
    info.PixelType = TW_INT16(pixelType);
    info.Compression = TWCP_NONE;
}

}  // namespace source_kit
