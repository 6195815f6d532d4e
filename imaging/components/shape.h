#pragma once
// TzalShape: a light control that draws one shape with its own pen and
// brush and paints nothing else, so whatever lies under it shows through:
// a rectangle, square, rounded rectangle or square, ellipse or circle
// inside its bounds; a line of a given length through its centre at an
// angle, with optional arrow heads, end bars and centre mark; or an open
// polyline through up to kMaxPoints points. PaintTo draws it into any
// painter, in the control's coordinates.
#include "imaging/components/brush.h"
#include "imaging/components/pen.h"
#include "platform/gdi_types.h"

#include <QWidget>

#include <array>
#include <functional>
#include <span>

enum TzalShapeType {
    ST_RECTANGLE, ST_SQUARE, ST_ROUNDRECT, ST_ROUNDSQUARE, ST_ELLIPSE, ST_CIRCLE, ST_LINE, ST_POLYGON
};

class TzalShape : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMaxPoints = 2049;
    using TNotifyEvent = std::function<void(TzalShape* sender)>;
    using TMouseEvent = std::function<void(TzalShape* sender, Qt::MouseButton button,
                                           Qt::KeyboardModifiers shift, int x, int y)>;
    using TMouseMoveEvent = std::function<void(TzalShape* sender, Qt::KeyboardModifiers shift, int x, int y)>;

    // 65 x 65, a rectangle; a vertical line as long as the control; the
    // polyline a small wave across the middle.
    explicit TzalShape(QWidget* parent = nullptr);
    ~TzalShape() override;

    TMouseEvent OnMouseDown;
    TMouseMoveEvent OnMouseMove;
    TMouseEvent OnMouseUp;
    TNotifyEvent OnClick;

    // The control's own pen and brush: changing them repaints; the setters
    // copy the given objects.
    components::TPen& Pen() { return pen_; }
    void SetPen(const components::TPen& value) { pen_.Assign(value); }
    components::TBrush& Brush() { return brush_; }
    void SetBrush(const components::TBrush& value) { brush_.Assign(value); }
    // Repaints the control (the pen's and brush's change events call it).
    void StyleChanged(void* sender);

    TzalShapeType Shape() const { return shape_; }
    void SetShape(TzalShapeType value);

    // Degrees counter-clockwise from the positive x axis (y points down).
    int Angle() const { return angle_; }
    void SetAngle(int value);
    int Length() const { return length_; }
    void SetLength(int value);
    // Size of arrow heads and end bars.
    int ArrowLength() const { return arrowLength_; }
    void SetArrowLength(int value);
    // Width of the start arrow's base as last painted.
    int ArrowWidth() const { return arrowWidth_; }
    bool ShowArrowStart() const { return showArrowStart_; }
    void SetShowArrowStart(bool value);
    bool ShowArrowEnd() const { return showArrowEnd_; }
    void SetShowArrowEnd(bool value);
    bool ShowLineCentre() const { return showLineCentre_; }
    void SetShowLineCentre(bool value);
    bool ShowStartEndLine() const { return showStartEndLine_; }
    void SetShowStartEndLine(bool value);
    bool ShowEndEndLine() const { return showEndEndLine_; }
    void SetShowEndEndLine(bool value);
    // The line's centre as last painted.
    platform::TPoint LineCentre() const { return centre_; }

    // The polyline. Points beyond kMaxPoints are left out.
    int PointCount() const { return pointCount_; }
    std::span<const platform::TPoint> Points() const { return {points_.data(), size_t(pointCount_)}; }
    void SetPoints(std::span<const platform::TPoint> points);

    // Draws the shape into painter, in the control's coordinates.
    void PaintTo(QPainter& painter);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void PaintOutline(QPainter& painter);
    void PaintLine(QPainter& painter);
    void SetFlag(bool& flag, bool value);

    components::TPen pen_;
    components::TBrush brush_;
    TzalShapeType shape_ = ST_RECTANGLE;
    int angle_ = 90;
    int length_ = 65;
    int arrowLength_ = 6;
    int arrowWidth_ = 0;
    bool showArrowStart_ = false;
    bool showArrowEnd_ = false;
    bool showLineCentre_ = false;
    bool showStartEndLine_ = false;
    bool showEndEndLine_ = false;
    platform::TPoint centre_;
    std::array<platform::TPoint, kMaxPoints> points_{};
    int pointCount_ = 0;
    bool pressed_ = false;
};
