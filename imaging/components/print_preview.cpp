/*
 * The preview control paints the sheet and places the page image over it. Inside the scroll area,
 * a PaintArea calls PaintPage to draw the background, the sheet, its shadow, the margin frame and
 * the border lines. A PageImageView child sits inside the margins and shows the current page's
 * section, which it borrows from the printer. UpdateLayout sizes the scroll range from the zoomed
 * page plus shadow and outline, scrolls as zoomPos_ says, then places and scales the page view.
 * Zoom calls hold layoutEnabled_ off through LayoutPause, so the resizes they cause do not start
 * another fit; resizeEvent runs the fit mode again.
 */
#include "imaging/components/print_preview.h"

#include "imaging/components/pen.h"
#include "imaging/components/printer.h"
#include "imaging/components/system_printer.h"
#include "platform/dib_section.h"
#include "platform/gdi_paint.h"
#include "platform/rounding.h"

#include <QPainter>
#include <QResizeEvent>
#include <QScrollBar>
#include <QStyle>

#include <algorithm>
#include <climits>
#include <cmath>

using namespace platform;

namespace {

constexpr double kMillimetresPerInch = 25.4;
constexpr int kScrollStep = 16;
constexpr TColor kMarginFrameColor = 0xC0C0C0;

// NaN gives 0, and values beyond the int range are clamped before rounding, so the cast can never
// overflow.
int RoundToInt(double v) {
    if (std::isnan(v)) return 0;
    return int(Round(std::clamp(v, double(INT_MIN), double(INT_MAX))));
}

// This truncates instead of rounding, so a fitted zoom percent never ends up larger than the room
// it was worked out for.
int TruncToInt(double v) {
    if (std::isnan(v)) return 0;
    return int(Trunc(std::clamp(v, double(INT_MIN), double(INT_MAX))));
}

// Keeps the layout from re-entering a zoom through the size changes the
// zoom makes; nested zooms leave it off until the outermost one ends.
class LayoutPause {
public:
    // The constructor saves the current flag and clears it, and the destructor puts back the saved
    // value. An inner pause therefore restores false, and only the outermost one restores true.
    explicit LayoutPause(bool& enabled) : enabled_(enabled), saved_(enabled) { enabled = false; }
    ~LayoutPause() { enabled_ = saved_; }

private:
    bool& enabled_;
    bool saved_;
};

}  // namespace

// The scrolled surface: the sheet is painted here, the page view lies on it.
class TzalPrintPreview::PaintArea : public QWidget {
public:
    explicit PaintArea(TzalPrintPreview* owner) : owner_(owner) { setObjectName("PaintBox"); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        owner_->PaintPage(painter);
    }
    // SetRanges resizes the box, and the page view's position depends on the box's size, so the
    // view has to be placed again here.
    void resizeEvent(QResizeEvent*) override { owner_->PlacePageView(); }

private:
    TzalPrintPreview* owner_;
};

// Shows the current page's section without owning it; once the section
// is gone (its owner freed it) there is nothing left to paint.
class TzalPrintPreview::PageImageView : public TzalImageCtrl {
public:
    explicit PageImageView(QWidget* parent) : TzalImageCtrl(parent) { setObjectName("PageView"); }

    void Empty() {
        if (image_) image_->Clear();
        update();
    }

protected:
    void Paint() override {
        // A non-empty image whose handle is no longer a DIB section paints nothing. An empty image
        // still goes through the base painting.
        if (image_ && !image_->Empty() && !IsDIBSection(image_->DibHandle())) return;
        TzalImageCtrl::Paint();
    }
};

TzalPrintPreview::TzalPrintPreview(QWidget* parent) : QScrollArea(parent) {
    setObjectName("zalPrintPreview");
    // The page view starts with no area and only gets bounds from PlacePageView once a printer is
    // linked.
    resize(89, 115);
    horizontalScrollBar()->setSingleStep(kScrollStep);
    verticalScrollBar()->setSingleStep(kScrollStep);
    paintBox_ = new PaintArea(this);
    setWidget(paintBox_);  // the scroll area owns it
    // The scroll area must not size the box to the viewport. SetRanges sizes it so that the range
    // can be larger than the visible area.
    setWidgetResizable(false);
    pageView_ = new PageImageView(paintBox_);
    pageView_->setGeometry(0, 0, 0, 0);
}

// Unlinking here empties the view and clears the printer's pointer back to this preview.
TzalPrintPreview::~TzalPrintPreview() { SetzalPrinter(nullptr); }

QWidget* TzalPrintPreview::PaintBox() const { return paintBox_; }
TzalImageCtrl* TzalPrintPreview::PageView() const { return pageView_; }

void TzalPrintPreview::Loaded() {
    // The printer clamps its margins again and updates this layout before the preview does its own
    // layout and repaint.
    if (printer_) printer_->PrinterChanged();
    UpdateLayout();
    Invalidate();
}

// Link

void TzalPrintPreview::SetzalPrinter(TzalPrinter* printer) {
    // Relinking the same printer returns at once and leaves the view untouched. With an old link,
    // the view is emptied before the link is cut.
    if (printer == printer_) return;
    if (printer_) {
        ClearPageView();
        printer_->SetPreviewLink(nullptr);
        printer_ = nullptr;
    }
    if (printer) {
        // A printer keeps only one preview, so any other preview is unlinked first, and that also
        // clears the printer's side of its link.
        if (TzalPrintPreview* previous = printer->Preview()) previous->SetzalPrinter(nullptr);
        printer_ = printer;
        printer->SetPreviewLink(this);
        // The view takes the printer's placement and its first page at once.
        pageView_->SetCenter(printer->ImageCenter());
        pageView_->SetScaleToFit(printer->ImageFitToPage());
        pageIndex_ = 0;
        // Page 1 is shown only when pages already exist. Otherwise NewPage shows it when the first
        // page is added.
        if (printer->GetPageCount() > 0) SetPageNumber(1);
    }
    UpdateLayout();
    Invalidate();
}

// Pages

int TzalPrintPreview::PageNumber() const { return printer_ ? pageIndex_ + 1 : -1; }

void TzalPrintPreview::SetPageNumber(int value) {
    if (!printer_) return;
    // Only 1..count shows a page, and pageIndex_ moves even when that page is null or empty. Zero
    // or a number past the count changes nothing: with 3 pages, SetPageNumber(4) leaves the index
    // and the view as they were.
    if (value >= 1 && value <= printer_->GetPageCount()) {
        pageIndex_ = value - 1;
        TzalImage* page = printer_->GetPage(pageIndex_);
        if (page && !page->Empty())
            ShowPage(*page);
        else
            ClearPageView();
    } else if (value < 0) {
        ClearPageView();
    }
}

void TzalPrintPreview::ShowPage(TzalImage& page) {
    // The view is hidden while the section is swapped, so no half-set image is painted. The scale
    // is applied before it shows again.
    pageView_->hide();
    // A change in the view reaches the printer through PageViewChanged, which clamps the margins
    // again and lays out the preview.
    pageView_->OnChange = [this](TzalImageCtrl*) { PageViewChanged(); };
    TzalImage* view = pageView_->Image();
    view->AttachDIB(page.DibHandle());
    view->SetOwnerCount(0);  // the page keeps its section
    view->SetTransparentColor(page.TransparentColor());
    view->SetTransparent(page.Transparent());
    ScalePageView();
    pageView_->show();
    pageView_->update();
}

void TzalPrintPreview::ClearPageView() { pageView_->Empty(); }

void TzalPrintPreview::PageViewChanged() {
    if (printer_) printer_->PrinterChanged();
}

void TzalPrintPreview::SetPageCenter(bool value) {
    // UpdateLayout places and scales again; ScalePageView leaves the scale alone while fitting.
    pageView_->SetCenter(value);
    UpdateLayout();
}

void TzalPrintPreview::SetPageFit(bool value) {
    pageView_->SetScaleToFit(value);
    UpdateLayout();
}

// Properties

void TzalPrintPreview::SetShadowColor(TColor value) {
    // These setters return early on an unchanged value. A colour only needs a repaint; the shadow
    // offset also changes the scroll range.
    if (value == shadowColor_) return;
    shadowColor_ = value;
    Invalidate();
}

void TzalPrintPreview::SetShadowOffset(int value) {
    if (value == shadowOffset_) return;
    shadowOffset_ = value;
    UpdateLayout();
    Invalidate();
}

void TzalPrintPreview::SetShowMargins(bool value) {
    if (value == showMargins_) return;
    showMargins_ = value;
    Invalidate();
}

void TzalPrintPreview::SetColor(TColor value) {
    if (value == color_) return;
    color_ = value;
    Invalidate();
}

void TzalPrintPreview::Invalidate() {
    // Both the paint box and the viewport are updated, covering the sheet and whatever part of the
    // viewport the box does not cover.
    paintBox_->update();
    viewport()->update();
}

TzalScreenMetrics TzalPrintPreview::ScreenMetrics() const {
    // Figures fixed by SetScreenMetrics take priority. Otherwise the paint box's logical dpi is
    // used, with the style's scroll-bar extent for both bars.
    if (metrics_) return *metrics_;
    TzalScreenMetrics m;
    m.pixelsPerInchX = paintBox_->logicalDpiX();
    m.pixelsPerInchY = paintBox_->logicalDpiY();
    const int bar = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
    m.vertScrollBarWidth = bar;
    m.horzScrollBarHeight = bar;
    return m;
}

void TzalPrintPreview::SetScreenMetrics(std::optional<TzalScreenMetrics> metrics) {
    metrics_ = metrics;
    // Every screen size depends on these figures, so the layout is redone.
    UpdateLayout();
    Invalidate();
}

QColor TzalPrintPreview::ScreenColor(TColor color) const {
    // System colours follow the desktop's palette.
    return ToQColor(color);
}

// Conversions

double TzalPrintPreview::GetPrinterScreenRatio(TPreviewAxis axis) const {
    // This is printer dots per screen pixel along the axis. A 600 dpi printer on a 96 dpi screen
    // gives 6.25. It falls back to 1 without a printer or with a non-positive dpi.
    const auto printer = components::SystemPrinterMetrics();
    if (!printer) return 1;
    const TzalScreenMetrics screen = ScreenMetrics();
    const int printerDpi = axis == AX_X ? printer->dpiX : printer->dpiY;
    const int screenDpi = axis == AX_X ? screen.pixelsPerInchX : screen.pixelsPerInchY;
    if (printerDpi <= 0 || screenDpi <= 0) return 1;
    return double(printerDpi) / screenDpi;
}

int TzalPrintPreview::UnitsToScreenPx(TPreviewAxis axis, double value) const {
    // Millimetres are turned into inches first. For example, 210 mm on a 96 dpi screen is about
    // 8.27 in, which gives 794 px. Without a printer the value counts as inches.
    if (printer_ && printer_->UnitOfMeasurement() == UM_MILLIMETER) value /= kMillimetresPerInch;
    const TzalScreenMetrics screen = ScreenMetrics();
    return RoundToInt(value * (axis == AX_X ? screen.pixelsPerInchX : screen.pixelsPerInchY));
}

int TzalPrintPreview::UnitsToZoomPx(TPreviewAxis axis, double value) const {
    // The zoom is applied after rounding to screen pixels: 794 px at 50% gives 397.
    return RoundToInt(UnitsToScreenPx(axis, value) * double(zoomPercent_) / 100);
}

namespace {
bool Millimetres(const TzalPrinter* printer) {
    return printer && printer->UnitOfMeasurement() == UM_MILLIMETER;
}
}  // namespace

// With printer metrics, the physical width in dots is scaled by the zoom and divided by the ratio.
// 5100 dots at 600 dpi on a 96 dpi screen at 100% gives 816 px. Without metrics, it uses letter
// width (8.5 in) or A4 width (210 mm).
int TzalPrintPreview::GetPageWidthPx() const {
    if (const auto printer = components::SystemPrinterMetrics())
        return RoundToInt(double(printer->physicalWidth) * zoomPercent_ / GetPrinterScreenRatio(AX_X) / 100);
    return RoundToInt(UnitsToScreenPx(AX_X, Millimetres(printer_) ? 210 : 8.5) * double(zoomPercent_) / 100);
}

int TzalPrintPreview::GetPageHeightPx() const {
    // This works like the width: the height in printer dots, or the default 11 in or 297 mm at
    // screen resolution.
    if (const auto printer = components::SystemPrinterMetrics())
        return RoundToInt(double(printer->physicalHeight) * zoomPercent_ / GetPrinterScreenRatio(AX_Y) / 100);
    return RoundToInt(UnitsToScreenPx(AX_Y, Millimetres(printer_) ? 297 : 11) * double(zoomPercent_) / 100);
}

// Layout

QSize TzalPrintPreview::ClientSize() const { return maximumViewportSize(); }

void TzalPrintPreview::SetRanges(int horizontal, int vertical) {
    // Negative ranges count as 0. range_ is kept so that viewportEvent can apply it again when the
    // visible area changes.
    range_ = QSize(std::max(horizontal, 0), std::max(vertical, 0));
    // The surface fills the visible area at least, so the sheet can sit in its middle.
    const QSize visible = viewport()->size();
    paintBox_->resize(std::max(visible.width(), range_.width()), std::max(visible.height(), range_.height()));
}

void TzalPrintPreview::ScrollTo(int horizontal, int vertical) {
    // The scroll bars clamp each value to their range, so negative centring offsets end up at 0.
    horizontalScrollBar()->setValue(horizontal);
    verticalScrollBar()->setValue(vertical);
}

void TzalPrintPreview::UpdateLayout() {
    const int s = shadowOffset_;
    // The range is the page plus the shadow on both sides plus 2 px of outline. For an 816 x 1056
    // page with shadow 5, that is 828 x 1068.
    SetRanges(GetPageWidthPx() + 2 * s + 2, GetPageHeightPx() + 2 * s + 2);
    const QSize client = viewport()->size();
    switch (zoomPos_) {
    case ZP_TOPLEFT: ScrollTo(0, 0); break;
    case ZP_TOPCENTER: ScrollTo((range_.width() - client.width()) / 2, 0); break;
    case ZP_CENTER:
        ScrollTo((range_.width() - client.width()) / 2, (range_.height() - client.height()) / 2);
        break;
    }
    PlacePageView();
    ScalePageView();
}

void TzalPrintPreview::ScalePageView() {
    // One scale for both axes, as the printer has.
    if (printer_ && !pageView_->ScaleToFit())
        pageView_->SetScale(zoomPercent_ / 100.0 * (printer_->ImageScale() / 100.0) /
                            GetPrinterScreenRatio(AX_X));
}

void TzalPrintPreview::PlacePageView() {
    if (!printer_) {
        pageView_->setGeometry(0, 0, 0, 0);
        return;
    }
    // The sheet is centred in the box the same way PaintPage centres it. The view is inset by the
    // zoomed margins: in a 900 px box an 816 px page starts at 42, and a 0.25 in margin at 100%
    // (24 px) puts the view at 66.
    const int w = GetPageWidthPx(), h = GetPageHeightPx();
    const int left = UnitsToZoomPx(AX_X, printer_->MarginLeft());
    const int top = UnitsToZoomPx(AX_Y, printer_->MarginTop());
    const int width = w - UnitsToZoomPx(AX_X, printer_->MarginRight()) - left;
    const int height = h - UnitsToZoomPx(AX_Y, printer_->MarginBottom()) - top;
    // Margins that overlap leave no area, not a negative one.
    pageView_->setGeometry((paintBox_->width() - w) / 2 + left, (paintBox_->height() - h) / 2 + top,
                           std::max(width, 0), std::max(height, 0));
}

void TzalPrintPreview::resizeEvent(QResizeEvent* event) {
    // The base handler runs first. While a zoom is paused nothing else happens. The fit modes are
    // worked out again for the new size, while percent mode only repaints.
    QScrollArea::resizeEvent(event);
    if (!layoutEnabled_) return;
    UpdateLayout();
    switch (zoomMode_) {
    case ZM_WHOLEPAGE: ZoomToPage(); break;
    case ZM_PAGEWIDTH: ZoomToWidth(); break;
    case ZM_PAGEHEIGHT: ZoomToHeight(); break;
    case ZM_PERCENT: Invalidate(); break;
    }
}

bool TzalPrintPreview::viewportEvent(QEvent* event) {
    // When scroll bars come or go, the viewport resizes. The stored range is applied again so the
    // box keeps filling the visible area.
    if (event->type() == QEvent::Resize) SetRanges(range_.width(), range_.height());
    return QScrollArea::viewportEvent(event);
}

// Zoom

void TzalPrintPreview::SetZoomPercent(int value) {
    // Zero or below is ignored. The range drops to 0 first so the scroll bars go away before the
    // layout is redone at the new zoom. The percent mode set here is overwritten by the fit
    // methods that call this.
    if (value <= 0) return;
    LayoutPause pause(layoutEnabled_);
    SetRanges(0, 0);
    zoomPercent_ = value;
    UpdateLayout();
    zoomMode_ = ZM_PERCENT;
    Invalidate();
}

void TzalPrintPreview::ZoomToPage() {
    LayoutPause pause(layoutEnabled_);
    SetRanges(0, 0);
    const QSize client = ClientSize();
    // The page is relatively wider than the box: w / h > cw / ch, without dividing.
    if (int64_t(GetPageWidthPx()) * client.height() > int64_t(client.width()) * GetPageHeightPx())
        ZoomToWidth();
    else
        ZoomToHeight();
    // This is set last, replacing the mode that ZoomToWidth or ZoomToHeight just set.
    zoomMode_ = ZM_WHOLEPAGE;
}

void TzalPrintPreview::ZoomToWidth() {
    ZoomToFit(AX_X);
    zoomMode_ = ZM_PAGEWIDTH;
}

void TzalPrintPreview::ZoomToHeight() {
    ZoomToFit(AX_Y);
    zoomMode_ = ZM_PAGEHEIGHT;
}

void TzalPrintPreview::ZoomToFit(TPreviewAxis axis) {
    LayoutPause pause(layoutEnabled_);
    SetRanges(0, 0);
    if (!printer_) {
        // Without a printer, the zoom falls back to 25%.
        SetZoomPercent(25);
        return;
    }
    const bool x = axis == AX_X;
    const QSize client = ClientSize();
    const TzalScreenMetrics screen = ScreenMetrics();
    // Room is left for the other scroll bar, the shadow and the outline.
    const int room = (x ? client.width() - screen.vertScrollBarWidth : client.height() - screen.horzScrollBarHeight) -
                     2 * shadowOffset_ - 2;
    const double extent = x ? printer_->GetPageWidth() : printer_->GetPageHeight();
    if (components::SystemPrinterMetrics()) {
        const int pagePx = x ? printer_->UnitsToPixelsX(extent) : printer_->UnitsToPixelsY(extent);
        // The extent is measured in printer dots and scaled back to screen pixels through the
        // ratio. For 8.5 in at 600 dpi (5100 dots) with ratio 6.25, the zoom is 871 * 100 * 6.25 /
        // 5100 = 106.7, which truncates to 106. A non-positive page size leaves the zoom
        // unchanged.
        if (pagePx > 0) SetZoomPercent(TruncToInt(room * 100.0 * GetPrinterScreenRatio(axis) / pagePx));
    } else {
        // Without a printer the sheet is drawn at screen resolution, so
        // the fit is measured there too.
        const int pagePx = UnitsToScreenPx(axis, extent);
        // An 816 px page in 871 px of room also gives 106%.
        if (pagePx > 0) SetZoomPercent(TruncToInt(room * 100.0 / pagePx));
    }
}

// Painting

void TzalPrintPreview::PaintPage(QPainter& painter) {
    painter.fillRect(paintBox_->rect(), ScreenColor(color_));
    const int w = GetPageWidthPx(), h = GetPageHeightPx();
    // This centring matches PlacePageView, so the page view sits inside the margins of this sheet.
    const int l = (paintBox_->width() - w) / 2, t = (paintBox_->height() - h) / 2;
    const int r = l + w, b = t + h;
    const int s = shadowOffset_;
    // The shadow is two strips offset by s: one along the right edge from t + s down to b + s, and
    // one along the bottom from l + s.
    if (s > 0) {
        const QColor shadow = ScreenColor(shadowColor_);
        painter.setPen(GdiPen(shadow));
        painter.setBrush(shadow);
        GdiRectangle(painter, TRect{r, t + s, r + s, b + s});
        GdiRectangle(painter, TRect{l + s, b, r, b + s});
    }
    painter.setPen(GdiPen(Qt::black));
    painter.setBrush(Qt::white);
    GdiRectangle(painter, TRect{l, t, r, b});
    if (!printer_) return;

    // These are the margin edges on screen: the sheet edges moved inwards by the zoomed margins.
    const int ml = l + UnitsToZoomPx(AX_X, printer_->MarginLeft());
    const int mt = t + UnitsToZoomPx(AX_Y, printer_->MarginTop());
    const int mr = r - UnitsToZoomPx(AX_X, printer_->MarginRight());
    const int mb = b - UnitsToZoomPx(AX_Y, printer_->MarginBottom());
    // Opposite margins that overlap leave no margin rectangle to draw around.
    if (mr <= ml || mb <= mt) return;
    if (showMargins_) {
        components::TPen frame;
        frame.SetColor(kMarginFrameColor);
        frame.SetStyle(components::psDot);
        // The frame lies one pixel outside the margin rectangle, so it does not cover the edge
        // pixels of the page view.
        components::DrawFrame(painter, QRect(ml - 1, mt - 1, mr - ml + 2, mb - mt + 2), frame);
    }

    const TPageBorders borders = printer_->PageBorders();
    if (borders.Empty()) return;
    // The borders sit outside the margin rectangle by the zoomed border offset, and the top and
    // bottom lines reach across to the left and right lines.
    const int ox = UnitsToZoomPx(AX_X, printer_->PageBorderOffset());
    const int oy = UnitsToZoomPx(AX_Y, printer_->PageBorderOffset());
    const QColor color = ToQColor(printer_->PageBorderColor());
    // The border width in screen pixels, not zoomed and whatever the
    // printer's resolution: the printer widens its pen with its dots per
    // inch, which on screen would give bars many times the width shown.
    painter.setPen(GdiPen(color, printer_->PageBorderWidth()));
    if (borders.Contains(PB_TOP)) GdiLine(painter, ml - ox, mt - oy, mr + ox, mt - oy);
    if (borders.Contains(PB_BOTTOM)) GdiLine(painter, ml - ox, mb + oy, mr + ox, mb + oy);
    if (borders.Contains(PB_LEFT)) GdiLine(painter, ml - ox, mt - oy, ml - ox, mb + oy);
    if (borders.Contains(PB_RIGHT)) GdiLine(painter, mr + ox, mt - oy, mr + ox, mb + oy);
}
