// Stand-in until the ICON format lands: no class for it yet.
#include "imaging/formats/format_factories.h"

std::unique_ptr<TzalImageFile> NewICONImage() { return nullptr; }
