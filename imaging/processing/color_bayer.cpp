#include "imaging/processing/image_color.h"

TzalImage* TzalImageColor::BayerToRGB(uint8_t) { return nullptr; }
