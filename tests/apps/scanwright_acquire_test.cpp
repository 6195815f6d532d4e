// Scanwright acquiring from the virtual scanner in each transfer mode.
#include "tests/apps/scanwright_test_support.h"

#include "apps/scanwright/picture_view.h"
#include "common/rgb_picture.h"
#include "imaging/model/image.h"
#include "platform/large_memory.h"
#include "platform/registry.h"
#include "twain/app/twain_component.h"
#include "twain/dsm/dsm_settings.h"

#include <QApplication>
#include <QComboBox>
#include <QPushButton>
#include <QDir>
#include <QFileInfo>
#include <QTest>
#include <QToolButton>

namespace scanwrighttest {
namespace {

// A scan's memory stays with the program while the user goes on scanning,
// and goes back to the system once the program rests after a scan.
TEST_F(ScanwrightForm, AScansMemoryGoesBackOnlyOnceTheProgramRests) {
    restDelay = std::chrono::milliseconds(200);
    auto form = Make();
    form->FormActivate();
    form->SourceList()->setCurrentText(QString::fromLatin1(kFlatbed));
    platform::ReleaseKeptMemory();
    for (int scan = 0; scan < 2; ++scan) {
        form->AcquireClick();
        Pump();
        ASSERT_FALSE(form->Image1()->Picture().Empty());
        ASSERT_FALSE(form->zalTWAIN().DSMOpen());
    }
    EXPECT_GT(platform::KeptLargeMemory(), 0u) << "the first page's memory is kept for the next scan";
    // An acquisition that is open is no rest, however long the user takes.
    form->Item("ShowUIItem")->trigger();
    form->AcquireClick();
    ASSERT_TRUE(form->zalTWAIN().DSEnabled());
    QTest::qWait(1000);
    EXPECT_GT(platform::KeptLargeMemory(), 0u);
    form->Item("DisableItem")->trigger();
    form->Item("CloseSItem")->trigger();
    form->Item("CloseSMItem")->trigger();
    EXPECT_TRUE(QTest::qWaitFor([] { return platform::KeptLargeMemory() == 0; }, 10000))
        << "the program rested and kept " << platform::KeptLargeMemory() << " bytes";
}

// Each transfer mode shows the page the scanner made: native and memory
// transfers hand over a section, a file transfer a BMP file the form reads.
TEST_F(ScanwrightForm, EachTransferModeShowsThePage) {
    const struct {
        const char* item;
        const char* status;  // the start of the status text
    } cases[] = {
        {"Native1", "Image was received in a memory Handle"},
        {"File2", "Image was received in file: "},
        {"Memory1", "Image was received in a memory Handle"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.item);
        auto form = Make();
        form->Item(c.item)->trigger();
        form->AcquireClick();
        TzalTWAIN& twain = form->zalTWAIN();
        ASSERT_TRUE(twain.DSEnabled());
        auto* source = virtual_scanner::OpenSource(twain.AppIdentity().Id, kFlatbed);
        ASSERT_NE(source, nullptr);
        const testsupport::RgbImage expected = virtualtest::Expected(source->NextImage());
        Pump();
        EXPECT_FALSE(twain.DSMOpen());
        EXPECT_TRUE(form->StatusText().startsWith(QString::fromLatin1(c.status))) << form->StatusText().toStdString();
        ASSERT_FALSE(form->Image1()->Picture().Empty());
        EXPECT_TRUE(testsupport::ToRgb(form->Image1()->Picture().DibHandle()) == expected);
        EXPECT_TRUE(told.empty()) << told.front().toStdString();
        EXPECT_TRUE(errors.empty());
    }
}

// The feeder's pages go to image1.bmp, image2.bmp ... each shown as it arrives.
TEST_F(ScanwrightForm, AFileTransferNamesEachPage) {
    auto form = Make();
    form->Item("File2")->trigger();
    form->FormActivate();
    form->SourceList()->setCurrentText(QString::fromLatin1(kFeeder));
    form->AcquireClick();
    TzalTWAIN& twain = form->zalTWAIN();
    ASSERT_TRUE(twain.DSEnabled());
    auto* source = virtual_scanner::OpenSource(twain.AppIdentity().Id, kFeeder);
    ASSERT_NE(source, nullptr);
    source->SetSheets(2);
    Pump();
    ASSERT_EQ(asked.size(), 1u);  // before the second page
    EXPECT_EQ(form->TransferFiles().Name(), QStringLiteral("c:\\image2.bmp"));
    const QString folder = QString::fromStdString(home_.DataHome()) + QStringLiteral("/Veltrane/drive_c/");
    EXPECT_TRUE(QFileInfo::exists(folder + QStringLiteral("image1.bmp")));
    EXPECT_TRUE(QFileInfo::exists(folder + QStringLiteral("image2.bmp")));
    EXPECT_TRUE(form->StatusText().endsWith(QStringLiteral("image2.bmp"))) << form->StatusText().toStdString();
    EXPECT_FALSE(form->Image1()->Picture().Empty());
}

// Scanwright has no Save: the files of one acquisition are the user's scans,
// and the next acquisition numbers its own after them instead of writing
// over them. A number taken in another format is passed over as well.
TEST_F(ScanwrightForm, AFurtherAcquisitionKeepsTheFilesOfTheLastOne) {
    const QString folder = QString::fromStdString(home_.DataHome()) + QStringLiteral("/Veltrane/drive_c/");
    auto files = [&folder] {
        return QDir(folder).entryList({QStringLiteral("image*")}, QDir::Files, QDir::Name);
    };
    auto form = Make();
    form->Item("File2")->trigger();
    form->FormActivate();
    form->SourceList()->setCurrentText(QString::fromLatin1(kFeeder));
    auto acquire = [&] {
        form->AcquireClick();
        auto* source = virtual_scanner::OpenSource(form->zalTWAIN().AppIdentity().Id, kFeeder);
        ASSERT_NE(source, nullptr);
        source->SetSheets(2);
        Pump();
        ASSERT_FALSE(form->zalTWAIN().DSMOpen());
    };
    acquire();
    ASSERT_EQ(files(), (QStringList{"image1.bmp", "image2.bmp"}));
    std::vector<std::vector<uint8_t>> first;
    for (const QString& name : files()) first.push_back(testsupport::ReadFileBytes((folder + name).toStdString()));
    // A scan of the user's from another format holds number 4.
    std::ofstream((folder + QStringLiteral("image4.jpg")).toStdString()) << "the user's";

    acquire();
    EXPECT_EQ(files(), (QStringList{"image1.bmp", "image2.bmp", "image3.bmp", "image4.jpg", "image5.bmp"}));
    EXPECT_EQ(testsupport::ReadFileBytes((folder + "image1.bmp").toStdString()), first[0]);
    EXPECT_EQ(testsupport::ReadFileBytes((folder + "image2.bmp").toStdString()), first[1]);
    const std::vector<uint8_t> users = testsupport::ReadFileBytes((folder + "image4.jpg").toStdString());
    EXPECT_EQ(std::string(users.begin(), users.end()), "the user's");
    EXPECT_TRUE(form->StatusText().endsWith(QStringLiteral("image5.bmp"))) << form->StatusText().toStdString();
    EXPECT_TRUE(told.empty()) << told.front().toStdString();
}

// A TWAIN 1.9 source takes files through the second set-up record; the
// Transfer Mode menu still shows a file transfer.
TEST_F(ScanwrightForm, AFileTransferThroughTheSecondRecordStaysCheckedAsFile) {
    auto form = Make();
    form->Item("File2")->trigger();
    form->AcquireClick();
    Pump();
    ASSERT_EQ(form->zalTWAIN().XferMech(), TWFX_FILES2);
    ASSERT_TRUE(form->StatusText().startsWith(QStringLiteral("Image was received in file: ")));
    Open(Menu(*form, "TransferMode1"));
    EXPECT_TRUE(form->Item("File2")->isChecked());
    EXPECT_FALSE(form->Item("Native1")->isChecked());
    EXPECT_FALSE(form->Item("Memory1")->isChecked());
}

// The source list starts with nothing chosen, so the buttons' Acquire takes
// the source the user picked with Select Source.
TEST_F(ScanwrightForm, AcquireTakesTheSourceChosenWithSelectSource) {
    auto form = Make();
    form->show();
    form->FormActivate();
    ASSERT_EQ(form->SourceList()->count(), 2);
    EXPECT_EQ(form->SourceList()->currentIndex(), -1);
    EXPECT_TRUE(form->SourceList()->currentText().isEmpty());
    platform::TRegistry registry(platform::HKEY_CURRENT_USER);
    ASSERT_TRUE(registry.OpenKey(dsm::kManagerKey, true));
    registry.WriteString("SelectAnswer", QString::fromLatin1(kFeeder));
    QTest::mouseClick(form->findChild<QToolButton*>(QStringLiteral("sbSource")), Qt::LeftButton);
    EXPECT_FALSE(form->zalTWAIN().DSMOpen());
    QTest::mouseClick(form->findChild<QToolButton*>(QStringLiteral("sbAcquire")), Qt::LeftButton);
    TzalTWAIN& twain = form->zalTWAIN();
    ASSERT_TRUE(twain.DSEnabled());
    EXPECT_EQ(twain.GetSourceInfo().ProductName(), QString::fromLatin1(kFeeder));
    answers = {QMessageBox::Abort};
    Pump();
    EXPECT_FALSE(form->Image1()->Picture().Empty());
    EXPECT_TRUE(told.empty()) << told.front().toStdString();
}

// In a feeder batch the scanner's progress window is out of the way while
// the user is asked for the next page.
TEST_F(ScanwrightForm, TheProgressWindowIsHiddenWhileTheNextPageIsAsked) {
    auto form = Make();
    form->FormActivate();
    form->SourceList()->setCurrentText(QString::fromLatin1(kFeeder));
    form->zalTWAIN().SetShowIndicators(true);
    std::vector<bool> progressShown;
    whileAsking = [&] {
        bool shown = false;
        for (QWidget* w : QApplication::topLevelWidgets())
            shown |= w->objectName() == QStringLiteral("ScanProgress") && w->isVisible();
        progressShown.push_back(shown);
    };
    form->AcquireClick();
    auto* source = virtual_scanner::OpenSource(form->zalTWAIN().AppIdentity().Id, kFeeder);
    ASSERT_NE(source, nullptr);
    source->SetSheets(3);
    Pump();
    EXPECT_EQ(progressShown, (std::vector<bool>{false, false}));
    EXPECT_FALSE(form->Image1()->Picture().Empty());
    EXPECT_FALSE(form->zalTWAIN().DSMOpen());
}

// Started by a scanner's button, the page that acquisition brings is shown.
TEST_F(ScanwrightForm, ADeviceLaunchShowsItsPage) {
    auto form = Make({QStringLiteral("scanwright"), QStringLiteral("--device-name=Flatbed 1"),
                      QStringLiteral("--device-type=scanner"), QStringLiteral("--twain-source=") + kFlatbed});
    EXPECT_TRUE(form->Image1()->Picture().Empty());
    // The scanner's own window is open, as the user has not turned it off.
    QWidget* scanner = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == QStringLiteral("VirtualScanDialog") && w->isVisible()) scanner = w;
    ASSERT_NE(scanner, nullptr);
    scanner->findChild<QPushButton*>(QStringLiteral("Scan"))->click();
    Pump();
    EXPECT_FALSE(form->Image1()->Picture().Empty());
    EXPECT_EQ(form->StatusText(), QStringLiteral("Image was received in a memory Handle"));
    EXPECT_FALSE(form->zalTWAIN().DSMOpen());
}

}  // namespace
}  // namespace scanwrighttest
