#include "twain/sources/virtual/transfer_images.h"

#include "imaging/formats/format_factories.h"
#include "platform/dib_section.h"
#include "platform/gdi_types.h"
#include "platform/unique_section.h"
#include "twain/protocol/twain_constants.h"

#include <cstring>
#include <vector>

namespace virtual_scanner {
namespace {

platform::BITMAPINFOHEADER HeaderOf(const ScanImage& image) {
    platform::BITMAPINFOHEADER header;
    header.biWidth = image.width;
    header.biHeight = image.height;
    header.biBitCount = uint16_t(image.BitsPerPixel());
    header.biSizeImage = uint32_t(uint64_t(image.PaddedRowBytes()) * uint64_t(image.height));
    header.biXPelsPerMeter = int32_t(image.xResolution / 0.0254 + 0.5);
    header.biYPelsPerMeter = int32_t(image.yResolution / 0.0254 + 0.5);
    header.biClrUsed = uint32_t(image.ColourTable().size() / 4);
    return header;
}

// Bottom-up rows, as DIBs keep them. False when progress stopped it.
bool FillRows(const ScanImage& image, uint8_t* bits, const RowProgress& progress) {
    const uint32_t stride = image.PaddedRowBytes();
    for (int y = 0; y < image.height; ++y) {
        image.RenderRow(y, RowOrder::Bgr, bits + uint64_t(image.height - 1 - y) * stride);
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

platform::HGLOBAL NewPackedDib(const ScanImage& image, const RowProgress& progress) {
    const platform::BITMAPINFOHEADER header = HeaderOf(image);
    const std::vector<uint8_t> table = image.ColourTable();
    const uint64_t pixels = uint64_t(image.PaddedRowBytes()) * uint64_t(image.height);
    const uint64_t bytes = sizeof header + table.size() + pixels;
    if (image.width <= 0 || image.height <= 0 || bytes > platform::GlobalByteCap()) return nullptr;
    platform::HGLOBAL block = platform::GlobalAlloc(platform::GHND, bytes);
    if (!block) return nullptr;
    auto* p = static_cast<uint8_t*>(platform::GlobalLock(block));
    std::memcpy(p, &header, sizeof header);
    if (!table.empty()) std::memcpy(p + sizeof header, table.data(), table.size());
    const bool filled = FillRows(image, p + sizeof header + table.size(), progress);
    platform::GlobalUnlock(block);
    if (filled) return block;
    platform::GlobalFree(block);
    return nullptr;
}

bool WriteImageFile(const ScanImage& image, const std::string& fileName, uint16_t format,
                    const RowProgress& progress) {
    const uint64_t pixels = uint64_t(image.PaddedRowBytes()) * uint64_t(image.height);
    if (image.width <= 0 || image.height <= 0 || pixels > platform::SectionByteCap()) return false;
    platform::BITMAPINFO info{};
    info.bmiHeader = HeaderOf(image);
    const std::vector<uint8_t> table = image.ColourTable();
    if (!table.empty()) std::memcpy(info.bmiColors, table.data(), table.size());
    void* bits = nullptr;
    platform::UniqueSection section(platform::CreateDIBSection(&info, &bits));
    if (!section.Get() || !bits) return false;
    if (!FillRows(image, static_cast<uint8_t*>(bits), progress)) return false;
    auto writer = WriterFor(format);
    writer->SetCompression(CP_NONE);
    writer->SaveToFile(fileName, section.Get());
    return writer->Error() == EC_OK;
}

}  // namespace virtual_scanner
