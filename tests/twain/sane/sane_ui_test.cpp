// The SANE source's own window: the device's options as editors found by
// their option names, changes that reach the device, a layout that follows
// the device when it says its options changed, and Scan and Cancel.
#include "tests/twain/sane/fake_sane.h"
#include "tests/twain/sane/sane_test_support.h"
#include "twain/protocol/fix32.h"
#include "twain/sources/sane/options_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QPushButton>
#include <QTest>
#include <sane/saneopts.h>

namespace sanetest {
namespace {

class SaneUiTest : public SaneSourceTest {
protected:
    void SetUp() override {
        SetSane(&fake_);
        Open(fake_, "fake:0");
    }
    OptionsDialog* ShowWindow() {
        EXPECT_EQ(Enable(true), TWRC_SUCCESS);
        OptionsDialog* dialog = Source().Dialog();
        EXPECT_TRUE(dialog && dialog->isVisible());
        return dialog;
    }
    FakeSane fake_;
};

TEST_F(SaneUiTest, ShowsTheOptionsAsTheApplicationSetThem) {
    ASSERT_EQ(SetOne(ICAP_PIXELTYPE, TWTY_UINT16, TWPT_RGB), TWRC_SUCCESS);
    ASSERT_EQ(SetOne(ICAP_XRESOLUTION, TWTY_FIX32, 300), TWRC_SUCCESS);
    OptionsDialog* dialog = ShowWindow();
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->objectName(), "SaneOptionsDialog");
    auto* mode = dialog->findChild<QComboBox*>(SANE_NAME_SCAN_MODE);
    ASSERT_TRUE(mode);
    EXPECT_EQ(mode->count(), 3);
    EXPECT_EQ(mode->currentText(), "Color");
    auto* depth = dialog->findChild<QComboBox*>(SANE_NAME_BIT_DEPTH);
    ASSERT_TRUE(depth);
    EXPECT_EQ(depth->currentText(), "8 bit");
    auto* resolution = dialog->findChild<QDoubleSpinBox*>(SANE_NAME_SCAN_RESOLUTION);
    ASSERT_TRUE(resolution);
    EXPECT_EQ(resolution->value(), 300);
    EXPECT_EQ(resolution->suffix(), " dpi");
    EXPECT_EQ(resolution->maximum(), 600);
    auto* right = dialog->findChild<QDoubleSpinBox*>(SANE_NAME_SCAN_BR_X);
    ASSERT_TRUE(right);
    EXPECT_EQ(right->suffix(), " mm");
}

TEST_F(SaneUiTest, ChangesReachTheDeviceAndItsNewOptionsShow) {
    fake_.SetRange("brightness", SANE_TYPE_INT, SANE_UNIT_PERCENT, -100, 100, 1, 0);
    fake_.SetActive("brightness", false);
    fake_.SetRange("contrast", SANE_TYPE_INT, SANE_UNIT_PERCENT, -100, 100, 1, 0);
    // Like many devices, this one offers brightness in grey and colour only.
    fake_.onSet = [](FakeSane& fake, const std::string& name) -> SANE_Int {
        if (name != SANE_NAME_SCAN_MODE) return 0;
        fake.SetActive("brightness", fake.TextOf(name) != "Lineart");
        return SANE_INFO_RELOAD_OPTIONS;
    };
    fake_.SetStrings(SANE_NAME_SCAN_MODE, {"Lineart", "Gray", "Color"}, "Lineart");
    Open(fake_, "fake:0");
    OptionsDialog* dialog = ShowWindow();
    ASSERT_TRUE(dialog);
    QCoreApplication::processEvents();
    auto* brightness = dialog->findChild<QDoubleSpinBox*>("brightness");
    ASSERT_TRUE(brightness) << "an inactive option keeps its row";
    EXPECT_FALSE(brightness->isEnabled());
    // Where the row below it is, for the pointer that was about to click it.
    auto rowBelow = [dialog] { return dialog->findChild<QDoubleSpinBox*>("contrast")->mapTo(dialog, QPoint()); };
    const QPoint below = rowBelow();

    auto* mode = dialog->findChild<QComboBox*>(SANE_NAME_SCAN_MODE);
    ASSERT_TRUE(mode);
    mode->setCurrentIndex(2);
    emit mode->textActivated(mode->currentText());
    EXPECT_EQ(fake_.TextOf(SANE_NAME_SCAN_MODE), "Color");
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    brightness = dialog->findChild<QDoubleSpinBox*>("brightness");
    ASSERT_TRUE(brightness && brightness->isEnabled()) << "the window was laid out again";
    EXPECT_EQ(rowBelow(), below) << "the rows stay where they were";
    brightness->setValue(40);
    EXPECT_EQ(fake_.NumberOf("brightness"), 40);
}

TEST_F(SaneUiTest, ScanStartsTheBatchAndCancelAsksToClose) {
    fake_.AddPage(OnePage(MakeFrame(SANE_FRAME_GRAY, 8, 4, 4)));
    OptionsDialog* dialog = ShowWindow();
    ASSERT_TRUE(dialog);
    EXPECT_TRUE(Pump().empty()) << "nothing is scanned before Scan";
    QTest::mouseClick(dialog->findChild<QPushButton*>("ScanButton"), Qt::LeftButton);
    EXPECT_EQ(AwaitMessages(), std::vector<TW_UINT16>{MSG_XFERREADY});
    ASSERT_EQ(Native(nullptr), TWRC_XFERDONE);
    ASSERT_EQ(EndTransfer(), TWRC_SUCCESS);
    EXPECT_EQ(Source().State(), 5);
    EXPECT_TRUE(dialog->isVisible()) << "the window stays for the next batch";

    QTest::mouseClick(dialog->findChild<QPushButton*>("CancelButton"), Qt::LeftButton);
    EXPECT_EQ(Pump(), std::vector<TW_UINT16>{MSG_CLOSEDSREQ});
    dialog->close();
    EXPECT_EQ(Pump(), std::vector<TW_UINT16>{MSG_CLOSEDSREQ}) << "closing the window asks the same";
    QPointer<OptionsDialog> watch(dialog);
    EXPECT_EQ(Disable(), TWRC_SUCCESS);
    EXPECT_TRUE(watch.isNull());
}

// The first page may be the long part of a batch: from Scan on the progress
// window is up over the source's window, Scan cannot start another batch,
// and Cancel stops the page on the device before the application heard of
// it. Without the source's window (indicators on) the source then asks to
// be closed, as nothing else would end the acquisition.
TEST_F(SaneUiTest, TheFirstPageIsReadBehindTheProgressWindowWhoseCancelStopsIt) {
    FakePage stalls = OnePage(MakeFrame(SANE_FRAME_GRAY, 8, 64, 64));
    stalls.failAfter = 100;
    stalls.stall = true;
    for (const bool showUi : {true, false}) {
        SCOPED_TRACE(showUi ? "from the source's window" : "enabled without it");
        fake_.AddPage(stalls);
        ASSERT_EQ(SetOne(CAP_INDICATORS, TWTY_BOOL, 1), TWRC_SUCCESS);
        const int cancels = fake_.Cancels();
        QPushButton* scan = nullptr;
        if (showUi) {
            OptionsDialog* dialog = ShowWindow();
            ASSERT_TRUE(dialog);
            scan = dialog->findChild<QPushButton*>("ScanButton");
            QTest::mouseClick(scan, Qt::LeftButton);
            EXPECT_FALSE(scan->isEnabled()) << "one batch at a time";
        } else {
            ASSERT_EQ(Enable(false), TWRC_SUCCESS);
        }
        QPointer<source_kit::ProgressWindow> progress = Source().Progress();
        ASSERT_TRUE(progress && progress->isVisible());
        EXPECT_TRUE(progress->isModal());
        if (showUi) {
            EXPECT_EQ(progress->parentWidget(), Source().Dialog()) << "shown over the source's window";
        }

        QTest::mouseClick(progress->findChild<QPushButton*>("Cancel"), Qt::LeftButton);
        EXPECT_GT(fake_.Cancels(), cancels) << "the cancel reached the device";
        EXPECT_EQ(Source().Progress(), nullptr);
        EXPECT_EQ(Source().State(), 5);
        const std::vector<TW_UINT16> closeRequest{MSG_CLOSEDSREQ};
        EXPECT_EQ(Pump(), showUi ? std::vector<TW_UINT16>{} : closeRequest) << "a cancelled page is not announced";
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(progress.isNull());
        if (showUi) {
            EXPECT_TRUE(scan->isEnabled());
            // The next Scan makes a batch as any.
            fake_.AddPage(OnePage(MakeFrame(SANE_FRAME_GRAY, 8, 4, 4)));
            QTest::mouseClick(scan, Qt::LeftButton);
            ASSERT_EQ(AwaitMessages(), std::vector<TW_UINT16>{MSG_XFERREADY});
            EXPECT_EQ(Native(nullptr), TWRC_XFERDONE);
            EXPECT_EQ(EndTransfer(), TWRC_SUCCESS);
            EXPECT_TRUE(scan->isEnabled());
        }
        ASSERT_EQ(Disable(), TWRC_SUCCESS);
    }
    EXPECT_EQ(platform::LiveGlobalCount(), 0u);
}

// The area the user set in the window is the one the next acquisition
// starts from, not the whole bed again.
TEST_F(SaneUiTest, TheAreaSetInTheWindowIsKeptForTheNextAcquisition) {
    OptionsDialog* dialog = ShowWindow();
    ASSERT_TRUE(dialog);
    auto* right = dialog->findChild<QDoubleSpinBox*>(SANE_NAME_SCAN_BR_X);
    auto* bottom = dialog->findChild<QDoubleSpinBox*>(SANE_NAME_SCAN_BR_Y);
    ASSERT_TRUE(right && bottom);
    right->setValue(100);
    bottom->setValue(150);
    EXPECT_EQ(Disable(), TWRC_SUCCESS);

    Open(fake_, "fake:0");
    dialog = ShowWindow();
    ASSERT_TRUE(dialog);
    EXPECT_EQ(fake_.NumberOf(SANE_NAME_SCAN_BR_X), 100);
    EXPECT_EQ(fake_.NumberOf(SANE_NAME_SCAN_BR_Y), 150);
    EXPECT_EQ(dialog->findChild<QDoubleSpinBox*>(SANE_NAME_SCAN_BR_X)->value(), 100);
    EXPECT_EQ(Disable(), TWRC_SUCCESS);
    TW_IMAGELAYOUT layout{};
    ASSERT_EQ(Call(DG_IMAGE, DAT_IMAGELAYOUT, MSG_GET, &layout), TWRC_SUCCESS);
    EXPECT_NEAR(FIX32ToFloat(layout.Frame.Right), 100 / 25.4, 0.01);
    EXPECT_NEAR(FIX32ToFloat(layout.Frame.Bottom), 150 / 25.4, 0.01);
}

// What the user chose in the window wins over what the application set:
// the page, its information and its palette are what the device scanned.
TEST_F(SaneUiTest, TheWindowsChoiceDecidesThePage) {
    ASSERT_EQ(SetOne(ICAP_PIXELTYPE, TWTY_UINT16, TWPT_RGB), TWRC_SUCCESS);
    fake_.AddPage(OnePage(MakeFrame(SANE_FRAME_GRAY, 8, 4, 4)));
    OptionsDialog* dialog = ShowWindow();
    ASSERT_TRUE(dialog);
    auto* mode = dialog->findChild<QComboBox*>(SANE_NAME_SCAN_MODE);
    mode->setCurrentText("Gray");
    emit mode->textActivated("Gray");
    QTest::mouseClick(dialog->findChild<QPushButton*>("ScanButton"), Qt::LeftButton);
    ASSERT_EQ(AwaitMessages(), std::vector<TW_UINT16>{MSG_XFERREADY});
    TW_IMAGEINFO info{};
    ASSERT_EQ(Call(DG_IMAGE, DAT_IMAGEINFO, MSG_GET, &info), TWRC_SUCCESS);
    EXPECT_EQ(info.PixelType, TWPT_GRAY);
    TW_PALETTE8 palette{};
    ASSERT_EQ(Call(DG_IMAGE, DAT_PALETTE8, MSG_GET, &palette), TWRC_SUCCESS);
    EXPECT_EQ(palette.PaletteType, TWPA_GRAY);
    EXPECT_EQ(palette.NumColors, 256);
}

}  // namespace
}  // namespace sanetest
