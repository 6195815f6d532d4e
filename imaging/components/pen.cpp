/*
 * Holds a pen's colour, width, style and mode; each setter fires OnChange only when the value
 * really changes. The pen converts itself to Qt terms: a QPen, a composition mode and a dash
 * pattern. SelectPen and DrawFrame switch composition modes only when the painter supports raster
 * operations. DrawFrame draws a one-pixel pen by listing the outline's pixels and keeping those in
 * the pattern's on-runs. Wider pens go through the shared GDI rectangle.
 */
#include "imaging/components/pen.h"

#include "platform/gdi_paint.h"

#include <vector>

namespace components {

void TPen::Changed() {
    if (OnChange) OnChange(this);
}

void TPen::SetColor(platform::TColor value) {
    if (color_ == value) return;
    color_ = value;
    Changed();
}

void TPen::SetWidth(int value) {
    // A width below 1, including 0 and negative values, is stored as 1.
    value = value < 1 ? 1 : value;
    if (width_ == value) return;
    width_ = value;
    Changed();
}

void TPen::SetStyle(TPenStyle value) {
    if (style_ == value) return;
    style_ = value;
    Changed();
}

void TPen::SetMode(TPenMode value) {
    if (mode_ == value) return;
    mode_ = value;
    Changed();
}

// Fires OnChange once even when nothing differs. The OnChange handler itself is not copied.
void TPen::Assign(const TPen& source) {
    color_ = source.color_;
    width_ = source.width_;
    style_ = source.style_;
    mode_ = source.mode_;
    Changed();
}

QColor TPen::QtColor() const { return platform::ToQColor(color_); }

QPen TPen::QtPen() const {
    if (style_ == psClear || mode_ == pmNop) return Qt::NoPen;
    const std::vector<int>& pattern = PenDashPattern(style_);
    // A styled pen wider than one pixel becomes dotted, as in DrawFrame.
    if (width_ > 1) return platform::GdiPen(QtColor(), width_, pattern.empty() ? Qt::SolidLine : Qt::DotLine);
    QPen pen = platform::GdiPen(QtColor(), 0);
    if (!pattern.empty()) pen.setDashPattern(QList<qreal>(pattern.begin(), pattern.end()));
    return pen;
}

void SelectPen(QPainter& painter, const TPen& pen, const QBrush& brush) {
    if (platform::SupportsRasterOps(painter)) painter.setCompositionMode(pen.CompositionMode());
    painter.setPen(pen.QtPen());
    // With pmNop the brush is dropped as well, so nothing is painted.
    painter.setBrush(pen.Mode() == pmNop ? QBrush(Qt::NoBrush) : brush);
}

QPainter::CompositionMode TPen::CompositionMode() const {
    switch (mode_) {
    case pmBlack: return QPainter::RasterOp_ClearDestination;
    case pmWhite: return QPainter::RasterOp_SetDestination;
    case pmNot: return QPainter::RasterOp_NotDestination;
    case pmNotCopy: return QPainter::RasterOp_NotSource;
    case pmMergePenNot: return QPainter::RasterOp_SourceOrNotDestination;
    case pmMaskPenNot: return QPainter::RasterOp_SourceAndNotDestination;
    case pmMergeNotPen: return QPainter::RasterOp_NotSourceOrDestination;
    case pmMaskNotPen: return QPainter::RasterOp_NotSourceAndDestination;
    case pmMerge: return QPainter::RasterOp_SourceOrDestination;
    case pmNotMerge: return QPainter::RasterOp_NotSourceAndNotDestination;
    case pmMask: return QPainter::RasterOp_SourceAndDestination;
    case pmNotMask: return QPainter::RasterOp_NotSourceOrNotDestination;
    case pmXor: return QPainter::RasterOp_SourceXorDestination;
    case pmNotXor: return QPainter::RasterOp_NotSourceXorDestination;
    case pmNop:
    case pmCopy:
    // pmNop maps here too, but QtPen, SelectPen and DrawFrame stop it before it draws anything.
    default: return QPainter::CompositionMode_SourceOver;
    }
}

const std::vector<int>& PenDashPattern(TPenStyle style) {
    // Cosmetic pen patterns of the platform, in pixels on, off, ...
    static const std::vector<int> solid, dash{18, 6}, dot{3, 3}, dashDot{9, 6, 3, 6},
        dashDotDot{9, 3, 3, 3, 3, 3};
    switch (style) {
    case psDash: return dash;
    case psDot: return dot;
    case psDashDot: return dashDot;
    case psDashDotDot: return dashDotDot;
    // psSolid, psClear and any other style get the empty pattern, which means a solid line.
    default: return solid;
    }
}

namespace {

// The outline's pixels in drawing order: along the top to the right, down
// the right side, back along the bottom and up the left side.
std::vector<QPoint> OutlinePixels(const QRect& r) {
    std::vector<QPoint> points;
    const int left = r.left(), top = r.top();
    // Example: QRect(0,0,3,2) gives right 2 and bottom 1. The walk is (0,0) (1,0) (2,0), then
    // (2,1), then (1,1) (0,1), and the left side adds nothing. That is six pixels, each listed
    // once.
    const int right = left + r.width() - 1, bottom = top + r.height() - 1;  // GDI: edges excluded
    if (right < left || bottom < top) return points;
    for (int x = left; x <= right; ++x) points.emplace_back(x, top);
    for (int y = top + 1; y <= bottom; ++y) points.emplace_back(right, y);
    // A single-row or single-column outline skips its return side so that no pixel is listed
    // twice.
    if (bottom > top)
        for (int x = right - 1; x >= left; --x) points.emplace_back(x, bottom);
    if (right > left)
        for (int y = bottom - 1; y > top; --y) points.emplace_back(left, y);
    return points;
}

}  // namespace

void DrawFrame(QPainter& painter, const QRect& gdiRect, const TPen& pen) {
    if (pen.Style() == psClear || pen.Mode() == pmNop) return;
    painter.save();
    if (platform::SupportsRasterOps(painter)) painter.setCompositionMode(pen.CompositionMode());
    const std::vector<int>& pattern = PenDashPattern(pen.Style());
    if (pen.Width() > 1) {
        // Wide pens: the shared GDI rectangle rule; a styled wide pen shows
        // as dots.
        const Qt::PenStyle style = pattern.empty() ? Qt::SolidLine : Qt::DotLine;
        painter.setPen(platform::GdiPen(pen.QtColor(), pen.Width(), style));
        painter.setBrush(Qt::NoBrush);
        // Converted to right and bottom edges that are excluded.
        platform::GdiRectangle(painter, {gdiRect.left(), gdiRect.top(), gdiRect.left() + gdiRect.width(),
                                         gdiRect.top() + gdiRect.height()});
        painter.restore();
        return;
    }
    // One-pixel pens walk the outline pixel by pixel: the platform's dash
    // lengths are not Qt's, and a one-pixel-wide rectangle still has an
    // outline.
    std::vector<QPoint> on = OutlinePixels(gdiRect);
    if (!pattern.empty()) {
        std::vector<QPoint> dashed;
        size_t part = 0;
        // The pattern runs on through the corners. Example: dots {3,3} over eight pixels keep 0, 1
        // and 2, skip 3, 4 and 5, and keep 6 and 7.
        int left = pattern[0];
        for (const QPoint& p : on) {
            if (part % 2 == 0) dashed.push_back(p);
            if (--left == 0) {
                part = (part + 1) % pattern.size();
                left = pattern[part];
            }
        }
        on.swap(dashed);
    }
    painter.setPen(platform::GdiPen(pen.QtColor(), 0));
    // A degenerate rectangle yields no pixels and draws nothing.
    if (!on.empty()) painter.drawPoints(on.data(), int(on.size()));
    painter.restore();
}

}  // namespace components
