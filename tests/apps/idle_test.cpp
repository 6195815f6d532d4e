// Windows that rest: once shown and settled, Pixwright's and Scanwright's
// main windows and every dialog their commands open get no further resize,
// layout or paint events while nobody touches them.
#include "tests/apps/idle_watch.h"
#include "tests/apps/pixwright_process_fixture.h"
#include "tests/apps/scanwright_test_support.h"

#include "apps/pixwright/form_file_compress.h"
#include "apps/scanwright/picture_view.h"
#include "imaging/model/image.h"
#include "twain/app/twain_component.h"

#include <QDialog>
#include <QMdiArea>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>

namespace {

class Resting : public scanwrighttest::ScanwrightForm {
protected:
    // Pixwright with a picture open in a window of its own.
    TFormMain& Pixwright() {
        if (!pixwright_) {
            pixwright_ = std::make_unique<TFormMain>();
            pixwright_->ShowMessage = [](const QString&) {};
            pixwright_->resize(900, 700);
            pixwright_->show();
            QApplication::setActiveWindow(pixwright_.get());
            TFormChild* child = pixwright_->CreateChild(QStringLiteral("Photo_"), 0, IF_NONE, 0);
            child->SetImage(testsupport::SeededImage(1600, 1000, IF_GREY8, 7));
        }
        return *pixwright_;
    }
    // Scanwright with its source manager and the virtual scanner open, so
    // that every command of its Special menu can run.
    TFormTWAIN& Scanwright() {
        if (!scanwright_) {
            scanwright_ = Make();
            scanwright_->show();
            QApplication::setActiveWindow(scanwright_.get());
            scanwright_->Item("EnableNegotiatItem")->trigger();
            scanwright_->Item("OpenSMItem")->trigger();
            scanwright_->Item("OpenSItem")->trigger();
        }
        return *scanwright_;
    }
    void TearDown() override {
        if (scanwright_) {
            scanwright_->Item("CloseSItem")->trigger();
            scanwright_->Item("CloseSMItem")->trigger();
            scanwright_.reset();
        }
        pixwright_.reset();
        ScanwrightForm::TearDown();
    }

    // Runs the command and watches the dialog it opens before closing it;
    // with a button name, that button of the dialog opens a further dialog
    // which is watched the same way. Returns what the watch saw.
    std::string WatchDialogOf(QAction* command, const char* button = nullptr) {
        std::string report = "no dialog opened";
        QTimer::singleShot(0, [&] {
            auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            if (!dialog) return;
            report = watch_.Watch();
            if (button) {
                auto* opener = dialog->findChild<QAbstractButton*>(QString::fromLatin1(button));
                if (!opener) {
                    report = std::string("no button ") + button;
                } else {
                    QTimer::singleShot(0, [&, dialog] {
                        auto* inner = qobject_cast<QDialog*>(QApplication::activeModalWidget());
                        if (!inner || inner == dialog) {
                            report = "the button opened no dialog";
                            return;
                        }
                        report += watch_.Watch();
                        inner->reject();
                    });
                    opener->click();
                }
            }
            dialog->reject();
        });
        command->trigger();
        return report;
    }

    testsupport::IdleWatch watch_;
    std::unique_ptr<TFormMain> pixwright_;
    std::unique_ptr<TFormTWAIN> scanwright_;
};

TEST_F(Resting, PixwrightWithAPictureOpenRests) {
    Pixwright();
    EXPECT_EQ(watch_.Watch(), "");
    // Maximised, the picture's window fills the area.
    Pixwright().ActiveImageChild()->showMaximized();
    EXPECT_EQ(watch_.Watch(), "");
}

TEST_F(Resting, ScanwrightRestsBeforeAndAfterAScan) {
    auto form = Make();
    form->show();
    QApplication::setActiveWindow(form.get());
    EXPECT_EQ(watch_.Watch(), "");
    form->Item("Native1")->trigger();
    form->AcquireClick();
    ASSERT_TRUE(form->zalTWAIN().DSEnabled());
    ASSERT_NE(virtual_scanner::OpenSource(form->zalTWAIN().AppIdentity().Id, scanwrighttest::kFlatbed), nullptr);
    Pump();
    ASSERT_FALSE(form->Image1()->Picture().Empty());
    EXPECT_EQ(watch_.Watch(), "");
}

// Dialogs made by the program itself rather than by a command.
TEST_F(Resting, SaveOptionsDialogRests) {
    auto picture = testsupport::SeededImage(64, 48, IF_RGB24, 3);
    TFormFileCompress dialog;
    dialog.SetFileFormat(picture.get(), FF_JPEG);
    dialog.show();
    EXPECT_EQ(watch_.Watch(), "");
}

struct DialogCase {
    const char* program;
    const char* command;
    const char* button;  // opens a further dialog from the first, or nullptr
};

class RestingDialog : public Resting, public testing::WithParamInterface<DialogCase> {};

TEST_P(RestingDialog, RestsOnceShown) {
    const DialogCase& c = GetParam();
    QAction* command = std::string_view(c.program) == "Pixwright" ? Pixwright().Action(QString::fromLatin1(c.command))
                                                                  : Scanwright().Item(c.command);
    ASSERT_NE(command, nullptr);
    ASSERT_TRUE(command->isEnabled());
    EXPECT_EQ(WatchDialogOf(command, c.button), "");
}

const DialogCase kDialogs[] = {
    {"Pixwright", "InformationItem", nullptr},
    {"Pixwright", "ThresholdItem", nullptr},
    {"Pixwright", "BrightnessContrastItem", nullptr},
    {"Pixwright", "GammaCorrectionItem", nullptr},
    {"Pixwright", "CombineRGBItem", nullptr},
    {"Pixwright", "HistogramItem", nullptr},
    {"Pixwright", "FilterBrowserItem", nullptr},
    {"Pixwright", "UserDefFilterItem", nullptr},
    {"Pixwright", "AffineItem", nullptr},
    {"Pixwright", "StretchItem", nullptr},
    {"Pixwright", "RotateItem", nullptr},
    {"Pixwright", "MathItem", nullptr},
    {"Pixwright", "MorphWizardItem", nullptr},
    {"Pixwright", "PrintPreviewItem", "tbPageMargin"},
    {"Pixwright", "AboutItem", nullptr},
    {"Scanwright", "PreferenceItem", nullptr},
    {"Scanwright", "SendItem", nullptr},
    {"Scanwright", "SourceInfoItem", nullptr},
    {"Scanwright", "AboutItem", nullptr},
};

INSTANTIATE_TEST_SUITE_P(Every, RestingDialog, testing::ValuesIn(kDialogs),
                         [](const testing::TestParamInfo<DialogCase>& info) {
                             return std::string(info.param.program) + "_" + info.param.command;
                         });

}  // namespace
