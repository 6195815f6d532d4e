#include "imaging/processing/image_color.h"

std::unique_ptr<uint8_t[]> TzalImageColor::MedianCut(int, int) { return nullptr; }
