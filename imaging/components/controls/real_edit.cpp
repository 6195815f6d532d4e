#include "imaging/components/controls/real_edit.h"

#include "imaging/components/controls/message_beep.h"
#include "platform/float_text.h"

#include <QApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTimer>
#include <algorithm>
#include <cmath>

namespace {

// Digits after the separator the fixed-point text carries at most.
constexpr int kPrecision = 18;

bool IsNumberSign(const QString& text) { return text.isEmpty() || text == "-" || text == "+"; }

// Digits after the decimal separator (the locale's, else "," or ".").
qsizetype DecimalsIn(const QString& text) {
    qsizetype p = text.indexOf(platform::DecimalSeparator());
    if (p < 0) p = text.indexOf(u',');
    if (p < 0) p = text.indexOf(u'.');
    return p < 0 ? 0 : text.size() - p - 1;
}

bool IsDigit(QChar c) { return c >= u'0' && c <= u'9'; }

}  // namespace

// ---- TzalRealEdit -----------------------------------------------------------

TzalRealEdit::TzalRealEdit(QWidget* parent) : QLineEdit(parent) {
    resize(41, sizeHint().height());
    setText("1");
    connect(this, &QLineEdit::textChanged, this, [this] { TextChanged(); });
}

long double TzalRealEdit::CheckValue(long double value) const {
    // NaN is no number: it reads as the low end like any text that is none.
    if (std::isnan(value)) return minValue_;
    if (minValue_ == 0 && maxValue_ == 0) return value;
    if (value < minValue_) return minValue_;
    if (value > maxValue_) return maxValue_;
    return value;
}

long double TzalRealEdit::Value() const {
    long double value = 0;
    if (Converts(text(), value)) return CheckValue(value);
    // A number the user erased or spoilt still stands until it is replaced:
    // a dialog read while the field is being edited gets the number shown
    // before, as leaving the field will show it again.
    return isModified() ? CheckValue(lastValid_) : minValue_;
}

QString TzalRealEdit::FormatValue(long double value) const {
    const QChar sep = platform::DecimalSeparator();
    QString s = platform::FormatFixed(CheckValue(value), kPrecision, decimals_);
    // Numbers in exponent form are left whole: cutting digits or removing
    // "trailing zeros" there would cut into the exponent and change the value.
    if (s.contains(u'E')) return s;
    // Cut what follows the separator to Decimals digits (1-based positions,
    // as the text is counted).
    qsizetype p = s.indexOf(sep) + 1;
    if (p == 0) p = s.indexOf(u',') + 1;
    if (p == 0) p = s.indexOf(u'.') + 1;
    if (p > 0) {
        if (decimals_ == 0) --p;
        if (s.size() - p > decimals_) s.truncate(p + decimals_);
    }
    // Trailing zeros go, but one digit stays after the separator.
    while (s.contains(sep) && s.endsWith(u'0') && s.size() >= 2 && s.at(s.size() - 2) != sep)
        s.chop(1);
    return s;
}

void TzalRealEdit::SetValue(long double value) { setText(FormatValue(value)); }

void TzalRealEdit::SetDecimals(int value) {
    decimals_ = std::clamp(value, 0, kMaxDecimals);
    SetValue(Value());
}

bool TzalRealEdit::AcceptsChar(QChar key) const {
    const char16_t c = key.unicode();
    const QChar sep = platform::DecimalSeparator();
    const bool allowed = c == 8 || c == 27 || c == u'+' || c == u'-' || c == u'.' ||
                         (c >= u'0' && c <= u'9') || key == sep;
    if (!allowed) return false;
    if (c == u',' || c == u'.') {
        const QString t = text();
        return !t.contains(u',') && !t.contains(u'.');
    }
    return true;
}

bool TzalRealEdit::FitsDecimals(QChar key) const {
    const bool separator = key == u'.' || key == u',' || key == platform::DecimalSeparator();
    if (separator) return decimals_ > 0;
    if (!IsDigit(key)) return true;
    QString after = text();
    if (hasSelectedText())
        after.replace(selectionStart(), selectionLength(), key);
    else
        after.insert(cursorPosition(), key);
    return DecimalsIn(after) <= decimals_;
}

bool TzalRealEdit::Converts(const QString& text, long double& value) {
    return !IsNumberSign(text) && platform::TryStrToFloat(text, value);
}

void TzalRealEdit::CommitText() {
    const QString t = text();
    long double value = 0;
    if (!Converts(t, value)) {
        if (isModified()) SetValue(lastValid_);
        return;
    }
    if (CheckValue(value) != value || DecimalsIn(t) > decimals_) SetValue(value);
    lastValid_ = Value();  // the number as the field now shows it
}

QChar TzalRealEdit::TypedChar(const QKeyEvent* event) {
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
    case Qt::Key_Delete:
        // Not typed into the text: they go to the edit and the dialog.
        return {};
    default:
        break;
    }
    const Qt::KeyboardModifiers mods = event->modifiers();
    if ((mods & Qt::ControlModifier) && !(mods & Qt::AltModifier) && event->key() >= Qt::Key_A &&
        event->key() <= Qt::Key_Z)
        return QChar(char16_t(event->key() - Qt::Key_A + 1));  // Ctrl+letter types a control character
    const QString t = event->text();
    return t.size() == 1 ? t.at(0) : QChar();
}

void TzalRealEdit::keyPressEvent(QKeyEvent* event) {
    int key = event->key();
    if (OnKeyDown) {
        OnKeyDown(this, key, event->modifiers());
        if (key == 0) return;
    }
    // Enter commits the typed number before the dialog sees the key.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) CommitText();
    // Selecting all and copying change no text: they work as in any edit
    // (other control characters stay refused).
    if (event->matches(QKeySequence::SelectAll) || event->matches(QKeySequence::Copy)) {
        KeyDown(event);
        return;
    }
    const QChar typed = TypedChar(event);
    if (typed.isNull()) {
        KeyDown(event);
        return;
    }
    if (!AcceptsChar(typed) || !FitsDecimals(typed)) {
        // Refused characters never reach OnKeyPress or the edit.
        components::MessageBeep(0);
        event->accept();
        return;
    }
    QChar changed = typed;
    if (OnKeyPress) {
        OnKeyPress(this, changed);
        if (changed.isNull()) return;
    }
    if (changed == typed) {
        KeyDown(event);
    } else {
        QKeyEvent replaced(event->type(), event->key(), event->modifiers(), QString(changed));
        KeyDown(&replaced);
    }
}

void TzalRealEdit::KeyDown(QKeyEvent* event) { QLineEdit::keyPressEvent(event); }

void TzalRealEdit::TextChanged() {
    if (parentWidget() && OnChange) OnChange(this);
    // Typed text waits for Enter or for the edit to be left: on the way to
    // 150 in a 50..600 field it reads 1 and 15. Text written by code is
    // replaced at once when out of range.
    if (isModified()) return;
    long double value = 0;
    if (!Converts(text(), value)) return;
    if (CheckValue(value) != value)
        SetValue(value);
    else
        lastValid_ = value;
}

void TzalRealEdit::focusInEvent(QFocusEvent* event) {
    QLineEdit::focusInEvent(event);
    if (autoSelect_) {
        if (event->reason() == Qt::MouseFocusReason) {
            // The press that brought the focus comes next and places the
            // caret, undoing a selection made now: its release selects. A
            // press on the spin buttons focuses the edit too, but never
            // reaches it, so the mark lasts only until the events are done.
            focusedByPress_ = true;
            QTimer::singleShot(0, this, [this] { focusedByPress_ = false; });
        } else if (!(QApplication::mouseButtons() & Qt::LeftButton)) {
            selectAll();
        }
    }
    if (OnEnter) OnEnter(this);
}

void TzalRealEdit::focusOutEvent(QFocusEvent* event) {
    CommitText();
    const long double before = Value();
    QLineEdit::focusOutEvent(event);
    if (OnExit) OnExit(this);
    const long double after = CheckValue(Value());
    if (before != after) SetValue(Value());
    ShowFormatted();
    focusedByPress_ = selectOnRelease_ = false;
}

void TzalRealEdit::ShowFormatted() {
    const QString t = text();
    long double value = 0;
    if (Converts(t, value) && FormatValue(value) != t) SetValue(value);
}

void TzalRealEdit::mousePressEvent(QMouseEvent* event) {
    selectOnRelease_ = focusedByPress_ && event->button() == Qt::LeftButton;
    focusedByPress_ = false;
    QLineEdit::mousePressEvent(event);
}

void TzalRealEdit::mouseReleaseEvent(QMouseEvent* event) {
    QLineEdit::mouseReleaseEvent(event);
    // A drag that chose part of the text keeps its choice.
    if (selectOnRelease_ && event->button() == Qt::LeftButton && !hasSelectedText()) selectAll();
    if (event->button() == Qt::LeftButton) selectOnRelease_ = false;
}

// ---- TzalRealSpin -----------------------------------------------------------

TzalRealSpin::TzalRealSpin(QWidget* parent) : TzalRealEdit(parent) {
    button_ = new TzalRealSpinBtn(this);
    button_->resize(15, 17);
    button_->setCursor(Qt::ArrowCursor);
    button_->SetFocusControl(this);
    button_->OnUpClick = [this](TzalRealSpinBtn*) { UpClick(); };
    button_->OnDownClick = [this](TzalRealSpinBtn*) { DownClick(); };
    button_->show();
    FollowFont();
    LayoutButton();
}

TzalRealSpin::~TzalRealSpin() {
    // The pair is a child and goes with the edit; it must not call back.
    button_->OnUpClick = nullptr;
    button_->OnDownClick = nullptr;
    button_ = nullptr;
}

void TzalRealSpin::UpClick() {
    if (ReadOnly()) {
        components::MessageBeep(0);
        return;
    }
    SetValue(Value() + increment_);
}

void TzalRealSpin::DownClick() {
    if (ReadOnly()) {
        components::MessageBeep(0);
        return;
    }
    SetValue(Value() - increment_);
}

void TzalRealSpin::KeyDown(QKeyEvent* event) {
    if (event->key() == Qt::Key_Up)
        UpClick();
    else if (event->key() == Qt::Key_Down)
        DownClick();
    TzalRealEdit::KeyDown(event);
}

void TzalRealSpin::Cut() {
    if (!ReadOnly()) cut();
}

void TzalRealSpin::Paste() {
    if (!ReadOnly()) paste();
}

int TzalRealSpin::MinHeight() const {
    constexpr int kBorder = 1;  // one border line, counted four times
    const int h = fontMetrics().height();
    const int hs = QFontMetrics(QApplication::font()).height();
    return 4 * kBorder + h + std::min(hs, h) / 4 + 2;
}

void TzalRealSpin::FollowFont() {
    // The minimum is a limit every resize and every layout respects, so no
    // smaller height ever reaches the edit; snapping back from inside a
    // resize would fight a layout that sets the smaller height again.
    setMinimumHeight(MinHeight());
}

void TzalRealSpin::resizeEvent(QResizeEvent* event) {
    TzalRealEdit::resizeEvent(event);
    LayoutButton();
}

void TzalRealSpin::changeEvent(QEvent* event) {
    TzalRealEdit::changeEvent(event);
    if (event->type() == QEvent::FontChange) FollowFont();
}

void TzalRealSpin::LayoutButton() {
    if (!button_) return;
    // The pair sits one pixel inside the right edge of the client area (the
    // edit draws a two-pixel frame) and the text stops two pixels before it.
    constexpr int kFrame = 2;
    const int bw = button_->width();
    button_->setGeometry(width() - bw - 5 + kFrame, kFrame, bw, std::max(0, height() - 5));
    // New margins ask the layout and the screen again: only when they change.
    const QMargins margins(0, 0, bw + 2, 0);
    if (textMargins() != margins) setTextMargins(margins);
}
