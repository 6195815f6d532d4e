/*
 * Tests the file dialog wrappers by running each dialog for real and acting on the shown
 * QFileDialog from inside its event loop. WhenShown hooks OnShow and queues a test action that
 * inspects the dialog and then closes it with reject or accept, so that Execute returns. The tests
 * cover how the filter string becomes Qt name filters, the one-based filter index, the file mode
 * chosen from the options, and the save dialog's extra panel, option button and type-change event.
 * They also check what FileName and FilterIndex report during a run and after it.
 */
#include "imaging/components/save_dialog.h"

#include "common/test_support.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

// Runs action once the dialog's event loop runs; the action closes it.
void WhenShown(TOpenDialog& dialog, std::function<void(QFileDialog*)> action) {
    // OnShow fires before the dialog's loop runs, so the action is queued with a zero timer. With
    // the shown dialog as the timer's context, Qt drops the call if that dialog is destroyed
    // first.
    dialog.OnShow = [action](TOpenDialog* sender) {
        QFileDialog* shown = sender->Dialog();
        QTimer::singleShot(0, shown, [shown, action] { action(shown); });
    };
}

}  // namespace

// Each case is a pipe-separated text|patterns string. Semicolon-separated patterns become one
// space-separated list, and the text and patterns are trimmed. An empty text falls back to the
// patterns. A pair whose patterns are empty is dropped: in "A||B|*.b" the pair A has no patterns
// and only B survives.
TEST(FileDialog, ConvertsFiltersToQtsForm) {
    struct Case {
        const char* in;
        QStringList out;
    } cases[] = {
        {"Bitmap (*.bmp)|*.bmp", {"Bitmap (*.bmp) (*.bmp)"}},
        {"TIFF (*.tif, *.tiff)|*.tif;*.tiff|", {"TIFF (*.tif, *.tiff) (*.tif *.tiff)"}},
        {"TIFF (*.tif)|*.tif|PNG|*.png", {"TIFF (*.tif) (*.tif)", "PNG (*.png)"}},
        {" All | *.a ; *.b ;", {"All (*.a *.b)"}},
        {"|*.x", {"*.x (*.x)"}},
        {"A|*.a|B", {"A (*.a)"}},  // a text without patterns is dropped
        {"A||B|*.b", {"B (*.b)"}},
        {"", {}},
        {"|", {}},
        {"Only text", {}},
    };
    for (const auto& c : cases) EXPECT_EQ(ConvertFilter(c.in), c.out) << c.in;
}

// The wrapper's index is one-based, so the combo's zero-based index is shifted by one. The cases
// 0, 3 and -4 are out of range for two filters and fall back to the first filter.
TEST(FileDialog, FilterIndexIsOneBasedAndSafe) {
    struct Case {
        int index;
        int shown;
    } cases[] = {{2, 2}, {1, 1}, {0, 1}, {3, 1}, {-4, 1}};
    for (const auto& c : cases) {
        TzalOpenDialog dialog;
        dialog.SetFilter("A|*.a|B|*.b");
        dialog.SetFilterIndex(c.index);
        int selected = -1;
        WhenShown(dialog, [&](QFileDialog* d) {
            // The combo is found by its object name, so the test needs Qt's own widget dialog
            // rather than a native one.
            selected = d->findChild<QComboBox*>("fileTypeCombo")->currentIndex() + 1;
            d->reject();
        });
        EXPECT_FALSE(dialog.Execute());
        EXPECT_EQ(selected, c.shown) << c.index;
    }
    // A dialog with no filter at all must still open and close.
    TzalOpenDialog empty;  // no filter at all
    WhenShown(empty, [](QFileDialog* d) { d->reject(); });
    EXPECT_FALSE(empty.Execute());
}

// The file name is upper-case Picture.PNG, and the second filter lists *.PNG, so the selected file
// matches the chosen type as written.
TEST(FileDialog, OpenReturnsTheChosenFileAndType) {
    testsupport::TempDir dir;
    const std::string file = dir.file("Picture.PNG");
    testsupport::WriteFileBytes(file, {1, 2, 3});
    TzalOpenDialog dialog;
    dialog.SetFilter("BMP|*.bmp|PNG|*.png;*.PNG");
    dialog.SetInitialDir(QString::fromStdString(dir.path().string()));
    dialog.SetOptions(ofFileMustExist);
    WhenShown(dialog, [&](QFileDialog* d) {
        // The name filter is taken from ConvertFilter of the same string, so it matches the
        // installed entry exactly.
        d->selectNameFilter(ConvertFilter(dialog.Filter())[1]);
        d->selectFile(QString::fromStdString(file));
        static_cast<QDialog*>(d)->accept();  // runs the file dialog's own accept
    });
    ASSERT_TRUE(dialog.Execute());
    EXPECT_EQ(dialog.FileName().toStdString(), file) << "the name keeps its case";
    // The second filter was chosen, and FilterIndex reports it one-based as 2.
    EXPECT_EQ(dialog.FilterIndex(), 2);
    EXPECT_EQ(dialog.Files().size(), 1);
}

// During a run the button and check show "Option" and "Save only selection". A fresh dialog
// reports "&Option" and "Export Selection only", so the run sets its own texts.
TEST(SaveDialog, PanelPresentUnlessOldStyle) {
    for (bool oldStyle : {false, true}) {
        TzalSaveDialog dialog;
        if (oldStyle) dialog.SetOptions(dialog.Options() | ofOldStyleDialog);
        bool hasButton = false, hasCheck = false;
        QString buttonText, checkText;
        WhenShown(dialog, [&](QFileDialog* d) {
            auto* button = d->findChild<QPushButton*>("OptionButton");
            auto* check = d->findChild<QCheckBox*>("ExportCheck");
            hasButton = button && button->isVisible();
            hasCheck = check && check->isVisible();
            if (button) buttonText = button->text();
            if (check) checkText = check->text();
            d->reject();
        });
        EXPECT_FALSE(dialog.Execute());
        EXPECT_EQ(hasButton, !oldStyle);
        EXPECT_EQ(hasCheck, !oldStyle);
        if (!oldStyle) {
            EXPECT_EQ(buttonText, "Option");
            EXPECT_EQ(checkText, "Save only selection");
        }
        // The panel is placed into the dialog only for the run and must have no parent afterwards.
        EXPECT_EQ(dialog.PicturePanel()->parentWidget(), nullptr) << "taken back after the run";
    }
    TzalSaveDialog fresh;
    EXPECT_EQ(fresh.OptionButton()->text(), "&Option");
    EXPECT_EQ(fresh.ExportCheck()->text(), "Export Selection only");
    EXPECT_FALSE(fresh.OptionEnabled());
    EXPECT_FALSE(fresh.EnableSaveWhat());
}

TEST(SaveDialog, OptionButtonFiresItsEvent) {
    TzalSaveDialog dialog;
    dialog.OptionButtonClick();  // unassigned: nothing happens
    // A disabled QPushButton ignores mouse clicks, so the button is enabled before the run.
    dialog.SetOptionEnabled(true);
    int clicks = 0;
    dialog.OnOptionClick = [&](TOpenDialog* sender) {
        EXPECT_EQ(sender, &dialog);
        ++clicks;
    };
    WhenShown(dialog, [&](QFileDialog* d) {
        QTest::mouseClick(d->findChild<QPushButton*>("OptionButton"), Qt::LeftButton);
        d->reject();
    });
    dialog.Execute();
    EXPECT_EQ(clicks, 1);
}

TEST(SaveDialog, TypeChangeTogglesOptionEnabledWhileOpen) {
    testsupport::TempDir dir;
    TzalSaveDialog dialog;
    dialog.SetFilter("Bitmap|*.bmp|JPEG|*.jpg|Targa|*.tga");
    dialog.SetInitialDir(QString::fromStdString(dir.path().string()));
    // As the program's handler does: JPEG has options, the others not here.
    dialog.OnTypeChange = [&](TOpenDialog* sender) {
        dialog.SetDefaultExt(sender->FilterIndex() == 2 ? "jpg" : sender->FilterIndex() == 3 ? "tga" : "bmp");
        dialog.SetOptionEnabled(sender->FilterIndex() == 2);
    };
    dialog.SetSaveWhat(true);
    std::vector<bool> enabled;
    WhenShown(dialog, [&](QFileDialog* d) {
        auto* combo = d->findChild<QComboBox*>("fileTypeCombo");
        auto* button = d->findChild<QPushButton*>("OptionButton");
        ASSERT_TRUE(combo && button);
        // Zero-based combo indexes 1, 2 and 0 are filters 2 (JPEG), 3 and 1, so only the first
        // step enables the button.
        for (int i : {1, 2, 0}) {
            combo->setCurrentIndex(i);
            enabled.push_back(button->isEnabled());
        }
        // The test switches back to JPEG so that the handler sets the default extension "jpg", and
        // the bare name "shot" is saved as shot.jpg.
        combo->setCurrentIndex(1);
        d->selectFile("shot");
        static_cast<QDialog*>(d)->accept();  // runs the file dialog's own accept
    });
    ASSERT_TRUE(dialog.Execute());
    EXPECT_EQ(enabled, (std::vector<bool>{true, false, false}));
    EXPECT_EQ(dialog.FilterIndex(), 2);
    EXPECT_TRUE(dialog.FileName().endsWith("/shot.jpg")) << dialog.FileName().toStdString();
    EXPECT_TRUE(dialog.OptionEnabled()) << "the state carries over";
    EXPECT_TRUE(dialog.SaveWhat());
}

// While the dialog is open, FileName reads the dialog's current selection, which is a full path in
// the initial directory. After the run, the value that was set is kept as given, without a
// directory.
TEST(SaveDialog, FileNameWhileOpenIsTheDialogsChoice) {
    testsupport::TempDir dir;
    TzalSaveDialog dialog;
    dialog.SetInitialDir(QString::fromStdString(dir.path().string()));
    dialog.SetFileName("first");
    QString seen;
    WhenShown(dialog, [&](QFileDialog* d) {
        dialog.SetFileName("second");
        seen = dialog.FileName();
        d->reject();
    });
    EXPECT_FALSE(dialog.Execute());
    EXPECT_TRUE(seen.endsWith("/second")) << seen.toStdString();
    EXPECT_EQ(dialog.FileName(), "second") << "stored for the next run";
}

TEST(FileDialog, FileModeFollowsTheOptions) {
    struct Case {
        bool save;
        TOpenOptions options;
        QFileDialog::FileMode mode;
    } cases[] = {
        {false, ofHideReadOnly, QFileDialog::AnyFile},
        {false, ofFileMustExist, QFileDialog::ExistingFile},
        {false, ofAllowMultiSelect, QFileDialog::ExistingFiles},
        {true, ofOverwritePrompt, QFileDialog::AnyFile},
        // A save dialog that adds to a file needs one that exists.
        {true, ofFileMustExist, QFileDialog::ExistingFile},
        {true, ofAllowMultiSelect, QFileDialog::AnyFile},
    };
    for (const Case& c : cases) {
        std::unique_ptr<TOpenDialog> dialog =
            c.save ? std::make_unique<TzalSaveDialog>() : std::make_unique<TOpenDialog>();
        dialog->SetOptions(c.options);
        // Directory is a mode that no case expects, so an action that never ran fails the check.
        QFileDialog::FileMode seen = QFileDialog::Directory;
        WhenShown(*dialog, [&](QFileDialog* d) {
            seen = d->fileMode();
            d->reject();
        });
        EXPECT_FALSE(dialog->Execute());
        EXPECT_EQ(seen, c.mode) << c.save << " " << c.options;
    }
}
