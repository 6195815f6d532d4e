/*
 * Binds a PixelReader to one image: it keeps the image's colour table and sets the step At uses,
 * so Bind must come before any At call.
 */
#include "imaging/processing/color_pixels.h"

namespace processing {

bool PixelReader::Bind(TzalImage& image, bool withFourBit) {
    table_ = image.BitmapInfo()->bmiColors;
    switch (image.ImageFormat()) {
    case IF_GREY4:
    case IF_PAL4:
        step_ = 0;
        return withFourBit;
    case IF_GREY8:
    case IF_PAL8: step_ = 1; return true;
    case IF_RGB24: step_ = 3; return true;
    case IF_RGB32:
    case IF_RGBA32: step_ = 4; return true;
    default: return false;
    }
}

}  // namespace processing
