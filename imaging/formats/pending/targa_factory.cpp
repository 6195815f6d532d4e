// Stand-in until the Targa format lands: no class for it yet.
#include "imaging/formats/format_factories.h"

std::unique_ptr<TzalImageFile> NewTargaImage() { return nullptr; }
