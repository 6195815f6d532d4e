/*
 * Adapts a ScanImage to the kit's page routines. ShapeOf gives the kit its size, depth, resolution
 * and colour table, and BgrRows renders each row in BGR order when asked. The packed DIB and the
 * image file are therefore filled straight from the pixel function, row by row.
 */
#include "twain/sources/virtual/transfer_images.h"

namespace virtual_scanner {
namespace {

source_kit::RowWriter BgrRows(const ScanImage& image) {
    // The lambda captures image by reference, so the writer is only usable while the image lives;
    // both callers use it within the call.
    return [&image](int y, uint8_t* out) { image.RenderRow(y, RowOrder::Bgr, out); };
}

}  // namespace

source_kit::PageShape ShapeOf(const ScanImage& image) {
    return source_kit::PageShape{.width = image.width,
                                 .height = image.height,
                                 .bitsPerPixel = image.BitsPerPixel(),
                                 .xResolution = image.xResolution,
                                 .yResolution = image.yResolution,
                                 .colourTable = image.ColourTable()};
}

platform::HGLOBAL NewPackedDib(const ScanImage& image, const RowProgress& progress) {
    return source_kit::NewPackedDib(ShapeOf(image), BgrRows(image), progress);
}

bool WriteImageFile(const ScanImage& image, const std::string& fileName, uint16_t format,
                    const RowProgress& progress) {
    return source_kit::WriteImageFile(ShapeOf(image), BgrRows(image), fileName, format, progress);
}

}  // namespace virtual_scanner
