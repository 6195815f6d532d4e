// Pixwright's printing: the print preview window and its margin dialog as
// classes, and the Print, Print preview and Printer set-up commands run
// through their actions on a PDF printer.
#include "apps/pixwright/form_main.h"
#include "apps/pixwright/form_page_margin.h"
#include "apps/pixwright/form_print_preview.h"
#include "apps/when_modal.h"
#include "common/image_fixtures.h"
#include "common/scratch_home.h"
#include "components/print_fixtures.h"
#include "imaging/components/print_preview.h"
#include "imaging/components/printer.h"
#include "imaging/components/controls/real_edit.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPrintDialog>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <gtest/gtest.h>

#include <functional>

namespace {

using testsupport::WhenModal;

// Records a non-fatal failure naming the child when it is absent, but still returns null to the
// caller.
template <typename W>
W* PrintChild(QWidget& parent, const char* name) {
    W* w = parent.findChild<W*>(QString::fromLatin1(name));
    EXPECT_NE(w, nullptr) << name;
    return w;
}

// Which of first, previous, next and last can be pressed.
std::vector<bool> Paging(TFormPrintPreview& preview) {
    // Checked in the order first, previous, next, last, to match the vectors the tests compare
    // against.
    std::vector<bool> on;
    for (const char* name : {"tbFirstPage", "tbPreviousPage", "tbNextPage", "tbLastPage"})
        on.push_back(PrintChild<QToolButton>(preview, name)->isEnabled());
    return on;
}

// Page widths start at 40 on each call and grow by one per page: a count of 2 makes pages 40 and
// 41 pixels wide, all 30 high.
void AddPages(TFormPrintPreview& preview, int count) {
    for (int i = 0; i < count; ++i) {
        TzalImage* page = preview.Printer()->GetPage(preview.Printer()->NewPage());
        page->SetImageFormat(IF_RGB24);
        page->SetWidth(40 + i);
        page->SetHeight(30);
    }
}

// Adds a scratch home directory to the printer fixture for the duration of each test.
class PixwrightPrint : public testsupport::PrinterTest {
protected:
    testsupport::ScratchHome home_;
};

TEST_F(PixwrightPrint, MarginDialogShowsAndReturnsItsValues) {
    TFormPageMargin dialog;
    EXPECT_EQ(dialog.windowTitle(), "Page margin");
    EXPECT_DOUBLE_EQ(dialog.MarginLeft(), 1.0) << "every edit starts at 1";
    dialog.SetMarginLeft(12.5);
    dialog.SetMarginTop(3);
    dialog.SetMarginRight(4.25);
    dialog.SetMarginBottom(0);
    dialog.SetForceMargin(true);
    // The setter is shown in the edit as text, here "12.5".
    EXPECT_EQ(PrintChild<TzalRealEdit>(dialog, "rsLeft")->text(), "12.5");
    EXPECT_TRUE(PrintChild<QCheckBox>(dialog, "cbForceMargin")->isChecked());
    // The getter reads back text typed into the edit, not only values set through the setter.
    PrintChild<TzalRealEdit>(dialog, "rsBottom")->setText("7.5");
    EXPECT_DOUBLE_EQ(dialog.MarginBottom(), 7.5);
    EXPECT_DOUBLE_EQ(dialog.MarginRight(), 4.25);
    EXPECT_TRUE(dialog.ForceMargin());

    // The zero-delay timer fires inside exec()'s loop; the same dialog is then run a second time
    // and closed with Escape.
    QTimer::singleShot(0, [&] { PrintChild<QPushButton>(dialog, "btnOK")->click(); });
    EXPECT_EQ(dialog.exec(), QDialog::Accepted);
    QTimer::singleShot(0, [&] { QTest::keyClick(&dialog, Qt::Key_Escape); });
    EXPECT_EQ(dialog.exec(), QDialog::Rejected);
}

TEST_F(PixwrightPrint, PagingFollowsThePageShown) {
    TFormPrintPreview preview;
    EXPECT_EQ(preview.windowTitle(), "Print Preview");
    // With no pages the status still reads page 1, and every paging button is disabled.
    EXPECT_EQ(preview.StatusText(), "Page 1 of 0");
    EXPECT_EQ(Paging(preview), (std::vector<bool>{false, false, false, false}));
    AddPages(preview, 1);
    EXPECT_EQ(preview.StatusText(), "Page 1 of 1");
    EXPECT_EQ(Paging(preview), (std::vector<bool>{false, false, false, false}));
    AddPages(preview, 2);
    EXPECT_EQ(preview.StatusText(), "Page 1 of 3");
    // On page 1 of 3 only next and last can be pressed.
    EXPECT_EQ(Paging(preview), (std::vector<bool>{false, false, true, true}));

    // Each step clicks a button, then expects the page it lands on and the enabled states; for
    // example, Next from page 2 reaches page 3, which disables next and last.
    struct Step {
        const char* button;
        int page;
        std::vector<bool> paging;
    };
    const Step steps[] = {
        {"tbNextPage", 2, {true, true, true, true}},    {"tbNextPage", 3, {true, true, false, false}},
        {"tbPreviousPage", 2, {true, true, true, true}}, {"tbFirstPage", 1, {false, false, true, true}},
        {"tbLastPage", 3, {true, true, false, false}},
    };
    for (const Step& step : steps) {
        PrintChild<QToolButton>(preview, step.button)->click();
        EXPECT_EQ(preview.Preview()->PageNumber(), step.page) << step.button;
        EXPECT_EQ(preview.StatusText(), QStringLiteral("Page %1 of 3").arg(step.page));
        EXPECT_EQ(Paging(preview), step.paging) << step.button;
    }
}

TEST_F(PixwrightPrint, ZoomPlacementAndScaleReachThePreviewAndPrinter) {
    TFormPrintPreview preview;
    AddPages(preview, 1);
    auto* zoom = PrintChild<QComboBox>(preview, "cbZoom");
    EXPECT_EQ(zoom->currentText(), "Whole Page");
    EXPECT_EQ(preview.Preview()->ZoomMode(), ZM_WHOLEPAGE);
    struct Case {
        const char* item;
        TZoomMode mode;
        int percent;
    };
    const Case cases[] = {{"Page Width", ZM_PAGEWIDTH, 0},  {"Page Height", ZM_PAGEHEIGHT, 0},
                          {"25%", ZM_PERCENT, 25},          {"150%", ZM_PERCENT, 150},
                          {"Whole Page", ZM_WHOLEPAGE, 0}};
    for (const Case& c : cases) {
        const int index = zoom->findText(c.item);
        ASSERT_GE(index, 0) << c.item;
        zoom->setCurrentIndex(index);
        // setCurrentIndex does not emit activated, the signal for a user's choice, so it is
        // emitted here by hand.
        emit zoom->activated(index);
        EXPECT_EQ(preview.Preview()->ZoomMode(), c.mode) << c.item;
        // The percentage is only checked for the percent modes.
        if (c.percent) { EXPECT_EQ(preview.Preview()->ZoomPercent(), c.percent); }
    }

    TzalPrinter& printer = *preview.Printer();
    // Fit to page toggles: the first click turns it on and the second click below turns it off.
    PrintChild<QToolButton>(preview, "tbCentre")->click();
    PrintChild<QToolButton>(preview, "tbFitToPage")->click();
    EXPECT_TRUE(printer.ImageCenter());
    EXPECT_TRUE(printer.ImageFitToPage());
    PrintChild<QToolButton>(preview, "tbFitToPage")->click();
    EXPECT_FALSE(printer.ImageFitToPage());

    // Works through the spin box's own line edit, so the edits arrive as typed text.
    QLineEdit* scale = PrintChild<QSpinBox>(preview, "seScaleImage")->findChild<QLineEdit*>();
    EXPECT_EQ(printer.ImageScale(), 100);
    scale->clear();
    EXPECT_EQ(printer.ImageScale(), 100) << "an empty edit changes nothing";
    // Typed character by character; once all three are in, the scale reads 250.
    QTest::keyClicks(scale, "250");
    EXPECT_EQ(printer.ImageScale(), 250);
}

TEST_F(PixwrightPrint, MarginsFromTheDialogAreClampedToTheGutters) {
    // The printer's left margin is 6 mm given in inches (6 / 25.4, about 0.236); the other three
    // are a quarter inch.
    UsePdfPrinter(300, QMarginsF(6 / 25.4, 0.25, 0.25, 0.25));  // a 6 mm left gutter
    TFormPrintPreview preview;
    TzalPrinter& printer = *preview.Printer();
    EXPECT_EQ(printer.UnitOfMeasurement(), UM_MILLIMETER);
    EXPECT_DOUBLE_EQ(printer.MarginTop(), 20);
    double shownLeft = 0;
    WhenModal<TFormPageMargin>([&](TFormPageMargin* dialog) {
        shownLeft = dialog->MarginLeft();
        dialog->SetMarginLeft(5);
        dialog->SetMarginTop(30);
        PrintChild<QPushButton>(*dialog, "btnOK")->click();
    });
    PrintChild<QToolButton>(preview, "tbPageMargin")->click();
    // The dialog is opened with the printer's current left margin of 20 mm.
    EXPECT_DOUBLE_EQ(shownLeft, 20);
    // The 5 mm typed into the dialog is raised to the 6 mm gutter, while the top margin of 30 is
    // taken as typed.
    EXPECT_NEAR(printer.MarginLeft(), 6, 0.1);
    EXPECT_DOUBLE_EQ(printer.MarginTop(), 30);

    // Cancel writes nothing.
    WhenModal<TFormPageMargin>([&](TFormPageMargin* dialog) {
        // The top margin is changed and the dialog is then rejected, so the printer should still
        // hold 30.
        dialog->SetMarginTop(50);
        dialog->reject();
    });
    PrintChild<QToolButton>(preview, "tbPageMargin")->click();
    EXPECT_DOUBLE_EQ(printer.MarginTop(), 30);
}

// Three image windows of 30, 40 and 50 x 20 RGB pixels, filled at random from seeds 0, 1 and 2;
// messages are collected instead of shown.
class PixwrightPrintCommands : public PixwrightPrint {
protected:
    PixwrightPrintCommands() {
        form_.ShowMessage = [this](const QString& text) { messages_ << text; };
        form_.resize(900, 700);
        form_.show();
        for (int i = 0; i < 3; ++i) {
            TFormChild* child = form_.CreateChild(QStringLiteral("Page_"), 0, IF_NONE, 0);
            auto image = testsupport::MakeImage(30 + 10 * i, 20, IF_RGB24);
            testsupport::FillRandom(*image, uint32_t(i));
            child->SetImage(std::move(image));
        }
        QApplication::processEvents();
    }
    // Menus are updated before the enabled check, so each action's state reflects the three open
    // windows.
    void Run(const char* command) {
        form_.UpdateMenus();
        ASSERT_TRUE(form_.Action(command)->isEnabled()) << command;
        form_.Action(command)->trigger();
    }

    TFormMain form_;
    QStringList messages_;
};

TEST_F(PixwrightPrintCommands, PreviewShowsOnePagePerImageWindow) {
    int pages = 0, afterNext = 0;
    TzalPrinter* printer = nullptr;
    WhenModal<TFormPrintPreview>([&](TFormPrintPreview* preview) {
        printer = preview->Printer();
        pages = printer->GetPageCount();
        // Page index 2 is 50 wide, which makes it the third window (30, 40, 50), so pages are
        // indexed from zero in the windows' order.
        EXPECT_EQ(printer->GetPage(2)->Width(), 50) << "in the windows' order";
        // The page border settings are applied by the command, not by the test.
        EXPECT_EQ(printer->PageBorderColor(), platform::RGB(0, 0, 128));
        EXPECT_EQ(printer->PageBorders(), (TPageBorders{PB_TOP, PB_BOTTOM}));
        EXPECT_EQ(printer->PageBorderWidth(), 3);
        EXPECT_DOUBLE_EQ(printer->PageBorderOffset(), 0.1);
        // Next from the first page shows page 2.
        PrintChild<QToolButton>(*preview, "tbNextPage")->click();
        afterNext = preview->Preview()->PageNumber();
        PrintChild<QToolButton>(*preview, "tbClose")->click();
    });
    Run("PrintPreviewItem");
    EXPECT_EQ(pages, 3);
    EXPECT_EQ(afterNext, 2);
}

TEST_F(PixwrightPrintCommands, PrintWritesOnePagePerImageWindow) {
    // Prints to a PDF at 150 dpi, and the accepted print dialog lets the printing go ahead.
    UsePdfPrinter(150);
    WhenModal<QPrintDialog>([](QPrintDialog* dialog) { dialog->accept(); });
    Run("PrintItem");
    EXPECT_TRUE(messages_.isEmpty()) << messages_.join("; ").toStdString();
    EXPECT_EQ(testsupport::CountPdfPages(PdfPath()), 3);
    EXPECT_EQ(testsupport::CountPdfImages(PdfPath()), 3);

    // Cancelling the dialog prints nothing.
    std::remove(PdfPath().c_str());
    WhenModal<QPrintDialog>([](QPrintDialog* dialog) { dialog->reject(); });
    Run("PrintItem");
    EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(PdfPath())));
}

TEST_F(PixwrightPrintCommands, PreviewPrintsItsPagesAndWithoutAPrinterSaysSo) {
    WhenModal<TFormPrintPreview>([&](TFormPrintPreview* preview) {
        PrintChild<QToolButton>(*preview, "tbPrint")->click();
        preview->reject();
    });
    Run("PrintPreviewItem");
    // With no PDF printer set up, the preview's print button reports exactly one message.
    ASSERT_EQ(messages_.size(), 1) << "no printer is installed";

    UsePdfPrinter(150);
    messages_.clear();
    WhenModal<TFormPrintPreview>([&](TFormPrintPreview* preview) {
        PrintChild<QToolButton>(*preview, "tbPrint")->click();
        preview->reject();
    });
    Run("PrintPreviewItem");
    EXPECT_TRUE(messages_.isEmpty()) << messages_.join("; ").toStdString();
    // Once a PDF printer is set up, the same steps raise no message and write one page per window.
    EXPECT_EQ(testsupport::CountPdfPages(PdfPath()), 3);
}

TEST_F(PixwrightPrintCommands, PrinterSetupRunsOnTheSystemPrinter) {
    UsePdfPrinter(150);
    QPrinter* seen = nullptr;
    WhenModal<QPrintDialog>([&](QPrintDialog* dialog) {
        seen = dialog->printer();
        dialog->reject();
    });
    Run("PrinterSetupItem");
    // The dialog works on the shared system printer object itself.
    EXPECT_EQ(seen, &components::SystemPrinter());
}

}  // namespace
