#include "imaging/processing/image_color.h"

TzalImage* TzalImageColor::ConvertTo(TzalImageFormat, bool keepWindowsColors) {
    keepWindowsColors_ = keepWindowsColors;
    return nullptr;
}
