/*
 * Keeps a brush's colour and hatch style and calls OnChange after each change. The setters skip
 * the call when the value is unchanged, while Assign always calls it once. QtBrush maps the style
 * to a Qt pattern and converts the colour with ToQColor; a clear brush gives Qt::NoBrush.
 */
#include "imaging/components/brush.h"

#include "platform/gdi_paint.h"

namespace components {

void TBrush::Changed() {
    if (OnChange) OnChange(this);
}

void TBrush::SetColor(platform::TColor value) {
    if (color_ == value) return;
    color_ = value;
    Changed();
}

void TBrush::SetStyle(TBrushStyle value) {
    if (style_ == value) return;
    style_ = value;
    Changed();
}

void TBrush::Assign(const TBrush& source) {
    color_ = source.color_;
    style_ = source.style_;
    Changed();
}

QBrush TBrush::QtBrush() const {
    // SolidPattern stays for bsSolid and for any style value outside the cases below.
    Qt::BrushStyle style = Qt::SolidPattern;
    switch (style_) {
    case bsClear: return Qt::NoBrush;
    case bsHorizontal: style = Qt::HorPattern; break;
    case bsVertical: style = Qt::VerPattern; break;
    case bsFDiagonal: style = Qt::FDiagPattern; break;
    case bsBDiagonal: style = Qt::BDiagPattern; break;
    case bsCross: style = Qt::CrossPattern; break;
    case bsDiagCross: style = Qt::DiagCrossPattern; break;
    case bsSolid: break;
    }
    return QBrush(platform::ToQColor(color_), style);
}

}  // namespace components
