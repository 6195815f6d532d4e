// Stand-in until the SGI format lands: no class for it yet.
#include "imaging/formats/format_factories.h"

std::unique_ptr<TzalImageFile> NewSGIImage() { return nullptr; }
