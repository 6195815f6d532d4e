#pragma once
// Real-number input: TzalRealEdit accepts only a decimal number (with the
// locale's decimal separator), keeps it inside an optional range and shows
// it with a fixed number of decimals; TzalRealSpin adds an up/down button
// pair at its right edge and the arrow keys to step it by Increment.
#include "imaging/components/controls/spin_button.h"

#include <QLineEdit>
#include <functional>

class TzalRealEdit : public QLineEdit {
    Q_OBJECT
public:
    using TNotifyEvent = std::function<void(TzalRealEdit* sender)>;
    // key may be changed; setting it to 0 swallows the character.
    using TKeyPressEvent = std::function<void(TzalRealEdit* sender, QChar& key)>;
    using TKeyEvent = std::function<void(TzalRealEdit* sender, int& key, Qt::KeyboardModifiers shift)>;

    static constexpr int kMaxDecimals = 12;

    explicit TzalRealEdit(QWidget* parent = nullptr);

    TNotifyEvent OnChange;
    TNotifyEvent OnEnter;
    TNotifyEvent OnExit;
    TKeyPressEvent OnKeyPress;
    TKeyEvent OnKeyDown;

    // The range; off while both are 0. Plain fields: the text is not touched.
    long double MinValue() const { return minValue_; }
    void SetMinValue(long double value) { minValue_ = value; }
    long double MaxValue() const { return maxValue_; }
    void SetMaxValue(long double value) { maxValue_ = value; }
    int Decimals() const { return decimals_; }
    // Values above 12 are stored as 12; the text is formatted again.
    void SetDecimals(int value);

    // Reading parses the text; text that is no number (empty, "-", "+")
    // reads as the last number the field held when the user typed it, and
    // as MinValue when code set it. Writing clamps and formats the number
    // into the text.
    long double Value() const;
    void SetValue(long double value);
    // value unchanged when the range is off or holds it, else the nearer bound.
    long double CheckValue(long double value) const;
    // The text SetValue would show for value.
    QString FormatValue(long double value) const;

    bool AutoSelect() const { return autoSelect_; }
    void SetAutoSelect(bool value) { autoSelect_ = value; }
    bool ReadOnly() const { return isReadOnly(); }
    virtual void SetReadOnly(bool value) { setReadOnly(value); }

    // Whether a typed character passes the filter (given the current text).
    bool AcceptsChar(QChar key) const;
    // Whether typing key where the cursor stands keeps the number within
    // Decimals digits after the separator (no separator at 0 decimals).
    bool FitsDecimals(QChar key) const;
    // Typed text that is out of range, or carries more decimals than the
    // edit shows, is replaced by the value formatted, and typed text that is
    // no number by the last number the field held; Enter and leaving the
    // edit do this, the arrows and SetValue clamp at once.
    void CommitText();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    // Entering selects all (with AutoSelect): by the keyboard at once, by a
    // click when the button is released, so that typing replaces the
    // number; a click into the edit that has the focus places the caret.
    void focusInEvent(QFocusEvent* event) override;
    // Leaving shows a number as the edit formats it ("150" as "150.0").
    void focusOutEvent(QFocusEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    // The key handling after the filter (the spin edit hooks the arrows here).
    virtual void KeyDown(QKeyEvent* event);

private:
    void TextChanged();
    static bool Converts(const QString& text, long double& value);
    // The character a key event types, or a null QChar when it types none.
    static QChar TypedChar(const QKeyEvent* event);

    // Replaces a number that converts by its formatted text.
    void ShowFormatted();

    long double minValue_ = 0;
    long double maxValue_ = 0;
    // The number the field last held as settled: set by code, or typed and
    // committed (Enter, leaving). Text erased or spoilt falls back to it.
    long double lastValid_ = 1;
    int decimals_ = 2;
    bool autoSelect_ = true;
    // The focus came with a left-button press; the press itself is
    // delivered next, unless it fell on the spin buttons.
    bool focusedByPress_ = false;
    // This click brought the focus: its release selects all.
    bool selectOnRelease_ = false;
};

class TzalRealSpin : public TzalRealEdit {
    Q_OBJECT
public:
    explicit TzalRealSpin(QWidget* parent = nullptr);
    ~TzalRealSpin() override;

    long double Increment() const { return increment_; }
    void SetIncrement(long double value) { increment_ = value; }
    TzalRealSpinBtn* Button() const { return button_; }

    // Step by Increment (clamped and formatted); a read-only edit beeps and
    // keeps its value.
    virtual void UpClick();
    virtual void DownClick();

    // The smallest height that shows the font; the edit is never made smaller.
    int MinHeight() const;

    // Cut and paste do nothing while the edit is read-only.
    void Cut();
    void Paste();

protected:
    void KeyDown(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    // The minimum height follows the font.
    void FollowFont();
    void LayoutButton();

    long double increment_ = 1.0L;
    TzalRealSpinBtn* button_ = nullptr;
};
