/*
 * A transparent child widget that marks a rectangle on its parent with a dotted frame, and
 * optionally an image scaled by Scale, and that the user can drag to move or resize. Every change
 * of bounds goes through SetBounds, which fits the rectangle inside MaxWidth x MaxHeight, shifted
 * by the parent's scroll position, and fires OnMoved or OnResized. Mouse handlers sort the pointer
 * into zones with HitTest. A left press on the caption or a frame zone starts tracking from the
 * geometry at the press. Each move turns the distance from the press point into new bounds, and
 * the release ends the track.
 */
#include "imaging/components/region.h"

#include "imaging/model/image.h"
#include "platform/rounding.h"

#include <QAbstractScrollArea>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <algorithm>

TzalRegion::TzalRegion(QWidget* parent) : QWidget(parent) {
    // Transparent: nothing is filled, the parent's picture shows through.
    setAttribute(Qt::WA_NoSystemBackground);
    setAutoFillBackground(false);
    setMouseTracking(true);
    linePen_.SetColor(platform::RGB(255, 0, 0));
    linePen_.SetStyle(components::psDot);
    linePen_.SetWidth(1);
    // Any change to the pen's own settings repaints the region through LinePenChanged.
    linePen_.OnChange = [this](components::TPen*) { LinePenChanged(); };
    if (parent) {
        // Without a parent the maxima keep their initial values until SetMaxWidth or SetMaxHeight
        // is called.
        maxWidth_ = parent->width();
        maxHeight_ = parent->height();
    }
    // This bypasses SetBounds, so the first size is neither constrained nor reported through
    // OnMoved or OnResized.
    setGeometry(x(), y(), 32, 32);
}

// The pen is not told to call back into a region that is being destroyed.
TzalRegion::~TzalRegion() { linePen_.OnChange = nullptr; }

// ---- geometry ---------------------------------------------------------------

QPoint TzalRegion::ParentScrollPosition() const {
    // A scroll provider, when set, takes precedence over any scroll area the region sits in.
    if (scrollProvider_) return scrollProvider_();
    QWidget* parent = parentWidget();
    if (!parent) return {};
    // A region on a scroll area's viewport sees the area's scroll position.
    if (auto* area = qobject_cast<QAbstractScrollArea*>(parent->parentWidget());
        area && area->viewport() == parent)
        return {area->horizontalScrollBar()->value(), area->verticalScrollBar()->value()};
    return {};
}

// The size is first held to 0..max, then the position to -scroll..max-scroll. With maxWidth 100, a
// horizontal scroll of 20, x 90 and width 30: x stays 90, but 90+30 >= 80, so x becomes 100-30-20
// = 50.
QRect TzalRegion::ConstrainPosition(QRect r) const {
    const QPoint scroll = ParentScrollPosition();
    const int hp = scroll.x(), vp = scroll.y();
    int x = r.x(), y = r.y();
    int cx = std::max(0, std::min(r.width(), maxWidth_));
    int cy = std::max(0, std::min(r.height(), maxHeight_));
    x = std::max(x, -hp);
    y = std::max(y, -vp);
    if (x + cx >= maxWidth_ - hp) x = maxWidth_ - cx - hp;
    if (y + cy >= maxHeight_ - vp) y = maxHeight_ - cy - vp;
    return {x, y, cx, cy};
}

void TzalRegion::SetBounds(int left, int top, int w, int h) {
    const QRect old = geometry();
    const QRect r = ConstrainPosition(QRect(left, top, std::max(0, w), std::max(0, h)));
    // Unchanged bounds fire no event and request no repaint.
    if (r == old) return;
    setGeometry(r);
    geometryChanged_ = true;
    // Move and resize events fire only while the region is visible.
    if (r.topLeft() != old.topLeft() && isVisible() && OnMoved) OnMoved(this);
    if (r.size() != old.size()) {
        if (OnResized && !skipResized_ && isVisible()) OnResized(this);
    }
    update();
}

void TzalRegion::SetLeft(int value) { SetBounds(value, y(), width(), height()); }
void TzalRegion::SetTop(int value) { SetBounds(x(), value, width(), height()); }

void TzalRegion::SetWidth(int value) {
    // The flag is set even when the constrained bounds turn out unchanged.
    geometryChanged_ = true;
    SetBounds(x(), y(), value, height());
}

void TzalRegion::SetHeight(int value) {
    geometryChanged_ = true;
    SetBounds(x(), y(), width(), value);
}

void TzalRegion::SetRight(int value) {
    geometryChanged_ = true;
    // A right edge left of x flips the region. With x 50 and value 20, the new bounds start at 20
    // and are 30 wide.
    const int v = std::clamp(value, 0, std::max(0, maxWidth_));
    if (v >= x())
        SetBounds(x(), y(), v - x(), height());
    else
        SetBounds(v, y(), x() - v, height());
}

void TzalRegion::SetBottom(int value) {
    geometryChanged_ = true;
    // The value is held to 0..MaxHeight before choosing between growing downward and moving the
    // top edge up to it.
    const int v = std::clamp(value, 0, std::max(0, maxHeight_));
    if (v >= y())
        SetBounds(x(), y(), width(), v - y());
    else
        SetBounds(x(), v, width(), std::abs(Bottom() - v));
}

void TzalRegion::SetMaxWidth(int value) {
    maxWidth_ = value;
    // The width is shrunk first, then the region is shifted so that its right edge fits. Both
    // steps are checked against the new maximum.
    if (width() > value) SetWidth(value);
    if (x() + width() > value) SetLeft(value - width());
}

void TzalRegion::SetMaxHeight(int value) {
    maxHeight_ = value;
    if (height() > value) SetHeight(value);
    if (y() + height() > value) SetTop(value - height());
}

void TzalRegion::SetScale(double value) {
    // A scale of 0 or less would divide by zero on the next change.
    if (!(value > 0) || value == scale_) return;
    // Each edge is taken back to unscaled units and then scaled anew. With scale_ 1.5 and value 3,
    // a Left of 30 becomes 20 and then 60.
    const auto rescale = [&](int v) {
        const int64_t unscaled = platform::Round(double(v) / scale_);
        return int(platform::Round(double(unscaled) * value));
    };
    const int left = rescale(Left()), top = rescale(Top());
    const int right = rescale(Right()), bottom = rescale(Bottom());
    scale_ = value;
    // A zoom is no resize by the user: OnResized stays quiet for it, and only
    // for it.
    skipResized_ = true;
    SetBounds(left, top, right - left, bottom - top);
    skipResized_ = false;
}

// ---- pen and image ----------------------------------------------------------

void TzalRegion::SetLinePen(const components::TPen& pen) {
    linePen_.Assign(pen);  // the caller keeps its object
    geometryChanged_ = true;
    update();
}

void TzalRegion::LinePenChanged() {
    if (!parentWidget()) return;
    geometryChanged_ = true;
    update();
}

TzalImage* TzalRegion::Image() {
    // The image is created on first use and owned by the region.
    if (!image_) image_ = std::make_unique<TzalImage>();
    return image_.get();
}

void TzalRegion::SetImage(TzalImage* image) {
    // The region takes ownership. Passing its own image keeps it, and nullptr frees the current
    // one.
    if (image != image_.get()) image_.reset(image);
    if (image_) {
        // The region is resized to the image times the scale; both writes go through SetBounds'
        // limits.
        SetHeight(int(platform::Round(image_->Height() * scale_)));
        SetWidth(int(platform::Round(image_->Width() * scale_)));
    }
    update();
}

void TzalRegion::paintEvent(QPaintEvent*) {
    // A maximum of 0 or less in either direction paints nothing, not even the frame.
    if (maxWidth_ <= 0 || maxHeight_ <= 0 || !isVisible()) return;
    QPainter painter(this);
    if (image_ && !image_->Empty()) {
        // The image is always drawn at the region's own top-left, whatever origin it held before.
        image_->SetOrigin({0, 0});
        image_->Draw(&painter, scale_);
    }
    // The frame is drawn last, over the image.
    components::DrawFrame(painter, rect(), linePen_);
    geometryChanged_ = false;
}

// ---- hit zones and tracking -------------------------------------------------

TzalRegion::THitZone TzalRegion::HitTest(QPoint p) const {
    const int w = width(), h = height();
    const QRect client(0, 0, w, h);
    // Without resizing, every point inside the region is caption, so a drag can only move it.
    if (!allowResize_) return client.contains(p) ? HTCAPTION : HTNOWHERE;
    const int x = p.x(), y = p.y();
    // The inner rectangle, kEdge pixels in from every side, is tested before the corners.
    if (x >= kEdge && x < w - kEdge && y >= kEdge && y < h - kEdge) return HTCAPTION;
    if (!client.contains(p)) return HTNOWHERE;
    // Corners are 5 x 5 pixel squares. With w 100, the point (97, 2) gives HTTOPRIGHT.
    if (x <= 4 && y <= 4) return HTTOPLEFT;
    if (x > w - 5 && y < 5) return HTTOPRIGHT;
    if (x > w - 5 && y > h - 5) return HTBOTTOMRIGHT;
    if (x < 5 && y > h - 5) return HTBOTTOMLEFT;
    if (x <= 4) return HTLEFT;
    if (y <= 4) return HTTOP;
    if (x > w - 5) return HTRIGHT;
    if (y > h - 5) return HTBOTTOM;
    // Points in the band between the 5-pixel strips and the inner rectangle start no track.
    return HTCLIENT;
}

void TzalRegion::SetRegionCursor(const QCursor& cursor) {
    regionCursor_ = cursor;
    setCursor(cursor);
}

void TzalRegion::UpdateCursor(THitZone zone) {
    switch (zone) {
    case HTLEFT:
    case HTRIGHT: setCursor(Qt::SizeHorCursor); break;
    case HTTOP:
    case HTBOTTOM: setCursor(Qt::SizeVerCursor); break;
    case HTTOPLEFT:
    case HTBOTTOMRIGHT: setCursor(Qt::SizeFDiagCursor); break;
    case HTTOPRIGHT:
    case HTBOTTOMLEFT: setCursor(Qt::SizeBDiagCursor); break;
    // Non-frame zones restore the cursor set through SetRegionCursor.
    default: setCursor(regionCursor_);
    }
}

QPoint TzalRegion::ParentPos(QPoint globalPos) const {
    return parentWidget() ? parentWidget()->mapFromGlobal(globalPos) : mapToParent(mapFromGlobal(globalPos));
}

QRect TzalRegion::KeepInsideParent(QRect r) const {
    if (!parentWidget()) return r;
    const QRect client = parentWidget()->rect();
    if (r.left() < client.left()) r.moveLeft(client.left());
    if (r.top() < client.top()) r.moveTop(client.top());
    // The rectangle is shifted, never shrunk. One wider than the parent ends with its left edge
    // before the parent's.
    if (r.left() + r.width() > client.left() + client.width()) r.moveLeft(client.left() + client.width() - r.width());
    if (r.top() + r.height() > client.top() + client.height()) r.moveTop(client.top() + client.height() - r.height());
    return r;
}

QRect TzalRegion::SizedRect(QPoint delta) const {
    // Edges as GDI sees them: right and bottom are one past the last pixel.
    int left = trackStartRect_.x(), top = trackStartRect_.y();
    int right = left + trackStartRect_.width(), bottom = top + trackStartRect_.height();
    const bool west = trackZone_ == HTLEFT || trackZone_ == HTTOPLEFT || trackZone_ == HTBOTTOMLEFT;
    const bool east = trackZone_ == HTRIGHT || trackZone_ == HTTOPRIGHT || trackZone_ == HTBOTTOMRIGHT;
    const bool north = trackZone_ == HTTOP || trackZone_ == HTTOPLEFT || trackZone_ == HTTOPRIGHT;
    const bool south = trackZone_ == HTBOTTOM || trackZone_ == HTBOTTOMLEFT || trackZone_ == HTBOTTOMRIGHT;
    // The tracking size runs from 0 x 0 to MaxWidth x MaxHeight; the edge
    // that is not dragged stays.
    const int maxW = std::max(0, maxWidth_), maxH = std::max(0, maxHeight_);
    // The dragged edge moves, clamped so that the size stays within 0..max. For (10,10,50,40)
    // dragged from the left with delta.x 70, 60-80 clamps to 0, so left becomes 60 and the width
    // 0.
    if (west) left = right - std::clamp(right - (left + delta.x()), 0, maxW);
    if (east) right = left + std::clamp(right + delta.x() - left, 0, maxW);
    if (north) top = bottom - std::clamp(bottom - (top + delta.y()), 0, maxH);
    if (south) bottom = top + std::clamp(bottom + delta.y() - top, 0, maxH);
    return {left, top, right - left, bottom - top};
}

void TzalRegion::BeginTrack(THitZone zone, QPoint globalPos) {
    if (zone == HTNOWHERE || zone == HTCLIENT) return;
    trackZone_ = zone;
    // Deltas are always measured from this press point and this geometry, so no rounding
    // accumulates over a drag.
    trackStartGlobal_ = globalPos;
    trackStartRect_ = geometry();
    // OnMouseDown fires once per press, in parent coordinates and without modifiers.
    if (!leftDown_) {
        leftDown_ = true;
        const QPoint p = ParentPos(globalPos);
        if (OnMouseDown) OnMouseDown(this, Qt::LeftButton, Qt::NoModifier, p.x(), p.y());
    }
}

void TzalRegion::TrackTo(QPoint globalPos) {
    if (!Tracking()) return;
    const QPoint delta = globalPos - trackStartGlobal_;
    // A caption drag moves the whole rectangle; any other zone resizes through SizedRect.
    QRect r = trackZone_ == HTCAPTION ? KeepInsideParent(trackStartRect_.translated(delta)) : SizedRect(delta);
    SetBounds(r.x(), r.y(), r.width(), r.height());
    const QPoint p = ParentPos(globalPos);
    if (OnMouseMove) OnMouseMove(this, Qt::NoModifier, p.x(), p.y());
}

void TzalRegion::EndTrack(QPoint globalPos) {
    if (!Tracking()) return;
    // The release position is applied before trackZone_ is reset.
    TrackTo(globalPos);
    trackZone_ = HTNOWHERE;
    if (leftDown_) {
        leftDown_ = false;
        const QPoint p = ParentPos(globalPos);
        if (OnMouseUp) OnMouseUp(this, Qt::LeftButton, Qt::NoModifier, p.x(), p.y());
    }
}

void TzalRegion::mousePressEvent(QMouseEvent* event) {
    const QPoint local = event->position().toPoint();
    const QPoint global = event->globalPosition().toPoint();
    if (event->button() == Qt::LeftButton) {
        const THitZone zone = HitTest(local);
        if (zone != HTNOWHERE && zone != HTCLIENT) {
            BeginTrack(zone, global);
            return;
        }
    }
    // A press that starts no track is reported in local coordinates with its real button and
    // modifiers.
    if (OnMouseDown) OnMouseDown(this, event->button(), event->modifiers(), local.x(), local.y());
}

void TzalRegion::mouseMoveEvent(QMouseEvent* event) {
    const QPoint global = event->globalPosition().toPoint();
    if (Tracking()) {
        TrackTo(global);
        return;
    }
    UpdateCursor(HitTest(event->position().toPoint()));
    const QPoint p = ParentPos(global);
    // Untracked moves are reported in parent coordinates without modifiers.
    if (OnMouseMove) OnMouseMove(this, Qt::NoModifier, p.x(), p.y());
}

void TzalRegion::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && Tracking()) {
        EndTrack(event->globalPosition().toPoint());
        return;
    }
    const QPoint local = event->position().toPoint();
    if (OnMouseUp) OnMouseUp(this, event->button(), event->modifiers(), local.x(), local.y());
    // OnClick fires only for a release inside the region.
    if (rect().contains(local) && OnClick) OnClick(this);
}

void TzalRegion::mouseDoubleClickEvent(QMouseEvent* event) {
    if (OnDblClick) OnDblClick(this);
    // The base handler still receives the double click after OnDblClick.
    QWidget::mouseDoubleClickEvent(event);
}
