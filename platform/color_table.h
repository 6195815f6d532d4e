#pragma once
// Conversions between the two colour-entry layouts (RGBQUAD is blue first,
// PALETTEENTRY red first) and the grey ramps images use.
#include "platform/gdi_types.h"
#include <vector>

namespace platform {

inline PALETTEENTRY ToPaletteEntry(const RGBQUAD& q) {
    return PALETTEENTRY{q.rgbRed, q.rgbGreen, q.rgbBlue, 0};
}
inline RGBQUAD ToRgbQuad(const PALETTEENTRY& e) {
    return RGBQUAD{e.peBlue, e.peGreen, e.peRed, 0};
}
inline bool IsGreyEntry(const RGBQUAD& q) {
    return q.rgbRed == q.rgbGreen && q.rgbGreen == q.rgbBlue;
}

// Entry i = step * i for 2 (step 255), 16 (step 17) or 256 (step 1) entries.
std::vector<RGBQUAD> GreyRamp(int entries);

}  // namespace platform
