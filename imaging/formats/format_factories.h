#pragma once
// One factory per format class. Each format's own .cpp defines its factory;
// until a format exists, a stand-in under pending/ returns nullptr, which the
// file manager treats as "no class for this format". A format developer
// deletes the stand-in in the same change that adds the real factory.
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
