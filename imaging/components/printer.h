#pragma once
// TzalPrinter: prints a list of pages, one image each, on the system
// printer (components::SystemPrinter). It describes the paper in inches or
// millimetres (sheet size, the printer's unprintable edges called gutters,
// four margins, border lines around the margin rectangle), places each
// page's image at a scale, fitted to or centred in the area inside the
// margins, and runs the job over a page range and a number of copies,
// collated or not, with a progress window that can cancel it. A linked
// TzalPrintPreview (print_preview.h) is refreshed whenever a setting that
// changes the layout is written.
//
// Without a printer every geometry function gives its default (letter paper
// in inches, A4 in millimetres, 300 dots per inch).
//
// Errors: Print throws EPrinter when there is no printer or the document
// cannot be started or finished; whatever else goes wrong during a job
// (an event handler that throws, memory) reaches the caller of Print too,
// after the job was aborted. A cancelled job makes Print return false.
// Either way no half-written file is left behind and the printer's copy
// count is restored. While a job runs, Print, ClearPages and the writers of
// the margins, the orientation and FileName throw EPagePrinter.
#include "imaging/components/system_printer.h"
#include "imaging/model/image.h"
#include "imaging/model/image_types.h"
#include "platform/gdi_types.h"

#include <QObject>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <vector>

class QPainter;
class TzalPrintPreview;
class TzalPrintProgress;

struct EPrinter : std::runtime_error {
    using std::runtime_error::runtime_error;
};
struct EPagePrinter : EPrinter {
    using EPrinter::EPrinter;
};
// Ends a job the user cancelled; Print catches it.
struct ECancelPrinting : EPagePrinter {
    using EPagePrinter::EPagePrinter;
};

enum TUnitOfMeasurement : uint8_t { UM_INCH, UM_MILLIMETER };
enum TPageBorder : uint8_t { PB_TOP, PB_BOTTOM, PB_LEFT, PB_RIGHT };
using TPageBorders = TzalSet<TPageBorder>;
enum TPrinterOrientation : uint8_t { poPortrait, poLandscape };

// The pages in page order (index 0 is page 1). The list owns its page
// images and, through them, the sections they own.
class TzalPrintPageList {
public:
    int Count() const { return int(pages_.size()); }
    // nullptr for an index outside the list.
    TzalImage* Items(int index) const;
    TzalImage* Add();

private:
    std::vector<std::unique_ptr<TzalImage>> pages_;
};

// One sheet of a job: which page, and whether it is the job's last sheet.
struct TzalSheet {
    int page = 0;
    bool last = false;
    friend bool operator==(const TzalSheet&, const TzalSheet&) = default;
};

// The sheets of pages from..to (1-based) in copies copies: collated, every
// page of a copy before the next copy; otherwise each page's copies
// together. Stops early when visit returns false.
void ForEachSheet(int from, int to, int copies, bool collate,
                  const std::function<bool(const TzalSheet&)>& visit);

// Where a page's image goes inside the area within the margins (printer
// pixels): its top-left corner and its scale. Scale 0 (nothing to draw)
// when the area is empty.
struct TzalImagePlacement {
    platform::TPoint origin;
    double scale = 0;
};
TzalImagePlacement PlacePageImage(const platform::TRect& area, int32_t imageWidth, int32_t imageHeight,
                                  int scalePercent, bool fitToPage, bool center);

class TzalPrinter : public QObject {
    Q_OBJECT
public:
    using TNotifyEvent = std::function<void(TzalPrinter* sender)>;

    // Sets the system printer's orientation to portrait and its job title
    // to empty, as a new component does.
    explicit TzalPrinter(QObject* owner = nullptr);
    ~TzalPrinter() override;

    // After a form has set the properties: starts with no pages.
    virtual void Loaded();

    TNotifyEvent OnNewPage;

    // Pages
    // Appends an empty page for the caller to fill; returns its zero-based
    // index. The first page is shown by a linked preview at once.
    int NewPage();
    // The page by zero-based index; nullptr outside the list.
    TzalImage* GetPage(int index) const;
    int GetPageCount() const;
    // Empties the preview's page view first, then frees every page.
    void ClearPages();
    const TzalPrintPageList& Pages() const { return *pages_; }

    // Paper geometry in the current unit.
    double GetPageWidth() const;
    double GetPageHeight() const;
    double GetLeftGutter() const;
    double GetTopGutter() const;
    double GetRightGutter() const;
    double GetBottomGutter() const;
    double GetPrintableWidth() const;
    double GetPrintableHeight() const;

    // Units to printer pixels (rounded, held inside the int range) and back.
    int UnitsToPixelsX(double value) const;
    int UnitsToPixelsY(double value) const;
    double PixelsToUnitsX(int pixels) const;
    double PixelsToUnitsY(int pixels) const;
    // The margins measured from the printable area, in printer pixels.
    int LeftMarginPx() const;
    int RightMarginPx() const;
    int TopMarginPx() const;
    int BottomMarginPx() const;
    // The area inside the margins in printer pixels (0 when it cannot be
    // told in an int; negative when opposite margins overlap).
    int GetImageAreaWidth() const;
    int GetImageAreaHeight() const;
    // After another printer or paper was chosen: clamps the margins against
    // the new gutters and relayouts the preview.
    void PrinterChanged();

    // Printing
    // Prints FromPage..ToPage; true when the job ended or there was nothing
    // to print, false when it was cancelled.
    bool Print();
    // The progress window's Cancel button.
    void CancelClick();
    bool Cancelled() const { return cancelled_; }
    bool Printing() const { return printing_; }
    // The progress window while a job shows one.
    TzalPrintProgress* Progress() const { return progress_.get(); }
    // Updates (creating on first use) or, with ShowProgress off or the text
    // "Finished", closes the progress window.
    void ShowProgressDialog(const QString& text, int page, int toPage, int fromPage);

    // 1-based; 0 means the first or the last page.
    int FromPage() const { return fromPage_; }
    void SetFromPage(int value);
    int ToPage() const { return toPage_; }
    void SetToPage(int value);

    TzalPrintPreview* Preview() const { return preview_; }

    // Published properties
    TUnitOfMeasurement UnitOfMeasurement() const { return unit_; }
    void SetUnitOfMeasurement(TUnitOfMeasurement value);
    bool AbortOnCancel() const { return abortOnCancel_; }
    void SetAbortOnCancel(bool value) { abortOnCancel_ = value; }
    bool Collate() const { return collate_; }
    void SetCollate(bool value) { collate_ = value; }
    int Copies() const { return copies_; }
    void SetCopies(int value) { copies_ = value <= 0 ? 1 : value; }
    QString FileName() const { return fileName_; }
    void SetFileName(const QString& value);
    bool ForceMargin() const { return forceMargin_; }
    void SetForceMargin(bool value) { forceMargin_ = value; }
    bool ImageCenter() const { return imageCenter_; }
    void SetImageCenter(bool value);
    bool ImageFitToPage() const { return imageFitToPage_; }
    void SetImageFitToPage(bool value);
    uint16_t ImageScale() const { return imageScale_; }
    void SetImageScale(uint16_t value);
    double MarginTop() const { return margins_[kTop]; }
    void SetMarginTop(double value);
    double MarginBottom() const { return margins_[kBottom]; }
    void SetMarginBottom(double value);
    double MarginLeft() const { return margins_[kLeft]; }
    void SetMarginLeft(double value);
    double MarginRight() const { return margins_[kRight]; }
    void SetMarginRight(double value);
    // The system printer's; portrait and unchangeable without a printer.
    TPrinterOrientation Orientation() const;
    void SetOrientation(TPrinterOrientation value);
    platform::TColor PageBorderColor() const { return pageBorderColor_; }
    void SetPageBorderColor(platform::TColor value) { pageBorderColor_ = value; }
    double PageBorderOffset() const { return pageBorderOffset_; }
    void SetPageBorderOffset(double value) { pageBorderOffset_ = value; }
    TPageBorders PageBorders() const { return pageBorders_; }
    void SetPageBorders(TPageBorders value);
    // Line width per 300 dots per inch of the printer.
    int PageBorderWidth() const { return pageBorderWidth_; }
    void SetPageBorderWidth(int value) { pageBorderWidth_ = value; }
    // The progress window's status line; empty gives the standard text.
    QString ProgressText() const { return progressText_; }
    void SetProgressText(const QString& value) { progressText_ = value; }
    bool ShowCancel() const { return showCancel_; }
    void SetShowCancel(bool value) { showCancel_ = value; }
    bool ShowProgress() const { return showProgress_; }
    void SetShowProgress(bool value) { showProgress_ = value; }
    bool SymetricGutter() const { return symetricGutter_; }
    void SetSymetricGutter(bool value);
    // The system printer's job title.
    QString Title() const;
    void SetTitle(const QString& value);

protected:
    // Prints one sheet of a job; from and to are the job's page range.
    virtual void PrintSheet(QPainter& painter, const TzalSheet& sheet, int from, int to);

private:
    friend class TzalPrintPreview;
    class Job;

    enum Side { kTop, kBottom, kLeft, kRight };
    // The preview's side of the two-way link.
    void SetPreviewLink(TzalPrintPreview* preview) { preview_ = preview; }
    void PageImageChanged(TzalImage* sender);
    void RefreshPreview();
    double Gutter(Side side) const;
    void SetMargin(Side side, double value);
    void RefuseWhilePrinting(const char* message) const;
    double ToUnits(int pixels, int dpi) const;
    // A figure of the system printer in the current unit, or fallback
    // without a printer.
    double DeviceFigure(int components::TzalPrinterMetrics::*figure, bool horizontal, double fallback) const;
    int ToPixels(double value, int dpi) const;
    int DpiX() const;
    int DpiY() const;

    // The print loop (printer_job.cpp).
    void DrawPageImage(QPainter& painter, TzalImage& image);
    void BlankMargins(QPainter& painter);
    void DrawPageBorders(QPainter& painter);

    TzalPrintPreview* preview_ = nullptr;
    std::unique_ptr<TzalPrintProgress> progress_;
    std::unique_ptr<TzalPrintPageList> pages_;
    bool cancelled_ = false;
    bool printing_ = false;
    bool constructing_ = true;
    int fromPage_ = 0;
    int toPage_ = 0;
    int progressStep_ = 0;

    // Fixed for the job: printable area and margin rectangle in printer pixels.
    struct Frame {
        int width = 0, height = 0;
        int left = 0, top = 0, right = 0, bottom = 0;
    } frame_;

    TUnitOfMeasurement unit_ = UM_INCH;
    bool abortOnCancel_ = false;
    bool collate_ = true;
    int copies_ = 1;
    QString fileName_;
    bool forceMargin_ = false;
    bool imageCenter_ = false;
    bool imageFitToPage_ = false;
    uint16_t imageScale_ = 100;
    double margins_[4] = {0, 0, 0, 0};
    platform::TColor pageBorderColor_ = platform::clBlack;
    double pageBorderOffset_ = 0;
    TPageBorders pageBorders_;
    int pageBorderWidth_ = 2;
    QString progressText_;
    bool showCancel_ = true;
    bool showProgress_ = true;
    bool symetricGutter_ = false;
};
