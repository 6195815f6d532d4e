/*
 * Paints one TzalShape and passes its mouse input on. PaintTo selects the control's pen and brush
 * into the painter, then chooses by shape_ the outline routine, the line routine or a polyline
 * through the stored points. Every setter and the pen's and brush's change events call update, so
 * changes appear on the next paint. PaintLine also records the centre and the start arrow's base
 * width for the getters.
 */
#include "imaging/components/shape.h"

#include "platform/gdi_paint.h"
#include "platform/rounding.h"

#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

using namespace platform;

namespace {

constexpr double kPi = 3.1415926535897932385;

struct CrossSegment {
    TPoint p1, p2;
};

// The short segment across the line (direction dx, dy) through (bx, by)
// that arrow heads and end bars are built on. An oblique segment is
// 2 * (arrowLength div 4) long, an upright or level one arrowLength / 2.
CrossSegment CrossThrough(double bx, double by, int dx, int dy, int arrowLength) {
    // Vertical line (dx 0): a level bar ±arrowLength/4.0 around the base, so arrowLength 8 gives a
    // bar 4 long. A level line gives the upright counterpart.
    auto round = [](double v) { return int32_t(Round(v)); };
    if (dx == 0) return {{round(bx - arrowLength / 4.0), round(by)}, {round(bx + arrowLength / 4.0), round(by)}};
    if (dy == 0) return {{round(bx), round(by - arrowLength / 4.0)}, {round(bx), round(by + arrowLength / 4.0)}};
    // The crossing segment's slope is perpendicular to the direction. With dx equal to dy (45°) it
    // is -1.
    const double slope = -double(dx) / dy;
    const double q = arrowLength / 4;  // whole pixels here, unlike the upright case
    // m is the x offset at which the point (m, slope*m) lies q from the base. For arrowLength 6, q
    // = 1 and slope -1, m ≈ 0.707, giving endpoints (bx-0.707, by+0.707) and (bx+0.707, by-0.707)
    // before rounding.
    const double m = std::sqrt(q * q / (slope * slope + 1));
    return {{round(bx - m), round(by - slope * m)}, {round(bx + m), round(by + slope * m)}};
}

}  // namespace

TzalShape::TzalShape(QWidget* parent) : QWidget(parent) {
    resize(65, 65);
    setMouseTracking(true);  // moves are reported without a pressed button too
    // Both callbacks capture this, so a pen or brush change repaints this control.
    pen_.OnChange = [this](components::TPen* sender) { StyleChanged(sender); };
    brush_.OnChange = [this](components::TBrush* sender) { StyleChanged(sender); };
    const TPoint wave[] = {{0, 32}, {10, 32}, {20, 64}, {40, 0}, {50, 32}, {65, 32}};
    SetPoints(wave);
}

TzalShape::~TzalShape() {
    // Cleared so the members' callbacks no longer reach a widget that is being destroyed.
    pen_.OnChange = nullptr;
    brush_.OnChange = nullptr;
}

void TzalShape::StyleChanged(void* /*sender*/) { update(); }

void TzalShape::SetShape(TzalShapeType value) {
    // Only the shape setter skips the repaint when nothing changes; the others always repaint.
    if (value == shape_) return;
    shape_ = value;
    update();
}

void TzalShape::SetAngle(int value) {
    angle_ = value;
    update();
}

void TzalShape::SetLength(int value) {
    length_ = value;
    update();
}

void TzalShape::SetArrowLength(int value) {
    arrowLength_ = value;
    update();
}

void TzalShape::SetFlag(bool& flag, bool value) {
    flag = value;
    update();
}

void TzalShape::SetShowArrowStart(bool value) { SetFlag(showArrowStart_, value); }
void TzalShape::SetShowArrowEnd(bool value) { SetFlag(showArrowEnd_, value); }
void TzalShape::SetShowLineCentre(bool value) { SetFlag(showLineCentre_, value); }
void TzalShape::SetShowStartEndLine(bool value) { SetFlag(showStartEndLine_, value); }
void TzalShape::SetShowEndEndLine(bool value) { SetFlag(showEndEndLine_, value); }

void TzalShape::SetPoints(std::span<const TPoint> points) {
    // The buffer is fixed: a longer list keeps its first kMaxPoints points.
    pointCount_ = int(std::min<size_t>(points.size(), kMaxPoints));
    std::copy_n(points.begin(), pointCount_, points_.begin());
    update();
}

void TzalShape::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    PaintTo(painter);
}

void TzalShape::PaintTo(QPainter& painter) {
    // Saving and restoring leaves a caller's painter with its own pen and brush after PaintTo.
    painter.save();
    components::SelectPen(painter, pen_, brush_.QtBrush());
    if (shape_ == ST_LINE)
        PaintLine(painter);
    else if (shape_ == ST_POLYGON)
        GdiPolyline(painter, points_.data(), pointCount_);
    else
        PaintOutline(painter);
    painter.restore();
}

void TzalShape::PaintOutline(QPainter& painter) {
    // A wide pen is centred on the outline: moving in by half its width
    // keeps it inside the control.
    const int pw = pen_.Width();
    // Example: pen width 3 in a 65 x 40 control gives x = y = 1, w = 63, h = 38. A square then has
    // s = 38 and x moves to 1 + 12 = 13, so the bounds become {13, 1, 51, 39}.
    int x = pw / 2, y = x;
    int w = width() - pw + 1, h = height() - pw + 1;
    const int s = std::min(w, h);
    if (shape_ == ST_SQUARE || shape_ == ST_ROUNDSQUARE || shape_ == ST_CIRCLE) {
        x += (w - s) / 2;
        y += (h - s) / 2;
        w = s;
        h = s;
    }
    const TRect bounds{x, y, x + w, y + h};
    switch (shape_) {
    case ST_ROUNDRECT:
    // The corner ellipse is s/4 on both axes, taken from the smaller side even for a non-square
    // rounded rectangle.
    case ST_ROUNDSQUARE: GdiRoundRect(painter, bounds, s / 4, s / 4); break;
    case ST_ELLIPSE:
    case ST_CIRCLE: GdiEllipse(painter, bounds); break;
    default: GdiRectangle(painter, bounds);
    }
}

void TzalShape::PaintLine(QPainter& painter) {
    const int pw = pen_.Width();
    const int cx = width() / 2, cy = height() / 2;
    centre_ = TPoint{cx, cy};
    const double a = angle_ * kPi / 180;
    const int dx = int(Round(std::cos(a) * length_ / 2)), dy = int(Round(std::sin(a) * length_ / 2));
    // Screen y grows downward, so dy is subtracted for the start point. Example: angle 90, length
    // 64 in a 65 x 65 control gives dx 0, dy 32, start (32, 0) and end (32, 64).
    const TPoint start{cx + dx, cy - dy}, end{cx - dx, cy + dy};
    const int dirX = end.X - start.X, dirY = end.Y - start.Y;
    GdiLine(painter, start.X, start.Y, end.X, end.Y);

    if (showLineCentre_) {
        // The centre mark grows with the pen: width 1 gives radius 4.
        const int r = 2 * pw + 2;
        GdiEllipse(painter, TRect{cx - r, cy - r, cx + r, cy + r});
    }
    // Arrow heads are filled in the pen's colour whatever the brush.
    const QBrush brush = painter.brush();
    // Distance from the centre to each arrow base. With length 64 and arrowLength 6 it is 29, so
    // each head reaches 3 pixels to its tip.
    const double toBase = (length_ - arrowLength_) / 2.0;
    auto arrow = [&](TPoint tip, double bx, double by) {
        const CrossSegment c = CrossThrough(bx, by, dirX, dirY, arrowLength_);
        // A pmNop pen leaves the head unfilled.
        painter.setBrush(pen_.Mode() == components::pmNop ? QBrush(Qt::NoBrush) : QBrush(pen_.QtColor()));
        const TPoint head[] = {tip, c.p1, c.p2, tip};
        GdiPolygon(painter, head, 4);
        painter.setBrush(brush);
        return c;
    };
    if (showArrowStart_) {
        const CrossSegment c = arrow(start, cx + std::cos(a) * toBase, cy - std::sin(a) * toBase);
        // Only updated while the start arrow is shown; otherwise ArrowWidth keeps its last value.
        arrowWidth_ = int(Round(std::hypot(double(c.p2.X - c.p1.X), double(c.p2.Y - c.p1.Y))));
    }
    if (showArrowEnd_) arrow(end, cx - std::cos(a) * toBase, cy + std::sin(a) * toBase);
    if (showStartEndLine_) {
        // End bars cross the line at its endpoints, using the same segment as the arrow bases.
        const CrossSegment c = CrossThrough(start.X, start.Y, dirX, dirY, arrowLength_);
        GdiLine(painter, c.p1.X, c.p1.Y, c.p2.X, c.p2.Y);
    }
    if (showEndEndLine_) {
        const CrossSegment c = CrossThrough(end.X, end.Y, dirX, dirY, arrowLength_);
        GdiLine(painter, c.p1.X, c.p1.Y, c.p2.X, c.p2.Y);
    }
}

void TzalShape::mousePressEvent(QMouseEvent* event) {
    const QPoint p = event->position().toPoint();
    // Every press resets the flag; only a left press sets it.
    pressed_ = event->button() == Qt::LeftButton;
    if (OnMouseDown) OnMouseDown(this, event->button(), event->modifiers(), p.x(), p.y());
}

void TzalShape::mouseMoveEvent(QMouseEvent* event) {
    const QPoint p = event->position().toPoint();
    if (OnMouseMove) OnMouseMove(this, event->modifiers(), p.x(), p.y());
}

void TzalShape::mouseReleaseEvent(QMouseEvent* event) {
    const QPoint p = event->position().toPoint();
    if (OnMouseUp) OnMouseUp(this, event->button(), event->modifiers(), p.x(), p.y());
    // A click needs a left press followed by a left release still inside the control.
    const bool click = pressed_ && event->button() == Qt::LeftButton && rect().contains(p);
    pressed_ = false;
    if (click && OnClick) OnClick(this);
}
