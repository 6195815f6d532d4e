// The SANE source on SANE's own "test" device, reached through a private
// configuration folder that names no other backend, so no scanner and no
// network are needed. Pictures are checked against scanimage writing the
// same scan. Where the test backend cannot be loaded the tests skip.
#include "common/rgb_picture.h"
#include "common/test_support.h"
#include "tests/twain/dsm_test_support.h"
#include "tests/twain/sane/sane_test_support.h"
#include "twain/dsm/source_manager.h"
#include "twain/protocol/fix32.h"
#include "twain/protocol/twain_strings.h"
#include "twain/sources/kit/container_blocks.h"
#include "twain/sources/sane/helper_sane.h"
#include "twain/sources/sane/sane_entry.h"

#include <QPushButton>
#include <QTest>
#include <sane/saneopts.h>
#include <csignal>
#include <cstdlib>
#include <fstream>

namespace sanetest {
namespace {

class SaneBackendTest : public SaneSourceTest {
protected:
    void SetUp() override {
        if (!HaveTestDevice()) GTEST_SKIP() << "the SANE test backend could not be loaded (libsane1 installs it)";
        Open(SystemSane(), "test:0");
        ASSERT_TRUE(Source().Device().Ok());
        ResetTestDevice(Device());
        Open(SystemSane(), "test:0");
    }

    SaneDevice& Device() { return Source().Device(); }
    // Enabled without the source's window on a colour page of 4 MB that
    // comes 64 KB every fifth of a second, once its first bytes came.
    void StartSlowPage() {
        Open(counting_, "test:0");
        ASSERT_TRUE(Device().SetBool("read-delay", true));
        ASSERT_TRUE(Device().SetNumber("read-delay-duration", 200000));
        ASSERT_EQ(SetOne(ICAP_PIXELTYPE, TWTY_UINT16, TWPT_RGB), TWRC_SUCCESS);
        ASSERT_EQ(SetOne(ICAP_XRESOLUTION, TWTY_FIX32, 300), TWRC_SUCCESS);
        ASSERT_EQ(SetOne(ICAP_YRESOLUTION, TWTY_FIX32, 300), TWRC_SUCCESS);
        SetFrame(4, 4);
        ASSERT_EQ(Enable(false), TWRC_SUCCESS);
        ASSERT_TRUE(WaitUntil([&] { return counting_.BytesRead() > 0; })) << "the page never started";
        ASSERT_LT(counting_.BytesRead(), counting_.PageBytes());
    }
    // The helper driving the device stops, as a backend stuck for good
    // leaves it: it answers nothing more.
    void StopHelper() {
        const pid_t helper = SystemHelperPid();
        ASSERT_GT(helper, 0);
        ASSERT_EQ(kill(helper, SIGSTOP), 0);
    }
    // Outlives the source, which TearDown closes.
    CountingSane counting_;
    // A frame of width x height inches at the page's corner.
    void SetFrame(double width, double height) {
        TW_CAPABILITY cap{ICAP_FRAMES, TWON_ONEVALUE,
                          source_kit::NewFrameOneValue(TW_FRAME{{0, 0}, {0, 0}, FloatToFIX32(width),
                                                                FloatToFIX32(height)})};
        ASSERT_EQ(Cap(MSG_SET, cap), TWRC_SUCCESS);
        platform::GlobalFree(cap.hContainer);
    }
    // The one page of an enabled source, by native transfer.
    Dib ScanOne() {
        Dib dib;
        ToReady();
        EXPECT_EQ(Native(&dib), TWRC_XFERDONE);
        EXPECT_EQ(EndTransfer(), TWRC_SUCCESS);
        EXPECT_EQ(Disable(), TWRC_SUCCESS);
        return dib;
    }
    testsupport::RgbImage Reference(const std::string& options) { return ScanimagePicture(options); }
    // The scan area as the device took it, for scanimage.
    std::string Area() {
        auto mm = [&](const char* name) { return std::to_string(Device().Number(name).value_or(0)); };
        return " -l " + mm(SANE_NAME_SCAN_TL_X) + " -t " + mm(SANE_NAME_SCAN_TL_Y) + " -x " +
               std::to_string(Device().Number(SANE_NAME_SCAN_BR_X).value_or(0) -
                              Device().Number(SANE_NAME_SCAN_TL_X).value_or(0)) +
               " -y " +
               std::to_string(Device().Number(SANE_NAME_SCAN_BR_Y).value_or(0) -
                              Device().Number(SANE_NAME_SCAN_TL_Y).value_or(0));
    }
};

TEST_F(SaneBackendTest, ColourAt75DpiHasTheSizeAndPictureScanimageGets) {
    ASSERT_TRUE(Device().SetText("test-picture", "Color pattern"));
    ASSERT_EQ(SetOne(ICAP_PIXELTYPE, TWTY_UINT16, TWPT_RGB), TWRC_SUCCESS);
    ASSERT_EQ(SetOne(ICAP_XRESOLUTION, TWTY_FIX32, 75), TWRC_SUCCESS);
    SetFrame(2, 3);
    const Dib dib = ScanOne();
    // Two by three inches at 75 dpi, give or take the device's millimetre steps.
    EXPECT_NEAR(dib.header.biWidth, 150, 2);
    EXPECT_NEAR(dib.header.biHeight, 225, 2);
    EXPECT_EQ(dib.header.biBitCount, 24);
    EXPECT_EQ(dib.header.biXPelsPerMeter, 2953);  // 75 dpi
    if (!testsupport::HaveTool("scanimage")) GTEST_SKIP() << "scanimage (sane-utils) is not installed";
    const auto reference = Reference("--mode Color --resolution 75 --test-picture 'Color pattern'" + Area());
    ASSERT_FALSE(reference.empty());
    EXPECT_TRUE(PictureOf(dib) == reference);
}

TEST_F(SaneBackendTest, LineartAndGreyAgreeWithScanimage) {
    if (!testsupport::HaveTool("scanimage")) GTEST_SKIP() << "scanimage (sane-utils) is not installed";
    struct Case {
        TW_UINT16 pixelType;
        const char* picture;
        const char* options;
        int bits;
    };
    const Case cases[] = {
        {TWPT_BW, "Grid", "--mode Gray --depth 1", 1},
        {TWPT_BW, "Solid white", "--mode Gray --depth 1", 1},
        {TWPT_GRAY, "Color pattern", "--mode Gray --depth 8", 8},
        {TWPT_GRAY, "Grid", "--mode Gray --depth 16", 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.picture) + " " + c.options);
        Open(SystemSane(), "test:0");
        ASSERT_TRUE(Device().SetText("test-picture", c.picture));
        ASSERT_EQ(SetOne(ICAP_PIXELTYPE, TWTY_UINT16, c.pixelType), TWRC_SUCCESS);
        ASSERT_EQ(SetOne(ICAP_XRESOLUTION, TWTY_FIX32, 50), TWRC_SUCCESS);
        SetFrame(1.5, 1);
        const bool sixteen = std::string(c.options).find("--depth 16") != std::string::npos;
        Dib dib;
        if (sixteen) {
            // As a user would in the source's window: sixteen bits asked of
            // the device, the page comes as eight.
            ASSERT_EQ(Enable(true), TWRC_SUCCESS);
            ASSERT_TRUE(Device().SetNumber(SANE_NAME_BIT_DEPTH, 16));
            ASSERT_TRUE(Source().Scan());
            ASSERT_EQ(AwaitMessages(), std::vector<TW_UINT16>{MSG_XFERREADY});
        } else {
            ToReady();
        }
        ASSERT_EQ(Native(&dib), TWRC_XFERDONE);
        ASSERT_EQ(EndTransfer(), TWRC_SUCCESS);
        ASSERT_EQ(Disable(), TWRC_SUCCESS);
        EXPECT_EQ(dib.header.biBitCount, c.bits);
        const auto reference = Reference(std::string(c.options) + " --resolution 50 --test-picture '" + c.picture +
                                         "'" + Area());
        ASSERT_FALSE(reference.empty());
        const auto ours = PictureOf(dib);
        ASSERT_EQ(ours.width, reference.width);
        ASSERT_EQ(ours.height, reference.height);
        if (sixteen) {
            // pamdepth scales 16 bits to 8 by rounding; we keep the high byte.
            EXPECT_LE(WorstDifference(ours, reference), 1);
        } else {
            EXPECT_TRUE(ours == reference);
        }
    }
}

TEST_F(SaneBackendTest, ThreePassFramesAreMergedIntoTheOnePassPicture) {
    ASSERT_EQ(SetOne(ICAP_PIXELTYPE, TWTY_UINT16, TWPT_RGB), TWRC_SUCCESS);
    ASSERT_EQ(SetOne(ICAP_XRESOLUTION, TWTY_FIX32, 50), TWRC_SUCCESS);
    SetFrame(2, 2);
    ASSERT_TRUE(Device().SetText("test-picture", "Color pattern"));
    ASSERT_TRUE(Device().SetText(SANE_NAME_SCAN_MODE, "Color"));
    const Dib onePass = ScanOne();
    ASSERT_TRUE(Device().SetBool("three-pass", true));
    ASSERT_TRUE(Device().SetText("three-pass-order", "BGR"));
    const Dib threePass = ScanOne();
    EXPECT_EQ(threePass.header.biWidth, onePass.header.biWidth);
    EXPECT_EQ(threePass.header.biHeight, onePass.header.biHeight);
    EXPECT_TRUE(threePass.bits == onePass.bits);
}

TEST_F(SaneBackendTest, TheFeederEndsAfterItsPages) {
    ASSERT_EQ(SetOne(CAP_FEEDERENABLED, TWTY_BOOL, 1), TWRC_SUCCESS);
    ASSERT_EQ(SetOne(ICAP_XRESOLUTION, TWTY_FIX32, 25), TWRC_SUCCESS);
    SetFrame(1, 1);
    ToReady();
    int pages = 0;
    TW_PENDINGXFERS pending{};
    while (Source().State() == 6) {
        ASSERT_EQ(Native(nullptr), TWRC_XFERDONE);
        ++pages;
        ASSERT_EQ(EndTransfer(&pending), TWRC_SUCCESS);
    }
    EXPECT_EQ(pages, 10);  // the test device's feeder holds ten sheets
    EXPECT_EQ(pending.Count, 0);
    EXPECT_EQ(Disable(), TWRC_SUCCESS);
}

// The progress window stays up from one sheet to the next; a Cancel made
// there after a page was handed over ends the batch at that page's end.
TEST_F(SaneBackendTest, ACancelBetweenTwoPagesOfTheFeederEndsTheBatch) {
    ASSERT_EQ(SetOne(CAP_FEEDERENABLED, TWTY_BOOL, 1), TWRC_SUCCESS);
    ASSERT_EQ(SetOne(CAP_INDICATORS, TWTY_BOOL, 1), TWRC_SUCCESS);
    ASSERT_EQ(SetOne(ICAP_XRESOLUTION, TWTY_FIX32, 25), TWRC_SUCCESS);
    SetFrame(1, 1);
    ToReady();
    ASSERT_EQ(Native(nullptr), TWRC_XFERDONE);
    ASSERT_NE(Source().Progress(), nullptr);
    QTest::mouseClick(Source().Progress()->findChild<QPushButton*>("Cancel"), Qt::LeftButton);
    TW_PENDINGXFERS pending{};
    ASSERT_EQ(EndTransfer(&pending), TWRC_SUCCESS);
    EXPECT_EQ(pending.Count, 0);
    EXPECT_EQ(Source().State(), 5);
    EXPECT_TRUE(Pump().empty());
    EXPECT_EQ(Disable(), TWRC_SUCCESS);
}

TEST_F(SaneBackendTest, AJamStopsTheBatch) {
    ASSERT_EQ(SetOne(CAP_FEEDERENABLED, TWTY_BOOL, 1), TWRC_SUCCESS);
    ASSERT_EQ(SetOne(ICAP_XRESOLUTION, TWTY_FIX32, 25), TWRC_SUCCESS);
    ASSERT_TRUE(Device().SetText("read-return-value", "SANE_STATUS_JAMMED"));
    ToReady();
    EXPECT_EQ(Native(nullptr), TWRC_FAILURE);
    EXPECT_EQ(Condition(), TWCC_PAPERJAM);
    TW_PENDINGXFERS pending{};
    ASSERT_EQ(EndTransfer(&pending), TWRC_SUCCESS);
    EXPECT_EQ(pending.Count, 0);
    EXPECT_EQ(Source().State(), 5);
    EXPECT_EQ(Disable(), TWRC_SUCCESS);
    EXPECT_EQ(Source().Close(), TWRC_SUCCESS);
}

// The scanner's own cancel button ends the page and the batch with words
// of its own, and the device scans the next batch as any.
TEST_F(SaneBackendTest, ACancelAtTheScannerEndsTheBatchWithWords) {
    ASSERT_EQ(SetOne(ICAP_XRESOLUTION, TWTY_FIX32, 25), TWRC_SUCCESS);
    ASSERT_TRUE(Device().SetText("read-return-value", "SANE_STATUS_CANCELLED"));
    ToReady();
    EXPECT_EQ(Native(nullptr), TWRC_FAILURE);
    const TW_STATUS status = Status();
    EXPECT_EQ(status.ConditionCode, TWCC_OPERATIONERROR);
    EXPECT_EQ(StatusReasonOf(status.Reserved), TwStatusReason::CancelledAtScanner);
    TW_PENDINGXFERS pending{};
    ASSERT_EQ(EndTransfer(&pending), TWRC_SUCCESS);
    EXPECT_EQ(pending.Count, 0);
    EXPECT_EQ(Source().State(), 5);
    EXPECT_EQ(Disable(), TWRC_SUCCESS);
    ASSERT_TRUE(Device().SetText("read-return-value", "Default"));
    EXPECT_GT(ScanOne().header.biWidth, 0);
}

// A device that stops answering in the middle of a page (its helper
// stopped, as a backend stuck for good leaves it) is given up once its
// patience ran out: the page fails as not answering, the source refuses to
// scan it again but closes, and a new opening reaches the device afresh.
TEST_F(SaneBackendTest, ADeviceThatStopsAnsweringIsGivenUpAndSaysSo) {
    StartSlowPage();
    StopHelper();
    ASSERT_EQ(AwaitMessages(), std::vector<TW_UINT16>{MSG_XFERREADY});
    EXPECT_EQ(Native(nullptr), TWRC_FAILURE);
    const TW_STATUS status = Status();
    EXPECT_EQ(status.ConditionCode, TWCC_CHECKDEVICEONLINE);
    EXPECT_EQ(StatusReasonOf(status.Reserved), TwStatusReason::NotAnswering);
    TW_PENDINGXFERS pending{};
    ASSERT_EQ(EndTransfer(&pending), TWRC_SUCCESS);
    EXPECT_EQ(pending.Count, 0);
    EXPECT_EQ(Current(CAP_DEVICEONLINE), 0);
    EXPECT_EQ(Disable(), TWRC_SUCCESS);
    EXPECT_EQ(Enable(false), TWRC_FAILURE);
    EXPECT_EQ(Condition(), TWCC_CHECKDEVICEONLINE);
    EXPECT_EQ(Source().Close(), TWRC_SUCCESS);

    Open(SystemSane(), "test:0");
    ASSERT_TRUE(Device().Ok());
    ASSERT_EQ(SetOne(ICAP_XRESOLUTION, TWTY_FIX32, 25), TWRC_SUCCESS);
    EXPECT_GT(ScanOne().header.biWidth, 0);
}

// Cancel in the progress window of a device that went silent answers at
// once: the window goes and the batch ends while the device is still
// being waited for, and it is given up afterwards on its own.
TEST_F(SaneBackendTest, CancelOnASilentDeviceNeverWaitsForIt) {
    ASSERT_EQ(SetOne(CAP_INDICATORS, TWTY_BOOL, 1), TWRC_SUCCESS);
    StartSlowPage();
    QPointer<source_kit::ProgressWindow> progress = Source().Progress();
    ASSERT_TRUE(progress && progress->isVisible());
    StopHelper();
    QTest::mouseClick(progress->findChild<QPushButton*>("Cancel"), Qt::LeftButton);
    EXPECT_TRUE(SystemSane().Answering(Device().Handle())) << "the click waited until the device was given up";
    EXPECT_EQ(Source().Progress(), nullptr);
    EXPECT_EQ(Source().State(), 5);
    EXPECT_EQ(Pump(), std::vector<TW_UINT16>{MSG_CLOSEDSREQ});
    ASSERT_TRUE(WaitUntil([&] { return !SystemSane().Answering(Device().Handle()); }));
    EXPECT_EQ(Disable(), TWRC_SUCCESS);
    EXPECT_EQ(Enable(false), TWRC_FAILURE);
    EXPECT_EQ(Condition(), TWCC_CHECKDEVICEONLINE);
}

TEST_F(SaneBackendTest, CancelInTheMiddleOfAPageLeavesNothingBehind) {
    Open(counting_, "test:0");
    // A page of 260 KB read a kilobyte at a time, a tenth of a second apart
    // (the device keeps the smaller pages of the tests before).
    ASSERT_TRUE(Device().SetBool("read-limit", true));
    ASSERT_TRUE(Device().SetNumber("read-limit-size", 1024));
    ASSERT_TRUE(Device().SetBool("read-delay", true));
    ASSERT_TRUE(Device().SetNumber("read-delay-duration", 100000));
    ASSERT_EQ(SetOne(ICAP_PIXELTYPE, TWTY_UINT16, TWPT_RGB), TWRC_SUCCESS);
    ASSERT_EQ(SetOne(ICAP_XRESOLUTION, TWTY_FIX32, 75), TWRC_SUCCESS);
    ASSERT_EQ(SetOne(ICAP_YRESOLUTION, TWTY_FIX32, 75), TWRC_SUCCESS);
    SetFrame(4, 4);
    ASSERT_EQ(Enable(false), TWRC_SUCCESS);
    ASSERT_TRUE(WaitUntil([&] { return counting_.BytesRead() > 0; })) << "the page never started";
    EXPECT_EQ(Disable(), TWRC_SUCCESS);
    EXPECT_LT(counting_.BytesRead(), counting_.PageBytes()) << "the page was read to its end";
    EXPECT_TRUE(Pump().empty());
    EXPECT_EQ(Source().Close(), TWRC_SUCCESS);
    source_.reset();
    EXPECT_EQ(platform::LiveGlobalCount(), 0u);
}

TEST_F(SaneBackendTest, AHandScannerPageIsAsLongAsItCame) {
    ASSERT_TRUE(Device().SetBool("hand-scanner", true));
    Open(SystemSane(), "test:0");  // the area options changed with it
    ASSERT_TRUE(Device().SetBool("hand-scanner", true));
    ASSERT_EQ(SetOne(ICAP_XRESOLUTION, TWTY_FIX32, 50), TWRC_SUCCESS);
    const Dib dib = ScanOne();
    EXPECT_NEAR(dib.header.biWidth, 11 / 2.54 * 50, 2);  // hand scanners are 11 cm wide here
    EXPECT_GT(dib.header.biHeight, 0);
}

// The module as the manager finds it in a source folder: both test devices
// are listed, and a page comes through the manager.
TEST(SaneScannerModule, ListsTheTestDevicesAndScansThroughTheManager) {
    ConfigFolder();
    dsmtest::ManagerWithModule m(VELTRANE_SANE_SCANNER_MODULE, "libveltrane_sane_scanner.so");
    ASSERT_EQ(m.opened, TWRC_SUCCESS);
    dsm::SourceManager& manager = m.manager;
    TW_IDENTITY& app = m.app;
    const std::vector<QString> names = dsmtest::ListedNames(manager, app);
    if (names.empty()) GTEST_SKIP() << "the SANE test backend could not be loaded (libsane1 installs it)";
    EXPECT_EQ(names, (std::vector<QString>{"frontend-tester (test:0)", "frontend-tester (test:1)"}));

    TW_IDENTITY source{};
    SetFieldText(source.ProductName, "frontend-tester (test:1)");
    ASSERT_EQ(manager.Entry(&app, nullptr, DG_CONTROL, DAT_IDENTITY, MSG_OPENDS, &source), TWRC_SUCCESS);
    sourcetest::MessageWindow window;
    TW_USERINTERFACE ui{0, 0, reinterpret_cast<TW_HANDLE>(uintptr_t(platform::WindowHandle(&window)))};
    ASSERT_EQ(manager.Entry(&app, &source, DG_CONTROL, DAT_USERINTERFACE, MSG_ENABLEDS, &ui), TWRC_SUCCESS);
    TW_UINT16 announced = MSG_NULL;
    WaitUntil([&] {
        QCoreApplication::sendPostedEvents(&window);
        for (platform::MSG& msg : window.messages) {
            TW_EVENT event{&msg, MSG_NULL};
            if (manager.Entry(&app, &source, DG_CONTROL, DAT_EVENT, MSG_PROCESSEVENT, &event) == TWRC_DSEVENT)
                announced = event.TWMessage;
        }
        window.messages.clear();
        return announced != MSG_NULL;
    });
    ASSERT_EQ(announced, MSG_XFERREADY);
    TW_HANDLE handle = nullptr;
    ASSERT_EQ(manager.Entry(&app, &source, DG_IMAGE, DAT_IMAGENATIVEXFER, MSG_GET, &handle), TWRC_XFERDONE);
    const Dib dib = TakeDib(handle);
    EXPECT_GT(dib.header.biWidth, 0);
    TW_PENDINGXFERS pending{};
    ASSERT_EQ(manager.Entry(&app, &source, DG_CONTROL, DAT_PENDINGXFERS, MSG_ENDXFER, &pending), TWRC_SUCCESS);
    EXPECT_EQ(pending.Count, 0);
    ASSERT_EQ(manager.Entry(&app, &source, DG_CONTROL, DAT_USERINTERFACE, MSG_DISABLEDS, &ui), TWRC_SUCCESS);
    ASSERT_EQ(manager.Entry(&app, nullptr, DG_CONTROL, DAT_IDENTITY, MSG_CLOSEDS, &source), TWRC_SUCCESS);
    ASSERT_EQ(m.CloseManager(), TWRC_SUCCESS);
}

}  // namespace
}  // namespace sanetest
