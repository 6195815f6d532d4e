// The preferences dialog against the virtual scanner: a first run without
// settings, named settings, the unit change, enumerated resolutions, and
// who closes the source manager.
#include "tests/twain/intf/intf_test_support.h"

#include "imaging/components/controls/real_edit.h"
#include "twain/app/dlg_twain_pref.h"
#include "twain/app/twain_component.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDeadlineTimer>
#include <QPushButton>
#include <QLineEdit>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

#include <chrono>

namespace intftest {
namespace {

// The fixture for every test below. Each helper that picks a combo entry sets the index and then
// calls the dialog's change handler itself, so the dialog reacts as it would to a user's pick
// without the test relying on the index change alone to trigger it.
class DlgTwainPrefTest : public VirtualScannerTest {
protected:
    // Each call builds a new component over the fixture's window_ and Manager(), owned by the
    // caller. Tests that open several dialogs reuse one component, so an open manager or a
    // source's unit carries from one dialog to the next.
    std::unique_ptr<TzalTWAIN> Component() { return std::make_unique<TzalTWAIN>(&window_, Manager()); }
    template <typename W>
    static W* Child(QObject& dialog, const char* name) {
        // EXPECT_NE rather than ASSERT lets this helper return a value: a missing widget is
        // reported by its object name and the null pointer is handed back to the caller.
        W* w = dialog.findChild<W*>(QString::fromLatin1(name));
        EXPECT_NE(w, nullptr) << name;
        return w;
    }
    static void ChooseSource(TDlgTwainPref& dialog, const char* name) {
        auto* list = Child<QComboBox>(dialog, "cbSource");
        // findText gives -1 for a name the list lacks, and index -1 clears the selection rather
        // than failing here.
        list->setCurrentIndex(list->findText(QString::fromLatin1(name)));
        dialog.cbSourceChange();
    }
    static void ChooseUnit(TDlgTwainPref& dialog, const char* unit) {
        auto* list = Child<QComboBox>(dialog, "cbUnit");
        list->setCurrentIndex(list->findText(QString::fromLatin1(unit)));
        dialog.cbUnitChange();
    }
};

// With nothing stored, the flatbed is listed but not selected, Scan is already usable, and Apply
// stays disabled until something changes.
TEST_F(DlgTwainPrefTest, FirstRunHasNoStoredChoices) {
    auto twain = Component();
    TDlgTwainPref dialog(*twain);
    dialog.FormActivate();
    EXPECT_EQ(dialog.windowTitle(), "TWAIN Preferences");
    EXPECT_EQ(Child<QTabWidget>(dialog, "PageControl")->currentIndex(), 0);
    auto* sources = Child<QComboBox>(dialog, "cbSource");
    EXPECT_GE(sources->findText(kFlatbed), 0);
    EXPECT_EQ(sources->currentIndex(), -1) << "no source is chosen for the user";
    EXPECT_EQ(Child<QComboBox>(dialog, "cbPredefName")->count(), 0);
    EXPECT_TRUE(Child<QPushButton>(dialog, "btnScan")->isEnabled());
    EXPECT_FALSE(Child<QPushButton>(dialog, "btnApply")->isEnabled());
}

// A stored source the manager no longer lists is said to be gone, no other
// source opens in its place, Scan waits for the user's choice, and saving
// keeps the stored name, so that the source is chosen again once it is back.
TEST_F(DlgTwainPrefTest, AStoredSourceThatIsGoneIsNamedAndKept) {
    // The fake scanner is saved as the default before its module is added to folder_, so at first
    // the manager does not list the stored source.
    twain::TwainPrefStore().SaveDefaults({0, dsmtest::kFakeScannerName}, QString(), -1);
    auto twain = Component();
    {
        TDlgTwainPref dialog(*twain);
        dialog.FormActivate();
        auto* sources = Child<QComboBox>(dialog, "cbSource");
        EXPECT_EQ(sources->currentIndex(), -1);
        EXPECT_EQ(sources->placeholderText(), "Fake Scanner is not available.");
        EXPECT_FALSE(Child<QPushButton>(dialog, "btnScan")->isEnabled());
        EXPECT_FALSE(twain->DSOpen()) << "no other source opened in its place";
        // Apply while the stored source is missing must write that same name back rather than
        // clearing it.
        dialog.btnApplyClick();
        EXPECT_EQ(twain::TwainPrefStore().LoadDefaults().source, dsmtest::kFakeScannerName);
        dialog.btnCloseClick();
    }
    // Adding the module makes the manager list the fake scanner, and the next dialog on the same
    // component picks the stored name up again.
    folder_.Add(dsmtest::kFakeScannerModule, "libfake_scanner.so");
    {
        TDlgTwainPref dialog(*twain);
        dialog.FormActivate();
        auto* sources = Child<QComboBox>(dialog, "cbSource");
        EXPECT_EQ(sources->currentText(), dsmtest::kFakeScannerName) << "back, and chosen again";
        EXPECT_TRUE(sources->placeholderText().isEmpty());
        EXPECT_TRUE(Child<QPushButton>(dialog, "btnScan")->isEnabled());
        dialog.btnCloseClick();
    }
    {
        TDlgTwainPref dialog(*twain);
        dialog.FormActivate();
        // The third pass replaces the stored choice: Scan with the flatbed writes the flatbed as
        // the default.
        ChooseSource(dialog, kFlatbed);
        dialog.btnScanClick();
        EXPECT_EQ(dialog.ResultSourceName(), kFlatbed);
        EXPECT_EQ(twain::TwainPrefStore().LoadDefaults().source, kFlatbed) << "another choice replaces it";
    }
    // No btnCloseClick follows the Scan pass, so the manager is closed here.
    twain->CloseSourceMgr();
}

// Two names added in reverse order come back sorted. A second dialog reads them from the store,
// and selecting one restores the values saved with it.
TEST_F(DlgTwainPrefTest, ANamedSettingRoundTripsAndTheListStaysSorted) {
    auto twain = Component();
    {
        TDlgTwainPref dialog(*twain);
        dialog.FormActivate();
        Child<TzalRealSpin>(dialog, "rsLeft")->SetValue(0.5);
        // Index 2 is taken to be "Gray 256"; the reload below checks it by its text.
        Child<QComboBox>(dialog, "cbPixelType")->setCurrentIndex(2);  // "Gray 256"
        auto* name = Child<QComboBox>(dialog, "cbPredefName");
        name->setEditText("Zeta");
        dialog.btnAddClick();
        name->setEditText("Alpha");
        dialog.btnAddClick();
        EXPECT_EQ(name->itemText(0), "Alpha");
        EXPECT_EQ(name->itemText(1), "Zeta");
        dialog.btnCloseClick();
    }
    TDlgTwainPref dialog(*twain);
    dialog.FormActivate();
    auto* name = Child<QComboBox>(dialog, "cbPredefName");
    ASSERT_EQ(name->count(), 2);
    // Once a stored name is selected, Add is disabled because the name already exists, and Delete
    // becomes usable.
    name->setCurrentIndex(name->findText("Zeta"));  // loads it
    EXPECT_DOUBLE_EQ(double(Child<TzalRealSpin>(dialog, "rsLeft")->Value()), 0.5);
    EXPECT_EQ(Child<QComboBox>(dialog, "cbPixelType")->currentText(), "Gray 256");
    EXPECT_FALSE(Child<QPushButton>(dialog, "btnAdd")->isEnabled());
    EXPECT_TRUE(Child<QPushButton>(dialog, "btnDelete")->isEnabled());
}

TEST_F(DlgTwainPrefTest, InchToCentimetreKeepsThePieceOfPaper) {
    auto twain = Component();
    {
        TDlgTwainPref dialog(*twain);
        dialog.FormActivate();
        // No source is chosen yet, so only the combo is set and cbUnitChange is not called. The
        // setting is saved with Inch and a left edge of 1, without any conversion.
        Child<QComboBox>(dialog, "cbUnit")->setCurrentIndex(0);  // Inch, stored without a source
        Child<TzalRealSpin>(dialog, "rsLeft")->SetValue(1);
        Child<QComboBox>(dialog, "cbPredefName")->setEditText("Inches");
        dialog.btnAddClick();
        dialog.btnCloseClick();
    }
    TDlgTwainPref dialog(*twain);
    dialog.FormActivate();
    ChooseSource(dialog, kFlatbed);
    auto* name = Child<QComboBox>(dialog, "cbPredefName");
    name->setCurrentIndex(name->findText("Inches"));
    ChooseUnit(dialog, "Centimeter");
    EXPECT_NEAR(double(Child<TzalRealSpin>(dialog, "rsLeft")->Value()), 2.54, 1e-9);
    // The resolution edits show the source's figures in the new unit.
    EXPECT_NEAR(double(Child<TzalRealSpin>(dialog, "rsHoriz")->Value()), 100 / 2.54, 0.01);
    dialog.btnCloseClick();
}

// The feeder offers its resolutions as a list, so the combo replaces the spin edit. Picking "300",
// the fifth entry, horizontally makes the vertical combo show "300" as well.
TEST_F(DlgTwainPrefTest, AnEnumeratedResolutionShowsAListThatTheVerticalOneFollows) {
    auto twain = Component();
    TDlgTwainPref dialog(*twain);
    dialog.FormActivate();
    ChooseSource(dialog, kFeeder);
    ChooseUnit(dialog, "Inch");
    auto* horiz = Child<QComboBox>(dialog, "cbHoriz");
    EXPECT_FALSE(horiz->isHidden());
    EXPECT_TRUE(Child<TzalRealSpin>(dialog, "rsHoriz")->isHidden());
    EXPECT_EQ(horiz->findText("300"), 4);
    horiz->setCurrentIndex(4);
    dialog.cbHorizChange();
    EXPECT_EQ(Child<QComboBox>(dialog, "cbVert")->currentText(), "300");
    dialog.btnCloseClick();
}

// In the first block the dialog finds no open manager, opens it on activation, and closes it on
// Close. In the second the manager was opened beforehand, so Close only closes the source the
// dialog chose and leaves the manager open.
TEST_F(DlgTwainPrefTest, CloseClosesTheManagerOnlyWhenTheDialogOpenedIt) {
    auto twain = Component();
    {
        TDlgTwainPref dialog(*twain);
        dialog.FormActivate();
        EXPECT_TRUE(twain->DSMOpen());
        dialog.btnCloseClick();
        EXPECT_FALSE(twain->DSMOpen());
    }
    ASSERT_TRUE(twain->OpenSourceMgr());
    {
        TDlgTwainPref dialog(*twain);
        dialog.FormActivate();
        ChooseSource(dialog, kFlatbed);
        dialog.btnCloseClick();
        EXPECT_TRUE(twain->DSMOpen());
        EXPECT_FALSE(twain->DSOpen());
    }
    twain->CloseSourceMgr();
}

// Scan accepts the dialog, hands back the chosen source and the indicator flag, and sends the
// pixel type to the source. The source is closed afterwards, while the manager is left for the
// test to close.
TEST_F(DlgTwainPrefTest, ScanSendsTheChoicesAndHandsBackTheSource) {
    auto twain = Component();
    TDlgTwainPref dialog(*twain);
    dialog.FormActivate();
    ChooseSource(dialog, kFlatbed);
    Child<QComboBox>(dialog, "cbPixelType")->setCurrentIndex(2);  // "Gray 256"
    Child<QCheckBox>(dialog, "cbIndicators")->setChecked(false);
    dialog.btnScanClick();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(dialog.ResultSourceName(), kFlatbed);
    EXPECT_FALSE(dialog.ResultShowIndicators());
    // LastSet gives the last container set for the capability, or null when none was sent; the
    // ASSERT stops the test before a null would be read.
    const TTwnContainer* sent = log_->LastSet(ICAP_PIXELTYPE);
    ASSERT_NE(sent, nullptr) << "the colour choice reaches the source";
    EXPECT_EQ(sent->CurrentValue().ToInteger(), TWPT_GRAY);
    EXPECT_FALSE(twain->DSOpen());
    twain->CloseSourceMgr();
}

// Choosing only a unit leaves the source's scan area alone; an area the user
// typed is sent, and when the source refuses it the user hears why.
TEST_F(DlgTwainPrefTest, TheAreaIsSentOnlyWhenChosenAndARefusalIsTold) {
    // The refusals list is shared by both dialogs. The first block must add nothing, so the second
    // block's check of exactly one message holds for the whole test.
    auto twain = Component();
    QStringList refusals;
    {
        TDlgTwainPref dialog(*twain);
        dialog.ShowRefusal = [&](const QString& text) { refusals << text; };
        dialog.FormActivate();
        ChooseSource(dialog, kFlatbed);
        // Only the unit is chosen: ICAP_UNITS is sent, but no DAT_IMAGELAYOUT set is, so the
        // source keeps its own frame.
        ChooseUnit(dialog, "Inch");
        dialog.btnScanClick();
        ASSERT_NE(log_->LastSet(ICAP_UNITS), nullptr);
        EXPECT_EQ(log_->Count(DAT_IMAGELAYOUT, MSG_SET), 0) << "the area was never chosen";
        EXPECT_TRUE(refusals.isEmpty());
    }
    {
        TDlgTwainPref dialog(*twain);
        dialog.ShowRefusal = [&](const QString& text) { refusals << text; };
        // The dialog is shown and the values are typed, so the area edits change through keyboard
        // input. A left edge of 2 with a right edge of 0.5 gives a frame the source rejects with
        // TWCC_BADVALUE, and the user hears about it exactly once.
        dialog.show();
        dialog.FormActivate();
        ChooseSource(dialog, kFlatbed);
        ChooseUnit(dialog, "Inch");
        auto* left = Child<TzalRealSpin>(dialog, "rsLeft");
        left->selectAll();
        QTest::keyClicks(left, "2");
        auto* right = Child<TzalRealSpin>(dialog, "rsRight");
        right->selectAll();
        QTest::keyClicks(right, "0.5");  // left of the left edge
        dialog.btnScanClick();
        EXPECT_EQ(log_->Count(DAT_IMAGELAYOUT, MSG_SET), 1);
        EXPECT_EQ(refusals, QStringList{"The source refused the scan area: a value the scanner does not allow (TWCC_BADVALUE)"});
    }
    twain->CloseSourceMgr();
}

// The Layout page shows the source it was opened for: its unit, its
// resolutions and its frame, before the user chooses anything.
TEST_F(DlgTwainPrefTest, TheLayoutPageShowsWhatTheSourceHas) {
    // The flatbed's resolution is a spin showing "100.0", the feeder's a list showing "100". Their
    // frames are 8.5 × 11.7 and 8.5 × 14 inches, starting at 0, 0.
    const struct {
        const char* source;
        const char* resolution;  // the spin edit's text, or the list's for a list
        double right, bottom;
    } cases[] = {{kFlatbed, "100.0", 8.5, 11.7}, {kFeeder, "100", 8.5, 14}};
    auto twain = Component();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.source);
        TDlgTwainPref dialog(*twain);
        dialog.FormActivate();
        ChooseSource(dialog, c.source);
        EXPECT_EQ(Child<QComboBox>(dialog, "cbUnit")->currentText(), "Inch");
        auto* spin = Child<TzalRealSpin>(dialog, "rsHoriz");
        auto* list = Child<QComboBox>(dialog, "cbHoriz");
        // Only one of the two controls is visible, and the visible one supplies the text being
        // compared.
        EXPECT_EQ((spin->isHidden() ? list->currentText() : spin->text()).toStdString(), c.resolution);
        EXPECT_DOUBLE_EQ(double(Child<TzalRealSpin>(dialog, "rsLeft")->Value()), 0);
        EXPECT_DOUBLE_EQ(double(Child<TzalRealSpin>(dialog, "rsTop")->Value()), 0);
        EXPECT_NEAR(double(Child<TzalRealSpin>(dialog, "rsRight")->Value()), c.right, 0.01);
        EXPECT_NEAR(double(Child<TzalRealSpin>(dialog, "rsBottom")->Value()), c.bottom, 0.01);
        dialog.btnScanClick();
        // Scanning right after loading sends no layout, because the area shown came from the
        // source and was never edited.
        EXPECT_EQ(log_->Count(DAT_IMAGELAYOUT, MSG_SET), 0) << "an untouched area is the source's";
    }
    twain->CloseSourceMgr();
}

// No unit chosen: a resolution typed over the source's own is sent, in the
// unit the page shows.
TEST_F(DlgTwainPrefTest, ATypedResolutionIsSentWithoutChoosingAUnit) {
    // The flatbed shows Inch and 100 in its spin edit. Typing 150 replaces that value instead of
    // appending to it, so 150 is sent for both axes together with unit 0, the unit the page shows.
    auto twain = Component();
    TDlgTwainPref dialog(*twain);
    dialog.show();
    dialog.FormActivate();
    ChooseSource(dialog, kFlatbed);
    auto* horiz = Child<TzalRealSpin>(dialog, "rsHoriz");
    horiz->setFocus();
    horiz->selectAll();
    QTest::keyClicks(horiz, "150");
    EXPECT_EQ(horiz->text(), "150") << "typed over a 50..600 range";
    dialog.btnScanClick();
    const TTwnContainer* unit = log_->LastSet(ICAP_UNITS);
    const TTwnContainer* x = log_->LastSet(ICAP_XRESOLUTION);
    const TTwnContainer* y = log_->LastSet(ICAP_YRESOLUTION);
    ASSERT_TRUE(unit && x && y);
    EXPECT_EQ(unit->CurrentValue().ToInteger(), 0);
    EXPECT_DOUBLE_EQ(x->CurrentValue().ToReal(), 150);
    EXPECT_DOUBLE_EQ(y->CurrentValue().ToReal(), 150) << "the vertical one keeps the aspect";
    twain->CloseSourceMgr();
}

// A source left in centimetres by an earlier opening shows centimetres, and
// its resolution and frame in them.
TEST_F(DlgTwainPrefTest, ASourceInCentimetresShowsCentimetres) {
    // Setting unit 1 and closing the source leaves the flatbed in centimetres. The dialog then
    // shows Centimeter with 100 / 2.54 ≈ 39.37, 8.5 × 2.54 = 21.59 and 11.7 × 2.54 = 29.72.
    auto twain = Component();
    ASSERT_TRUE(twain->OpenSourceMgr());
    ASSERT_TRUE(twain->OpenSource(kFlatbed));
    twain->SetUnits(1);
    twain->CloseSource();
    {
        TDlgTwainPref dialog(*twain);
        dialog.FormActivate();
        ChooseSource(dialog, kFlatbed);
        EXPECT_EQ(Child<QComboBox>(dialog, "cbUnit")->currentText(), "Centimeter");
        EXPECT_NEAR(double(Child<TzalRealSpin>(dialog, "rsHoriz")->Value()), 100 / 2.54, 0.01);
        EXPECT_NEAR(double(Child<TzalRealSpin>(dialog, "rsRight")->Value()), 8.5 * 2.54, 0.01);
        EXPECT_NEAR(double(Child<TzalRealSpin>(dialog, "rsBottom")->Value()), 11.7 * 2.54, 0.01);
        dialog.btnCloseClick();
    }
    twain->CloseSourceMgr();
}

// A setting stored in centimetres, loaded while the source shows inches,
// keeps its figures: the limits are read in centimetres first.
TEST_F(DlgTwainPrefTest, ASettingInAnotherUnitKeepsItsFigures) {
    // "Metric" is saved with a right edge of 20 cm, and the source is then put back in inches.
    // Loading the setting switches the unit to Centimeter and keeps 20, because the maximum is
    // already 21.59 cm; an 8.5 limit in inches would not hold 20.
    auto twain = Component();
    {
        TDlgTwainPref dialog(*twain);
        dialog.FormActivate();
        ChooseSource(dialog, kFlatbed);
        ChooseUnit(dialog, "Centimeter");
        Child<TzalRealSpin>(dialog, "rsRight")->SetValue(20);
        Child<QComboBox>(dialog, "cbPredefName")->setEditText("Metric");
        dialog.btnAddClick();
        ChooseUnit(dialog, "Inch");  // the source is left in inches
        dialog.btnCloseClick();
    }
    TDlgTwainPref dialog(*twain);
    dialog.FormActivate();
    ChooseSource(dialog, kFlatbed);
    ASSERT_EQ(Child<QComboBox>(dialog, "cbUnit")->currentText(), "Inch");
    auto* name = Child<QComboBox>(dialog, "cbPredefName");
    name->setCurrentIndex(name->findText("Metric"));
    EXPECT_EQ(Child<QComboBox>(dialog, "cbUnit")->currentText(), "Centimeter");
    EXPECT_DOUBLE_EQ(double(Child<TzalRealSpin>(dialog, "rsRight")->Value()), 20);
    EXPECT_NEAR(double(Child<TzalRealSpin>(dialog, "rsRight")->MaxValue()), 8.5 * 2.54, 0.01);
    dialog.btnCloseClick();
    twain->CloseSourceMgr();
}

// A TWAIN 1.9 source took its last file through the second set-up record:
// the dialog still shows a file transfer, with the file controls usable.
TEST_F(DlgTwainPrefTest, ASecondFileRecordShowsAsFile) {
    auto twain = Component();
    // The transfer mechanism is set on the component before the dialog exists. The check runs
    // right after construction, without FormActivate, and must show File with the file controls
    // enabled.
    twain->SetXferMech(TWFX_FILES2);
    TDlgTwainPref dialog(*twain);
    EXPECT_EQ(Child<QComboBox>(dialog, "cbTransfer")->currentText(), "File");
    EXPECT_TRUE(Child<QComboBox>(dialog, "cbFileFormat")->isEnabled());
    EXPECT_TRUE(Child<QLineEdit>(dialog, "eFileName")->isEnabled());
    dialog.btnCloseClick();
}

}  // namespace
}  // namespace intftest

namespace intftest {
namespace {

// Presses the named button of the modal dialog once it is up and has
// finished its first activation (its source list is filled then). The
// deadline only keeps a dialog that never comes from hanging the run; a
// loaded machine may take seconds to show it.
void PressWhenShown(const char* button, QDeadlineTimer deadline = QDeadlineTimer(std::chrono::minutes(2))) {
    // The timer fires inside the modal loop that the caller's Show call starts, and it re-arms
    // itself every 10 ms until the dialog is ready. A dialog without a cbSource counts as ready
    // once it is visible. A failed ASSERT returns only from the lambda, which ends the polling.
    QTimer::singleShot(10, [button, deadline] {
        QWidget* dialog = QApplication::activeModalWidget();
        auto* sources = dialog ? dialog->findChild<QComboBox*>("cbSource") : nullptr;
        const bool ready = dialog && dialog->isVisible() && (!sources || sources->count() > 0);
        if (!ready) {
            ASSERT_FALSE(deadline.hasExpired()) << "the dialog never came up";
            PressWhenShown(button, deadline);
            return;
        }
        auto* b = dialog->findChild<QPushButton*>(QString::fromLatin1(button));
        ASSERT_NE(b, nullptr) << button;
        b->click();
    });
}

using ComponentDialogs = DlgTwainPrefTest;

TEST_F(ComponentDialogs, PreferencesScanAcquiresFromTheChosenSourceWithoutTheNegotiationEvent) {
    auto twain = Component();
    int negotiations = 0;
    // OnNegotiation only counts calls, and OnImageReady is set to an empty handler so that an
    // image delivered during the scan is simply dropped.
    twain->OnNegotiation = [&](TzalTWAIN&) { ++negotiations; };
    twain->OnImageReady = [](TzalTWAINIntf&, void*, platform::BITMAPINFO*, platform::HBITMAP, platform::HGLOBAL,
                             const QString&) {};
    twain->SetShowUI(false);
    {
        // A first dialog applies the feeder as the default, so the modal dialog opened by
        // ShowPreferences starts on it.
        TDlgTwainPref store(*twain);  // the source the dialog starts on
        store.FormActivate();
        ChooseSource(store, kFeeder);
        store.btnApplyClick();
        store.btnCloseClick();
    }
    // The counter is reset so that any call made while the default was being stored does not count
    // against the modal scan.
    negotiations = 0;
    PressWhenShown("btnScan");
    twain->ShowPreferences();
    // The scan from the preferences dialog must not raise OnNegotiation. Yet the handler must
    // still be set afterwards, and the source left enabled is the feeder.
    EXPECT_EQ(negotiations, 0);
    EXPECT_TRUE(twain->DSEnabled());
    EXPECT_EQ(twain->GetSourceInfo().ProductName(), kFeeder);
    ASSERT_TRUE(twain->OnNegotiation) << "given back afterwards";
    twain->CloseSource();
    twain->CloseSourceMgr();
    Pump();
}

TEST_F(ComponentDialogs, TheNegotiationDialogOpensAndCloses) {
    auto twain = Component();
    // The timer closes the negotiation dialog once it is up, and the manager must be closed again
    // once ShowNegotiateDialog returns.
    PressWhenShown("btnClose");
    twain->ShowNegotiateDialog();
    EXPECT_FALSE(twain->DSMOpen());
}

}  // namespace
}  // namespace intftest
