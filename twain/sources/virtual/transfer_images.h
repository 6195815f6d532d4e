#pragma once
// A virtual page in the shapes the transfers hand over, its rows rendered
// from the pixel function as they are written.
#include "platform/global_memory.h"
#include "twain/sources/kit/page_blocks.h"
#include "twain/sources/virtual/scan_image.h"

#include <string>

namespace virtual_scanner {

using source_kit::RowProgress;

source_kit::PageShape ShapeOf(const ScanImage& image);

// nullptr when the image is too large for a block, memory runs out or the
// scan was stopped.
platform::HGLOBAL NewPackedDib(const ScanImage& image, const RowProgress& progress = {});

// format is a TWFF_ code (TIFF, BMP or JFIF). False when the file could not
// be written or the scan was stopped (nothing is written then).
bool WriteImageFile(const ScanImage& image, const std::string& fileName, uint16_t format,
                    const RowProgress& progress = {});

}  // namespace virtual_scanner
