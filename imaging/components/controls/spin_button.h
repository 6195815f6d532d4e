#pragma once
// The up/down button pair of the spin edits and its auto-repeating button.
#include <QAbstractButton>
#include <QPixmap>
#include <QPointer>
#include <QWidget>
#include <functional>

class QTimer;

// A flat button that, while held, clicks again after 400 ms and then every
// 100 ms, and that can show a focus rectangle.
class TzalTimeSpeedBtn : public QAbstractButton {
    Q_OBJECT
public:
    using TNotifyEvent = std::function<void(TzalTimeSpeedBtn* sender)>;

    static constexpr int kFirstRepeatMs = 400;
    static constexpr int kRepeatMs = 100;

    explicit TzalTimeSpeedBtn(QWidget* parent = nullptr);

    // Fired for a click (a release over the button) and for every repeat.
    TNotifyEvent OnClick;

    bool RepeatWhileHeld() const { return repeat_; }
    void SetRepeatWhileHeld(bool value) { repeat_ = value; }
    bool DrawFocusRect() const { return focusRect_; }
    void SetDrawFocusRect(bool value);
    const QPixmap& Glyph() const { return glyph_; }
    void SetGlyph(const QPixmap& glyph);

    // The repeat timer; null until the first press.
    QTimer* RepeatTimer() const { return timer_; }
    // One tick of the repeat timer (the timer calls it; tests may too).
    void RepeatTick();

    QSize sizeHint() const override { return {15, 8}; }

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void FireClick();

    QTimer* timer_ = nullptr;
    QPixmap glyph_;
    bool repeat_ = false;
    bool focusRect_ = false;
};

// Two speed buttons stacked (up above down, overlapping by one pixel) that
// step a value; usually placed in an edit, which becomes FocusControl.
class TzalRealSpinBtn : public QWidget {
    Q_OBJECT
public:
    using TNotifyEvent = std::function<void(TzalRealSpinBtn* sender)>;

    explicit TzalRealSpinBtn(QWidget* parent = nullptr);

    TNotifyEvent OnUpClick;
    TNotifyEvent OnDownClick;

    TzalTimeSpeedBtn* UpButton() const { return up_; }
    TzalTimeSpeedBtn* DownButton() const { return down_; }
    // The button that carries the focus mark (the up button at first).
    TzalTimeSpeedBtn* FocusedButton() const { return focused_; }

    QWidget* FocusControl() const { return focusControl_; }
    void SetFocusControl(QWidget* control) { focusControl_ = control; }
    bool TabStop() const;
    void SetTabStop(bool value);

    QPixmap UpGlyph() const { return up_->Glyph(); }
    QPixmap DownGlyph() const { return down_->Glyph(); }
    // A null pixmap restores the built-in arrow.
    void SetUpGlyph(const QPixmap& glyph);
    void SetDownGlyph(const QPixmap& glyph);
    // The built-in 9 x 6 arrows: a black triangle, 7 pixels at its base and
    // 4 rows high, on a transparent background.
    static QPixmap BuiltInGlyph(bool up);

    // Places the buttons for the current size (the width is at least 15).
    void AdjustButtons();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void SetFocusedButton(TzalTimeSpeedBtn* button);
    void Clicked(TzalTimeSpeedBtn* button);

    TzalTimeSpeedBtn* up_;
    TzalTimeSpeedBtn* down_;
    TzalTimeSpeedBtn* focused_;
    QPointer<QWidget> focusControl_;
};
