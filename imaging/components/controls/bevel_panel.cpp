/*
 * Paints a panel's two one-pixel bevels: the outer one along the widget's edge, the inner one
 * inset by the outer bevel's pixel plus the border width. Inset and ContentsRect count the same
 * pixels, so contents start inside both bevels. Each setter stores its value and schedules a
 * repaint, and Qt fills the background because autoFillBackground is on.
 */
#include "imaging/components/controls/bevel_panel.h"

#include "platform/gdi_paint.h"

#include <QPainter>

#include <algorithm>

namespace components {

namespace {

// One-pixel bevel along the inside of rect: light top and left for a
// raised bevel, shadow there for a lowered one.
void PaintBevel(QPainter& painter, const QRect& rect, TPanelBevel bevel) {
    if (bevel == bvNone || rect.width() <= 0 || rect.height() <= 0) return;
    const QColor light = platform::ToQColor(platform::clBtnHighlight);
    const QColor shadow = platform::ToQColor(platform::clBtnShadow);
    const QColor topLeft = bevel == bvRaised ? light : shadow;
    const QColor bottomRight = bevel == bvRaised ? shadow : light;
    // r and b lie one past the right and bottom edges. For a 10x4 rect at 0,0 the top strip covers
    // y 0, the bottom strip covers y 3 from x 1 to 9, and the right strip covers x 9 from y 1 to
    // 3.
    const int l = rect.left(), t = rect.top(), r = l + rect.width(), b = t + rect.height();
    platform::GdiFillRect(painter, {l, t, r, t + 1}, topLeft);
    platform::GdiFillRect(painter, {l, t, l + 1, b}, topLeft);
    platform::GdiFillRect(painter, {l + 1, b - 1, r, b}, bottomRight);
    platform::GdiFillRect(painter, {r - 1, t + 1, r, b}, bottomRight);
}

}  // namespace

TBevelPanel::TBevelPanel(QWidget* parent) : QWidget(parent) {
    setAutoFillBackground(true);
}

void TBevelPanel::SetBevelOuter(TPanelBevel value) {
    outer_ = value;
    update();
}

void TBevelPanel::SetBevelInner(TPanelBevel value) {
    inner_ = value;
    update();
}

void TBevelPanel::SetBorderWidth(int value) {
    borderWidth_ = std::max(value, 0);
    update();
}

int TBevelPanel::Inset() const {
    return (outer_ != bvNone ? 1 : 0) + borderWidth_ + (inner_ != bvNone ? 1 : 0);
}

QRect TBevelPanel::ContentsRect() const {
    const int inset = Inset();
    return rect().adjusted(inset, inset, -inset, -inset);
}

void TBevelPanel::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    PaintBevel(painter, rect(), outer_);
    // With an outer bevel and a border of 2, the inner bevel starts 3 pixels in; the border pixels
    // themselves keep the background.
    const int skip = (outer_ != bvNone ? 1 : 0) + borderWidth_;
    PaintBevel(painter, rect().adjusted(skip, skip, -skip, -skip), inner_);
}

}  // namespace components
