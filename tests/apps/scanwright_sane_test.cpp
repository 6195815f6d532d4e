// Scanwright acquiring from SANE's own "test" device through the SANE
// source module in the manager's source folder: no hardware needed.
#include "tests/apps/scanwright_test_support.h"
#include "tests/twain/sane/options_window_keys.h"

#include "apps/scanwright/picture_view.h"
#include "common/test_support.h"
#include "imaging/model/image.h"
#include "twain/app/twain_component.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDoubleSpinBox>
#include <QPushButton>
#include <QTest>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <thread>

namespace scanwrighttest {
namespace {

constexpr char kNoTestDevice[] = "the SANE test backend could not be loaded (libsane1 installs it)";

// Acquires natively from SANE's test device; false when SANE cannot reach it.
bool AcquireFromTestDevice(TFormTWAIN& form) {
    form.Item("Native1")->trigger();
    form.FormActivate();
    const QString device = QStringLiteral("frontend-tester (test:0)");
    if (form.SourceList()->findText(device) < 0) return false;
    form.SourceList()->setCurrentText(device);
    form.AcquireClick();
    return true;
}

TEST_F(ScanwrightForm, AcquiresFromTheSaneTestDevice) {
    UseSaneTestBackend();
    folder_.Add(VELTRANE_SANE_SCANNER_MODULE, "libveltrane_sane_scanner.so");
    auto form = Make();
    if (!AcquireFromTestDevice(*form)) GTEST_SKIP() << kNoTestDevice;
    TzalTWAIN& twain = form->zalTWAIN();
    ASSERT_TRUE(twain.DSEnabled());
    // The source reads the page on its own thread and posts when it is whole.
    for (int i = 0; i < 5000 && form->Image1()->Picture().Empty(); ++i) {
        Pump();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ASSERT_FALSE(form->Image1()->Picture().Empty());
    EXPECT_GT(form->Image1()->Picture().Width(), 0);
    EXPECT_TRUE(form->StatusText().startsWith(QStringLiteral("Image was received in a memory Handle")))
        << form->StatusText().toStdString();
    EXPECT_TRUE(errors.empty()) << errors.front().toStdString();
    Pump();
    EXPECT_FALSE(twain.DSMOpen()) << "everything closes after the last image";
}

// An editor of the source's window by its option's name, looked up after
// the window laid its editors out anew, as it does when the device's
// options change.
template <typename Editor>
Editor* OptionEditor(QDialog* window, const char* name) {
    QCoreApplication::processEvents();
    return window->findChild<Editor*>(QString::fromLatin1(name));
}

// On a real scanner the first page is the long part: from Scan in the
// source's window on, the progress window is up and Scan is disabled, and
// Cancel stops the page, leaving the window for another try.
TEST_F(ScanwrightForm, TheFirstSanePageIsReadBehindTheProgressWindowWhoseCancelStopsIt) {
    UseSaneTestBackend();
    folder_.Add(VELTRANE_SANE_SCANNER_MODULE, "libveltrane_sane_scanner.so");
    auto form = Make();
    form->Item("ShowUIItem")->trigger();  // the source's own window, as the program starts
    if (!AcquireFromTestDevice(*form)) GTEST_SKIP() << kNoTestDevice;
    TzalTWAIN& twain = form->zalTWAIN();
    ASSERT_TRUE(twain.DSEnabled());
    auto* options = form->findChild<QDialog*>(QStringLiteral("SaneOptionsDialog"));
    ASSERT_TRUE(options && options->isVisible());
    // 600 dpi, and every read held up, so that the page is still coming
    // when Cancel is clicked however busy the machine is.
    auto* resolution = OptionEditor<QDoubleSpinBox>(options, "resolution");
    ASSERT_TRUE(resolution);
    const double resolutionBefore = resolution->value();
    resolution->setValue(600);
    auto* slowReads = OptionEditor<QCheckBox>(options, "read-delay");
    ASSERT_TRUE(slowReads);
    slowReads->setChecked(true);
    auto* delay = OptionEditor<QDoubleSpinBox>(options, "read-delay-duration");
    ASSERT_TRUE(delay);
    const double delayBefore = delay->value();
    delay->setValue(100000);

    auto* scan = options->findChild<QPushButton*>(QStringLiteral("ScanButton"));
    QTest::mouseClick(scan, Qt::LeftButton);
    auto* progress = options->findChild<QDialog*>(QStringLiteral("ScanProgress"));
    ASSERT_TRUE(progress && progress->isVisible()) << "the first page is read behind the progress window";
    EXPECT_FALSE(scan->isEnabled());
    QTest::mouseClick(progress->findChild<QPushButton*>(QStringLiteral("Cancel")), Qt::LeftButton);
    EXPECT_FALSE(progress->isVisible());
    EXPECT_TRUE(scan->isEnabled());
    Pump();
    EXPECT_TRUE(twain.DSEnabled()) << "the source's window stays for another try";
    EXPECT_TRUE(form->Image1()->Picture().Empty());

    // The test device keeps its options for the rest of the process.
    OptionEditor<QDoubleSpinBox>(options, "read-delay-duration")->setValue(delayBefore);
    OptionEditor<QCheckBox>(options, "read-delay")->setChecked(false);
    OptionEditor<QDoubleSpinBox>(options, "resolution")->setValue(resolutionBefore);
    QTest::mouseClick(options->findChild<QPushButton*>(QStringLiteral("CancelButton")), Qt::LeftButton);
    Pump();
    EXPECT_FALSE(twain.DSMOpen());
    EXPECT_TRUE(errors.empty()) << errors.front().toStdString();
}

// What the user sets in the scanner's own window stays set: after a scan,
// the next Acquire shows it again and scans with it.
TEST_F(ScanwrightForm, TheSaneWindowShowsTheUsersSettingsAtTheNextAcquire) {
    UseSaneTestBackend();
    folder_.Add(VELTRANE_SANE_SCANNER_MODULE, "libveltrane_sane_scanner.so");
    auto form = Make();
    form->Item("ShowUIItem")->trigger();  // the source's own window, as the program starts
    if (!AcquireFromTestDevice(*form)) GTEST_SKIP() << kNoTestDevice;
    auto* options = form->findChild<QDialog*>(QStringLiteral("SaneOptionsDialog"));
    ASSERT_TRUE(options && options->isVisible());
    sanetest::PickChoice(options, "mode", "Color");
    sanetest::TypeNumber(options, "resolution", 100);
    // Scan in the window, until the page is shown and everything closed.
    auto scan = [&](QDialog* window) {
        form->Image1()->SetPicture(std::make_unique<TzalImage>());
        QTest::mouseClick(window->findChild<QPushButton*>(QStringLiteral("ScanButton")), Qt::LeftButton);
        for (int i = 0; i < 5000 && (form->Image1()->Picture().Empty() || form->zalTWAIN().DSMOpen()); ++i) {
            Pump();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return &form->Image1()->Picture();
    };
    const TzalImage* page = scan(options);
    ASSERT_FALSE(page->Empty());
    EXPECT_EQ(page->BitCount(), 24);
    const int width = page->Width();
    ASSERT_FALSE(form->zalTWAIN().DSMOpen()) << "everything closes after the image";

    form->AcquireClick();
    options = form->findChild<QDialog*>(QStringLiteral("SaneOptionsDialog"));
    ASSERT_TRUE(options && options->isVisible());
    EXPECT_EQ(sanetest::EditorOf<QComboBox>(options, "mode")->currentText(), "Color");
    EXPECT_EQ(sanetest::EditorOf<QDoubleSpinBox>(options, "resolution")->value(), 100);
    page = scan(options);
    ASSERT_FALSE(page->Empty());
    EXPECT_EQ(page->BitCount(), 24);
    EXPECT_EQ(page->Width(), width) << "the same page at the same resolution";
    EXPECT_TRUE(errors.empty()) << errors.front().toStdString();
}

}  // namespace
}  // namespace scanwrighttest
