// Stand-in until the PxM format lands: no class for it yet.
#include "imaging/formats/format_factories.h"

std::unique_ptr<TzalImageFile> NewPxMImage(TzalFileFormat) { return nullptr; }
