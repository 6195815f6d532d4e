// What a user sets in a SANE device's own window is what the device has at
// its next opening, in the same run and in the next one: SANE's test device
// through the module as the manager finds it (the next run is this program
// started again), and a scripted device whose options depend on each other.
#include "tests/twain/dsm_test_support.h"
#include "tests/twain/sane/fake_sane.h"
#include "tests/twain/sane/options_window_keys.h"
#include "tests/twain/sane/sane_test_support.h"
#include "twain/dsm/source_manager.h"
#include "twain/protocol/fix32.h"
#include "twain/protocol/twain_strings.h"
#include "twain/sources/sane/options_dialog.h"
#include "twain/sources/sane/remembered_options.h"

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QDoubleSpinBox>
#include <QPushButton>
#include <QTest>
#include <sane/saneopts.h>
#include <cstdlib>
#include <filesystem>

namespace sanetest {
namespace {

// Set in the program started again for the second run.
constexpr char kSecondRunVariable[] = "VELTRANE_SANE_SECOND_RUN";

// --- SANE's test device through the module --------------------------------------------

// What the user sets: the colour pattern, colour at sixteen bits, 100 dpi, and
// an area of 50 x 60 millimetres 10 mm from the left and 20 mm from the top.
constexpr double kArea[] = {10, 20, 60, 80};  // tl-x, tl-y, br-x, br-y
const char* const kAreaNames[] = {SANE_NAME_SCAN_TL_X, SANE_NAME_SCAN_TL_Y, SANE_NAME_SCAN_BR_X, SANE_NAME_SCAN_BR_Y};
constexpr char kUsersScan[] =
    "--mode Color --depth 16 --resolution 100 -l 10 -t 20 -x 50 -y 60 --test-picture 'Color pattern'";

// An application with the module in a source folder of its own and its
// manager open, which opens the test device, enables it with its window
// and closes it again, as often as a test likes.
class ModuleApplication {
public:
    ModuleApplication() : m_(VELTRANE_SANE_SCANNER_MODULE, "libveltrane_sane_scanner.so") {}
    ~ModuleApplication() { m_.CloseManager(); }
    ModuleApplication(const ModuleApplication&) = delete;
    ModuleApplication& operator=(const ModuleApplication&) = delete;

    // False when SANE's test device cannot be reached.
    bool Open() {
        if (m_.opened != TWRC_SUCCESS) return false;
        const auto names = dsmtest::ListedNames(m_.manager, m_.app);
        if (std::find(names.begin(), names.end(), "frontend-tester (test:0)") == names.end()) return false;
        source_ = TW_IDENTITY{};
        SetFieldText(source_.ProductName, "frontend-tester (test:0)");
        return Call(nullptr, DG_CONTROL, DAT_IDENTITY, MSG_OPENDS, &source_) == TWRC_SUCCESS;
    }
    // The source's window, shown as the source is enabled with it.
    QDialog* ShowWindow() {
        TW_USERINTERFACE ui{1, 0, Parent()};
        if (Call(&source_, DG_CONTROL, DAT_USERINTERFACE, MSG_ENABLEDS, &ui) != TWRC_SUCCESS) return nullptr;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->objectName() == "SaneOptionsDialog" && w->isVisible()) return qobject_cast<QDialog*>(w);
        return nullptr;
    }
    // Scan in the window, the page taken by native transfer.
    Dib ScanFromWindow(QDialog* window) {
        QTest::mouseClick(window->findChild<QPushButton*>("ScanButton"), Qt::LeftButton);
        TW_UINT16 announced = MSG_NULL;
        WaitUntil([&] {
            QCoreApplication::sendPostedEvents(&window_);
            for (platform::MSG& msg : window_.messages) {
                TW_EVENT event{&msg, MSG_NULL};
                if (Call(&source_, DG_CONTROL, DAT_EVENT, MSG_PROCESSEVENT, &event) == TWRC_DSEVENT)
                    announced = event.TWMessage;
            }
            window_.messages.clear();
            return announced != MSG_NULL;
        });
        Dib dib;
        TW_HANDLE handle = nullptr;
        EXPECT_EQ(announced, MSG_XFERREADY);
        if (announced == MSG_XFERREADY &&
            Call(&source_, DG_IMAGE, DAT_IMAGENATIVEXFER, MSG_GET, &handle) == TWRC_XFERDONE)
            dib = TakeDib(handle);
        TW_PENDINGXFERS pending{};
        EXPECT_EQ(Call(&source_, DG_CONTROL, DAT_PENDINGXFERS, MSG_ENDXFER, &pending), TWRC_SUCCESS);
        return dib;
    }
    // Disabled and closed.
    void Close() {
        TW_USERINTERFACE ui{0, 0, Parent()};
        EXPECT_EQ(Call(&source_, DG_CONTROL, DAT_USERINTERFACE, MSG_DISABLEDS, &ui), TWRC_SUCCESS);
        EXPECT_EQ(Call(nullptr, DG_CONTROL, DAT_IDENTITY, MSG_CLOSEDS, &source_), TWRC_SUCCESS);
    }

private:
    TW_UINT16 Call(pTW_IDENTITY dest, TW_UINT32 dg, TW_UINT16 dat, TW_UINT16 msg, TW_MEMREF data) {
        return m_.manager.Entry(&m_.app, dest, dg, dat, msg, data);
    }
    TW_HANDLE Parent() { return reinterpret_cast<TW_HANDLE>(uintptr_t(platform::WindowHandle(&window_))); }

    dsmtest::ManagerWithModule m_;
    TW_IDENTITY source_{};
    sourcetest::MessageWindow window_;
};

// The window shows what the user set, and the page is what scanimage scans
// with the same settings.
void ExpectTheUsersSettings(ModuleApplication& application) {
    ASSERT_TRUE(application.Open());
    QDialog* window = application.ShowWindow();
    ASSERT_TRUE(window);
    EXPECT_EQ(EditorOf<QComboBox>(window, "test-picture")->currentText(), "Color pattern");
    EXPECT_EQ(EditorOf<QComboBox>(window, SANE_NAME_SCAN_MODE)->currentText(), "Color");
    EXPECT_EQ(EditorOf<QComboBox>(window, SANE_NAME_BIT_DEPTH)->currentText(), "16");
    EXPECT_EQ(EditorOf<QDoubleSpinBox>(window, SANE_NAME_SCAN_RESOLUTION)->value(), 100);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(EditorOf<QDoubleSpinBox>(window, kAreaNames[i])->value(), kArea[i]);
    const Dib dib = application.ScanFromWindow(window);
    EXPECT_EQ(dib.header.biBitCount, 24);
    EXPECT_EQ(dib.header.biXPelsPerMeter, 3937);  // 100 dpi
    application.Close();
    if (!testsupport::HaveTool("scanimage") || !testsupport::HaveTool("pamdepth")) return;
    const auto reference = ScanimagePicture(kUsersScan);
    ASSERT_FALSE(reference.empty());
    // pamdepth scales 16 bits to 8 by rounding; the source keeps the high byte.
    EXPECT_LE(WorstDifference(PictureOf(dib), reference), 1);
}

// The test device at its own options, before the user's and after them.
void ResetTheTestDevice() {
    SaneDevice device(SystemSane(), "test:0");
    ResetTestDevice(device);
}

TEST(SaneRemembered, TheUsersSettingsAreTheDevicesAtTheNextOpeningAndInTheNextRun) {
    if (std::getenv(kSecondRunVariable)) GTEST_SKIP() << "the first run's test, not run again in the second";
    testsupport::ScratchHome home;
    ConfigFolder();
    ResetTheTestDevice();
    {
        ModuleApplication application;
        if (!application.Open()) GTEST_SKIP() << "the SANE test backend could not be loaded (libsane1 installs it)";
        QDialog* window = application.ShowWindow();
        ASSERT_TRUE(window);
        PickChoice(window, "test-picture", "Color pattern");
        PickChoice(window, SANE_NAME_SCAN_MODE, "Color");
        PickChoice(window, SANE_NAME_BIT_DEPTH, "16");
        TypeNumber(window, SANE_NAME_SCAN_RESOLUTION, 100);
        for (int i = 0; i < 4; ++i) TypeNumber(window, kAreaNames[i], kArea[i]);
        EXPECT_EQ(application.ScanFromWindow(window).header.biBitCount, 24);
        application.Close();
        SCOPED_TRACE("the next opening");
        ExpectTheUsersSettings(application);
    }
    // The next run: this program again, with the same settings home and
    // SANE starting afresh, at the test device's own defaults.
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    const std::string command = std::string(kSecondRunVariable) + "=1 '" + self +
                                "' --gtest_filter=SaneRemembered.InTheNextRun 2>&1";
    FILE* child = popen(command.c_str(), "r");
    ASSERT_TRUE(child);
    std::string output;
    char buffer[4096];
    while (size_t n = std::fread(buffer, 1, sizeof buffer, child)) output.append(buffer, n);
    EXPECT_EQ(pclose(child), 0) << output;
    EXPECT_NE(output.find("[  PASSED  ] 1 test"), std::string::npos) << output;
    ResetTheTestDevice();
}

TEST(SaneRemembered, InTheNextRun) {
    if (!std::getenv(kSecondRunVariable)) GTEST_SKIP() << "run by the test before it, as a program of its own";
    ConfigFolder();
    ModuleApplication application;
    ExpectTheUsersSettings(application);
}

// --- a scripted device ------------------------------------------------------------------

class SaneRememberedFake : public SaneSourceTest {
protected:
    // Like many devices, these offer brightness in grey and colour only.
    static void BrightnessInGreyAndColour(FakeSane& fake) {
        fake.SetStrings(SANE_NAME_SCAN_MODE, {"Lineart", "Gray", "Color"}, "Lineart");
        fake.SetRange("brightness", SANE_TYPE_INT, SANE_UNIT_PERCENT, -100, 100, 1, 0);
        fake.SetActive("brightness", false);
        fake.onSet = [](FakeSane& f, const std::string& name) -> SANE_Int {
            if (name != SANE_NAME_SCAN_MODE) return 0;
            f.SetActive("brightness", f.TextOf(name) != "Lineart");
            return SANE_INFO_RELOAD_OPTIONS;
        };
    }
    void SetUp() override {
        BrightnessInGreyAndColour(fake_);
        SetSane(&fake_);
        Open(fake_, "fake:0");
    }
    FakeSane fake_;
};

// The user chose grey, a brightness (which only grey and colour offer), then
// colour. Put back in that order, the brightness would meet a device still
// in lineart, where it is inactive: it is set once colour turned it on.
TEST_F(SaneRememberedFake, AnOptionTurnedOnByALaterOneIsPutBackAfterIt) {
    ASSERT_EQ(Enable(true), TWRC_SUCCESS);
    QDialog* window = Source().Dialog();
    PickChoice(window, SANE_NAME_SCAN_MODE, "Gray");
    TypeNumber(window, "brightness", 40);
    PickChoice(window, SANE_NAME_SCAN_MODE, "Color");
    ASSERT_EQ(Disable(), TWRC_SUCCESS);
    EXPECT_EQ(Current(ICAP_PIXELTYPE), TWPT_RGB) << "the capabilities follow the window";
    const auto kept = RememberedOptions("fake:0");
    ASSERT_EQ(kept.size(), 2u);
    EXPECT_EQ(kept.back(), (std::pair<std::string, std::string>{SANE_NAME_SCAN_MODE, "Color"}));

    FakeSane fresh;  // the device as the next run finds it
    BrightnessInGreyAndColour(fresh);
    SaneDevice device(fresh, "fake:0");
    EXPECT_EQ(RestoreRememberedOptions(device).size(), 2u);
    EXPECT_EQ(fresh.TextOf(SANE_NAME_SCAN_MODE), "Color");
    EXPECT_EQ(fresh.NumberOf("brightness"), 40);
}

// A device that changed since (another firmware, another model at the same
// name) no longer has some of what was kept, and offers less of the rest:
// what it has is put back, clamped to what it offers now, and the source
// opens as ever.
TEST_F(SaneRememberedFake, WhatTheDeviceNoLongerTakesIsPassedOver) {
    ASSERT_EQ(Enable(true), TWRC_SUCCESS);
    QDialog* window = Source().Dialog();
    PickChoice(window, SANE_NAME_SCAN_MODE, "Gray");
    TypeNumber(window, "brightness", 40);
    TypeNumber(window, SANE_NAME_SCAN_RESOLUTION, 600);
    PickChoice(window, SANE_NAME_SCAN_MODE, "Color");
    ASSERT_EQ(Disable(), TWRC_SUCCESS);

    FakeSane changed;
    changed.SetStrings(SANE_NAME_SCAN_MODE, {"Gray", "Color"}, "Gray");
    changed.SetRange(SANE_NAME_SCAN_RESOLUTION, SANE_TYPE_INT, SANE_UNIT_DPI, 75, 300, 25, 150);
    changed.Remove("brightness");
    SetSane(&changed);
    auto device = std::make_unique<SaneDevice>(changed, "fake:0");
    const std::vector<std::string> restored = RestoreRememberedOptions(*device);
    EXPECT_EQ(restored, (std::vector<std::string>{SANE_NAME_SCAN_RESOLUTION, SANE_NAME_SCAN_MODE}));
    EXPECT_EQ(changed.TextOf(SANE_NAME_SCAN_MODE), "Color");
    EXPECT_EQ(changed.NumberOf(SANE_NAME_SCAN_RESOLUTION), 300) << "600 dpi clamped to the most it offers";
    source_ = std::make_unique<SaneSource>(std::move(device), std::nullopt, restored);
    EXPECT_EQ(Current(ICAP_PIXELTYPE), TWPT_RGB);
    EXPECT_EQ(Current(ICAP_XRESOLUTION), 300);
    changed.AddPage(OnePage(MakeFrame(SANE_FRAME_RGB, 8, 4, 4)));
    ToReady();
    EXPECT_EQ(Native(nullptr), TWRC_XFERDONE);
    EXPECT_EQ(EndTransfer(), TWRC_SUCCESS);
    EXPECT_EQ(Disable(), TWRC_SUCCESS);
    source_.reset();  // before the device it scans on goes
}

// Grey at sixteen bits chosen in the window stays so when the application
// asks for grey: enabling sets only what the device does not have already.
TEST_F(SaneRememberedFake, EnablingKeepsTheWindowsDepthForTheKindAsked) {
    ASSERT_EQ(Enable(true), TWRC_SUCCESS);
    QDialog* window = Source().Dialog();
    PickChoice(window, SANE_NAME_SCAN_MODE, "Gray");
    PickChoice(window, SANE_NAME_BIT_DEPTH, "16 bit");
    ASSERT_EQ(Disable(), TWRC_SUCCESS);
    ASSERT_EQ(SetOne(ICAP_PIXELTYPE, TWTY_UINT16, TWPT_GRAY), TWRC_SUCCESS);
    fake_.AddPage(OnePage(MakeFrame(SANE_FRAME_GRAY, 16, 4, 4)));
    ToReady();
    EXPECT_EQ(fake_.NumberOf(SANE_NAME_BIT_DEPTH), 16);
    ASSERT_EQ(SetOne(ICAP_PIXELTYPE, TWTY_UINT16, TWPT_RGB), TWRC_FAILURE) << "settings wait for state 4";
    EXPECT_EQ(Native(nullptr), TWRC_XFERDONE);
    EXPECT_EQ(EndTransfer(), TWRC_SUCCESS);
    EXPECT_EQ(Disable(), TWRC_SUCCESS);
    ASSERT_EQ(SetOne(ICAP_PIXELTYPE, TWTY_UINT16, TWPT_BW), TWRC_SUCCESS);
    fake_.AddPage(OnePage(MakeFrame(SANE_FRAME_GRAY, 1, 8, 4)));
    ToReady();
    EXPECT_EQ(fake_.TextOf(SANE_NAME_SCAN_MODE), "Lineart") << "a kind the device was not set to is set";
    EXPECT_EQ(fake_.NumberOf(SANE_NAME_BIT_DEPTH), 1);
    EXPECT_EQ(Native(nullptr), TWRC_XFERDONE);
    EXPECT_EQ(EndTransfer(), TWRC_SUCCESS);
    EXPECT_EQ(Disable(), TWRC_SUCCESS);
}

}  // namespace
}  // namespace sanetest
