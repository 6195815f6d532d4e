// What Scanwright's status bar says when a scan brings no image: after a
// good scan, each way a scan can go wrong replaces the success text with
// what happened, and no message box is added for it.
#include "tests/apps/scanwright_test_support.h"

#include "apps/scanwright/picture_view.h"
#include "imaging/model/image.h"
#include "twain/app/twain_component.h"

#include <QApplication>
#include <QComboBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

namespace scanwrighttest {
namespace {

// Clicks Cancel in the scanner's progress window as soon as it shows.
void CancelInProgressWindow(int triesLeft = 1000) {
    QTimer::singleShot(0, [triesLeft] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (w->objectName() == QStringLiteral("ScanProgress") && w->isVisible()) {
                QTest::mouseClick(w->findChild<QPushButton*>(QStringLiteral("Cancel")), Qt::LeftButton);
                return;
            }
        }
        if (triesLeft > 0) CancelInProgressWindow(triesLeft - 1);
    });
}

TEST_F(ScanwrightForm, AScanThatBringsNoImageSaysWhatHappened) {
    const struct {
        const char* name;
        const char* mode;  // the Transfer Mode item
        const char* source;
        std::function<void(TFormTWAIN&)> spoil;
        QString status;
        std::vector<QString> told;  // the messages the program already had
    } cases[] = {
        {"a jam", "Native1", kFlatbed, [](TFormTWAIN&) { virtual_scanner::Faults().jamOnImage = 1; },
         QStringLiteral("No image was received: paper jam (TWCC_PAPERJAM)"), {}},
        {"a failed page", "File2", kFlatbed, [](TFormTWAIN&) { virtual_scanner::Faults().failOnImage = 1; },
         QStringLiteral("No image was received: the scan failed (TWCC_OPERATIONERROR)"), {}},
        {"the device gone", "Memory1", kFlatbed, [](TFormTWAIN&) { virtual_scanner::Faults().goneOnImage = 1; },
         QStringLiteral("No image was received: scanner not connected (TWCC_CHECKDEVICEONLINE)"), {}},
        {"an empty feeder", "Native1", kFeeder, [](TFormTWAIN&) { virtual_scanner::Faults().emptyFeeder = true; },
         QStringLiteral("No image was received: no paper in the feeder (TWCC_OPERATIONERROR)"), {}},
        {"a cancel in the progress window", "File2", kFlatbed,
         [](TFormTWAIN& form) {
             form.zalTWAIN().SetShowIndicators(true);
             CancelInProgressWindow();
         },
         QStringLiteral("The scan was cancelled."), {}},
        {"a mode the source does not have", "Native1", kFlatbed,
         [](TFormTWAIN&) { virtual_scanner::Faults().cannotHideUi = true; },
         QStringLiteral("No image was received: the scan failed (TWCC_OPERATIONERROR)"), {QStringLiteral("Could not open data source!")}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        virtual_scanner::Faults() = virtual_scanner::FaultSwitches{};
        auto form = Make();
        form->FormActivate();
        form->Item(c.mode)->trigger();
        form->SourceList()->setCurrentText(QString::fromLatin1(c.source));
        answers.assign(8, QMessageBox::Abort);  // a feeder's first page is enough
        form->AcquireClick();
        Pump();
        ASSERT_TRUE(form->StatusText().startsWith(QStringLiteral("Image was received in "))) << form->StatusText().toStdString();
        ASSERT_FALSE(form->zalTWAIN().DSMOpen());

        told.clear();
        c.spoil(*form);
        form->AcquireClick();
        Pump();
        EXPECT_EQ(form->StatusText(), c.status);
        EXPECT_EQ(told, c.told);
        EXPECT_TRUE(errors.empty());
        EXPECT_FALSE(form->zalTWAIN().DSMOpen()) << "everything closes after a scan that failed";
        EXPECT_FALSE(form->Image1()->Picture().Empty()) << "the last good picture stays";
    }
}

}  // namespace
}  // namespace scanwrighttest
