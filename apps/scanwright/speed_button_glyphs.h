#pragma once
// The pictures of Scanwright's two speed buttons, drawn rather than shipped.
#include <QPixmap>

namespace scanwright {

// A list of sources with a pointer: "Select Source".
QPixmap SelectSourceGlyph();
// A flatbed scanner with its light bar: "Acquire".
QPixmap AcquireGlyph();

}  // namespace scanwright
