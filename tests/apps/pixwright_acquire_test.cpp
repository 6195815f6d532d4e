// Pixwright's scanning: the images a source hands over become "TWAIN_"
// windows, Source chooses through the source manager, and a start by a
// scanner's button acquires once from that device. The manager is the
// installed library and the virtual scanner its source.
#include "apps/pixwright/commands_acquire.h"
#include "apps/pixwright/form_main.h"
#include "common/image_fixtures.h"
#include "common/scratch_home.h"
#include "tests/apps/virtual_scanner.h"
#include "tests/apps/when_modal.h"
#include "platform/global_memory.h"
#include "platform/registry.h"
#include "platform/unique_section.h"
#include "twain/app/still_image_launch.h"
#include "twain/app/twain_component.h"
#include "twain/data/twain_settings.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QMdiArea>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

namespace {

// This is the source manager's key under the current user. Tests write DefaultSource and
// SelectAnswer here before a command and read DefaultSource back afterwards to see what the
// command stored.
const QString kManagerKey = QStringLiteral("\\SOFTWARE\\Veltrane\\SourceManager");

using testsupport::KeepManagerLoaded;
using testsupport::PumpUntilClosed;
using testsupport::VirtualScannerFolder;

class PixwrightAcquire : public testing::Test {
protected:
    // Messages go into messages_ instead of a dialog, so each test can assert that none appeared
    // and print them if some did.
    PixwrightAcquire() {
        KeepManagerLoaded();
        form_.ShowMessage = [this](const QString& text) { messages_ << text; };
        form_.resize(900, 700);
        form_.show();
    }
    // ASSERT_TRUE inside this void helper returns only from the helper. A failed open still fails
    // the test, but the calling test goes on running.
    static void SetManagerValue(const char* name, const QString& value) {
        platform::TRegistry registry(platform::HKEY_CURRENT_USER);
        ASSERT_TRUE(registry.OpenKey(kManagerKey, true));
        registry.WriteString(QString::fromLatin1(name), value);
    }
    // Yields an empty QString when the key cannot be opened, so a missing key compares the same as
    // an empty value.
    static QString ManagerValue(const char* name) {
        platform::TRegistry registry(platform::HKEY_CURRENT_USER);
        if (!registry.OpenKey(kManagerKey, false)) return QString();
        return registry.ReadString(QString::fromLatin1(name));
    }
    // Captions of the main form's MDI windows, in the order subWindowList() gives.
    QStringList Captions() const {
        QStringList captions;
        for (QMdiSubWindow* window : form_.MdiArea()->subWindowList()) captions << window->windowTitle();
        return captions;
    }

    // Members are built in declaration order, so the scratch home, virtual scanner folder and temp
    // dir exist before form_ is constructed. They are destroyed after it.
    testsupport::ScratchHome home_;
    VirtualScannerFolder sources_;
    testsupport::TempDir dir_;
    TFormMain form_;
    QStringList messages_;
};

TEST_F(PixwrightAcquire, TheComponentIsSetUpForFileTransfers) {
    TzalTWAIN& twain = *form_.Scanning().twain;
    EXPECT_EQ(twain.Country(), TzalCountry::UNITEDKINGDOM);
    EXPECT_EQ(twain.Manufacturer(), "Veltrane");
    EXPECT_EQ(twain.ProductFamily(), "Image Capture");
    EXPECT_EQ(twain.ProductName(), "TWAIN Application");
    EXPECT_EQ(twain.XferMech(), TWFX_FILES);
    EXPECT_EQ(twain.DIBHandleType(), THDT_DIBSEC);
    EXPECT_TRUE(twain.Filename().endsWith("/image.bmp")) << "c:\\image.bmp on the mapped drive";
    EXPECT_EQ(twain.MessageLevel(), ML_NONE);
    EXPECT_TRUE(form_.Action("AcquireItem")->isEnabled());
    EXPECT_TRUE(form_.Action("SourceItem")->isEnabled());
    // The program is registered for launches by a scanner's button.
    EXPECT_TRUE(QFileInfo::exists(TzalSTI::LaunchEntryPath("Pictorion for Delphi")));
}

TEST_F(PixwrightAcquire, HandedOverImagesOpenNumberedWindows) {
    // A section: the window takes it, with the header's resolution.
    auto scanned = testsupport::MakeImage(21, 13, IF_RGB24);
    testsupport::FillRandom(*scanned, 5);
    platform::BITMAPINFO info{};
    // Per-metre values: 300 / 0.0254 ≈ 11811. The Y value 5906 is ≈ 150 dpi. The axes differ so
    // that each resolution is shown to be copied separately.
    info.bmiHeader.biXPelsPerMeter = 11811;  // 300 dots per inch
    info.bmiHeader.biYPelsPerMeter = 5906;
    // The section is taken out of its wrapper before the call.
    platform::UniqueSection section(scanned->ReleaseHandle());
    commands::zalTWAINImageReady(form_, section.Release(), &info, QString());
    // Handed-over images are numbered from 1, and the window's image file name equals its caption.
    ASSERT_EQ(Captions(), QStringList{"TWAIN_1"});
    TzalImage* image = form_.CurrentChild()->Image();
    EXPECT_EQ(image->Width(), 21);
    EXPECT_EQ(image->XResolution(), 11811);
    EXPECT_EQ(image->YResolution(), 5906);
    EXPECT_EQ(image->ImageInfo()->FileName(), "TWAIN_1");

    // A file the source wrote: read where it lies.
    const std::string file = dir_.file("image.bmp");
    testsupport::MakeImage(9, 7, IF_GREY8)->FileSave(file);
    commands::zalTWAINImageReady(form_, platform::HBITMAP{}, nullptr, QString::fromStdString(file));
    ASSERT_EQ(Captions(), (QStringList{"TWAIN_1", "TWAIN_2"}));
    EXPECT_EQ(form_.CurrentChild()->Image()->Width(), 9);
    EXPECT_TRUE(QFileInfo::exists(QString::fromStdString(file)));

    // Nothing handed over, a missing file or a folder: no window.
    commands::zalTWAINImageReady(form_, platform::HBITMAP{}, nullptr, QString());
    commands::zalTWAINImageReady(form_, platform::HBITMAP{}, nullptr, QString::fromStdString(dir_.file("missing.bmp")));
    commands::zalTWAINImageReady(form_, platform::HBITMAP{}, nullptr, QString::fromStdString(dir_.file("")));
    EXPECT_EQ(Captions().size(), 2);
    // An unreadable file leaves an empty window without a message.
    testsupport::WriteFileBytes(dir_.file("broken.bmp"), {'B', 'M', 1, 2});
    commands::zalTWAINImageReady(form_, platform::HBITMAP{}, nullptr, QString::fromStdString(dir_.file("broken.bmp")));
    // The failed read still opens a window and takes the next number, TWAIN_3, after the two
    // earlier windows.
    EXPECT_EQ(Captions().last(), "TWAIN_3");
    EXPECT_TRUE(form_.CurrentChild()->Image()->Empty());
    EXPECT_TRUE(messages_.isEmpty());
}

// SelectAnswer names the source the selection picks. The pick is stored as DefaultSource, and the
// manager is closed again afterwards.
TEST_F(PixwrightAcquire, SourceChoosesTheDefaultSource) {
    SetManagerValue("SelectAnswer", "Virtual Sheet Feeder");
    form_.Action("SourceItem")->trigger();
    EXPECT_TRUE(messages_.isEmpty()) << messages_.join("; ").toStdString();
    EXPECT_EQ(ManagerValue("DefaultSource"), "Virtual Sheet Feeder");
    EXPECT_FALSE(form_.Scanning().twain->DSMOpen());
}

// The count of live global blocks is taken before and compared after, so every block made for the
// transfer has been released by the end.
TEST_F(PixwrightAcquire, AcquireOpensAWindowPerScannedPage) {
    const size_t blocks = platform::LiveGlobalCount();
    SetManagerValue("DefaultSource", "Virtual Flatbed");
    TzalTWAIN& twain = *form_.Scanning().twain;
    twain.SetShowUI(false);
    form_.Action("AcquireItem")->trigger();
    // Runs events until the component has closed, so the acquisition has finished before anything
    // is checked.
    PumpUntilClosed(twain);
    EXPECT_TRUE(messages_.isEmpty()) << messages_.join("; ").toStdString();
    EXPECT_FALSE(twain.DSMOpen());
    ASSERT_EQ(Captions(), QStringList{"TWAIN_1"});
    TzalImage* page = form_.CurrentChild()->Image();
    EXPECT_FALSE(page->Empty());
    EXPECT_GT(page->Width(), 0);
    EXPECT_EQ(page->ImageInfo()->FileName(), "TWAIN_1");
    EXPECT_EQ(platform::LiveGlobalCount(), blocks);
}

// A default source the user chose and that is gone is named before anything
// is scanned: Cancel scans nothing and keeps the choice; choosing another
// source scans from that one and keeps it instead.
TEST_F(PixwrightAcquire, AcquireNamesAChosenSourceThatIsGone) {
    SetManagerValue("DefaultSource", "Gone Scanner");
    TzalTWAIN& twain = *form_.Scanning().twain;
    twain.SetShowUI(false);
    // Cancel must run first. It leaves DefaultSource as "Gone Scanner", so the second pass again
    // meets the gone source. Had Choose run first, the feeder would already be stored.
    for (const char* button : {"btnCancel", "btnChoose"}) {
        SCOPED_TRACE(button);
        QString text;
        // The handler is registered before the command is triggered. It records the box's text and
        // clicks the button with this object name.
        testsupport::WhenModalShows<QMessageBox>([&text, button](QMessageBox* box) {
            text = box->text();
            QTest::mouseClick(box->findChild<QPushButton*>(QString::fromLatin1(button)), Qt::LeftButton);
        });
        SetManagerValue("SelectAnswer", "Virtual Sheet Feeder");
        form_.Action("AcquireItem")->trigger();
        PumpUntilClosed(twain);
        EXPECT_EQ(text, "Gone Scanner is not available.");
        EXPECT_TRUE(messages_.isEmpty()) << messages_.join("; ").toStdString();
        EXPECT_FALSE(twain.DSMOpen());
        // The feeder's sheets, once it was chosen; nothing after Cancel.
        EXPECT_EQ(Captions().isEmpty(), qstrcmp(button, "btnCancel") == 0) << Captions().join(", ").toStdString();
        EXPECT_EQ(ManagerValue("DefaultSource"), qstrcmp(button, "btnCancel") == 0 ? "Gone Scanner" : "Virtual Sheet Feeder");
    }
}

TEST_F(PixwrightAcquire, ADeviceLaunchAcquiresFromThatDeviceOnce) {
    const size_t blocks = platform::LiveGlobalCount();
    SetManagerValue("DefaultSource", "Virtual Sheet Feeder");
    // A separate form plays the launched program. Its messages still go into messages_.
    TFormMain launched;
    launched.ShowMessage = [this](const QString& text) { messages_ << text; };
    // The stored default is the feeder, while the launch names the flatbed. The source check below
    // shows that the launch's own source wins over the default.
    commands::StartScanning(launched, {"pixwright", "--device-name=Flatbed 1", "--twain-source=Virtual Flatbed"});
    TzalTWAIN& twain = *launched.Scanning().twain;
    twain.SetShowUI(false);
    EXPECT_FALSE(twain.DSMOpen()) << "nothing happens before the event loop runs";
    QApplication::processEvents();
    EXPECT_TRUE(messages_.isEmpty()) << messages_.join("; ").toStdString();
    EXPECT_EQ(twain.GetSourceInfo().ProductName(), "Virtual Flatbed") << "the device's own source";
    PumpUntilClosed(twain);
    EXPECT_FALSE(twain.DSMOpen());
    // The captions are gathered here because Captions() reads form_, not this form.
    QStringList captions;
    for (QMdiSubWindow* window : launched.MdiArea()->subWindowList()) captions << window->windowTitle();
    EXPECT_EQ(captions, QStringList{"TWAIN_1"}) << "one acquisition, one page";
    EXPECT_EQ(platform::LiveGlobalCount(), blocks);
}

}  // namespace
