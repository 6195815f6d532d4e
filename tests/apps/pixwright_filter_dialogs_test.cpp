// The filter browser and the user-defined filter dialog, as classes and
// through their commands.
#include "apps/pixwright/form_filter_browser.h"
#include "apps/pixwright/form_filter_user.h"
#include "pixwright_process_fixture.h"

#include "imaging/components/image_ctrl.h"
#include "imaging/processing/image_filter.h"

#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>

using testsupport::Find;
using testsupport::PixwrightProcess;
using testsupport::SamePicture;
using testsupport::SeededImage;
using testsupport::WhenModal;

namespace {

// Clicks the entry with the mouse, as a user picks a filter.
void Choose(TFormFilterBrowser& dialog, const char* caption) {
    // Matches the caption exactly, and the assert requires exactly one match, so a missing or
    // duplicated caption fails here instead of clicking the wrong row.
    auto* list = Find<QListWidget>(dialog, "lbFilter");
    const QList<QListWidgetItem*> found = list->findItems(QString::fromLatin1(caption), Qt::MatchExactly);
    ASSERT_EQ(found.size(), 1) << caption;
    // Scrolling first puts the row's rectangle inside the viewport; a row far down the 31-entry
    // list would otherwise be clicked outside the visible area.
    list->scrollToItem(found[0]);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(found[0]).center());
    // Checks that the mouse click, and not some later call, made the row current.
    ASSERT_EQ(list->currentItem(), found[0]) << caption;
}

// Builds the reference result for a comparison with a fresh filter. The format is copied from the
// source, and the size is set before Filter runs. The caller owns the returned image.
std::unique_ptr<TzalImage> Filtered(TzalImage& source, uint8_t kind, uint16_t size) {
    TzalImageFilter filter;
    auto result = std::make_unique<TzalImage>();
    result->CopyFormat(&source);
    filter.SetFilterSize(size);
    filter.SetSourceImage(0, &source);
    filter.SetResultImage(result.get());
    filter.Filter(kind);
    return result;
}

}  // namespace

TEST(PixwrightFilterBrowser, EditsFollowTheKindAndThePreviewIsFiltered) {
    testsupport::ScratchHome home;
    auto picture = SeededImage(400, 200, IF_GREY8, 11);
    TFormFilterBrowser dialog;
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Filter Browser"));
    dialog.SetImage(picture.get());
    dialog.show();
    // The preview image is read after show, and the same pointer is compared after every choice,
    // so each filter must rewrite this image in place.
    TzalImage* preview = dialog.Preview()->Image();
    // Reduced to fit inside the border, never enlarged.
    EXPECT_EQ(preview->Width(), 181);
    // 181 of 400 is a factor of about 0.4525, which takes the height of 200 down to 90, so the
    // aspect ratio is kept.
    EXPECT_EQ(preview->Height(), 90);
    // This copy is taken before any filter runs, so each case filters the original preview and not
    // the previous case's output.
    auto unfiltered = std::make_unique<TzalImage>();
    unfiltered->Assign(preview);

    auto* ok = Find<QPushButton>(dialog, "btnOK");
    auto* size = Find<QSpinBox>(dialog, "seFilterSize");
    auto* hysteresis = Find<QSpinBox>(dialog, "seHysteresis");
    // Before any choice, OK is disabled and GetFilter reads 0.
    EXPECT_FALSE(ok->isEnabled());
    EXPECT_EQ(dialog.GetFilter(), 0);
    EXPECT_EQ(Find<QListWidget>(dialog, "lbFilter")->count(), 31);

    struct Case {
        const char* caption;
        uint8_t kind;
        bool sizeEnabled, hysteresisEnabled;
        int shownSize;
    };
    // The order matters: a filter with a disabled size still shows its own size, and the next
    // enabled one keeps it. Gauss blur sets 5 and Median keeps it; Sharpen sets 3 and Degrain
    // keeps it.
    const Case cases[] = {
        {"Gauss blur", FK_GAUSS_BLUR, false, false, 5},
        {"Median", FK_MEDIAN, true, false, 5},  // keeps the 5 shown last
        {"Max Min", FK_MAX_MIN, true, true, 5},
        {"Sharpen", FK_SHARPEN, false, false, 3},
        {"Degrain (Dark grains)", FK_DEGRAIN_DARK, true, false, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.caption);
        Choose(dialog, c.caption);
        EXPECT_EQ(dialog.GetFilter(), c.kind);
        EXPECT_TRUE(ok->isEnabled());
        EXPECT_EQ(size->isEnabled(), c.sizeEnabled);
        EXPECT_EQ(hysteresis->isEnabled(), c.hysteresisEnabled);
        EXPECT_EQ(size->value(), c.shownSize);
        // The reference uses the size shown in the spin box, so a disabled size control must still
        // match the size the preview was filtered with.
        EXPECT_TRUE(SamePicture(*preview, *Filtered(*unfiltered, c.kind, uint16_t(c.shownSize))));
    }
    // A new size filters the preview again.
    Choose(dialog, "Median");
    // Changing the size alone, with no new click in the list, must refilter the preview.
    size->setValue(7);
    EXPECT_EQ(dialog.GetFilterSize(), 7);
    EXPECT_TRUE(SamePicture(*preview, *Filtered(*unfiltered, FK_MEDIAN, 7)));
    // The keyboard moves to the next entry ("Minimum") just as well.
    QTest::keyClick(Find<QListWidget>(dialog, "lbFilter"), Qt::Key_Down);
    // The size stays at 7 across the key press, so Minimum is checked with size 7.
    EXPECT_EQ(dialog.GetFilter(), FK_MINIMUM);
    EXPECT_TRUE(SamePicture(*preview, *Filtered(*unfiltered, FK_MINIMUM, 7)));
}

TEST_F(PixwrightProcess, FilterBrowserAppliesTheChosenFilterToTheWholeImage) {
    auto picture = SeededImage(60, 40, IF_GREY8, 12);
    Open(*picture);
    // The handler is registered before Run, so it runs once the command's dialog is shown modally.
    WhenModal<TFormFilterBrowser>([](TFormFilterBrowser& dialog) {
        Choose(dialog, "Median");
        Find<QSpinBox>(dialog, "seFilterSize")->setValue(5);
        QTest::mouseClick(Find<QPushButton>(dialog, "btnOK"), Qt::LeftButton);
    });
    Run("FilterBrowserItem");
    // There are two windows: the opened picture and the new filter result.
    ASSERT_EQ(WindowCount(), 2);
    EXPECT_TRUE(Active()->windowTitle().startsWith(QStringLiteral("Filter_")));
    // The result matches the whole 60 x 40 image filtered, not the reduced preview.
    EXPECT_TRUE(SamePicture(*Active()->Image(), *Filtered(*picture, FK_MEDIAN, 5)));
}

TEST_F(PixwrightProcess, FilterBrowserOkWithoutAChoiceAppliesNothing) {
    Open(*SeededImage(20, 20, IF_GREY8, 13));
    WhenModal<TFormFilterBrowser>([](TFormFilterBrowser& dialog) {
        // OK is disabled because no filter is chosen, so this click must leave the dialog open.
        QTest::mouseClick(Find<QPushButton>(dialog, "btnOK"), Qt::LeftButton);  // disabled
        EXPECT_TRUE(dialog.isVisible());
        dialog.reject();
    });
    Run("FilterBrowserItem");
    // Rejecting creates no window and posts no message.
    EXPECT_EQ(WindowCount(), 1);
    EXPECT_TRUE(messages_.isEmpty());
}

TEST(PixwrightFilterUser, ModesSizesAndIntegerCells) {
    testsupport::ScratchHome home;
    TFormFilterUser dialog;
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("User defined filter"));
    // Defaults: a single-kernel mode with a 3 x 3 kernel, scale 1 and bias 0.
    EXPECT_EQ(dialog.GetFilter(), FK_SINGLE_KERNEL);
    EXPECT_EQ(dialog.GetKernelHeight(), 3);
    EXPECT_EQ(dialog.GetKernelWidth(), 3);
    EXPECT_EQ(dialog.GetScale(), 1);
    EXPECT_EQ(dialog.GetBias(), 0);

    auto* modes = Find<QComboBox>(dialog, "cbFilterKernel");
    auto* pages = Find<QTabWidget>(dialog, "pcKernel");
    const uint8_t kinds[] = {FK_SINGLE_KERNEL, FK_SINGLE_KERNEL_ABS, FK_DUAL_KERNEL_ABS,
                             FK_DUAL_KERNEL_DIF, FK_DUAL_KERNEL_RMS,  FK_DUAL_KERNEL_SUM};
    // The loop counts down and selects tab 1 after each step, so when index 1 and then 0 are set,
    // the second page is current and has to fall back to page 0. Combo indices 0 and 1 are the
    // single-kernel modes; 2 to 5 are the dual modes that enable tab 1.
    for (int i = 5; i >= 0; --i) {
        modes->setCurrentIndex(i);
        EXPECT_EQ(dialog.GetFilter(), kinds[i]);
        EXPECT_EQ(pages->isTabEnabled(1), i >= 2) << i;
        if (i < 2) {
            EXPECT_EQ(pages->currentIndex(), 0);
        }
        pages->setCurrentIndex(1);
    }

    auto* grid = Find<QTableWidget>(dialog, "sgKernel1");
    // Width 4 shows columns 0 to 3 and hides column 4. The height is still 3, so row 3 stays
    // hidden.
    dialog.SetKernelWidth(4);
    EXPECT_FALSE(grid->isColumnHidden(3));
    EXPECT_TRUE(grid->isColumnHidden(4));
    EXPECT_TRUE(grid->isRowHidden(3));

    // The arguments are kernel, x, y. Kernel 1 is shown in sgKernel2, with y as the row and x as
    // the column, so (1, 2, 1) is item(1, 2).
    dialog.SetKernelValue(1, 2, 1, -7);
    EXPECT_EQ(dialog.GetKernelValue(1, 2, 1), -7);
    EXPECT_EQ(Find<QTableWidget>(dialog, "sgKernel2")->item(1, 2)->text(), QStringLiteral("-7"));
    // A kernel index of 2 and a column of 15 are both outside the grids, and both read 0.
    EXPECT_EQ(dialog.GetKernelValue(2, 0, 0), 0);
    EXPECT_EQ(dialog.GetKernelValue(0, 15, 0), 0);

    // A cell's editor takes digits only, and an emptied cell reads 0.
    dialog.show();
    grid->setCurrentCell(0, 0);
    grid->editItem(grid->item(0, 0));
    // The open cell editor is the line edit that is a child of the table.
    auto* editor = grid->findChild<QLineEdit*>();
    ASSERT_NE(editor, nullptr);
    editor->clear();
    QTest::keyClicks(editor, QStringLiteral("1x2.5"));
    // Only digits are accepted: the x and the point are dropped from "1x2.5", leaving "125".
    EXPECT_EQ(editor->text(), QStringLiteral("125"));
    editor->clear();
    QTest::keyClick(editor, Qt::Key_Return);
    // Committing an empty editor stores "0" in the cell.
    EXPECT_EQ(grid->item(0, 0)->text(), QStringLiteral("0"));
}

TEST_F(PixwrightProcess, UserFilterOpensWithWhatGaussBlurLeftAndAppliesItsKernel) {
    auto picture = SeededImage(30, 20, IF_GREY8, 14);
    Open(*picture);
    // Gauss blur leaves its 5 x 5 kernel, scale 331 and bias 0 in the user filter's settings. It
    // also opens a second window, so the original is made active again before the user filter
    // runs.
    Run("GaussBlurItem");
    form_.MdiArea()->setActiveSubWindow(form_.MdiArea()->subWindowList().first());
    WhenModal<TFormFilterUser>([](TFormFilterUser& dialog) {
        EXPECT_EQ(dialog.GetKernelHeight(), 5);
        EXPECT_EQ(dialog.GetKernelWidth(), 5);
        EXPECT_EQ(dialog.GetScale(), 331);
        EXPECT_EQ(dialog.GetBias(), 0);
        // A 3 x 3 kernel that keeps each pixel.
        dialog.SetKernelHeight(3);
        dialog.SetKernelWidth(3);
        dialog.SetScale(1);
        for (int x = 0; x < 3; ++x)
            for (int y = 0; y < 3; ++y) dialog.SetKernelValue(0, x, y, x == 1 && y == 1 ? 1 : 0);
        QTest::mouseClick(Find<QPushButton>(dialog, "btnOK"), Qt::LeftButton);
    });
    Run("UserDefFilterItem");
    // There are three windows: the original, the Gauss blur result and the user filter result.
    ASSERT_EQ(WindowCount(), 3);
    EXPECT_TRUE(SamePicture(*Active()->Image(), *picture));
    // After the run, the engine holds the dialog's scale and kernel cells.
    EXPECT_EQ(form_.FilterEngine().Scale(), 1);
    EXPECT_EQ(form_.FilterEngine().GetUserFilter(0, 1, 1), 1);
}

TEST_F(PixwrightProcess, DualKernelModesReadTheSecondKernel) {
    // Kernel 1 negates each pixel and kernel 2 is left at zeros: the sum
    // stays negative (black), the absolute modes give the picture back.
    auto picture = SeededImage(16, 12, IF_GREY8, 15);
    struct Case {
        const char* mode;
        bool black;
    };
    const Case cases[] = {{"Dual kernel SUM", true}, {"Dual kernel ABS", false}, {"Dual kernel RMS", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        // Each case opens a fresh window of the same picture, so no case filters another case's
        // result.
        Open(*picture);
        WhenModal<TFormFilterUser>([&c](TFormFilterUser& dialog) {
            auto* modes = Find<QComboBox>(dialog, "cbFilterKernel");
            modes->setCurrentIndex(modes->findText(QString::fromLatin1(c.mode)));
            dialog.SetKernelHeight(3);
            dialog.SetKernelWidth(3);
            dialog.SetScale(1);
            dialog.SetBias(0);
            for (int k = 0; k < 2; ++k)
                for (int x = 0; x < 3; ++x)
                    for (int y = 0; y < 3; ++y) dialog.SetKernelValue(k, x, y, k == 0 && x == 1 && y == 1 ? -1 : 0);
            QTest::mouseClick(Find<QPushButton>(dialog, "btnOK"), Qt::LeftButton);
        });
        Run("UserDefFilterItem");
        TzalImage* result = Active()->Image();
        ASSERT_TRUE(Active()->windowTitle().startsWith(QStringLiteral("Filter_")));
        if (c.black) {
            // Filling with 0 makes the seed irrelevant; this image only supplies the size and
            // format.
            auto black = SeededImage(16, 12, IF_GREY8, 0);
            black->FillAll(0);
            EXPECT_TRUE(SamePicture(*result, *black));
        } else {
            EXPECT_TRUE(SamePicture(*result, *picture));
        }
    }
}
