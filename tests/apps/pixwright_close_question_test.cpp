// Closing a window whose picture is in no file asks first, whichever
// command made the window: a result, a paste, a scan. Image > Information
// says such a picture is modified; once saved it closes at once, as does
// a picture just opened from a file or an untouched new one.
#include "apps/pixwright/form_image_info.h"
#include "apps/pixwright/form_main.h"
#include "apps/save_dialog_steps.h"
#include "common/image_fixtures.h"
#include "common/scratch_home.h"
#include "platform/registry.h"
#include "tests/apps/virtual_scanner.h"
#include "tests/apps/when_modal.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDialog>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMdiArea>
#include <QPointer>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

// The OK button of the dialog a command opened, clicked.
void PressOk(QDialog* dialog) {
    auto* ok = dialog->findChild<QPushButton*>(QStringLiteral("btnOK"));
    if (ok && ok->isEnabled()) return QTest::mouseClick(ok, Qt::LeftButton);
    ADD_FAILURE() << "no OK button to press in " << dialog->windowTitle().toStdString();
    dialog->reject();
}

// Chooses caption in the combo box name of dialog.
void ChooseIn(QDialog* dialog, const char* name, const char* caption) {
    auto* list = dialog->findChild<QComboBox*>(QString::fromLatin1(name));
    ASSERT_NE(list, nullptr) << name;
    const int index = list->findText(QString::fromLatin1(caption));
    ASSERT_GE(index, 0) << caption;
    list->setCurrentIndex(index);
}

struct TWindowMaker {
    const char* command;
    TzalImageFormat source;  // the picture of the window the command runs on
    const char* prefix;      // of the new window's caption
    std::function<void(QDialog*)> inDialog;  // what the user does in the command's dialog, if it has one
    const char* first = nullptr;             // a command run before it (a copy before a paste)
};

class PixwrightCloseQuestion : public testing::Test {
protected:
    PixwrightCloseQuestion() {
        testsupport::KeepManagerLoaded();
        QGuiApplication::clipboard()->clear();
        form_.ShowMessage = [this](const QString& text) { messages_ << text; };
        // Cancel: a window asked about stays open.
        form_.AskYesNoCancel = [this](const QString& question) {
            asked_ << question;
            return TAnswer::Cancel;
        };
        form_.resize(900, 700);
        form_.show();
        QApplication::setActiveWindow(&form_);
    }
    ~PixwrightCloseQuestion() override { QGuiApplication::clipboard()->clear(); }

    QString InFolder(const QString& name) const { return QString::fromStdString(dir_.file(name.toStdString())); }
    // A file with a random picture, opened into a window of its own.
    // Grey pictures go to a PGM file, which reads back as grey.
    TFormChild* OpenPicture(TzalImageFormat format, const QString& name) {
        const QString file = InFolder(name + (format == IF_GREY8 ? ".pgm" : ".bmp"));
        if (format == IF_GREY8) {
            const std::string header = "P5\n48 32\n255\n";
            std::vector<uint8_t> bytes(header.begin(), header.end());
            for (int i = 0; i < 48 * 32; ++i) bytes.push_back(uint8_t(i * 37 % 251));
            testsupport::WriteFileBytes(file.toStdString(), bytes);
        } else {
            auto image = testsupport::MakeImage(48, 32, format);
            testsupport::FillRandom(*image, 3);
            image->FileSave(file.toStdString());
        }
        form_.OpenImageFile(file);
        QApplication::processEvents();
        TFormChild* child = form_.ActiveImageChild();
        EXPECT_TRUE(child && child->windowTitle() == file) << messages_.join("; ").toStdString();
        return child;
    }
    void RunItem(const char* command) {
        QAction* action = form_.Action(QString::fromLatin1(command));
        ASSERT_NE(action, nullptr) << command;
        form_.UpdateMenus();
        ASSERT_TRUE(action->isEnabled()) << command;
        action->trigger();
        QApplication::processEvents();
    }
    // Ctrl+F4 on the window, in front, as the user closes it.
    void CloseByKey(TFormChild* child) {
        QApplication::setActiveWindow(&form_);
        form_.MdiArea()->setActiveSubWindow(child);
        QTest::keyClick(child->widget(), Qt::Key_F4, Qt::ControlModifier);
        QApplication::processEvents();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // Closes what a case left open (a window its first command made),
    // throwing its changes away.
    void CloseAllDiscarding() {
        const auto ask = form_.AskYesNoCancel;
        form_.AskYesNoCancel = [](const QString&) { return TAnswer::No; };
        form_.MdiArea()->closeAllSubWindows();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        form_.AskYesNoCancel = ask;
    }
    // What Image > Information says after "Modified:".
    QString ModifiedShown() {
        QString shown;
        testsupport::WhenModal<TFormImageInfo>([&shown](TFormImageInfo* dialog) {
            shown = dialog->findChild<QLabel*>(QStringLiteral("lModifiedVal"))->text();
            dialog->reject();
        });
        RunItem("InformationItem");
        return shown;
    }
    void SaveAs(const QString& file) {
        testsupport::WhenModalShows<QFileDialog>([file](QFileDialog* dialog) {
            testsupport::ChooseTypeAndName(dialog, 9, file);  // BMP
            testsupport::Accept(dialog);
        });
        RunItem("SaveItem");
    }

    testsupport::ScratchHome home_;
    testsupport::VirtualScannerFolder sources_;
    testsupport::TempDir dir_;
    TFormMain form_;
    QStringList messages_, asked_;
};

TEST_F(PixwrightCloseQuestion, EveryNewWindowAsksBeforeItClosesUntilSaved) {
    {
        platform::TRegistry registry(platform::HKEY_CURRENT_USER);
        ASSERT_TRUE(registry.OpenKey(QStringLiteral("\\SOFTWARE\\Veltrane\\SourceManager"), true));
        registry.WriteString(QStringLiteral("DefaultSource"), QStringLiteral("Virtual Flatbed"));
    }
    form_.Scanning().twain->SetShowUI(false);
    const auto pick = [](const char* name, int index) {
        return [name, index](QDialog* dialog) {
            auto* list = dialog->findChild<QComboBox*>(QString::fromLatin1(name));
            ASSERT_NE(list, nullptr) << name;
            list->setCurrentIndex(index);
        };
    };
    const TWindowMaker makers[] = {
        {"GaussBlurItem", IF_GREY8, "Filter_", {}},
        {"FilterBrowserItem", IF_RGB24, "Filter_",
         [](QDialog* dialog) {
             auto* list = dialog->findChild<QListWidget*>(QStringLiteral("lbFilter"));
             ASSERT_NE(list, nullptr);
             list->setCurrentItem(list->findItems(QStringLiteral("Gauss blur"), Qt::MatchExactly).value(0));
             PressOk(dialog);
         }},
        {"UserDefFilterItem", IF_GREY8, "Filter_", PressOk},
        {"RotateItem", IF_RGB24, "Rotate_", PressOk},
        {"AffineItem", IF_GREY8, "Affine_",
         [](QDialog* dialog) {
             dialog->findChild<QSpinBox*>(QStringLiteral("sexScale"))->setValue(200);
             PressOk(dialog);
         }},
        {"StretchItem", IF_RGB24, "Stretch_",
         [](QDialog* dialog) {
             dialog->findChild<QSpinBox*>(QStringLiteral("sePixelWidth"))->setValue(24);
             PressOk(dialog);
         }},
        // Adds a picture of the same size: the duplicate.
        {"MathItem", IF_GREY8, "Math_",
         [pick](QDialog* dialog) {
             pick("cbImage1", 0)(dialog);
             pick("cbImage2", 0)(dialog);
             ChooseIn(dialog, "cbMethod", "Add");
             PressOk(dialog);
         },
         "DuplicateItem"},
        {"MorphWizardItem", IF_GREY8, "Morph_",
         [](QDialog* dialog) {
             ChooseIn(dialog, "cbMethod", "Outline");
             PressOk(dialog);
         }},
        {"RedChannelItem", IF_RGB24, "Red_", {}},
        {"GreyScaleItem", IF_RGB24, "Grey_", {}},
        {"CombineRGBItem", IF_GREY8, "RGB-RGB_",
         [pick](QDialog* dialog) {
             for (const char* channel : {"cbChannel1", "cbChannel2", "cbChannel3"}) pick(channel, 0)(dialog);
             PressOk(dialog);
         }},
        {"Dec256Colors", IF_RGB24, "DecTo8Bit_", {}},
        {"Inc16MillColors", IF_GREY8, "IncTo24Bit_", {}},
        {"BayerOddOddItem", IF_GREY8, "Bayer_", {}},
        {"ThresholdItem", IF_RGB24, "Threshold_", PressOk},
        {"BrightnessContrastItem", IF_RGB24, "BrightContrast_", PressOk},
        {"GammaCorrectionItem", IF_RGB24, "Gamma_", PressOk},
        {"PasteItem", IF_RGB24, "Paste_", {}, "CopyItem"},
        {"DuplicateItem", IF_RGB24, "Duplicate_", {}},
        {"AcquireItem", IF_RGB24, "TWAIN_", {}},
    };
    int number = 0;
    for (const TWindowMaker& maker : makers) {
        SCOPED_TRACE(maker.command);
        ++number;
        QPointer<TFormChild> source = OpenPicture(maker.source, QStringLiteral("source%1").arg(number));
        ASSERT_TRUE(source);
        if (maker.first) RunItem(maker.first);
        if (maker.inDialog) testsupport::WhenModalShows<QDialog>(maker.inDialog);
        RunItem(maker.command);
        testsupport::PumpUntilClosed(*form_.Scanning().twain);
        QPointer<TFormChild> made = form_.ActiveImageChild();
        ASSERT_TRUE(made);
        ASSERT_NE(made, source) << "a new window";
        const QString caption = made->windowTitle();
        EXPECT_TRUE(caption.startsWith(QString::fromLatin1(maker.prefix))) << caption.toStdString();
        EXPECT_EQ(ModifiedShown(), "Yes");

        asked_.clear();
        CloseByKey(made);
        EXPECT_EQ(asked_, QStringList{"Save changes to " + caption + "?"});
        ASSERT_TRUE(made) << "Cancel keeps the window";

        const QString saved = InFolder(QStringLiteral("made%1.bmp").arg(number));
        SaveAs(saved);
        EXPECT_EQ(made->windowTitle(), saved);
        EXPECT_EQ(ModifiedShown(), "No");
        asked_.clear();
        CloseByKey(made);
        EXPECT_TRUE(made.isNull()) << "saved: closed at once";
        CloseByKey(source);
        EXPECT_TRUE(source.isNull()) << "the opened file is unchanged";
        EXPECT_TRUE(asked_.isEmpty()) << asked_.join("; ").toStdString();
        CloseAllDiscarding();
    }
    EXPECT_TRUE(messages_.isEmpty()) << messages_.join("; ").toStdString();
}

// A new picture has nothing to lose until something changes it; a command
// that changes a window's picture in place makes it ask, also when only the
// resolution it is saved with changed.
TEST_F(PixwrightCloseQuestion, ANewPictureAsksOnlyOnceItChanged) {
    const struct {
        const char* change;  // none: left untouched
        std::function<void(QDialog*)> inDialog;
    } cases[] = {
        {nullptr, {}},
        {"tbText", {}},
        {"InvertItem", {}},
        {"Rotate90Item", {}},
        {"StretchItem",
         [](QDialog* dialog) {
             auto* resolution = dialog->findChild<QLineEdit*>(QStringLiteral("rsActualRes"));
             ASSERT_NE(resolution, nullptr);
             resolution->setText(QStringLiteral("150"));
             PressOk(dialog);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.change ? c.change : "untouched");
        RunItem("NewItem");
        QPointer<TFormChild> child = form_.ActiveImageChild();
        ASSERT_TRUE(child);
        const int width = child->Image()->Width();
        if (c.inDialog) testsupport::WhenModalShows<QDialog>(c.inDialog);
        if (c.change) RunItem(c.change);
        ASSERT_EQ(form_.ActiveImageChild(), child) << "changed in place";
        EXPECT_EQ(child->Image()->Width(), width);
        EXPECT_EQ(ModifiedShown(), c.change ? "Yes" : "No");
        asked_.clear();
        CloseByKey(child);
        EXPECT_EQ(asked_.size(), c.change ? 1 : 0);
        EXPECT_EQ(child.isNull(), !c.change);
        CloseAllDiscarding();
    }
    EXPECT_TRUE(messages_.isEmpty()) << messages_.join("; ").toStdString();
}

}  // namespace
