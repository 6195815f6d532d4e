// The window the virtual scanner shows while it hands pages over: when it
// appears (indicators on, or the scanner's own window open), that Cancel in
// it ends the transfer cancelled and the batch with it, in every transfer
// mode, and that the scanner's messages wait until the transfer returns.
#include "tests/twain/virtual/virtual_test_support.h"

#include "common/test_support.h"

#include <QApplication>
#include <QPushButton>
#include <QTest>
#include <QTimer>

namespace virtualtest {
namespace {

class VirtualProgressTest : public VirtualSourceTest {
protected:
    // One transfer of the next page by mode (a TWSX_ code), to the end or
    // until it fails or is cancelled. duringTransfer runs once inside it,
    // when the source first lets events through.
    TW_UINT16 TransferOne(TW_UINT16 mode, std::function<void()> duringTransfer = {}) {
        if (duringTransfer) QTimer::singleShot(0, duringTransfer);
        if (mode == TWSX_NATIVE) {
            TW_HANDLE dib = nullptr;
            const TW_UINT16 rc = Call(DG_IMAGE, DAT_IMAGENATIVEXFER, MSG_GET, &dib);
            if (rc == TWRC_XFERDONE) platform::GlobalFree(dib);
            return rc;
        }
        if (mode == TWSX_FILE) return Call(DG_IMAGE, DAT_IMAGEFILEXFER, MSG_GET, nullptr);
        std::vector<uint8_t> buffer(4096);
        for (;;) {
            TW_IMAGEMEMXFER strip{};
            strip.Memory = TW_MEMORY{TWMF_APPOWNS | TWMF_POINTER, TW_UINT32(buffer.size()), buffer.data()};
            const TW_UINT16 rc = Call(DG_IMAGE, DAT_IMAGEMEMXFER, MSG_GET, &strip);
            if (rc != TWRC_SUCCESS) return rc;
        }
    }
    void SetUpFile() {
        TW_SETUPFILEXFER setup{};
        SetFieldText(setup.FileName, dir_.file("page.bmp"));
        setup.Format = TWFF_BMP;
        ASSERT_EQ(Call(DG_CONTROL, DAT_SETUPFILEXFER, MSG_SET, &setup), TWRC_SUCCESS);
    }
    // Whether the window was up during the transfer, seen from inside it.
    std::function<void()> Watch(bool& shown) {
        return [this, &shown] { shown = Source().Progress() && Source().Progress()->isVisible(); };
    }
    // A feeder of three sheets, its indicators on (the default), enabled
    // and its first page announced for a transfer by mode.
    void ThreeSheetsReady(TW_UINT16 mode) {
        Open(FeederProfile());
        Source().SetSheets(3);
        Source().Caps().SetFrame(Frame{0, 0, 1, 1});
        if (mode == TWSX_FILE) SetUpFile();
        ToReady();
    }
    std::function<void()> ClickCancel() {
        return [this] {
            ASSERT_NE(Source().Progress(), nullptr);
            QTest::mouseClick(Source().Progress()->findChild<QPushButton*>("Cancel"), Qt::LeftButton);
        };
    }

    testsupport::TempDir dir_;
};

TEST_F(VirtualProgressTest, ShownWhileTransferringWhenIndicatorsAreOnOrTheScannerWindowIsOpen) {
    const struct {
        TW_UINT16 mode;
        bool indicators;
        bool showUi;
        bool shown;
    } cases[] = {
        {TWSX_NATIVE, true, false, true},  {TWSX_MEMORY, true, false, true}, {TWSX_FILE, true, false, true},
        {TWSX_NATIVE, false, false, false}, {TWSX_MEMORY, false, false, false},
        // The scanner's own window being open shows the indicators anyway.
        {TWSX_NATIVE, false, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << " indicators " << c.indicators << " ui " << c.showUi);
        Open(FeederProfile());
        Source().Caps().SetFrame(Frame{0, 0, 1, 1});
        ASSERT_EQ(SetOne(CAP_INDICATORS, TWTY_BOOL, c.indicators), TWRC_SUCCESS);
        if (c.mode == TWSX_FILE) SetUpFile();
        if (c.showUi) {
            ASSERT_EQ(Enable(true), TWRC_SUCCESS);
            ASSERT_TRUE(Source().Scan());
            ASSERT_EQ(Pump(), std::vector<TW_UINT16>{MSG_XFERREADY});
        } else {
            ToReady();
        }
        bool shown = false;
        EXPECT_EQ(TransferOne(c.mode, Watch(shown)), TWRC_XFERDONE);
        EXPECT_EQ(shown, c.shown);
        // It stays up between the pages of a batch and goes with its end.
        TW_PENDINGXFERS pending{};
        ASSERT_EQ(EndTransfer(&pending), TWRC_SUCCESS);
        ASSERT_GT(+pending.Count, 0);
        EXPECT_EQ(Source().Progress() != nullptr, c.shown);
        if (c.showUi && Source().Progress()) {
            EXPECT_EQ(Source().Progress()->parentWidget(), Source().Dialog()) << "shown over the scanner's window";
        }
        ASSERT_EQ(Call(DG_CONTROL, DAT_PENDINGXFERS, MSG_RESET, &pending), TWRC_SUCCESS);
        EXPECT_EQ(Source().Progress(), nullptr);
        ASSERT_EQ(Disable(), TWRC_SUCCESS);
    }
}

TEST_F(VirtualProgressTest, CancelEndsTheTransferCancelledAndTheBatchWithIt) {
    for (TW_UINT16 mode : {TWSX_NATIVE, TWSX_MEMORY, TWSX_FILE}) {
        SCOPED_TRACE(mode);
        ThreeSheetsReady(mode);
        ASSERT_EQ(TransferOne(mode), TWRC_XFERDONE);
        TW_PENDINGXFERS pending{};
        ASSERT_EQ(EndTransfer(&pending), TWRC_SUCCESS);
        ASSERT_EQ(+pending.Count, 2);

        EXPECT_EQ(TransferOne(mode, ClickCancel()), TWRC_CANCEL);
        EXPECT_EQ(Source().State(), 7);
        EXPECT_EQ(Source().Progress(), nullptr);
        ASSERT_EQ(EndTransfer(&pending), TWRC_SUCCESS);
        EXPECT_EQ(+pending.Count, 0);
        EXPECT_EQ(Source().State(), 5);
        ASSERT_EQ(Disable(), TWRC_SUCCESS);
    }
}

// The window stays up from one page to the next; a Cancel made there after
// a page was handed over, while the application is still busy with it,
// ends the batch at that page's end.
TEST_F(VirtualProgressTest, ACancelBetweenTwoPagesEndsTheBatch) {
    for (TW_UINT16 mode : {TWSX_NATIVE, TWSX_MEMORY, TWSX_FILE}) {
        SCOPED_TRACE(mode);
        ThreeSheetsReady(mode);
        ASSERT_EQ(TransferOne(mode), TWRC_XFERDONE);
        ClickCancel()();
        TW_PENDINGXFERS pending{};
        ASSERT_EQ(EndTransfer(&pending), TWRC_SUCCESS);
        EXPECT_EQ(+pending.Count, 0);
        EXPECT_EQ(Source().State(), 5);
        EXPECT_EQ(Source().Progress(), nullptr);
        ASSERT_EQ(Disable(), TWRC_SUCCESS);
    }
}

TEST_F(VirtualProgressTest, TheScannersMessagesWaitUntilTheTransferReturns) {
    Open();
    Source().Caps().SetFrame(Frame{0, 0, 1, 1});
    ToReady();
    window_.messages.clear();
    EXPECT_EQ(TransferOne(TWSX_NATIVE, [this] { Source().RequestClose(); }), TWRC_XFERDONE);
    EXPECT_TRUE(window_.messages.empty()) << "delivered inside the transfer call";
    EXPECT_EQ(Pump(), std::vector<TW_UINT16>{MSG_CLOSEDSREQ});
    ASSERT_EQ(EndTransfer(), TWRC_SUCCESS);
}

}  // namespace
}  // namespace virtualtest
