#include "common/image_fixtures.h"
#include "components/print_fixtures.h"
#include "imaging/components/print_preview.h"
#include "imaging/components/printer.h"

#include <QScrollBar>

using namespace platform;
using testsupport::MakeImage;
using testsupport::PrinterTest;

namespace {

constexpr TzalScreenMetrics kScreen96{96, 96, 17, 17};

// A preview without a frame, so that its client area is its size.
struct Preview {
    TzalPrintPreview control;
    TzalPrinter printer;
    explicit Preview(int width = 500, int height = 700) {
        control.setFrameShape(QFrame::NoFrame);
        control.SetScreenMetrics(kScreen96);
        control.resize(width, height);
        control.SetzalPrinter(&printer);
        control.show();  // hidden widgets get their resize events only when shown
    }
    QImage Grab() { return control.PaintBox()->grab().toImage().convertToFormat(QImage::Format_RGB32); }
    // The sheet's top-left corner in the paint box.
    QPoint Sheet() {
        return QPoint((control.PaintBox()->width() - control.GetPageWidthPx()) / 2,
                      (control.PaintBox()->height() - control.GetPageHeightPx()) / 2);
    }
    // The top-left corner of the area inside the margins.
    QPoint MarginCorner() {
        return Sheet() + QPoint(control.UnitsToZoomPx(AX_X, printer.MarginLeft()),
                                control.UnitsToZoomPx(AX_Y, printer.MarginTop()));
    }
};

TzalImage* AddSolidPage(TzalPrinter& printer, int w, int h, TColor color) {
    TzalImage* page = printer.GetPage(printer.NewPage());
    auto picture = MakeImage(w, h, 24);
    picture->FillRGB(color);
    page->Assign(picture.get());
    return page;
}

}  // namespace

using PrintPreview = PrinterTest;

TEST_F(PrintPreview, FitsAndZoomsOnAPrinter) {
    UsePdfPrinter(600);  // letter: 5100 printer pixels wide, ratio 6.25 on a 96 dpi screen
    Preview p(500, 700);
    EXPECT_DOUBLE_EQ(p.control.GetPrinterScreenRatio(AX_X), 6.25);
    p.control.ZoomToWidth();
    EXPECT_EQ(p.control.ZoomPercent(), 57);  // Trunc((500 - 17 - 10 - 2) x 100 x 6.25 / 5100)
    EXPECT_EQ(p.control.ZoomMode(), ZM_PAGEWIDTH);

    p.control.resize(300, 300);
    p.control.SetZoomPercent(50);
    EXPECT_EQ(p.control.ZoomMode(), ZM_PERCENT);
    EXPECT_EQ(p.control.GetPageWidthPx(), 408);
    EXPECT_EQ(p.control.GetPageHeightPx(), 528);
    // The scrolled surface: the sheet, its shadow on both sides and a pixel each.
    EXPECT_EQ(p.control.PaintBox()->size(), QSize(420, 540));
    EXPECT_EQ(p.control.horizontalScrollBar()->maximum() + p.control.viewport()->width(), 420);

    for (int bad : {0, -5}) {
        p.control.SetZoomPercent(bad);
        EXPECT_EQ(p.control.ZoomPercent(), 50);
    }
    // The page view scales like the printer: zoom x image scale / ratio.
    AddSolidPage(p.printer, 10, 10, 0);
    p.printer.SetImageScale(200);
    EXPECT_DOUBLE_EQ(p.control.PageView()->Scale(), 0.5 * 2 / 6.25);
}

TEST_F(PrintPreview, WholePageFollowsTheBoxShape) {
    UsePdfPrinter(600);
    Preview p(900, 300);  // wider than the page: the height decides
    p.control.ZoomToPage();
    EXPECT_EQ(p.control.ZoomMode(), ZM_WHOLEPAGE);
    EXPECT_EQ(p.control.ZoomPercent(), int((300 - 17 - 12) * 100 * 6.25 / 6600));
    p.control.resize(300, 900);  // taller: the width decides, again on resize
    EXPECT_EQ(p.control.ZoomMode(), ZM_WHOLEPAGE);
    EXPECT_EQ(p.control.ZoomPercent(), int((300 - 17 - 12) * 100 * 6.25 / 5100));

    // A box with no room keeps the zoom it had; nothing divides by zero.
    const int before = p.control.ZoomPercent();
    p.control.resize(0, 0);
    for (auto zoom : {&TzalPrintPreview::ZoomToPage, &TzalPrintPreview::ZoomToWidth, &TzalPrintPreview::ZoomToHeight})
        (p.control.*zoom)();
    EXPECT_EQ(p.control.ZoomPercent(), before);
    p.Grab();
}

TEST_F(PrintPreview, WithoutAPrinterTheSheetIsAtScreenSize) {
    Preview p(400, 400);
    EXPECT_DOUBLE_EQ(p.control.GetPrinterScreenRatio(AX_Y), 1);
    p.control.SetZoomPercent(100);
    EXPECT_EQ(p.control.GetPageWidthPx(), 816);  // 8.5 inches at 96 dpi
    p.printer.SetUnitOfMeasurement(UM_MILLIMETER);
    EXPECT_EQ(p.control.GetPageHeightPx(), 1123);  // 297 mm
    // The width fit measures the sheet at screen size too, so it fits.
    p.control.ZoomToWidth();
    EXPECT_LE(p.control.GetPageWidthPx() + 17 + 12, 400);
    EXPECT_GT(p.control.GetPageWidthPx() + 17 + 12, 390);

    TzalPrintPreview unlinked;
    unlinked.ZoomToWidth();
    EXPECT_EQ(unlinked.ZoomPercent(), 25);
    EXPECT_EQ(unlinked.PageNumber(), -1);
}

TEST_F(PrintPreview, SheetShadowMarginsAndBorders) {
    Preview p(1000, 1200);
    p.control.SetShadowColor(RGB(0, 0, 255));
    p.control.SetZoomPercent(100);
    p.printer.SetMarginLeft(1);
    p.printer.SetMarginTop(1);
    p.printer.SetPageBorderColor(RGB(255, 0, 0));
    p.printer.SetPageBorderWidth(1);
    p.printer.SetPageBorderOffset(0.1);
    p.printer.SetPageBorders({PB_TOP, PB_LEFT});
    QImage shot = p.Grab();
    const QPoint sheet = p.Sheet(), inner = p.MarginCorner();
    const int right = sheet.x() + p.control.GetPageWidthPx();
    EXPECT_EQ(inner, sheet + QPoint(96, 96));
    EXPECT_EQ(shot.pixel(sheet + QPoint(1, 1)), 0xFFFFFFFFu);      // the sheet
    EXPECT_EQ(shot.pixel(sheet), 0xFF000000u);                     // its outline
    EXPECT_EQ(shot.pixel(right + 2, sheet.y() + 7), 0xFF0000FFu);  // the shadow
    // The dotted margin frame just outside the margins, every other pixel.
    auto frameDots = [&](const QImage& image, QPoint corner) {
        int dots = 0;
        for (int x = 10; x < 30; ++x) dots += image.pixel(corner + QPoint(x, -1)) == 0xFFC0C0C0u;
        return dots;
    };
    EXPECT_EQ(frameDots(shot, inner), 10);
    // Borders 0.1 inch outside the margins: Round(9.6) = 10 pixels.
    EXPECT_EQ(shot.pixel(inner + QPoint(20, -10)), 0xFFFF0000u);
    EXPECT_EQ(shot.pixel(inner + QPoint(20, -9)), 0xFFFFFFFFu);
    EXPECT_EQ(shot.pixel(inner + QPoint(-10, 20)), 0xFFFF0000u);
    EXPECT_EQ(shot.pixel(inner + QPoint(-11, 20)), 0xFFFFFFFFu);

    p.control.SetShadowOffset(0);
    p.control.SetShowMargins(false);
    shot = p.Grab();
    EXPECT_NE(shot.pixel(p.Sheet() + QPoint(p.control.GetPageWidthPx() + 2, 7)), 0xFF0000FFu);
    EXPECT_EQ(frameDots(shot, p.MarginCorner()), 0);
}

TEST_F(PrintPreview, BorderPenIsTheBorderWidthAtAnyPrinterResolution) {
    for (int dpi : {300, 600, 1200}) {
        SCOPED_TRACE(dpi);
        UsePdfPrinter(dpi);
        Preview p(600, 800);
        p.control.SetZoomPercent(25);
        p.printer.SetPageBorderColor(RGB(255, 0, 0));
        p.printer.SetPageBorderWidth(3);
        p.printer.SetPageBorders({PB_LEFT, PB_TOP});
        const QImage shot = p.Grab();
        const QPoint inner = p.MarginCorner();
        const int ox = p.control.UnitsToZoomPx(AX_X, p.printer.PageBorderOffset());
        const int oy = p.control.UnitsToZoomPx(AX_Y, p.printer.PageBorderOffset());
        int across = 0, above = 0;
        for (int x = inner.x() - ox - 10; x < inner.x() + 10; ++x) across += shot.pixel(x, inner.y() + 30) == 0xFFFF0000u;
        for (int y = inner.y() - oy - 10; y < inner.y() + 10; ++y) above += shot.pixel(inner.x() + 30, y) == 0xFFFF0000u;
        EXPECT_EQ(across, 3);
        EXPECT_EQ(above, 3);
        // The lines end at the corner they share, give or take the pen's round end.
        EXPECT_NE(shot.pixel(inner.x() - ox - 3, inner.y() - oy), 0xFFFF0000u);
        EXPECT_NE(shot.pixel(inner.x() - ox, inner.y() - oy - 3), 0xFFFF0000u);
    }
}

TEST_F(PrintPreview, ShowsPagesWithoutOwningThem) {
    Preview p(1000, 1200);
    p.control.SetZoomPercent(100);
    TzalImage* first = AddSolidPage(p.printer, 100, 60, RGB(255, 0, 0));
    TzalImage* second = AddSolidPage(p.printer, 30, 30, RGB(0, 255, 0));
    AddSolidPage(p.printer, 30, 30, RGB(0, 0, 255));
    // The first page is shown as soon as it is filled, in place and uncopied.
    TzalImage* shown = p.control.PageView()->Image();
    EXPECT_EQ(p.control.PageNumber(), 1);
    EXPECT_EQ(shown->DibHandle(), first->DibHandle());
    EXPECT_EQ(shown->OwnerCount(), 0);
    QImage shot = p.Grab();
    const QPoint inner = p.MarginCorner();
    EXPECT_EQ(shot.pixel(inner + QPoint(1, 1)), 0xFFFF0000u);
    EXPECT_EQ(shot.pixel(inner + QPoint(99, 59)), 0xFFFF0000u);
    EXPECT_EQ(shot.pixel(inner + QPoint(101, 1)), 0xFFFFFFFFu);

    p.control.SetPageNumber(2);
    EXPECT_EQ(shown->DibHandle(), second->DibHandle());
    for (int ignored : {0, 4}) {
        p.control.SetPageNumber(ignored);
        EXPECT_EQ(p.control.PageNumber(), 2);
        EXPECT_EQ(shown->DibHandle(), second->DibHandle());
    }
    // A page that changes its section is shown again at once.
    second->SetWidth(50);
    EXPECT_EQ(shown->DibHandle(), second->DibHandle());
    EXPECT_EQ(shown->Width(), 50);
    p.control.SetPageNumber(-1);
    EXPECT_TRUE(shown->Empty());
    EXPECT_EQ(p.control.PageNumber(), 2);

    // Clearing the pages empties the view before the sections go.
    p.control.SetPageNumber(1);
    const size_t live = LiveSectionCount();
    p.printer.ClearPages();
    EXPECT_TRUE(p.control.PageView()->Image()->Empty());
    EXPECT_EQ(LiveSectionCount(), live - 3);
    p.Grab();
}

TEST_F(PrintPreview, FreedSectionIsNeverRead) {
    Preview p(600, 800);
    TzalImage* page = AddSolidPage(p.printer, 40, 40, RGB(255, 0, 0));
    auto owner = MakeImage(40, 40, 24);
    owner->FillRGB(RGB(255, 0, 0));
    page->AttachDIB(owner->DibHandle());
    page->SetOwnerCount(0);
    owner.reset();  // the page's section is gone behind its back
    const QImage shot = p.Grab();  // the address sanitizer watches this read
    EXPECT_NE(shot.pixel(p.MarginCorner() + QPoint(2, 2)), 0xFFFF0000u);
}

TEST_F(PrintPreview, PrinterSettingsReachThePageView) {
    UsePdfPrinter(600);
    Preview p(600, 800);
    p.control.SetZoomPercent(50);
    p.printer.SetMarginLeft(1);
    p.printer.SetMarginRight(2);
    p.printer.SetMarginTop(1.5);
    const QRect bounds = p.control.PageView()->geometry();
    EXPECT_EQ(bounds.topLeft(), p.MarginCorner());
    EXPECT_EQ(bounds.width(), p.control.GetPageWidthPx() - p.control.UnitsToZoomPx(AX_X, 1) -
                                  p.control.UnitsToZoomPx(AX_X, 2));
    p.printer.SetImageCenter(true);
    EXPECT_TRUE(p.control.PageView()->Center());
    p.printer.SetImageFitToPage(true);
    EXPECT_TRUE(p.control.PageView()->ScaleToFit());
    p.printer.SetImageFitToPage(false);
    EXPECT_FALSE(p.control.PageView()->ScaleToFit());

    // Opposite margins that overlap leave an empty view, and no frame.
    p.printer.SetMarginLeft(5);
    p.printer.SetMarginRight(5);
    EXPECT_TRUE(p.control.PageView()->geometry().isEmpty());
    const QImage shot = p.Grab();
    EXPECT_EQ(shot.pixel(p.MarginCorner() + QPoint(-1, 10)), 0xFFFFFFFFu);
}

TEST_F(PrintPreview, LinkIsTwoSided) {
    auto printer = std::make_unique<TzalPrinter>();
    auto other = std::make_unique<TzalPrinter>();
    auto preview = std::make_unique<TzalPrintPreview>();
    AddSolidPage(*printer, 10, 10, 0);
    printer->SetImageCenter(true);
    preview->SetzalPrinter(printer.get());
    EXPECT_EQ(printer->Preview(), preview.get());
    EXPECT_TRUE(preview->PageView()->Center());
    EXPECT_FALSE(preview->PageView()->Image()->Empty());

    // Relinked: the old printer lets go, and the view drops the old page.
    preview->SetzalPrinter(other.get());
    EXPECT_EQ(printer->Preview(), nullptr);
    EXPECT_EQ(other->Preview(), preview.get());
    EXPECT_TRUE(preview->PageView()->Image()->Empty());

    // A printer linked to a second preview leaves the first.
    TzalPrintPreview second;
    second.SetzalPrinter(other.get());
    EXPECT_EQ(preview->zalPrinter(), nullptr);
    EXPECT_EQ(other->Preview(), &second);

    // Either side going clears the other.
    preview->SetzalPrinter(printer.get());
    printer.reset();
    EXPECT_EQ(preview->zalPrinter(), nullptr);
    EXPECT_EQ(preview->PageNumber(), -1);
    EXPECT_TRUE(preview->PageView()->Image()->Empty());
    {
        TzalPrintPreview shortLived;
        shortLived.SetzalPrinter(other.get());
    }
    EXPECT_EQ(other->Preview(), nullptr);
    EXPECT_EQ(second.zalPrinter(), nullptr);
}
