#pragma once
// Large JPEG pictures are decoded for their thumbnails at a fraction of
// their size through the transform (1/2, 1/4 or 1/8), which spares most
// of the decoding and all of the reduction of the full picture.
#include "imaging/components/thumb_reduce.h"
#include "imaging/model/image.h"
#include "imaging/model/image_types.h"

#include <string>

namespace thumbs {

struct TReducedRead {
    TThumbSize fullSize;  // the picture's own size
    TzalCompress compression = CP_NONE;
    int scaleDenominator = 1;
};

// Reads fileName as a JPEG picture into image at the largest reduction
// that keeps it at least twice the size of its thumbnail in box each way.
// False when the file is no JPEG picture this reader reads without fault:
// the caller then reads it the ordinary way, whose result stays the rule.
bool ReadReducedJpeg(const std::string& fileName, int32_t boxWidth, int32_t boxHeight, TzalImage& image,
                     TReducedRead& read);

}  // namespace thumbs
