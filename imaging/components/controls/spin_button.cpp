/*
 * Implements the auto-repeating speed button and the up/down pair built from two of them. A press
 * on a repeating button starts a timer whose first tick comes after kFirstRepeatMs and each later
 * one after kRepeatMs, every tick calling FireClick; the ordinary clicked signal still fires on a
 * release over the button. The pair filters its buttons' mouse presses to move the focus mark and
 * pass the focus on, and turns clicks, the arrow keys and Space into OnUpClick or OnDownClick.
 */
#include "imaging/components/controls/spin_button.h"

#include "imaging/components/controls/app_exceptions.h"

#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>
#include <qdrawutil.h>

// ---- TzalTimeSpeedBtn -------------------------------------------------------

TzalTimeSpeedBtn::TzalTimeSpeedBtn(QWidget* parent) : QAbstractButton(parent) {
    setFocusPolicy(Qt::NoFocus);  // speed buttons never take the focus
    // Every click, repeating or not, reaches OnClick through this connection; with repeat on, a
    // hold that lasts past the first tick fires the ticks and then this release click as well.
    connect(this, &QAbstractButton::clicked, this, [this] { FireClick(); });
}

void TzalTimeSpeedBtn::SetDrawFocusRect(bool value) {
    focusRect_ = value;
    update();
}

void TzalTimeSpeedBtn::SetGlyph(const QPixmap& glyph) {
    glyph_ = glyph;
    update();
}

void TzalTimeSpeedBtn::FireClick() {
    if (OnClick) OnClick(this);
}

void TzalTimeSpeedBtn::mousePressEvent(QMouseEvent* event) {
    QAbstractButton::mousePressEvent(event);
    // The base handler runs first so the button is down before the timer starts; presses with
    // another button, or with repeat off, start nothing.
    if (!repeat_ || event->button() != Qt::LeftButton) return;
    if (!timer_) {
        timer_ = new QTimer(this);
        connect(timer_, &QTimer::timeout, this, &TzalTimeSpeedBtn::RepeatTick);
    }
    // Each press restarts with the long first interval, which RepeatTick shortens on its first
    // call.
    timer_->setInterval(kFirstRepeatMs);
    timer_->start();
}

void TzalTimeSpeedBtn::RepeatTick() {
    // Shortened before the check, so while the mouse is off the button the timer keeps ticking at
    // the short rate and clicks resume at once when it comes back.
    if (timer_) timer_->setInterval(kRepeatMs);
    // Only while the button is held down with the mouse over it.
    if (!isDown()) return;
    try {
        FireClick();
    } catch (...) {
        // A failing click ends the repeat; the error goes to the
        // application, as no caller is waiting for it here.
        if (timer_) timer_->stop();
        components::HandleApplicationException(std::current_exception());
    }
}

void TzalTimeSpeedBtn::mouseReleaseEvent(QMouseEvent* event) {
    QAbstractButton::mouseReleaseEvent(event);
    // Stops the repeat whether or not the release falls over the button.
    if (timer_) timer_->stop();
}

void TzalTimeSpeedBtn::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const bool pressed = isDown();
    qDrawWinButton(&painter, rect(), palette(), pressed, &palette().brush(QPalette::Button));
    // A pressed button shifts its glyph and focus rectangle one pixel down and right, along with
    // the sunken frame.
    const int shift = pressed ? 1 : 0;
    if (!glyph_.isNull()) {
        const int x = (width() - glyph_.width()) / 2 + shift;
        const int y = (height() - glyph_.height()) / 2 + shift;
        if (isEnabled()) {
            painter.drawPixmap(x, y, glyph_);
        } else {
            // A disabled button shows its glyph at 40 percent opacity.
            painter.setOpacity(0.4);
            painter.drawPixmap(x, y, glyph_);
            painter.setOpacity(1.0);
        }
    }
    if (focusRect_) {
        QPen pen(palette().color(QPalette::WindowText), 1, Qt::DotLine);
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        // The button rectangle inset by 3 on each side, GDI-style (right and
        // bottom edges excluded, hence the -1).
        const QRect r = rect().adjusted(3, 3, -3, -3).translated(shift, shift);
        if (r.width() > 1 && r.height() > 1) painter.drawRect(r.adjusted(0, 0, -1, -1));
    }
}

// ---- TzalRealSpinBtn --------------------------------------------------------

TzalRealSpinBtn::TzalRealSpinBtn(QWidget* parent) : QWidget(parent) {
    up_ = new TzalTimeSpeedBtn(this);
    down_ = new TzalTimeSpeedBtn(this);
    for (TzalTimeSpeedBtn* button : {up_, down_}) {
        button->SetRepeatWhileHeld(true);
        button->OnClick = [this](TzalTimeSpeedBtn* sender) { Clicked(sender); };
        // The pair sees its buttons' presses before they do (see eventFilter).
        button->installEventFilter(this);
    }
    up_->SetGlyph(BuiltInGlyph(true));
    down_->SetGlyph(BuiltInGlyph(false));
    focused_ = up_;
    setFocusPolicy(Qt::NoFocus);  // not a tab stop unless asked
    setAutoFillBackground(true);  // opaque
    // Layouts and resizes alike keep the pair at least 15 wide; resizing
    // itself from its own resize would fight a layout for ever.
    setMinimumWidth(15);
    resize(20, 25);
    AdjustButtons();
}

QPixmap TzalRealSpinBtn::BuiltInGlyph(bool up) {
    QImage image(9, 6, QImage::Format_ARGB32);
    image.fill(Qt::transparent);  // the olive background is drawn transparent
    for (int row = 0; row < 4; ++row) {
        const int half = row;  // 1, 3, 5, 7 pixels wide
        // The up arrow widens downward from row 1 to row 4, the down arrow upward from row 4 to
        // row 1, both centred on column 4.
        const int y = up ? 1 + row : 4 - row;
        for (int x = 4 - half; x <= 4 + half; ++x) image.setPixel(x, y, qRgb(0, 0, 0));
    }
    return QPixmap::fromImage(image);
}

// Any policy that includes tab focus counts, while SetTabStop only switches between StrongFocus
// and NoFocus.
bool TzalRealSpinBtn::TabStop() const { return focusPolicy() & Qt::TabFocus; }

void TzalRealSpinBtn::SetTabStop(bool value) { setFocusPolicy(value ? Qt::StrongFocus : Qt::NoFocus); }

void TzalRealSpinBtn::SetUpGlyph(const QPixmap& glyph) {
    up_->SetGlyph(glyph.isNull() ? BuiltInGlyph(true) : glyph);
}

void TzalRealSpinBtn::SetDownGlyph(const QPixmap& glyph) {
    down_->SetGlyph(glyph.isNull() ? BuiltInGlyph(false) : glyph);
}

void TzalRealSpinBtn::AdjustButtons() {
    const int h = height();
    // For a height of 25 the up button is 12 high and the down button starts at row 11 with height
    // 14, so an odd height gives the extra row to the down button.
    const int upHeight = h / 2;
    up_->setGeometry(0, 0, width(), upHeight);
    // The two overlap by one pixel.
    down_->setGeometry(0, upHeight - 1, width(), h - upHeight + 1);
}

void TzalRealSpinBtn::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    AdjustButtons();
}

void TzalRealSpinBtn::Clicked(TzalTimeSpeedBtn* button) {
    // Any button other than the up button counts as down.
    if (button == up_) {
        if (OnUpClick) OnUpClick(this);
    } else if (OnDownClick) {
        OnDownClick(this);
    }
}

void TzalRealSpinBtn::SetFocusedButton(TzalTimeSpeedBtn* button) {
    if (focused_ == button) return;
    // The mark moves to the new button and stays shown only if it was shown on the old one.
    const bool hadMark = focused_->DrawFocusRect();
    focused_->SetDrawFocusRect(false);
    focused_ = button;
    focused_->SetDrawFocusRect(hadMark);
}

bool TzalRealSpinBtn::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseButtonPress &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton &&
        (watched == up_ || watched == down_)) {
        SetFocusedButton(static_cast<TzalTimeSpeedBtn*>(watched));
        QWidget* control = focusControl_;
        // A left press on either button hands the focus to FocusControl when it can take tab focus
        // and is enabled, visible and not yet focused; failing that, the pair takes the focus
        // itself if it is a tab stop.
        if (control && (control->focusPolicy() & Qt::TabFocus) && control->isEnabled() &&
            control->isVisible() && !control->hasFocus()) {
            control->setFocus(Qt::MouseFocusReason);
        } else if (TabStop() && !hasFocus() && isEnabled() && isVisible()) {
            setFocus(Qt::MouseFocusReason);
        }
    }
    // The press is not consumed, so the button still goes down and starts its repeat.
    return QWidget::eventFilter(watched, event);
}

void TzalRealSpinBtn::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
    case Qt::Key_Up:
        SetFocusedButton(up_);
        Clicked(up_);
        break;
    case Qt::Key_Down:
        SetFocusedButton(down_);
        Clicked(down_);
        break;
    case Qt::Key_Space:
        Clicked(focused_);
        break;
    default:
        QWidget::keyPressEvent(event);
    }
}

void TzalRealSpinBtn::focusInEvent(QFocusEvent* event) {
    QWidget::focusInEvent(event);
    // The mark shows only while the pair itself has the focus.
    focused_->SetDrawFocusRect(true);
}

void TzalRealSpinBtn::focusOutEvent(QFocusEvent* event) {
    QWidget::focusOutEvent(event);
    focused_->SetDrawFocusRect(false);
}
