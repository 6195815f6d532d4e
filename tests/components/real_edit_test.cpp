/*
 * Tests for a numeric line edit (TzalRealEdit), its spin variant (TzalRealSpin), the spin button
 * pair and the repeating button, driven by QTest key and mouse events and by direct calls. Each
 * test sets the decimal separator through SeparatorGuard, because formatting, parsing and the key
 * filter all follow it. Most tests run a table of cases in a loop and compare the shown text, the
 * read value and the number of beeps counted by BeepCounter. Focus-driven behaviour (commit on
 * leaving, select-all on entering) needs a shown, active window, so those tests wait with
 * qWaitForWindowActive before sending keys.
 */
#include "imaging/components/controls/app_exceptions.h"
#include "imaging/components/controls/message_beep.h"
#include "imaging/components/controls/real_edit.h"
#include "platform/float_text.h"

#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

// Sets the process-wide decimal separator for one scope and restores the previous one on
// destruction, including when an ASSERT returns early.
struct SeparatorGuard {
    // Initialized before the constructor body runs, so it captures the separator that was in force
    // before the new one is set.
    QChar saved = platform::DecimalSeparator();
    explicit SeparatorGuard(QChar sep) { platform::SetDecimalSeparator(sep); }
    ~SeparatorGuard() { platform::SetDecimalSeparator(saved); }
};

// A shown form with the edit, as the dialogs hold it.
template <class Edit>
struct Form {
    QWidget window;
    // The window is declared first so it exists when the edit is constructed with it as parent;
    // the window then owns and deletes the edit.
    Edit* edit = new Edit(&window);
    Form() {
        window.resize(200, 60);
        // Showing the window and focusing the edit lets key clicks and focus-out events reach it.
        window.show();
        edit->setFocus();
    }
};

// Sends one key click per character, so each character passes through the edit's key filter on its
// own, unlike setText.
void Type(QWidget* w, const char* text) {
    for (const char* p = text; *p; ++p) QTest::keyClick(w, *p);
}

}  // namespace

// Default width, two decimals, min and max both 0, and text "1".
TEST(RealEdit, StartsAsTheFormsExpect) {
    SeparatorGuard sep(u'.');
    TzalRealEdit edit;
    EXPECT_EQ(edit.width(), 41);
    EXPECT_EQ(edit.Decimals(), 2);
    EXPECT_EQ(edit.MinValue(), 0);
    EXPECT_EQ(edit.MaxValue(), 0);
    EXPECT_EQ(edit.text(), "1");
    EXPECT_EQ(edit.Value(), 1);
    EXPECT_TRUE(edit.AutoSelect());
}

// The edit formats with the given number of decimals, drops trailing zeros but keeps one digit
// after the separator: 3 with 2 decimals gives "3.00", which shows as "3.0". With 0 decimals the
// value is rounded (2.7 gives "3") and no separator is shown.
TEST(RealEdit, FormatsWithDecimalsAndTrimsZeros) {
    struct Case {
        int decimals;
        long double value;
        const char* text;
    } cases[] = {
        {0, 2.7L, "3"},    {4, 1.5L, "1.5"},      {2, 3, "3.0"},          {2, 2.5L, "2.5"},
        {2, 100, "100.0"}, {2, 0, "0.0"},         {0, 0, "0"},            {2, -1.25L, "-1.25"},
        {2, 1.005L, "1.0"}, {12, 1.0L / 3, "0.333333333333"}, {3, 2.0004L, "2.0"},
        {20, 0.5L, "0.5"},  // clamped to 12 digits
    };
    SeparatorGuard sep(u'.');
    TzalRealEdit edit;
    for (const auto& c : cases) {
        // Decimals are set before the value because the text is formatted when the value is
        // assigned.
        edit.SetDecimals(c.decimals);
        edit.SetValue(c.value);
        EXPECT_EQ(edit.text().toStdString(), c.text) << "decimals " << c.decimals;
    }
    // The last case asked for 20 decimals, and reading back 12 shows SetDecimals clamps to at most
    // 12.
    EXPECT_EQ(edit.Decimals(), 12);
}

// With ',' as separator, the text uses it, and Value parses it back.
TEST(RealEdit, FormatsWithTheLocaleSeparator) {
    SeparatorGuard sep(u',');
    TzalRealEdit edit;
    edit.SetValue(2.5L);
    EXPECT_EQ(edit.text(), "2,5");
    EXPECT_EQ(edit.Value(), 2.5L);
    edit.SetValue(3);
    EXPECT_EQ(edit.text(), "3,0");
}

// The value must round-trip through the text, so a number this large has to be written in a form
// Value can read back exactly.
TEST(RealEdit, HugeNumbersKeepTheirExponent) {
    SeparatorGuard sep(u'.');
    TzalRealEdit edit;
    edit.SetValue(1e20L);
    EXPECT_EQ(edit.Value(), 1e20L) << edit.text().toStdString();
}

// Text that does not parse as a number reads as MinValue. "1,5" counts as no number while '.' is
// the separator.
TEST(RealEdit, ReadsTextThatIsNoNumberAsMinValue) {
    SeparatorGuard sep(u'.');
    TzalRealEdit edit;
    for (const char* t : {"", "-", "+", "abc", "1.2.3", "1,5"}) {
        edit.setText(t);
        EXPECT_EQ(edit.Value(), 0) << t;
    }
    // With the range 1..100, the same unparseable texts read as 1.
    edit.SetMinValue(1);
    edit.SetMaxValue(100);
    for (const char* t : {"", "-", "abc"}) {
        edit.setText(t);
        EXPECT_EQ(edit.Value(), 1) << t;
    }
    // Min and max both 0 mean no range, so a negative number is returned unchanged.
    edit.SetMinValue(0);
    edit.SetMaxValue(0);
    edit.setText("-7.5");
    EXPECT_EQ(edit.Value(), -7.5L) << "no range: negative numbers pass";
    EXPECT_EQ(edit.CheckValue(std::nanl("")), 0) << "NaN reads as the low end";
}

// Setting the range does not reformat the current text; SetValue clamps, so 250 becomes "100.0"
// and -3 becomes "1.0".
TEST(RealEdit, ClampsToTheRange) {
    SeparatorGuard sep(u'.');
    TzalRealEdit edit;
    edit.SetMinValue(1);
    edit.SetMaxValue(100);
    EXPECT_EQ(edit.text(), "1") << "assigning the range leaves the text";
    edit.SetValue(250);
    EXPECT_EQ(edit.text(), "100.0");
    edit.SetValue(-3);
    EXPECT_EQ(edit.text(), "1.0");
    edit.SetValue(42.5L);
    EXPECT_EQ(edit.text(), "42.5");
}

// Digits, signs and one separator are accepted. When ',' is the separator, '.' is also taken as
// one and counts against the single separator, but when '.' is the separator ',' is refused. 'e'
// and space are refused, so an exponent cannot be typed. Of the control codes in the table, only 8
// and 27 pass.
TEST(RealEdit, KeyFilterFollowsTheSeparator) {
    struct Case {
        char16_t sep;
        const char* before;
        char16_t key;
        bool accepted;
    } cases[] = {
        {'.', "", '5', true},    {'.', "", '-', true},    {'.', "", '+', true},
        {'.', "", '.', true},    {'.', "1.5", '.', false}, {'.', "1", ',', false},
        {'.', "", 'e', false},   {'.', "", ' ', false},    {'.', "", 8, true},
        {'.', "", 27, true},     {'.', "", 22, false},     {'.', "", 1, false},
        {',', "1", ',', true},   {',', "1", '.', true},    {',', "1,5", ',', false},
        {',', "1.5", ',', false}, {',', "1,5", '.', false}, {',', "", '7', true},
    };
    for (const auto& c : cases) {
        // A fresh guard and edit for each case, because the filter reads both the separator and
        // the text already present.
        SeparatorGuard sep{QChar(c.sep)};
        TzalRealEdit edit;
        edit.setText(c.before);
        EXPECT_EQ(edit.AcceptsChar(QChar(c.key)), c.accepted)
            << "sep '" << char(c.sep) << "' text '" << c.before << "' key " << int(c.key);
    }
}

// Refused characters beep and are kept from OnKeyPress, which sees only the accepted ones.
TEST(RealEdit, RefusedKeysBeepAndNeverReachOnKeyPress) {
    SeparatorGuard sep(u'.');
    Form<TzalRealEdit> form;
    components::BeepCounter beeps;
    int keyPresses = 0;
    form.edit->OnKeyPress = [&](TzalRealEdit*, QChar&) { ++keyPresses; };
    form.edit->clear();
    // "1a.5.,x" keeps 1, '.' and 5 (three OnKeyPress calls) and refuses 'a', the second '.', ','
    // and 'x' (four beeps).
    Type(form.edit, "1a.5.,x");
    EXPECT_EQ(form.edit->text(), "1.5");
    EXPECT_EQ(beeps.Count(), 4) << "a, second '.', ',' and x";
    EXPECT_EQ(keyPresses, 3);
    QTest::keyClick(form.edit, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(beeps.Count(), 5) << "control characters are refused too";
    // Backspace removes the 5, then Left and Delete remove the '.', with no further beep.
    QTest::keyClick(form.edit, Qt::Key_Backspace);
    EXPECT_EQ(form.edit->text(), "1.");
    QTest::keyClick(form.edit, Qt::Key_Left);
    QTest::keyClick(form.edit, Qt::Key_Delete);
    EXPECT_EQ(form.edit->text(), "1") << "editing keys pass";
    EXPECT_EQ(beeps.Count(), 5);
}

// OnKeyPress gets the character by reference: a null QChar swallows the key and another character
// replaces it.
TEST(RealEdit, OnKeyPressCanSwallowOrReplace) {
    SeparatorGuard sep(u'.');
    Form<TzalRealEdit> form;
    form.edit->clear();
    form.edit->OnKeyPress = [](TzalRealEdit*, QChar& key) {
        if (key == u'9') key = QChar();
        if (key == u'1') key = u'2';
    };
    // "1945": 1 becomes 2, 9 is swallowed, and 4 and 5 pass, which leaves "245".
    Type(form.edit, "1945");
    EXPECT_EQ(form.edit->text(), "245");
}

// Typed text is checked when it is committed, so that a number whose first
// digits lie below the minimum can be typed at all; the arrows clamp at once.
TEST(RealEdit, TypedNumbersAreCheckedOnEnterOrWhenLeft) {
    // What follows the typing: nothing, Return, moving focus to the other field, or an arrow key.
    enum class Then { Nothing, Enter, Leave, Up, Down };
    const struct {
        double min, max;
        int decimals;
        const char* typed;  // over the selected text
        Then then;
        const char* text;
        int beeps;
    } cases[] = {
        {50, 600, 2, "150", Then::Nothing, "150", 0},
        {50, 600, 2, "150", Then::Enter, "150", 0},
        {50, 600, 2, "150", Then::Leave, "150.0", 0},
        {50, 600, 2, "20", Then::Nothing, "20", 0},
        {50, 600, 2, "20", Then::Leave, "50.0", 0},
        {50, 600, 2, "20", Then::Enter, "50.0", 0},
        {50, 600, 2, "900", Then::Enter, "600.0", 0},
        {50, 600, 2, "900", Then::Up, "600.0", 0},
        {50, 600, 2, "20", Then::Down, "50.0", 0},
        {50, 600, 2, "75", Then::Up, "76.0", 0},
        {1, 100, 2, "250", Then::Nothing, "250", 0},
        {1, 100, 2, "0", Then::Leave, "1.0", 0},
        {0, 0, 2, "-", Then::Leave, "1.0", 0},
        {0, 0, 2, "100.0150", Then::Nothing, "100.01", 2},
        {0, 0, 0, "2.5", Then::Nothing, "25", 1},
        {0, 0, 4, "0.12345", Then::Leave, "0.1234", 1},
    };
    SeparatorGuard sep(u'.');
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.typed) + " into " + std::to_string(c.min) + ".." + std::to_string(c.max));
        // A fresh form per case, plus a second field to move the focus to when leaving.
        Form<TzalRealSpin> form;
        QLineEdit other(&form.window);
        other.move(0, 40);
        other.show();
        form.window.activateWindow();
        // Focus events are delivered only to an active window, so without this wait the Leave
        // cases would not commit.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&form.window));
        TzalRealSpin* edit = form.edit;
        edit->SetMinValue(c.min);
        edit->SetMaxValue(c.max);
        edit->SetDecimals(c.decimals);
        // The starting value is the middle of the range, or 1 when there is no range; it is what
        // an empty or sign-only field falls back to.
        edit->SetValue(c.max > 0 ? c.max / 2 : 1);
        edit->setFocus();
        // Everything is selected so the typed text replaces the starting value.
        edit->selectAll();
        components::BeepCounter beeps;
        QTest::keyClicks(edit, QString::fromLatin1(c.typed));
        switch (c.then) {
        case Then::Nothing: break;
        case Then::Enter: QTest::keyClick(edit, Qt::Key_Return); break;
        // Moving the focus away and processing events delivers the focus-out that commits the
        // text.
        case Then::Leave: other.setFocus(); QApplication::processEvents(); break;
        case Then::Up: QTest::keyClick(edit, Qt::Key_Up); break;
        case Then::Down: QTest::keyClick(edit, Qt::Key_Down); break;
        }
        EXPECT_EQ(edit->text().toStdString(), c.text);
        EXPECT_EQ(beeps.Count(), c.beeps);
    }
}

// The keys after a committed number reach the dialog: Enter still presses
// its default button, with the number already in range.
TEST(RealEdit, EnterCommitsBeforeTheDialogSeesIt) {
    // Return in the edit commits and clamps "20" to 50.0 and still reaches the dialog, so the
    // default button's clicked handler reads the clamped text.
    SeparatorGuard sep(u'.');
    QDialog dialog;
    auto* edit = new TzalRealEdit(&dialog);
    auto* ok = new QPushButton("OK", &dialog);
    ok->move(0, 40);
    ok->setDefault(true);
    edit->SetMinValue(50);
    edit->SetMaxValue(600);
    QString seen;
    QObject::connect(ok, &QPushButton::clicked, [&] { seen = edit->text(); });
    dialog.show();
    edit->setFocus();
    edit->selectAll();
    QTest::keyClicks(edit, "20");
    QTest::keyClick(edit, Qt::Key_Return);
    EXPECT_EQ(seen, "50.0");
}

// A field the user leaves empty or without a number shows the number it
// held before, and that is what a dialog reads from it, also while the
// field still has the focus; a number out of range still becomes the
// nearer bound.
TEST(RealEdit, AFieldLeftWithoutANumberShowsItsLastNumberAgain) {
    // Ways to finish after erasing or typing: read at once, Tab away, Return, or arrow Up.
    enum class Then { Read, Tab, Enter, Up };
    const struct {
        const char* name;
        const char* committedFirst;  // typed and committed with Enter before
        const char* typed;           // after selecting all; "\b" erases
        Then then;
        const char* text;
        double value;
    } cases[] = {
        {"erased, tab", nullptr, "\b", Then::Tab, "13.0", 13},
        {"erased, enter", nullptr, "\b", Then::Enter, "13.0", 13},
        {"erased, read in place", nullptr, "\b", Then::Read, "", 13},
        {"sign only", nullptr, "-", Then::Tab, "13.0", 13},
        {"separator only", nullptr, ".", Then::Tab, "13.0", 13},
        {"erased, arrow up", nullptr, "\b", Then::Up, "14.0", 14},
        {"after a committed number", "20", "\b", Then::Tab, "20.0", 20},
        {"out of range", nullptr, "400", Then::Tab, "355.99", 355.99},
        {"below range", nullptr, "0", Then::Enter, "0.01", 0.01},
    };
    SeparatorGuard sep(u'.');
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QDialog dialog;
        auto* edit = new TzalRealSpin(&dialog);
        auto* ok = new QPushButton("OK", &dialog);
        ok->move(0, 40);
        ok->setDefault(true);
        edit->SetMinValue(0.01L);
        edit->SetMaxValue(355.99L);
        edit->SetValue(13);
        long double seenOnOk = -1;
        QObject::connect(ok, &QPushButton::clicked, [&] { seenOnOk = edit->Value(); });
        dialog.show();
        dialog.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
        edit->setFocus();
        if (c.committedFirst) {
            edit->selectAll();
            QTest::keyClicks(edit, c.committedFirst);
            QTest::keyClick(edit, Qt::Key_Return);
            // The Return that committed the first number also pressed OK, so the recorded value is
            // reset before the case proper.
            seenOnOk = -1;
        }
        edit->selectAll();
        // Erasing uses the Backspace key on the selection, since an empty string would type
        // nothing.
        if (std::string(c.typed) == "\b")
            QTest::keyClick(edit, Qt::Key_Backspace);
        else
            QTest::keyClicks(edit, c.typed);
        switch (c.then) {
        case Then::Read: break;
        case Then::Tab: QTest::keyClick(edit, Qt::Key_Tab); break;
        case Then::Enter: QTest::keyClick(edit, Qt::Key_Return); break;
        case Then::Up: QTest::keyClick(edit, Qt::Key_Up); break;
        }
        EXPECT_EQ(edit->text().toStdString(), c.text);
        EXPECT_NEAR(double(edit->Value()), c.value, 1e-9);
        // After Tab, focus must have moved on to OK, so the field does not keep the Tab key.
        if (c.then == Then::Tab) {
            EXPECT_TRUE(ok->hasFocus());
        }
        if (c.then == Then::Enter) {
            EXPECT_NEAR(double(seenOnOk), c.value, 1e-9) << "OK saw the number";
        }
    }
}

// OnChange is reported only for a parented edit; SetMaxValue(10) does not change the text "1", so
// nothing is reported.
TEST(RealEdit, OnChangeFiresForEveryChange) {
    SeparatorGuard sep(u'.');
    Form<TzalRealEdit> form;
    QStringList seen;
    form.edit->OnChange = [&](TzalRealEdit* sender) { seen << sender->text(); };
    form.edit->SetMaxValue(10);
    form.edit->SetValue(5);
    form.edit->setText("50");
    // setText("50") reports the raw text first, then the clamped "10.0".
    EXPECT_EQ(seen, (QStringList{"5.0", "50", "10.0"}));

    // The edit has no parent, yet its text is still clamped.
    TzalRealEdit loose;  // without a parent: no OnChange, still clamped
    int changes = 0;
    loose.OnChange = [&](TzalRealEdit*) { ++changes; };
    loose.SetMaxValue(10);
    loose.setText("50");
    EXPECT_EQ(changes, 0);
    EXPECT_EQ(loose.text(), "10.0");
}

// Focusing the edit selects all of its text. Leaving fires OnExit exactly once, with the text as
// typed, and afterwards the text is reformatted: "5." shows as "5.0" and "2.50" as "2.5". "-" and
// "" stay as they are in this plain edit.
TEST(RealEdit, LeavingShowsTheNumberAsTheEditFormatsIt) {
    SeparatorGuard sep(u'.');
    Form<TzalRealEdit> form;
    QLineEdit other(&form.window);
    other.show();
    int exits = 0;
    QString seenOnExit;
    form.edit->OnExit = [&](TzalRealEdit* sender) {
        ++exits;
        seenOnExit = sender->text();
    };
    form.window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form.window));
    other.setFocus();
    const struct {
        int decimals;
        const char* typed;
        const char* shown;
    } cases[] = {
        {2, "5.", "5.0"}, {1, "150", "150.0"}, {2, "2.50", "2.5"}, {0, "7", "7"}, {2, "-", "-"}, {2, "", ""},
    };
    for (const auto& c : cases) {
        form.edit->SetDecimals(c.decimals);
        form.edit->setText(c.typed);
        form.edit->setFocus(Qt::OtherFocusReason);
        EXPECT_EQ(form.edit->selectedText().toStdString(), c.typed) << "entering selects all";
        // Reset for each case so the check counts only this leave.
        exits = 0;
        other.setFocus();
        QApplication::processEvents();
        EXPECT_EQ(exits, 1);
        EXPECT_EQ(seenOnExit.toStdString(), c.typed) << "OnExit sees the text as typed";
        EXPECT_EQ(form.edit->text().toStdString(), c.shown) << c.typed;
    }
}

// What a person's hands do in a number field of a dialog: a click into it
// selects the number, so typing replaces it; a further click places the
// caret; Ctrl+A selects all again; Tab into it selects all; leaving shows
// the number in the field's format.
class RealEditByHand : public ::testing::Test {
protected:
    // The spin is given its minimum height, since it snaps to that height anyway. The other field
    // takes the focus, so the first click on the spin is a focus-in click.
    void SetUp() override {
        window_.resize(240, 80);
        spin_->setGeometry(10, 10, 80, spin_->MinHeight());
        other_->setGeometry(10, 45, 80, 22);
        spin_->SetMinValue(50);
        spin_->SetMaxValue(600);
        spin_->SetDecimals(1);
        spin_->SetValue(100);
        window_.show();
        window_.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window_));
        other_->setFocus();
        QApplication::processEvents();
    }
    // A click into the text, away from the spin buttons.
    void ClickText(int x = 12) { QTest::mouseClick(spin_, Qt::LeftButton, {}, QPoint(x, spin_->height() / 2)); }
    // Clicking the other field takes the focus away the way a user would, and processing events
    // delivers the focus-out.
    void Leave() {
        QTest::mouseClick(other_, Qt::LeftButton, {}, QPoint(5, 5));
        QApplication::processEvents();
    }

    // Declared first, so the separator is set before the spin is built and restored only after the
    // window and its children are destroyed.
    SeparatorGuard sep_{u'.'};
    QWidget window_;
    TzalRealSpin* spin_ = new TzalRealSpin(&window_);
    QLineEdit* other_ = new QLineEdit(&window_);
};

// The first click selects the whole number, typing replaces it, and leaving formats "150" as
// "150.0".
TEST_F(RealEditByHand, AClickIntoTheFieldSelectsTheNumberSoTypingReplacesIt) {
    ClickText();
    ASSERT_TRUE(spin_->hasFocus());
    EXPECT_EQ(spin_->selectedText(), "100.0");
    QTest::keyClicks(spin_, "150");
    EXPECT_EQ(spin_->text(), "150");
    Leave();
    EXPECT_EQ(spin_->text(), "150.0");
    EXPECT_DOUBLE_EQ(double(spin_->Value()), 150);
}

// Once the field has the focus, a click at x = 4 places the caret at 0 and clears the selection.
// Ctrl+A and Ctrl+C are expected to pass without a beep, and the copy puts the edited text on the
// clipboard.
TEST_F(RealEditByHand, AFurtherClickPlacesTheCaretAndCtrlASelectsAll) {
    ClickText();
    ClickText(4);
    EXPECT_FALSE(spin_->hasSelectedText()) << "the field had the focus: the click places the caret";
    EXPECT_EQ(spin_->cursorPosition(), 0);
    QTest::keyClick(spin_, Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(spin_->selectedText(), "100.0");
    components::BeepCounter beeps;
    QTest::keyClicks(spin_, "75");
    EXPECT_EQ(spin_->text(), "75");
    EXPECT_EQ(beeps.Count(), 0);
    QTest::keyClick(spin_, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(spin_, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->text(), "75") << "copying passes too";
    EXPECT_EQ(beeps.Count(), 0);
}

// Tab into the field selects all, and Tab out commits "300" as "300.0".
TEST_F(RealEditByHand, TabIntoTheFieldSelectsAll) {
    QTest::keyClick(other_, Qt::Key_Tab);
    ASSERT_TRUE(spin_->hasFocus());
    EXPECT_EQ(spin_->selectedText(), "100.0");
    QTest::keyClicks(spin_, "300");
    QTest::keyClick(spin_, Qt::Key_Tab);
    EXPECT_TRUE(other_->hasFocus());
    EXPECT_EQ(spin_->text(), "300.0");
}

// Turns a caret position into a point by asking the input method for the caret rectangle at that
// position.
TEST_F(RealEditByHand, AFirstClickThatDragsKeepsItsOwnSelection) {
    auto caretAt = [this](int position) {
        spin_->setCursorPosition(position);
        return QPoint(spin_->inputMethodQuery(Qt::ImCursorRectangle).toRect().center().x(), spin_->height() / 2);
    };
    const QPoint from = caretAt(0), to = caretAt(2);
    QTest::mousePress(spin_, Qt::LeftButton, {}, from);
    // A move event built by hand, so that it carries the held left button; pressing at caret 0 and
    // dragging to 2 must select "10" instead of the whole number.
    QMouseEvent drag(QEvent::MouseMove, QPointF(to), spin_->mapToGlobal(QPointF(to)), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QApplication::sendEvent(spin_, &drag);
    QTest::mouseRelease(spin_, Qt::LeftButton, {}, to);
    EXPECT_EQ(spin_->selectedText(), "10");
}

// A click on the spin buttons steps the number and leaves the caret alone;
// the next click into the text places the caret as in a field with the focus.
TEST_F(RealEditByHand, TheSpinButtonsFocusTheFieldWithoutSelecting) {
    // A click on the up button gives the field the focus and steps 100 to 101 without selecting.
    // The later text click then places the caret.
    QTest::mouseClick(spin_->Button()->UpButton(), Qt::LeftButton);
    ASSERT_TRUE(spin_->hasFocus());
    EXPECT_EQ(spin_->text(), "101.0");
    QApplication::processEvents();
    ClickText(4);
    EXPECT_FALSE(spin_->hasSelectedText());
}

// Out of range, leaving still puts the nearer bound in its place.
TEST_F(RealEditByHand, ANumberOutOfRangeBecomesTheNearerBoundWhenLeft) {
    // Typed numbers are clamped only when the field is left: "20" becomes 50.0 and "9000" becomes
    // 600.0.
    ClickText();
    QTest::keyClicks(spin_, "20");
    EXPECT_EQ(spin_->text(), "20");
    Leave();
    EXPECT_EQ(spin_->text(), "50.0");
    ClickText();
    QTest::keyClicks(spin_, "9000");
    Leave();
    EXPECT_EQ(spin_->text(), "600.0");
}

// ---- spin edit ---------------------------------------------------------------

TEST(RealSpin, ButtonsAndArrowKeysStepAndClamp) {
    SeparatorGuard sep(u'.');
    Form<TzalRealSpin> form;
    TzalRealSpin* spin = form.edit;
    EXPECT_EQ(spin->Increment(), 1);
    spin->SetMinValue(0);
    spin->SetMaxValue(2);
    spin->SetIncrement(0.75L);
    spin->SetValue(0);
    TzalRealSpinBtn* pair = spin->Button();
    ASSERT_TRUE(pair->isVisible());
    QTest::mouseClick(pair->UpButton(), Qt::LeftButton);
    EXPECT_EQ(spin->text(), "0.75");
    QTest::keyClick(spin, Qt::Key_Up);
    EXPECT_EQ(spin->text(), "1.5");
    QTest::keyClick(spin, Qt::Key_Up);
    EXPECT_EQ(spin->text(), "2.0") << "clamped to MaxValue";
    QTest::mouseClick(pair->DownButton(), Qt::LeftButton);
    EXPECT_EQ(spin->text(), "1.25");
    QTest::keyClick(spin, Qt::Key_Down);
    QTest::keyClick(spin, Qt::Key_Down);
    EXPECT_EQ(spin->text(), "0.0");
    // Pressing the down button also moves the pair's focus mark onto it.
    EXPECT_EQ(pair->FocusedButton(), pair->DownButton()) << "the press moved the focus mark";
}

// In read-only mode, each of the four step attempts beeps and the value stays. Cut and Paste do
// nothing until read-only is turned off.
TEST(RealSpin, ReadOnlyRefusesEditsWithABeep) {
    SeparatorGuard sep(u'.');
    Form<TzalRealSpin> form;
    TzalRealSpin* spin = form.edit;
    spin->SetValue(5);
    spin->SetReadOnly(true);
    components::BeepCounter beeps;
    QTest::keyClick(spin, Qt::Key_Up);
    QTest::keyClick(spin, Qt::Key_Down);
    QTest::mouseClick(spin->Button()->UpButton(), Qt::LeftButton);
    QTest::mouseClick(spin->Button()->DownButton(), Qt::LeftButton);
    EXPECT_EQ(beeps.Count(), 4);
    EXPECT_EQ(spin->text(), "5.0");
    QApplication::clipboard()->setText("9");
    spin->selectAll();
    spin->Cut();
    spin->Paste();
    EXPECT_EQ(spin->text(), "5.0") << "cut and paste do nothing";
    spin->SetReadOnly(false);
    spin->selectAll();
    spin->Paste();
    EXPECT_EQ(spin->text(), "9");
}

// The repeat timer is created on the first press with a 400 ms interval, and after the first tick
// it switches to 100 ms. The press itself does not step, and each tick steps once: two ticks give
// 2.0. The release steps once more to 3.0, and a tick after the release does nothing.
TEST(RealSpin, HoldingAButtonRepeatsAfter400ThenEvery100) {
    SeparatorGuard sep(u'.');
    Form<TzalRealSpin> form;
    TzalRealSpin* spin = form.edit;
    spin->SetValue(0);
    TzalTimeSpeedBtn* up = spin->Button()->UpButton();
    EXPECT_TRUE(up->RepeatWhileHeld());
    EXPECT_EQ(up->RepeatTimer(), nullptr) << "made on first press";
    QTest::mousePress(up, Qt::LeftButton);
    ASSERT_NE(up->RepeatTimer(), nullptr);
    EXPECT_TRUE(up->RepeatTimer()->isActive());
    EXPECT_EQ(up->RepeatTimer()->interval(), 400);
    EXPECT_EQ(spin->text(), "0.0") << "nothing before the first tick";
    // Ticks are called directly so the test does not depend on timing.
    up->RepeatTick();
    EXPECT_EQ(up->RepeatTimer()->interval(), 100);
    up->RepeatTick();
    EXPECT_EQ(spin->text(), "2.0");
    QTest::mouseRelease(up, Qt::LeftButton);
    EXPECT_FALSE(up->RepeatTimer()->isActive());
    EXPECT_EQ(spin->text(), "3.0") << "the release is a click too";
    up->RepeatTick();
    EXPECT_EQ(spin->text(), "3.0") << "a late tick with the button up does nothing";
}

// Here the event loop runs the real timer; QTRY waits up to 5000 ms until at least two repeat
// steps have taken the value to -2 or below.
TEST(RealSpin, RealTimerClicksWhileHeld) {
    SeparatorGuard sep(u'.');
    Form<TzalRealSpin> form;
    form.edit->SetValue(0);
    TzalTimeSpeedBtn* down = form.edit->Button()->DownButton();
    QTest::mousePress(down, Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(form.edit->Value() <= -2, 5000);
    QTest::mouseRelease(down, Qt::LeftButton);
    EXPECT_FALSE(down->RepeatTimer()->isActive());
}

// A height below MinHeight snaps to it. The button pair is 15 wide, 5 shorter than the spin, and
// its right edge sits 4 pixels inside the spin's width. The up button takes half the pair's
// height, and the down button starts one pixel above the up button's bottom and reaches the pair's
// last row.
TEST(RealSpin, SnapsToItsMinimumHeightAndPlacesTheButtons) {
    Form<TzalRealSpin> form;
    TzalRealSpin* spin = form.edit;
    const int minimum = spin->MinHeight();
    spin->resize(80, 3);
    EXPECT_EQ(spin->height(), minimum);
    spin->resize(80, minimum + 10);
    const QRect pair = spin->Button()->geometry();
    EXPECT_EQ(pair.width(), 15);
    EXPECT_EQ(pair.height(), spin->height() - 5);
    EXPECT_EQ(pair.right(), spin->width() - 4);
    const QRect upRect = spin->Button()->UpButton()->geometry();
    const QRect downRect = spin->Button()->DownButton()->geometry();
    EXPECT_EQ(upRect.height(), pair.height() / 2);
    EXPECT_EQ(downRect.top(), upRect.height() - 1) << "the buttons overlap by a pixel";
    EXPECT_EQ(downRect.bottom(), pair.height() - 1);
}

// The pair starts 20 x 25 and out of the tab order. Down moves the mark to the down button and
// clicks it, Space clicks the marked button, and Up clicks the up button, which gives two downs
// and one up. Resizing keeps the width at 15 or more.
TEST(RealSpinBtn, KeysMoveTheMarkAndClick) {
    QWidget window;
    auto* pair = new TzalRealSpinBtn(&window);
    EXPECT_EQ(pair->size(), QSize(20, 25));
    EXPECT_FALSE(pair->TabStop());
    pair->SetTabStop(true);
    window.show();
    pair->setFocus();
    int ups = 0, downs = 0;
    pair->OnUpClick = [&](TzalRealSpinBtn*) { ++ups; };
    pair->OnDownClick = [&](TzalRealSpinBtn*) { ++downs; };
    QTest::keyClick(pair, Qt::Key_Down);
    EXPECT_EQ(pair->FocusedButton(), pair->DownButton());
    QTest::keyClick(pair, Qt::Key_Space);
    QTest::keyClick(pair, Qt::Key_Up);
    EXPECT_EQ(ups, 1);
    EXPECT_EQ(downs, 2);
    pair->resize(4, 20);
    EXPECT_EQ(pair->width(), 15) << "at least 15 wide";
    // An empty pixmap restores the built-in 9 x 6 arrow.
    pair->SetUpGlyph(QPixmap());
    EXPECT_EQ(pair->UpGlyph().size(), QSize(9, 6)) << "built-in arrow restored";
    const QImage arrow = TzalRealSpinBtn::BuiltInGlyph(true).toImage();
    // The up arrow's opaque pixels form rows of 1, 3, 5 and 7, with the tip at (4, 1).
    int black = 0;
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 9; ++x) black += qAlpha(arrow.pixel(x, y)) == 255;
    EXPECT_EQ(black, 1 + 3 + 5 + 7);
    EXPECT_EQ(qAlpha(arrow.pixel(4, 1)), 255) << "the tip points up";
    EXPECT_EQ(qAlpha(arrow.pixel(1, 4)), 255);
}

// An exception thrown by OnClick during a repeat tick goes to the application exception handler
// and stops the timer; the previous handler is put back at the end.
TEST(TimeSpeedBtn, AFailingRepeatClickStopsTheTimerAndReachesTheApplication) {
    QWidget window;
    auto* button = new TzalTimeSpeedBtn(&window);
    button->resize(15, 10);
    button->SetRepeatWhileHeld(true);
    window.show();
    button->OnClick = [](TzalTimeSpeedBtn*) { throw std::runtime_error("click failed"); };
    std::string reported;
    auto previous = components::SetApplicationExceptionHandler([&](std::exception_ptr e) {
        try {
            std::rethrow_exception(e);
        } catch (const std::exception& ex) {
            reported = ex.what();
        }
    });
    QTest::mousePress(button, Qt::LeftButton);
    button->RepeatTick();
    EXPECT_EQ(reported, "click failed");
    EXPECT_FALSE(button->RepeatTimer()->isActive());
    // Cleared before the release, because the release also clicks and would throw again.
    button->OnClick = nullptr;
    QTest::mouseRelease(button, Qt::LeftButton);
    components::SetApplicationExceptionHandler(std::move(previous));
}
