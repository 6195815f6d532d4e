#pragma once
// TzalRegion: a transparent child that marks a rectangle over an image. The
// user moves it by dragging its inside and resizes it by dragging its
// 5-pixel edges and corners; it stays inside MaxWidth x MaxHeight (the shown
// image's size) and inside its parent's client and scrolled area, scales its
// bounds with the zoom, draws its frame with its own pen and can carry a
// floating image (a pasted selection) drawn at its scale.
//
// Geometry goes through SetBounds (and the Left/Top/Width/Height/Right/
// Bottom writers built on it), which applies the limits and reports
// OnMoved/OnResized; QWidget::move/resize bypass both.
#include "imaging/components/pen.h"

#include <QCursor>
#include <QPoint>
#include <QRect>
#include <QWidget>
#include <functional>
#include <memory>

class TzalImage;

class TzalRegion : public QWidget {
    Q_OBJECT
public:
    using TNotifyEvent = std::function<void(TzalRegion* sender)>;
    using TMouseEvent = std::function<void(TzalRegion* sender, Qt::MouseButton button,
                                           Qt::KeyboardModifiers shift, int x, int y)>;
    using TMouseMoveEvent =
        std::function<void(TzalRegion* sender, Qt::KeyboardModifiers shift, int x, int y)>;

    // Where a point of the region lies, as the tracking sees it.
    enum THitZone {
        HTNOWHERE, HTCLIENT, HTCAPTION, HTLEFT, HTRIGHT, HTTOP, HTTOPLEFT, HTTOPRIGHT, HTBOTTOM,
        HTBOTTOMLEFT, HTBOTTOMRIGHT
    };
    static constexpr int kEdge = 5;

    explicit TzalRegion(QWidget* parent = nullptr);
    ~TzalRegion() override;

    // Left-button events carry the mouse position in the parent's client
    // coordinates; other buttons give the region's own coordinates.
    TMouseEvent OnMouseDown;
    TMouseEvent OnMouseUp;
    TMouseMoveEvent OnMouseMove;
    TNotifyEvent OnClick;
    TNotifyEvent OnDblClick;
    TNotifyEvent OnMoved;
    TNotifyEvent OnResized;

    bool AllowResize() const { return allowResize_; }
    void SetAllowResize(bool value) { allowResize_ = value; }
    bool GeometryChanged() const { return geometryChanged_; }
    bool LeftDown() const { return leftDown_; }

    int Left() const { return x(); }
    int Top() const { return y(); }
    int Width() const { return width(); }
    int Height() const { return height(); }
    void SetLeft(int value);
    void SetTop(int value);
    void SetWidth(int value);
    void SetHeight(int value);
    int Right() const { return x() + width(); }
    int Bottom() const { return y() + height(); }
    // Dragging an edge past the opposite one turns the region over: the old
    // left (top) edge becomes the right (bottom) one.
    void SetRight(int value);
    void SetBottom(int value);
    // Applies the limits, moves and sizes the region and reports it.
    void SetBounds(int left, int top, int width, int height);
    QRect BoundsRect() const { return geometry(); }

    int MaxWidth() const { return maxWidth_; }
    int MaxHeight() const { return maxHeight_; }
    void SetMaxWidth(int value);
    void SetMaxHeight(int value);

    double Scale() const { return scale_; }
    // Rescales the bounds from the old scale to value; 0 or less is ignored.
    // A scale change never reports OnResized.
    void SetScale(double value);

    components::TPen& LinePen() { return linePen_; }
    void SetLinePen(const components::TPen& pen);

    // The floating image: made empty on first read; the region owns what it
    // is given and sizes itself to it at its scale.
    TzalImage* Image();
    bool HasImage() const { return image_ != nullptr; }
    // Given the image it already owns, the region keeps it.
    void SetImage(TzalImage* image);
    void SetImage(std::unique_ptr<TzalImage> image) { SetImage(image.release()); }

    // The caption cursor (the resize zones show sizing cursors).
    void SetRegionCursor(const QCursor& cursor);

    THitZone HitTest(QPoint clientPos) const;

    // The drag state machine. BeginTrack starts moving (HTCAPTION) or
    // sizing (an edge or corner zone) at a global mouse position, as a press
    // there does; TrackTo follows the mouse; EndTrack finishes.
    void BeginTrack(THitZone zone, QPoint globalPos);
    void TrackTo(QPoint globalPos);
    void EndTrack(QPoint globalPos);
    bool Tracking() const { return trackZone_ != HTNOWHERE; }

    // The parent's scroll position (0, 0 unless the parent is the viewport
    // of a scroll area or a provider is set).
    QPoint ParentScrollPosition() const;
    void SetScrollPositionProvider(std::function<QPoint()> provider) { scrollProvider_ = std::move(provider); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    // The position rules every placement passes through.
    QRect ConstrainPosition(QRect r) const;
    // During a move: held inside the parent's client rectangle.
    QRect KeepInsideParent(QRect r) const;
    QRect SizedRect(QPoint delta) const;
    QPoint ParentPos(QPoint globalPos) const;
    void LinePenChanged();
    void UpdateCursor(THitZone zone);

    bool allowResize_ = true;
    bool skipResized_ = false;
    bool geometryChanged_ = false;
    bool leftDown_ = false;
    int maxWidth_ = 100;
    int maxHeight_ = 100;
    double scale_ = 1.0;
    components::TPen linePen_;
    std::unique_ptr<TzalImage> image_;
    QCursor regionCursor_;
    std::function<QPoint()> scrollProvider_;

    THitZone trackZone_ = HTNOWHERE;
    QPoint trackStartGlobal_;
    QRect trackStartRect_;
};
