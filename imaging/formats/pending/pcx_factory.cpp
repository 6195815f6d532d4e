// Stand-in until the PCX format lands: no class for it yet.
#include "imaging/formats/format_factories.h"

std::unique_ptr<TzalImageFile> NewPCXImage() { return nullptr; }
