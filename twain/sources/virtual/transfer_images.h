#pragma once
// A page in the shapes the transfers hand over: a packed bottom-up DIB in a
// global block (native), and a file written through the project's own
// writers (BMP, uncompressed TIFF, JFIF).
#include "platform/global_memory.h"
#include "twain/sources/virtual/scan_image.h"

#include <string>

namespace virtual_scanner {

// nullptr when the image is too large for a block or memory runs out.
platform::HGLOBAL NewPackedDib(const ScanImage& image);

// format is a TWFF_ code (TIFF, BMP or JFIF). False when the file could not
// be written.
bool WriteImageFile(const ScanImage& image, const std::string& fileName, uint16_t format);

}  // namespace virtual_scanner
