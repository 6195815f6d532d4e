// Stand-in until the TIFF format lands: no class for it yet.
#include "imaging/formats/format_factories.h"

std::unique_ptr<TzalImageFile> NewTIFFImage(bool) { return nullptr; }
