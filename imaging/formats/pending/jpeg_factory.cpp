// Stand-in until the JPEG format lands: no class for it yet.
#include "imaging/formats/format_factories.h"

std::unique_ptr<TzalImageFile> NewJPEGImage(uint8_t) { return nullptr; }
