#pragma once
// JPEG transfer files are decoded by the system's libjpeg, as the desktop's
// other programs would show them.
#include <QString>
#include <memory>

class TzalImage;

namespace scanwright {

// A new 24-bit image of the file's picture; nullptr when the file is not a
// regular file, not a JPEG libjpeg can decode, or too large for a section.
std::unique_ptr<TzalImage> LoadJpegFile(const QString& path);

}  // namespace scanwright
