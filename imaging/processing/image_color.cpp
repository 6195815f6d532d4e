// Construction of the colour component; its operations live in the
// color_*.cpp files.
#include "imaging/processing/image_color.h"

TzalImageColor::TzalImageColor() = default;

TzalImageColor::~TzalImageColor() = default;
