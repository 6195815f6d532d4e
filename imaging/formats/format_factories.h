#pragma once
// One factory per format class, each defined in its format's own .cpp. The
// format table (format_table.h) says which file formats each one serves.
#include "imaging/formats/image_file.h"
#include "imaging/model/image_types.h"

#include <memory>

std::unique_ptr<TzalImageFile> NewBmpImage();
std::unique_ptr<TzalImageFile> NewICONImage();
std::unique_ptr<TzalImageFile> NewTIFFImage(bool invertBilevel);
std::unique_ptr<TzalImageFile> NewJPEGImage(uint8_t sampling);
// Made for FF_PBM, FF_PGM or FF_PPM.
std::unique_ptr<TzalImageFile> NewPxMImage(TzalFileFormat format);
std::unique_ptr<TzalImageFile> NewPNGImage();
std::unique_ptr<TzalImageFile> NewSGIImage();
std::unique_ptr<TzalImageFile> NewTargaImage();
std::unique_ptr<TzalImageFile> NewPCXImage();
