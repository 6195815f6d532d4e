#pragma once
// A page in the shapes the transfers hand over: a packed bottom-up DIB in a
// global block (native), and a file written through the project's own
// writers (BMP, uncompressed TIFF, JFIF).
#include "platform/global_memory.h"
#include "twain/sources/virtual/scan_image.h"

#include <functional>
#include <string>

namespace virtual_scanner {

// Told how many rows are done as the page is scanned; false stops the scan
// (the user cancelled).
using RowProgress = std::function<bool(int rowsDone)>;

// nullptr when the image is too large for a block, memory runs out or the
// scan was stopped.
platform::HGLOBAL NewPackedDib(const ScanImage& image, const RowProgress& progress = {});

// format is a TWFF_ code (TIFF, BMP or JFIF). False when the file could not
// be written or the scan was stopped (nothing is written then).
bool WriteImageFile(const ScanImage& image, const std::string& fileName, uint16_t format,
                    const RowProgress& progress = {});

}  // namespace virtual_scanner
