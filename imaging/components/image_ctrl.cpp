/*
 * Owns one TzalImage through a unique_ptr and paints it with DrawVisible at scale_. Paint
 * refreshes scale_ from the control's size while ScaleToFit is on, and sets the image's origin to
 * centre it while Center is on. Each read of Image and each SetImage points the image's OnChange
 * at ImageChanged, which calls OnChange, emits changed and repaints the inside of the border.
 * Mouse events go straight to the On callbacks. A click is a left press followed by a left release
 * inside the control.
 */
#include "imaging/components/image_ctrl.h"

#include "imaging/model/image_draw.h"
#include "platform/gdi_paint.h"
#include "platform/rounding.h"

#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

using namespace platform;

TzalImageCtrl::TzalImageCtrl(QWidget* owner) : QWidget(owner) {
    resize(64, 64);
    setMouseTracking(true);  // moves are reported without a pressed button too
}

TzalImageCtrl::~TzalImageCtrl() {
    FreeImage();
}

void TzalImageCtrl::WatchImage() {
    // Replaces whatever OnChange handler the image had with one that captures this control.
    if (image_) image_->OnChange = [this](TzalImage* sender) { ImageChanged(sender); };
}

TzalImage* TzalImageCtrl::Image() {
    if (!image_) image_ = std::make_unique<TzalImage>();
    WatchImage();
    return image_.get();
}

void TzalImageCtrl::SetImage(TzalImage* image) {
    if (image && image == image_.get()) {
        // Freeing the old image first would free this one.
        WatchImage();
        update();
        return;
    }
    // With nullptr the image is freed and no repaint is requested.
    FreeImage();
    if (!image) return;
    image_.reset(image);
    WatchImage();
    update();
}

void TzalImageCtrl::FreeImage() {
    // Freeing an image cannot fail (its destructor throws nothing).
    image_.reset();
}

void TzalImageCtrl::ImageChanged(TzalImage* /*sender*/) {
    if (OnChange) OnChange(this);
    Q_EMIT changed();
    InvalidateImage();
}

double TzalImageCtrl::FittedScale() const {
    // Example: a 200 x 100 control with a single border leaves 196 x 96. An image of 392 x 96
    // gives sx 0.5 and sy 1.0, so the scale is 0.5. Without an image, both factors are 1.0.
    int w = width(), h = height();
    if (borderStyle_ == BS_SINGLE) {
        w -= 4;
        h -= 4;
    }
    // A control smaller than its border has no room: scale 0, not below.
    w = std::max(w, 0);
    h = std::max(h, 0);
    const double sx = image_ && image_->Width() > 0 ? double(w) / image_->Width() : 1.0;
    const double sy = image_ && image_->Height() > 0 ? double(h) / image_->Height() : 1.0;
    return sx >= sy ? sy : sx;
}

double TzalImageCtrl::Scale() {
    // Without an image the stored scale is reset to 1. Without ScaleToFit, the last stored scale
    // is returned.
    if (!image_)
        scale_ = 1.0;
    else if (scaleToFit_)
        scale_ = FittedScale();
    return scale_;
}

void TzalImageCtrl::SetScale(double value) {
    if (value == scale_) return;
    scale_ = value;
    // A manual scale turns fitting off, so Paint no longer overwrites scale_.
    scaleToFit_ = false;
    update();
}

void TzalImageCtrl::SetScaleToFit(bool value) {
    // The flag is kept even without an image. The fitted scale is computed later, in Scale or
    // Paint.
    scaleToFit_ = value;
    if (!image_) return;
    if (value) {
        const double fitted = FittedScale();
        if (fitted != scale_) {
            scale_ = fitted;
            update();
        }
    } else {
        update();
    }
}

void TzalImageCtrl::SetCenter(bool value) {
    if (value != center_) {
        center_ = value;
        update();
    }
    // Every call with centring off moves the origin back to 0,0, even when the flag did not
    // change.
    if (!center_ && image_) image_->SetOrigin(TPoint{0, 0});
}

void TzalImageCtrl::SetBorderStyle(TzalBorderStyle value) {
    if (value == borderStyle_) return;
    borderStyle_ = value;
    update();
}

void TzalImageCtrl::SetColor(TColor value) {
    if (value == color_) return;
    color_ = value;
    update();
}

bool TzalImageCtrl::Transparent() const {
    return image_ && image_->Transparent();
}

void TzalImageCtrl::SetTransparent(bool value) {
    if (!image_ || image_->Transparent() == value) return;
    image_->SetTransparent(value);
    update();
}

void TzalImageCtrl::InvalidateImage() {
    QRect area = rect();
    // Two pixels per side, matching the two lines PaintBorder draws on each edge and the 4 that
    // FittedScale subtracts.
    if (borderStyle_ == BS_SINGLE) area.adjust(2, 2, -2, -2);
    if (!area.isEmpty()) update(area);
}

void TzalImageCtrl::paintEvent(QPaintEvent* /*event*/) {
    // Qt paints widgets through a back buffer, so there is no flicker to
    // avoid here: one painter, one Paint.
    QPainter painter(this);
    // paintDC_ is valid only during this call. It is cleared on normal return and when Paint
    // throws.
    paintDC_ = &painter;
    try {
        Paint();
    } catch (...) {
        paintDC_ = nullptr;
        throw;
    }
    paintDC_ = nullptr;
}

void TzalImageCtrl::Paint() {
    if (!paintDC_ || isHidden()) return;
    QPainter& painter = *paintDC_;
    // clNone leaves the background unfilled.
    if (color_ != clNone) painter.fillRect(rect(), ToQColor(color_));
    if (image_) {
        // Refitted on every paint, so a resized control repaints at the new fitted scale.
        if (scaleToFit_) scale_ = FittedScale();
        if (center_) {
            // The full control size, border included.
            image_->SetOrigin(TPoint{int32_t(Round((width() - image_->Width() * scale_) / 2)),
                                     int32_t(Round((height() - image_->Height() * scale_) / 2))});
        }
        // Only the rows on screen are read, however large the image.
        DrawVisible(*image_, painter, scale_);
    }
    if (borderStyle_ == BS_SINGLE) PaintBorder(painter);
}

// Grey and black lines run along the top and left, white and light grey along the bottom and
// right, which gives the sunken look. On a 10 x 10 control the outer grey line runs (9,0) to (0,0)
// to (0,9).
void TzalImageCtrl::PaintBorder(QPainter& painter) {
    const int w = width(), h = height();
    struct Line {
        QColor color;
        TPoint points[3];
    } lines[] = {
        {QColor(128, 128, 128), {{w - 1, 0}, {0, 0}, {0, h - 1}}},
        {QColor(0, 0, 0), {{w - 2, 1}, {1, 1}, {1, h - 2}}},
        {QColor(255, 255, 255), {{w - 1, 0}, {w - 1, h - 1}, {0, h - 1}}},
        {QColor(192, 192, 192), {{w - 2, 1}, {w - 2, h - 2}, {1, h - 2}}},
    };
    painter.save();
    for (const Line& line : lines) {
        painter.setPen(GdiPen(line.color));
        GdiPolyline(painter, line.points, 3);
    }
    painter.restore();
}

void TzalImageCtrl::MouseMove(Qt::KeyboardModifiers shift, int x, int y) {
    if (!OnMouseMove) return;
    // Coordinates become image-relative only while centring; otherwise they are control
    // coordinates.
    if (center_ && image_) {
        x -= image_->Origin().X;
        y -= image_->Origin().Y;
    }
    OnMouseMove(this, shift, x, y);
}

void TzalImageCtrl::mouseMoveEvent(QMouseEvent* event) {
    const QPoint p = event->position().toPoint();
    MouseMove(event->modifiers(), p.x(), p.y());
}

void TzalImageCtrl::mousePressEvent(QMouseEvent* event) {
    const QPoint p = event->position().toPoint();
    // Only a left press arms the click; a press of any other button disarms it.
    pressed_ = event->button() == Qt::LeftButton;
    if (OnMouseDown) OnMouseDown(this, event->button(), event->modifiers(), p.x(), p.y());
}

void TzalImageCtrl::mouseReleaseEvent(QMouseEvent* event) {
    const QPoint p = event->position().toPoint();
    if (OnMouseUp) OnMouseUp(this, event->button(), event->modifiers(), p.x(), p.y());
    // A release outside the control's rectangle cancels the click.
    const bool click = pressed_ && event->button() == Qt::LeftButton && rect().contains(p);
    pressed_ = false;
    if (click && OnClick) OnClick(this);
}

void TzalImageCtrl::mouseDoubleClickEvent(QMouseEvent* event) {
    if (OnDblClick && event->button() == Qt::LeftButton) OnDblClick(this);
    // The double click also counts as a press, so OnMouseDown fires and the next release can raise
    // OnClick.
    mousePressEvent(event);
}
