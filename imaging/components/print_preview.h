#pragma once
// TzalPrintPreview: a scrolling control that shows one page of a linked
// TzalPrinter as it will come out of the printer: a white sheet with a drop
// shadow, the margin rectangle as a dotted frame, the page border lines,
// and the page's image inside the margins at the printer's scale, fitted or
// centred as the printer is set.
//
// Use: link a printer with SetzalPrinter (the link is two-sided and both
// ends are cleared when either side goes or is relinked); the printer then
// keeps the preview up to date whenever a layout setting or a page image
// changes, and shows page 1 as soon as its first page is added. Page
// through with SetPageNumber (1-based; PageNumber reads it back), zoom with
// ZoomToPage, ZoomToWidth, ZoomToHeight or SetZoomPercent; the fit modes
// are worked out again on every resize.
//
// Sizes on screen come from the paint box's pixels per inch and the style's
// scroll-bar extent; SetScreenMetrics fixes them (tests).
//
// The page view shows the current page's section without owning or
// copying it; it is emptied before the printer frees its pages, and it
// paints nothing once the section is gone.
#include "imaging/components/image_ctrl.h"
#include "platform/gdi_types.h"

#include <QScrollArea>

#include <optional>

class TzalPrinter;
class QPainter;

namespace components {
// System colours: the shadow and the face of three-dimensional elements.
using platform::clBtnFace;
using platform::clBtnShadow;
}  // namespace components

enum TZoomMode : uint8_t { ZM_WHOLEPAGE, ZM_PAGEWIDTH, ZM_PAGEHEIGHT, ZM_PERCENT };
// Where the scroll position is put after a layout change.
enum TZoomPos : uint8_t { ZP_TOPLEFT, ZP_TOPCENTER, ZP_CENTER };
enum TPreviewAxis : uint8_t { AX_X, AX_Y };

// The screen figures the preview converts with.
struct TzalScreenMetrics {
    int pixelsPerInchX = 96;
    int pixelsPerInchY = 96;
    int vertScrollBarWidth = 17;
    int horzScrollBarHeight = 17;
};

class TzalPrintPreview : public QScrollArea {
    Q_OBJECT
public:
    explicit TzalPrintPreview(QWidget* parent = nullptr);
    ~TzalPrintPreview() override;

    // After a form has set the properties.
    virtual void Loaded();

    TzalPrinter* zalPrinter() const { return printer_; }
    void SetzalPrinter(TzalPrinter* printer);

    platform::TColor ShadowColor() const { return shadowColor_; }
    void SetShadowColor(platform::TColor value);
    int ShadowOffset() const { return shadowOffset_; }
    void SetShadowOffset(int value);
    bool ShowMargins() const { return showMargins_; }
    void SetShowMargins(bool value);
    // The background around the sheet.
    platform::TColor Color() const { return color_; }
    void SetColor(platform::TColor value);

    // Zoom in percent of the page's physical size.
    int ZoomPercent() const { return zoomPercent_; }
    // Switches to percent mode; 0 or below is ignored.
    void SetZoomPercent(int value);
    void ZoomToPage();
    void ZoomToWidth();
    void ZoomToHeight();
    TZoomMode ZoomMode() const { return zoomMode_; }
    TZoomPos ZoomPos() const { return zoomPos_; }
    void SetZoomPos(TZoomPos value) { zoomPos_ = value; }
    // False while a zoom runs, so that the size changes it causes do not re-enter it.
    bool LayoutEnabled() const { return layoutEnabled_; }

    // Zero-based current page.
    int PageIndex() const { return pageIndex_; }
    // PageIndex + 1, or -1 without a printer.
    int PageNumber() const;
    // A number inside the page list shows that page; below 0 empties the
    // view; anything else changes nothing.
    void SetPageNumber(int value);

    // Scroll ranges, scroll position and the page view's bounds and scale.
    void UpdateLayout();
    void SetPageCenter(bool value);
    void SetPageFit(bool value);
    // Repaints the whole control.
    void Invalidate();

    // Conversions for the current printer and screen.
    double GetPrinterScreenRatio(TPreviewAxis axis) const;
    int UnitsToScreenPx(TPreviewAxis axis, double value) const;
    int UnitsToZoomPx(TPreviewAxis axis, double value) const;
    int GetPageWidthPx() const;
    int GetPageHeightPx() const;

    TzalScreenMetrics ScreenMetrics() const;
    // nullopt goes back to the widget's own figures.
    void SetScreenMetrics(std::optional<TzalScreenMetrics> metrics);

    QWidget* PaintBox() const;
    TzalImageCtrl* PageView() const;

protected:
    void resizeEvent(QResizeEvent* event) override;
    // Scroll bars coming and going change the visible area the sheet is centred in.
    bool viewportEvent(QEvent* event) override;
    // Paints the sheet, its shadow, the margin frame and the border lines
    // (the page view above it draws the image).
    virtual void PaintPage(QPainter& painter);

private:
    friend class TzalPrinter;
    class PaintArea;
    class PageImageView;

    void ClearPageView();
    void PageViewChanged();
    void ShowPage(TzalImage& page);
    void SetRanges(int horizontal, int vertical);
    void PlacePageView();
    void ScalePageView();
    void ScrollTo(int horizontal, int vertical);
    // Sets the zoom at which the page's extent along axis fills the box.
    void ZoomToFit(TPreviewAxis axis);
    // The visible area without scroll bars: what a fit has to fill.
    QSize ClientSize() const;
    QColor ScreenColor(platform::TColor color) const;

    TzalPrinter* printer_ = nullptr;
    PaintArea* paintBox_;
    PageImageView* pageView_;
    std::optional<TzalScreenMetrics> metrics_;
    platform::TColor shadowColor_ = components::clBtnShadow;
    int shadowOffset_ = 5;
    bool showMargins_ = true;
    platform::TColor color_ = components::clBtnFace;
    TZoomMode zoomMode_ = ZM_WHOLEPAGE;
    int zoomPercent_ = 25;
    TZoomPos zoomPos_ = ZP_TOPLEFT;
    int pageIndex_ = 0;
    bool layoutEnabled_ = true;
    QSize range_;
};
