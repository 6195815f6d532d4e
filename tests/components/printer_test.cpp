/*
 * Tests TzalPrinter on its own and in whole print jobs. They cover page and gutter geometry in
 * inches and millimetres, both with no system printer and with the fixture's PDF printer, plus
 * margin clamping, unit switches, sheet order, image placement and the progress window. Each
 * TEST_F starts with no installed printer. A PDF printer must be installed before the TzalPrinter
 * is built, or PrinterChanged must be called afterwards, for its figures to apply. Jobs are judged
 * by counting page and image objects in the written PDF. ProbingPrinter hooks each printed sheet
 * so a test can throw or call back into the printer mid-job.
 */
#include "common/image_fixtures.h"
#include "components/print_fixtures.h"
#include "imaging/components/print_progress.h"
#include "imaging/components/printer.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>

#include <cmath>
#include <filesystem>

using namespace platform;
using testsupport::CountPdfImages;
using testsupport::CountPdfPages;
using testsupport::FillRandom;
using testsupport::MakeImage;
using testsupport::PrinterTest;

namespace {

// Fills a new page with a small picture; returns the page.
TzalImage* AddPicture(TzalPrinter& printer, int width = 40, int height = 30, uint32_t seed = 1) {
    // NewPage returns the new page's index (0, then 1, in PagesAndTheirEvents), and GetPage turns
    // that index into the page itself.
    TzalImage* page = printer.GetPage(printer.NewPage());
    auto picture = MakeImage(width, height, 24);
    // The seed varies the pixels, so pages built with different seeds differ in content.
    FillRandom(*picture, seed);
    // The picture is released on return, yet PagesAndTheirEvents counts one more live section
    // after this call, so the page keeps a section of its own.
    page->Assign(picture.get());
    return page;
}

// Runs ForEachSheet over the range and records each sheet's page number, and its last flag when
// asked. The callback returns true for every sheet, and the expected lists show that the whole
// walk is then collected.
std::vector<int> SheetPages(int from, int to, int copies, bool collate, std::vector<bool>* lasts = nullptr) {
    std::vector<int> pages;
    ForEachSheet(from, to, copies, collate, [&](const TzalSheet& sheet) {
        pages.push_back(sheet.page);
        if (lasts) lasts->push_back(sheet.last);
        return true;
    });
    return pages;
}

}  // namespace

using PrinterGeometry = PrinterTest;
using PrinterJob = PrinterTest;

// With no printer, inches give letter paper with 0.25 gutters and millimetres give 210 x 297 with
// 6, 6, 6, 7. Printable size is page minus both gutters, for example 297 - 6 - 7 = 284.
TEST_F(PrinterGeometry, NoPrinterGivesTheDefaultTable) {
    TzalPrinter printer;
    struct Row {
        TUnitOfMeasurement unit;
        double page[2], gutters[4], printable[2];  // gutters left, top, right, bottom
    } rows[] = {
        {UM_INCH, {8.5, 11}, {0.25, 0.25, 0.25, 0.25}, {8, 10.5}},
        {UM_MILLIMETER, {210, 297}, {6, 6, 6, 7}, {198, 284}},
    };
    for (const Row& r : rows) {
        printer.SetUnitOfMeasurement(r.unit);
        EXPECT_DOUBLE_EQ(printer.GetPageWidth(), r.page[0]);
        EXPECT_DOUBLE_EQ(printer.GetPageHeight(), r.page[1]);
        EXPECT_DOUBLE_EQ(printer.GetLeftGutter(), r.gutters[0]);
        EXPECT_DOUBLE_EQ(printer.GetTopGutter(), r.gutters[1]);
        EXPECT_DOUBLE_EQ(printer.GetRightGutter(), r.gutters[2]);
        EXPECT_DOUBLE_EQ(printer.GetBottomGutter(), r.gutters[3]);
        EXPECT_DOUBLE_EQ(printer.GetPrintableWidth(), r.printable[0]);
        EXPECT_DOUBLE_EQ(printer.GetPrintableHeight(), r.printable[1]);
    }
    printer.SetSymetricGutter(true);
    EXPECT_DOUBLE_EQ(printer.GetBottomGutter(), 6);
    EXPECT_DOUBLE_EQ(printer.GetPrintableHeight(), 297 - 12);

    // 300 dots per inch; millimetres go through inches.
    printer.SetUnitOfMeasurement(UM_INCH);
    // Without a printer the resolution is 300 dpi, and 25.4 mm converts as one inch, so it also
    // gives 300 pixels.
    EXPECT_EQ(printer.UnitsToPixelsX(1), 300);
    EXPECT_EQ(printer.UnitsToPixelsY(0.5), 150);
    EXPECT_DOUBLE_EQ(printer.PixelsToUnitsX(600), 2);
    printer.SetUnitOfMeasurement(UM_MILLIMETER);
    EXPECT_EQ(printer.UnitsToPixelsX(25.4), 300);
    EXPECT_DOUBLE_EQ(printer.PixelsToUnitsY(300), 25.4);

    // No orientation to change, and nothing to print on.
    printer.SetOrientation(poLandscape);
    // Without a device the orientation write is ignored.
    EXPECT_EQ(printer.Orientation(), poPortrait);
    // An empty page list returns true at once. Once there is a page, the missing device raises
    // EPrinter and leaves Printing false.
    EXPECT_TRUE(printer.Print());  // no pages: nothing to do
    AddPicture(printer);
    EXPECT_THROW(printer.Print(), EPrinter);
    EXPECT_FALSE(printer.Printing());
}

// The PDF printer is installed before the TzalPrinter exists, so its 600 dpi and gutters are what
// it reads.
TEST_F(PrinterGeometry, PrinterFiguresInBothUnits) {
    // Gutters left 0.25, top 0.5, right 0.75, bottom 1 inch at 600 dpi.
    QPrinter& device = UsePdfPrinter(600, QMarginsF(0.25, 0.5, 0.75, 1));
    TzalPrinter printer;
    EXPECT_DOUBLE_EQ(printer.GetPageWidth(), 8.5);
    EXPECT_DOUBLE_EQ(printer.GetPageHeight(), 11);
    EXPECT_DOUBLE_EQ(printer.GetLeftGutter(), 0.25);
    EXPECT_DOUBLE_EQ(printer.GetTopGutter(), 0.5);
    EXPECT_DOUBLE_EQ(printer.GetRightGutter(), 0.75);
    EXPECT_DOUBLE_EQ(printer.GetBottomGutter(), 1);
    // 8.5 - 0.25 - 0.75 = 7.5 and 11 - 0.5 - 1 = 9.5.
    EXPECT_DOUBLE_EQ(printer.GetPrintableWidth(), 7.5);
    EXPECT_DOUBLE_EQ(printer.GetPrintableHeight(), 9.5);
    EXPECT_EQ(printer.UnitsToPixelsX(1), 600);

    // New margins start at the gutters; pixels count from the printable area.
    EXPECT_DOUBLE_EQ(printer.MarginRight(), 0.75);
    // Margin pixels count from the printable edge, so (1 - 0.25) x 600 = 450 and (1 - 0.5) x 600 =
    // 300.
    printer.SetMarginLeft(1);
    printer.SetMarginTop(1);
    EXPECT_EQ(printer.LeftMarginPx(), 450);
    EXPECT_EQ(printer.TopMarginPx(), 300);
    // The right and bottom margins still equal their gutters and add nothing. The area is 7.5 x
    // 600 = 4500 less 450, and 9.5 x 600 = 5700 less 300.
    EXPECT_EQ(printer.GetImageAreaWidth(), 4500 - 450);
    EXPECT_EQ(printer.GetImageAreaHeight(), 5700 - 300);

    printer.SetSymetricGutter(true);
    EXPECT_DOUBLE_EQ(printer.GetRightGutter(), 0.25);
    EXPECT_DOUBLE_EQ(printer.GetPrintableWidth(), 8);

    printer.SetUnitOfMeasurement(UM_MILLIMETER);
    // 8.5 x 25.4 = 215.9 and 0.5 x 25.4 = 12.7. The near comparisons allow for rounding in the
    // conversion.
    EXPECT_NEAR(printer.GetPageWidth(), 215.9, 1e-9);
    EXPECT_NEAR(printer.GetTopGutter(), 12.7, 1e-9);

    // The orientation reaches the QPrinter's page layout, and the page width becomes 11 inches,
    // 279.4 mm.
    printer.SetOrientation(poLandscape);
    EXPECT_EQ(printer.Orientation(), poLandscape);
    EXPECT_EQ(device.pageLayout().orientation(), QPageLayout::Landscape);
    EXPECT_NEAR(printer.GetPageWidth(), 279.4, 1e-9);
}

// Unforced values below the gutter rise to it, while forced ones may go down to 0. A forced
// negative still gives the gutter. Every value is capped at 11 - 0.25 = 10.75. NaN and minus
// infinity land on the gutter, and plus infinity lands on the cap.
TEST_F(PrinterGeometry, MarginWritersClampAgainstTheGutters) {
    TzalPrinter printer;  // no printer: gutters 0.25 inch, page 8.5 x 11
    struct Case {
        bool force;
        double value, expected;
    } cases[] = {
        {false, 0.1, 0.25},  {true, 0.1, 0.1},   {true, -1, 0.25},   {false, 2, 2},
        {false, 20, 10.75},  {true, 20, 10.75},  {true, 0, 0},       {false, std::nan(""), 0.25},
        {false, -HUGE_VAL, 0.25}, {false, HUGE_VAL, 10.75},
    };
    for (const Case& c : cases) {
        printer.SetForceMargin(c.force);
        printer.SetMarginTop(c.value);
        EXPECT_DOUBLE_EQ(printer.MarginTop(), c.expected) << c.value << (c.force ? " forced" : "");
    }
    // Sides use their own extent: 20 on the left stops at 8.5 - 0.25.
    printer.SetForceMargin(false);
    printer.SetMarginLeft(20);
    EXPECT_DOUBLE_EQ(printer.MarginLeft(), 8.25);

    // A printer with wider gutters: the kept margins are clamped again.
    printer.SetMarginRight(0.3);
    UsePdfPrinter(300, QMarginsF(0.5, 0.5, 0.5, 0.5));
    printer.PrinterChanged();
    EXPECT_DOUBLE_EQ(printer.MarginRight(), 0.5);
}

TEST_F(PrinterGeometry, UnitSwitchConvertsMarginsAndOffset) {
    TzalPrinter printer;
    printer.SetMarginLeft(1);
    printer.SetPageBorderOffset(0.5);
    printer.SetUnitOfMeasurement(UM_MILLIMETER);
    EXPECT_DOUBLE_EQ(printer.MarginLeft(), 25.4);
    EXPECT_DOUBLE_EQ(printer.PageBorderOffset(), 12.7);
    // 0.25 inch is 6.35 mm, above the 6 mm gutter of the millimetre table.
    EXPECT_DOUBLE_EQ(printer.MarginTop(), 6.35);
    printer.SetUnitOfMeasurement(UM_INCH);
    EXPECT_DOUBLE_EQ(printer.MarginLeft(), 1);
    EXPECT_DOUBLE_EQ(printer.PageBorderOffset(), 0.5);
}

TEST_F(PrinterGeometry, PlainProperties) {
    TzalPrinter printer;
    EXPECT_EQ(printer.Copies(), 1);
    EXPECT_TRUE(printer.Collate());
    EXPECT_EQ(printer.ImageScale(), 100);
    EXPECT_EQ(printer.PageBorderWidth(), 2);
    EXPECT_TRUE(printer.PageBorders().Empty());
    // Copy counts of zero or below fall back to 1.
    for (int bad : {0, -3}) {
        printer.SetCopies(bad);
        EXPECT_EQ(printer.Copies(), 1);
    }
    // Surrounding blanks and tabs are trimmed from the file name.
    printer.SetFileName("  out.prn \t");
    EXPECT_EQ(printer.FileName(), "out.prn");

    // The range keeps From at or below To; 0 means first or last.
    printer.SetFromPage(3);
    EXPECT_EQ(printer.ToPage(), 3);
    printer.SetToPage(2);
    EXPECT_EQ(printer.FromPage(), 2);
    printer.SetToPage(0);
    EXPECT_EQ(printer.FromPage(), 0);
}

// Collated order repeats the whole range for each copy, and uncollated order repeats each page. In
// both, only the final sheet is marked last.
TEST(PrinterSheets, CollatedAndUncollatedOrder) {
    std::vector<bool> lasts;
    EXPECT_EQ(SheetPages(1, 2, 2, true, &lasts), (std::vector<int>{1, 2, 1, 2}));
    EXPECT_EQ(lasts, (std::vector<bool>{false, false, false, true}));
    lasts.clear();
    EXPECT_EQ(SheetPages(1, 2, 2, false, &lasts), (std::vector<int>{1, 1, 2, 2}));
    EXPECT_EQ(lasts, (std::vector<bool>{false, false, false, true}));
    EXPECT_EQ(SheetPages(2, 4, 1, false), (std::vector<int>{2, 3, 4}));
    EXPECT_EQ(SheetPages(3, 3, 3, true), (std::vector<int>{3, 3, 3}));
}

// The area is 2000 x 2000. For 1000 x 500, fitting takes the smaller of 2000/1000 and 2000/500, so
// the scale is 2 and the size is 2000 x 1000. Centring then adds (2000 - 1000) / 2 = 500 to y. At
// 50% with no fit, the image is 500 x 250, centred at +750 and +875. A zero width makes that
// axis's ratio 1, so min(1, 4) = 1.
TEST(PrinterPlacement, ScaleFitAndCentre) {
    const TRect area{100, 200, 2100, 2200};  // 2000 x 2000
    struct Case {
        int32_t w, h;
        int percent;
        bool fit, center;
        TPoint origin;
        double scale;
    } cases[] = {
        {1000, 500, 100, true, false, {100, 200}, 2},       // the smaller of 2 and 4
        {1000, 500, 100, true, true, {100, 200 + 500}, 2},  // 1000 high, centred
        {1000, 500, 50, false, true, {100 + 750, 200 + 875}, 0.5},
        {0, 500, 100, true, false, {100, 200}, 1},  // no width: that axis counts as 1
        {400, 400, 100, true, false, {100, 200}, 5},
    };
    for (const Case& c : cases) {
        const TzalImagePlacement placed = PlacePageImage(area, c.w, c.h, c.percent, c.fit, c.center);
        EXPECT_EQ(placed.origin, c.origin) << c.w << "x" << c.h;
        EXPECT_DOUBLE_EQ(placed.scale, c.scale) << c.w << "x" << c.h;
    }
    // No area (opposite margins overlap): nothing is drawn, not a mirror image.
    EXPECT_EQ(PlacePageImage(TRect{500, 0, 400, 100}, 10, 10, 100, true, true).scale, 0);
    EXPECT_EQ(PlacePageImage(TRect{0, 100, 50, 100}, 10, 10, 100, false, false).scale, 0);
}

TEST_F(PrinterJob, ProgressTexts) {
    TzalPrinter printer;
    // An empty text selects the default status line, and with a single copy the label shows only
    // the page number.
    printer.ShowProgressDialog("", 3, 5, 2);
    TzalPrintProgress* window = printer.Progress();
    ASSERT_TRUE(window);
    EXPECT_TRUE(window->isModal());
    EXPECT_EQ(window->findChild<QLabel*>("lStatus")->text(), "Sending page(s) to printer");
    EXPECT_EQ(window->findChild<QLabel*>("lPageNumber")->text(), "Page 3");
    EXPECT_EQ(window->findChild<QProgressBar*>("ProgressBar")->maximum(), 4);

    printer.SetCopies(2);
    printer.SetProgressText("Busy");
    // The same window is reused and updated. With 2 copies of 5 pages, the bar spans 5 x 2 = 10
    // steps.
    printer.ShowProgressDialog(printer.ProgressText(), 3, 5, 1);
    EXPECT_EQ(printer.Progress(), window);
    EXPECT_EQ(window->findChild<QLabel*>("lStatus")->text(), "Busy");
    EXPECT_EQ(window->findChild<QLabel*>("lPageNumber")->text(), "Page 3 of 5, 2 copies");
    QProgressBar* bar = window->findChild<QProgressBar*>("ProgressBar");
    EXPECT_EQ(bar->maximum(), 10);
    EXPECT_EQ(bar->value(), 2);  // one step per sheet

    // Cancel (and Esc) only mark the job cancelled.
    window->findChild<QPushButton*>("btnCancel")->click();
    EXPECT_TRUE(printer.Cancelled());
    // A page count of 0 closes the window.
    printer.ShowProgressDialog("Finished", 0, 0, 0);
    EXPECT_FALSE(printer.Progress());

    printer.SetShowCancel(false);
    printer.ShowProgressDialog("", 1, 1, 1);
    ASSERT_TRUE(printer.Progress());
    QPushButton* cancel = printer.Progress()->findChild<QPushButton*>("btnCancel");
    EXPECT_FALSE(cancel->isEnabled());
    EXPECT_TRUE(cancel->isHidden());
    // With Cancel hidden, the window is 98 pixels high at 96 dpi and scales with its vertical dpi.
    EXPECT_EQ(printer.Progress()->height(), printer.Progress()->logicalDpiY() * 98 / 96);

    // With progress turned off, no window is made at all.
    printer.SetShowProgress(false);
    printer.ShowProgressDialog("", 1, 1, 1);
    EXPECT_FALSE(printer.Progress());
}

TEST_F(PrinterJob, PdfHoldsOneSheetPerPageAndCopy) {
    // The device's copy count is set only to check that the job puts it back.
    QPrinter& device = UsePdfPrinter(300);
    device.setCopyCount(3);
    TzalPrinter printer;
    printer.SetTitle("Job");
    AddPicture(printer, 40, 30, 1);
    AddPicture(printer, 30, 40, 2);
    AddPicture(printer, 20, 20, 3);
    struct Case {
        int from, to, copies;
        bool collate;
        int sheets;
    } cases[] = {{0, 0, 1, true, 3}, {0, 2, 2, true, 4}, {1, 2, 2, false, 4}, {2, 9, 1, true, 2}, {3, 3, 2, true, 2}};
    for (const Case& c : cases) {
        std::filesystem::remove(PdfPath());
        // Both ends are reset to 0 first, because each range writer drags the other end, so every
        // case starts from the full range.
        printer.SetToPage(0);
        printer.SetFromPage(0);
        printer.SetFromPage(c.from);
        printer.SetToPage(c.to);
        printer.SetCopies(c.copies);
        printer.SetCollate(c.collate);
        EXPECT_TRUE(printer.Print());
        EXPECT_EQ(CountPdfPages(PdfPath()), c.sheets) << c.from << ".." << c.to << " x" << c.copies;
        EXPECT_EQ(CountPdfImages(PdfPath()), c.sheets);
    }
    // Everything the job changed is put back, and nothing else is left over.
    EXPECT_EQ(device.copyCount(), 3);
    EXPECT_EQ(device.outputFileName().toStdString(), PdfPath());
    EXPECT_EQ(device.outputFormat(), QPrinter::PdfFormat);
    EXPECT_EQ(device.resolution(), 300);
    EXPECT_FALSE(printer.Progress());
    EXPECT_FALSE(printer.Printing());
    // The temporary directory holds only out.pdf, so the job leaves no stray files.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(std::filesystem::path(PdfPath()).parent_path()),
                            std::filesystem::directory_iterator()),
              1);
}

TEST_F(PrinterJob, CancelLeavesNoFileAndKeepsAnOlderOne) {
    UsePdfPrinter(300);
    TzalPrinter printer;
    for (int i = 0; i < 3; ++i) AddPicture(printer);
    const std::vector<uint8_t> older{'o', 'l', 'd'};
    // Each combination of abort mode and earlier file is tried: an older file must survive byte
    // for byte, and otherwise no file may appear.
    for (bool abort : {false, true}) {
        for (bool existing : {false, true}) {
            std::filesystem::remove(PdfPath());
            if (existing) testsupport::WriteFileBytes(PdfPath(), older);
            printer.SetAbortOnCancel(abort);
            // Cancel is clicked as soon as the progress window is there,
            // that is while the second sheet is about to be printed.
            QTimer clicker;
            // The zero-interval timer fires on every event-loop pass, which happens inside Print.
            // It clicks only once a progress window exists.
            QObject::connect(&clicker, &QTimer::timeout, [&] {
                if (printer.Progress()) printer.Progress()->CancelButton()->click();
            });
            clicker.start(0);
            EXPECT_FALSE(printer.Print());
            EXPECT_TRUE(printer.Cancelled());
            EXPECT_FALSE(printer.Progress());
            EXPECT_FALSE(printer.Printing());
            if (existing)
                EXPECT_EQ(testsupport::ReadFileBytes(PdfPath()), older);
            else
                EXPECT_FALSE(std::filesystem::exists(PdfPath()));
            EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_.path()),
                                    std::filesystem::directory_iterator()),
                      existing ? 1 : 0);
        }
    }
    // The next job starts afresh.
    EXPECT_TRUE(printer.Print());
    EXPECT_FALSE(printer.Cancelled());
    EXPECT_EQ(CountPdfPages(PdfPath()), 3);
}

namespace {

// A printer whose sheets can fail or try what a handler might do mid-job.
class ProbingPrinter : public TzalPrinter {
public:
    // Called after each sheet is drawn, with that sheet.
    std::function<void(const TzalSheet&)> onSheet;

protected:
    void PrintSheet(QPainter& painter, const TzalSheet& sheet, int from, int to) override {
        // The base class draws first, so the callback runs after the sheet is on the page.
        TzalPrinter::PrintSheet(painter, sheet, from, to);
        if (onSheet) onSheet(sheet);
    }
};

}  // namespace

TEST_F(PrinterJob, FailureAbortsTheJobAndReachesTheCaller) {
    QPrinter& device = UsePdfPrinter(300);
    device.setCopyCount(2);
    ProbingPrinter printer;
    AddPicture(printer);
    AddPicture(printer);
    // The thrown exception must reach the caller unchanged. No PDF file may remain, and the
    // device's copy count must be back at 2.
    printer.onSheet = [](const TzalSheet& sheet) {
        if (sheet.page == 2) throw std::runtime_error("disk full");
    };
    EXPECT_THROW(printer.Print(), std::runtime_error);
    EXPECT_FALSE(std::filesystem::exists(PdfPath()));
    EXPECT_EQ(device.copyCount(), 2);
    EXPECT_FALSE(printer.Progress());
    EXPECT_FALSE(printer.Printing());

    // The painter was ended: the printer takes the next job.
    printer.onSheet = nullptr;
    EXPECT_TRUE(printer.Print());
    EXPECT_EQ(CountPdfPages(PdfPath()), 2);

    // A file that cannot be made: the job does not start.
    device.setOutputFileName(QString::fromStdString(dir_.file("missing/out.pdf")));
    EXPECT_THROW(printer.Print(), EPrinter);
    EXPECT_EQ(device.copyCount(), 2);
    EXPECT_FALSE(printer.Printing());
}

TEST_F(PrinterJob, NothingThatTheJobReadsChangesWhileItRuns) {
    UsePdfPrinter(300);
    ProbingPrinter printer;
    AddPicture(printer);
    AddPicture(printer);
    int refused = 0;
    // Six calls on each of two sheets are each refused with EPagePrinter, hence 12, and the pages
    // stay untouched.
    printer.onSheet = [&](const TzalSheet&) {
        auto expectRefused = [&](const std::function<void()>& call) {
            try {
                call();
            } catch (const EPagePrinter&) {
                ++refused;
            }
        };
        expectRefused([&] { printer.Print(); });
        expectRefused([&] { printer.ClearPages(); });
        expectRefused([&] { printer.SetMarginTop(1); });
        expectRefused([&] { printer.SetOrientation(poLandscape); });
        expectRefused([&] { printer.SetFileName("x"); });
        expectRefused([&] { printer.SetUnitOfMeasurement(UM_MILLIMETER); });
    };
    EXPECT_TRUE(printer.Print());
    EXPECT_EQ(refused, 12);
    EXPECT_EQ(printer.GetPageCount(), 2);
    EXPECT_EQ(CountPdfPages(PdfPath()), 2);
    // After the job they are allowed again.
    printer.onSheet = nullptr;
    printer.ClearPages();
    EXPECT_EQ(printer.GetPageCount(), 0);
}

TEST_F(PrinterJob, OverlappingMarginsAndFreedSectionsDrawNoImage) {
    UsePdfPrinter(300);
    TzalPrinter printer;
    AddPicture(printer);
    printer.SetMarginLeft(5);
    // 5 + 5 inches exceed the 8.5-inch page, so the image area is negative. The sheet is still
    // printed, with borders on, but with no image.
    printer.SetMarginRight(5);  // 5 + 5 inches on 8.5-inch paper
    EXPECT_LT(printer.GetImageAreaWidth(), 0);
    printer.SetPageBorders({PB_TOP, PB_LEFT});
    EXPECT_TRUE(printer.Print());
    EXPECT_EQ(CountPdfPages(PdfPath()), 1);
    EXPECT_EQ(CountPdfImages(PdfPath()), 0);

    // A page that shows a section its owner has since deleted.
    printer.SetMarginRight(1);
    auto owner = MakeImage(50, 50, 24);
    TzalImage* page = printer.GetPage(0);
    // The page shows another image's section with owner count 0, so freeing the owner leaves the
    // page pointing at a freed section. The job must then write no image.
    page->AttachDIB(owner->DibHandle());
    page->SetOwnerCount(0);
    owner.reset();
    EXPECT_TRUE(printer.Print());
    EXPECT_EQ(CountPdfImages(PdfPath()), 0);
}

TEST_F(PrinterJob, PagesAndTheirEvents) {
    TzalPrinter printer;
    std::vector<int> counts;
    // The event fires after the page is appended, so the counts it sees are 1 and 2.
    printer.OnNewPage = [&](TzalPrinter* sender) { counts.push_back(sender->GetPageCount()); };
    EXPECT_EQ(printer.NewPage(), 0);
    EXPECT_EQ(printer.NewPage(), 1);
    EXPECT_EQ(counts, (std::vector<int>{1, 2}));
    EXPECT_TRUE(printer.GetPage(1)->Empty());
    // Indexes outside 0..count-1 give nullptr.
    EXPECT_EQ(printer.GetPage(2), nullptr);
    EXPECT_EQ(printer.GetPage(-1), nullptr);
    const size_t before = LiveSectionCount();
    AddPicture(printer);
    EXPECT_EQ(LiveSectionCount(), before + 1);
    printer.ClearPages();  // the pages go with their sections
    EXPECT_EQ(printer.GetPageCount(), 0);
    EXPECT_EQ(LiveSectionCount(), before);
    AddPicture(printer);
    // Loaded clears the page list.
    printer.Loaded();
    EXPECT_EQ(printer.GetPageCount(), 0);
}
