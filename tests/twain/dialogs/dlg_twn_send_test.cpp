// The negotiation dialog against the virtual scanner: its first choices,
// the grid for each container kind, query support, typed names and ranges,
// and a set that changes the source's current value.
#include "tests/twain/intf/intf_test_support.h"

#include "imaging/components/controls/real_edit.h"
#include "platform/registry.h"
#include "twain/app/dlg_twn_send.h"
#include "twain/app/twain_intf.h"
#include "twain/data/twain_settings.h"

#include <QComboBox>
#include <QLabel>

namespace intftest {
namespace {

// Before each test the fixture points the registry value NameTable at the shipped name table, and
// the dialog fills its lists from it. A test that wants the dialog without names writes a
// different path after this SetUp has run.
class DlgTwnSendTest : public VirtualScannerTest {
protected:
    void SetUp() override {
        VirtualScannerTest::SetUp();
        // This runs after the base SetUp, so the base fixture's resets are already done.
        // WithoutANameTableNothingCanBeChosenButStatusWorks overwrites this path with one that
        // does not exist.
        UseNameTable(QStringLiteral(VELTRANE_SHIPPED_NAME_TABLE));
    }
    static void UseNameTable(const QString& path) {
        platform::TRegistry registry(platform::HKEY_CURRENT_USER);
        // An ASSERT inside this static helper returns only from the helper, so a failed OpenKey
        // skips the write but lets the calling SetUp go on.
        ASSERT_TRUE(registry.OpenKey(twain::kScanningKey, true));
        registry.WriteString("NameTable", path);
    }
    // Opens the manager, makes the named source the default, opens it and reads its supported
    // capabilities. The interface comes back open, so a dialog built on it can query and set.
    // EXPECT is used rather than ASSERT, so a failed step is reported and the later steps still
    // run.
    std::unique_ptr<TzalTWAINIntf> Opened(const char* source) {
        auto intf = std::make_unique<TzalTWAINIntf>(&window_, Manager());
        EXPECT_EQ(intf->OpenDSM(), TWRC_SUCCESS);
        EXPECT_EQ(intf->SetDefaultSource(source), TWRC_SUCCESS);
        EXPECT_EQ(intf->OpenDS(), TWRC_SUCCESS);
        intf->ReadSupportedCaps();
        return intf;
    }
    // Looks the combo box up by its object name. The callers dereference the result directly, so
    // each name given must match a widget in the dialog.
    static QComboBox* List(TDlgTwnSend& dialog, const char* name) {
        return dialog.findChild<QComboBox*>(QString::fromLatin1(name));
    }
    // Picks an entry by its text and runs the list's handler, as a click does.
    static void Choose(TDlgTwnSend& dialog, const char* list, const char* text,
                       void (TDlgTwnSend::*handler)()) {
        QComboBox* box = List(dialog, list);
        const int index = box->findText(QString::fromLatin1(text));
        // findText gives -1 when no entry has that text. The assertion then leaves Choose before
        // any index is set, and the missing text appears in the failure message.
        ASSERT_GE(index, 0) << text;
        // The handler is called directly below rather than through any signal connection, so it
        // runs exactly once per choice.
        box->setCurrentIndex(index);
        (dialog.*handler)();
    }
    // The lists are chosen the way a user goes through them: group, then DAT_CAPABILITY, then
    // capability, container and message. Each handler runs before the next list is chosen.
    static void ChooseCapability(TDlgTwnSend& dialog, const char* cap, const char* container, const char* msg) {
        Choose(dialog, "cbDG", "DG_CONTROL", &TDlgTwnSend::cbDGChange);
        Choose(dialog, "cbDAT", "DAT_CAPABILITY", &TDlgTwnSend::cbDATChange);
        Choose(dialog, "cbCAP", cap, &TDlgTwnSend::cbCAPChange);
        Choose(dialog, "cbCON", container, &TDlgTwnSend::cbCONChange);
        Choose(dialog, "cbMSG", msg, &TDlgTwnSend::cbMSGChange);
    }
};

// Builds the dialog on an interface whose manager was never opened, and checks its starting
// choices: destination entry 1 (the second), the first group and data type, the ONEVALUE
// container, and state "1".
TEST_F(DlgTwnSendTest, OpensOnTheSourceItsFirstGroupAndTheSecondToLastContainer) {
    TzalTWAINIntf intf(&window_, Manager());
    TDlgTwnSend dialog(intf);
    EXPECT_EQ(dialog.windowTitle(), "Negotiate");
    EXPECT_EQ(List(dialog, "cbDest")->currentIndex(), 1);
    EXPECT_EQ(List(dialog, "cbDG")->currentIndex(), 0);
    EXPECT_EQ(List(dialog, "cbDAT")->currentIndex(), 0);
    EXPECT_EQ(List(dialog, "cbCON")->currentText(), "TWON_ONEVALUE");
    EXPECT_EQ(dialog.findChild<QLabel*>("lStateVal")->text(), "1");
    // The failure event is the dialog's while it is open.
    EXPECT_FALSE(intf.OnFailure);
}

// With NameTable pointing at a missing file, the destination and capability lists stay empty. Send
// and Status still run, and Status changes the result label from "-". The OnFailure handler set
// before the dialog must be back once the dialog is destroyed.
TEST_F(DlgTwnSendTest, WithoutANameTableNothingCanBeChosenButStatusWorks) {
    UseNameTable("/nonexistent/zalTWAIN.INI");
    bool failureSeen = false;
    TzalTWAINIntf intf(&window_, Manager());
    // The lambda captures failureSeen by reference. The test checks only that the handler is
    // present again afterwards, not that it fired.
    intf.OnFailure = [&](TzalTWAINKernel&, int, TW_UINT16, TW_UINT16, TW_UINT16, TW_UINT16, TW_UINT16) {
        failureSeen = true;
    };
    {
        TDlgTwnSend dialog(intf);
        EXPECT_EQ(List(dialog, "cbDest")->count(), 0);
        EXPECT_EQ(List(dialog, "cbCAP")->count(), 0);
        dialog.btnSendClick();
        dialog.btnStatusClick();
        EXPECT_NE(dialog.findChild<QLabel*>("lResultVal")->text(), "-");
    }
    ASSERT_TRUE(intf.OnFailure) << "given back when the dialog goes";
}

// Row counts for ICAP_FRAMES. Item[0].Left sits on row 3, so three rows come before the items.
// With 2 items of 4 fields each, that gives 3 + 2 × 4 = 11 rows. One value gives 5 rows, which is
// 1 leading row plus 4 fields. ICAP_PIXELTYPE gives 2 rows.
TEST_F(DlgTwnSendTest, GridRowsFollowTheContainerKind) {
    TzalTWAINIntf intf(&window_, Manager());
    TDlgTwnSend dialog(intf);
    Choose(dialog, "cbDG", "DG_CONTROL", &TDlgTwnSend::cbDGChange);
    Choose(dialog, "cbDAT", "DAT_CAPABILITY", &TDlgTwnSend::cbDATChange);
    Choose(dialog, "cbCAP", "ICAP_FRAMES", &TDlgTwnSend::cbCAPChange);
    Choose(dialog, "cbCON", "TWON_ENUMERATION", &TDlgTwnSend::cbCONChange);
    // SetValue does not run the handler, so rsNumItemsChange is called by hand to resize the grid.
    dialog.findChild<TzalRealSpin*>("rsNumItems")->SetValue(2);
    dialog.rsNumItemsChange();
    EXPECT_EQ(dialog.RowCount(), 11);
    EXPECT_EQ(dialog.RowLabel(3), "Item[0].Left");
    Choose(dialog, "cbCON", "TWON_RANGE", &TDlgTwnSend::cbCONChange);
    EXPECT_EQ(dialog.RowCount(), 6);
    Choose(dialog, "cbCON", "TWON_ONEVALUE", &TDlgTwnSend::cbCONChange);
    EXPECT_EQ(dialog.RowCount(), 5);
    Choose(dialog, "cbCAP", "ICAP_PIXELTYPE", &TDlgTwnSend::cbCAPChange);
    EXPECT_EQ(dialog.RowCount(), 2);
}

// Sends MSG_QUERYSUPPORT for ICAP_PIXELTYPE to the opened flatbed. The answer is shown as rows,
// with MSG_GET first and YES on rows 1 and 2.
TEST_F(DlgTwnSendTest, QuerySupportShowsTheSourcesFlags) {
    auto intf = Opened(kFlatbed);
    TDlgTwnSend dialog(*intf);
    ChooseCapability(dialog, "ICAP_PIXELTYPE", "TWON_ONEVALUE", "MSG_QUERYSUPPORT");
    dialog.btnSendClick();
    EXPECT_EQ(dialog.RowLabel(1), "MSG_GET");
    EXPECT_EQ(dialog.Cell(1), "YES");
    EXPECT_EQ(dialog.Cell(2), "YES");
    EXPECT_EQ(dialog.findChild<QLabel*>("lResultVal")->text(), "TWRC_SUCCESS");
}

// Typing the name TWPT_GRAY into row 1 sends its integer constant, which the log records.
// Switching only the message to MSG_GETCURRENT then reads the value back and shows it by name
// again.
TEST_F(DlgTwnSendTest, SendingATypedNameChangesTheSourcesCurrentValue) {
    auto intf = Opened(kFlatbed);
    TDlgTwnSend dialog(*intf);
    ChooseCapability(dialog, "ICAP_PIXELTYPE", "TWON_ONEVALUE", "MSG_SET");
    dialog.SetCell(1, "TWPT_GRAY");
    dialog.btnSendClick();
    // The pointer points into log_->calls, so it is read here, before the next send appends to
    // that vector.
    const TTwnContainer* sent = log_->LastSet(ICAP_PIXELTYPE);
    ASSERT_NE(sent, nullptr);
    EXPECT_EQ(sent->CurrentValue().ToInteger(), TWPT_GRAY);

    Choose(dialog, "cbMSG", "MSG_GETCURRENT", &TDlgTwnSend::cbMSGChange);
    dialog.btnSendClick();
    EXPECT_EQ(dialog.Cell(1), "TWPT_GRAY");
}

// 70000 is larger than 65535, the largest 16-bit value, so the cell does not fit. No MSG_SET
// reaches the manager, and the message names the row and the value.
TEST_F(DlgTwnSendTest, ACellThatDoesNotFitSendsNothingAndSaysWhichCell) {
    auto intf = Opened(kFlatbed);
    TDlgTwnSend dialog(*intf);
    QString message;
    // Replacing ShowMessage captures the text instead of showing it.
    dialog.ShowMessage = [&](const QString& text) { message = text; };
    ChooseCapability(dialog, "ICAP_PIXELTYPE", "TWON_ONEVALUE", "MSG_SET");
    dialog.SetCell(1, "70000");
    // The count is taken first, so sends made while opening are not counted as this one.
    const int before = log_->Count(DAT_CAPABILITY, MSG_SET);
    dialog.btnSendClick();
    EXPECT_EQ(log_->Count(DAT_CAPABILITY, MSG_SET), before);
    EXPECT_TRUE(message.contains("row 1")) << message.toStdString();
    EXPECT_TRUE(message.contains("70000"));
}

// Asks the Source Manager for its default identity. Opened made the feeder the default, so row 10
// holds its name and row 6 its protocol, 1.8.
TEST_F(DlgTwnSendTest, IdentityRowsShowTheSource) {
    auto intf = Opened(kFeeder);
    TDlgTwnSend dialog(*intf);
    Choose(dialog, "cbDest", "Source Manager", &TDlgTwnSend::cbDestChange);
    Choose(dialog, "cbDG", "DG_CONTROL", &TDlgTwnSend::cbDGChange);
    Choose(dialog, "cbDAT", "DAT_IDENTITY", &TDlgTwnSend::cbDATChange);
    Choose(dialog, "cbMSG", "MSG_GETDEFAULT", &TDlgTwnSend::cbMSGChange);
    dialog.btnSendClick();
    EXPECT_EQ(dialog.RowLabel(10), "Product Name");
    EXPECT_EQ(dialog.Cell(10), kFeeder);
    EXPECT_EQ(dialog.Cell(6), "1.8");
}

}  // namespace
}  // namespace intftest
