// Scanwright acquiring from SANE's own "test" device through the SANE
// source module in the manager's source folder: no hardware needed.
#include "tests/apps/scanwright_test_support.h"

#include "apps/scanwright/picture_view.h"
#include "common/test_support.h"
#include "imaging/model/image.h"
#include "twain/app/twain_component.h"

#include <QComboBox>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <thread>

namespace scanwrighttest {
namespace {

TEST_F(ScanwrightForm, AcquiresFromTheSaneTestDevice) {
    UseSaneTestBackend();
    folder_.Add(VELTRANE_SANE_SCANNER_MODULE, "libveltrane_sane_scanner.so");
    auto form = Make();
    form->Item("Native1")->trigger();
    form->FormActivate();
    const QString device = QStringLiteral("frontend-tester (test:0)");
    if (form->SourceList()->findText(device) < 0)
        GTEST_SKIP() << "the SANE test backend could not be loaded (libsane1 installs it)";
    form->SourceList()->setCurrentText(device);
    form->AcquireClick();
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

}  // namespace
}  // namespace scanwrighttest
