// Stand-in until the PNG format lands: no class for it yet.
#include "imaging/formats/format_factories.h"

std::unique_ptr<TzalImageFile> NewPNGImage() { return nullptr; }
