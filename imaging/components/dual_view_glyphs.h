#pragma once
// The dual view's button pictures, drawn in code so that the control needs
// no resource files and no icon theme.
#include <QPixmap>

enum TDualViewGlyph { dgZoomIn, dgSelectView, dgZoomOut };

// A 16 x 16 picture on a transparent ground.
QPixmap DualViewGlyph(TDualViewGlyph which);
