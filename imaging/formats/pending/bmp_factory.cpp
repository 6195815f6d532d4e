// Stand-in until the Bmp format lands: no class for it yet.
#include "imaging/formats/format_factories.h"

std::unique_ptr<TzalImageFile> NewBmpImage() { return nullptr; }
