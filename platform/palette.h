#pragma once
// A logical palette is a plain value: up to 256 entries. "Realising" it is
// a no-op under true colour, so nothing else is needed. An empty palette
// stands for "no palette".
#include "platform/gdi_types.h"
#include <vector>

namespace platform {

using HPALETTE = std::vector<PALETTEENTRY>;

constexpr int kMaxPaletteEntries = 256;

}  // namespace platform
