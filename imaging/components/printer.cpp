// TzalPrinter: the page list, the paper geometry and the property writers.
// The print loop is in printer_job.cpp.
#include "imaging/components/printer.h"

#include "imaging/components/print_preview.h"
#include "imaging/components/print_progress.h"
#include "imaging/components/system_printer.h"
#include "platform/rounding.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace {

constexpr double kMillimetresPerInch = 25.4;
// Without a printer: letter paper in inches, A4 in millimetres, 300 dpi.
constexpr int kDefaultDpi = 300;

struct DefaultPaper {
    double width, height, gutter, printableWidth, printableHeight;
};
constexpr DefaultPaper kLetterInches{8.5, 11, 0.25, 8, 10.5};
constexpr DefaultPaper kA4Millimetres{210, 297, 6, 198, 284};

constexpr char kMarginWhilePrinting[] = "Cannot change margin while printing!";
constexpr char kOrientationWhilePrinting[] = "Cannot change orientation while printing!";
constexpr char kFileNameWhilePrinting[] = "Cannot change file name while printing!";
constexpr char kClearWhilePrinting[] = "Cannot clear pages while printing!";

}  // namespace

TzalImage* TzalPrintPageList::Items(int index) const {
    // An index outside 0..Count-1 gives nullptr instead of failing.
    if (index < 0 || index >= Count()) return nullptr;
    return pages_[size_t(index)].get();
}

TzalImage* TzalPrintPageList::Add() {
    // The list owns each page. A returned pointer stays valid until the list is replaced.
    pages_.push_back(std::make_unique<TzalImage>());
    return pages_.back().get();
}

void ForEachSheet(int from, int to, int copies, bool collate,
                  const std::function<bool(const TzalSheet&)>& visit) {
    // One loop serves both orders: the outer counter runs over copies when
    // collated and over pages otherwise.
    const int outerCount = collate ? copies : to - from + 1;
    const int innerCount = collate ? to - from + 1 : copies;
    for (int outer = 0; outer < outerCount; ++outer) {
        for (int inner = 0; inner < innerCount; ++inner) {
            const int page = from + (collate ? inner : outer);
            const bool last = outer == outerCount - 1 && inner == innerCount - 1;
            if (!visit(TzalSheet{page, last})) return;
        }
    }
}

TzalPrinter::TzalPrinter(QObject* owner) : QObject(owner), pages_(std::make_unique<TzalPrintPageList>()) {
    // The margins start at the gutters. constructing_ is cleared only at the end, so
    // SetUnitOfMeasurement does not convert margins until construction is done.
    SetTitle(QString());
    SetOrientation(poPortrait);
    for (Side side : {kTop, kBottom, kLeft, kRight}) SetMargin(side, Gutter(side));
    constructing_ = false;
}

TzalPrinter::~TzalPrinter() {
    // The preview lets go of its page view before the pages go.
    if (preview_) preview_->SetzalPrinter(nullptr);
}

void TzalPrinter::Loaded() { ClearPages(); }

void TzalPrinter::RefuseWhilePrinting(const char* message) const {
    // While a job is printing, this throws EPagePrinter with the given message.
    if (printing_) throw EPagePrinter(message);
}

void TzalPrinter::RefreshPreview() {
    if (!preview_) return;
    preview_->UpdateLayout();
    preview_->Invalidate();
}

// Pages

int TzalPrinter::NewPage() {
    TzalImage* page = pages_->Add();
    // Every page change is routed to PageImageChanged. Adding the first page makes a linked
    // preview show page 1. The index returned is zero-based.
    page->OnChange = [this](TzalImage* sender) { PageImageChanged(sender); };
    const int index = pages_->Count() - 1;
    if (index == 0 && preview_) preview_->SetPageNumber(1);
    if (OnNewPage) OnNewPage(this);
    return index;
}

void TzalPrinter::PageImageChanged(TzalImage* /*sender*/) {
    // The view shares the page's section, which a change may have replaced.
    if (preview_) preview_->SetPageNumber(preview_->PageNumber());
}

TzalImage* TzalPrinter::GetPage(int index) const { return pages_->Items(index); }

int TzalPrinter::GetPageCount() const { return pages_->Count(); }

void TzalPrinter::ClearPages() {
    RefuseWhilePrinting(kClearWhilePrinting);
    // The view is emptied before replacing the list frees the old pages and their sections, so the
    // view is not left holding a freed handle.
    if (preview_) preview_->ClearPageView();
    pages_ = std::make_unique<TzalPrintPageList>();
    if (preview_) preview_->Invalidate();
}

// Geometry

int TzalPrinter::DpiX() const {
    const auto metrics = components::SystemPrinterMetrics();
    // Without a printer, or with a non-positive dpi, 300 dpi is used.
    return metrics && metrics->dpiX > 0 ? metrics->dpiX : kDefaultDpi;
}

int TzalPrinter::DpiY() const {
    const auto metrics = components::SystemPrinterMetrics();
    return metrics && metrics->dpiY > 0 ? metrics->dpiY : kDefaultDpi;
}

double TzalPrinter::ToUnits(int pixels, int dpi) const {
    // 600 px at 300 dpi is 2 in, or 50.8 mm.
    const double inches = double(pixels) / dpi;
    return unit_ == UM_MILLIMETER ? inches * kMillimetresPerInch : inches;
}

// 25.4 mm at 300 dpi gives 300 px. A NaN value gives 0.
int TzalPrinter::ToPixels(double value, int dpi) const {
    const double inches = unit_ == UM_MILLIMETER ? value / kMillimetresPerInch : value;
    const double pixels = inches * dpi;
    if (std::isnan(pixels)) return 0;
    // Held inside the int range so that no margin or offset can overflow.
    return int(platform::Round(std::clamp(pixels, double(INT_MIN), double(INT_MAX))));
}

int TzalPrinter::UnitsToPixelsX(double value) const { return ToPixels(value, DpiX()); }
int TzalPrinter::UnitsToPixelsY(double value) const { return ToPixels(value, DpiY()); }
double TzalPrinter::PixelsToUnitsX(int pixels) const { return ToUnits(pixels, DpiX()); }
double TzalPrinter::PixelsToUnitsY(int pixels) const { return ToUnits(pixels, DpiY()); }

namespace {
const DefaultPaper& Defaults(TUnitOfMeasurement unit) {
    return unit == UM_MILLIMETER ? kA4Millimetres : kLetterInches;
}
}  // namespace

double TzalPrinter::DeviceFigure(int components::TzalPrinterMetrics::*figure, bool horizontal,
                                 double fallback) const {
    // The member given by pointer is read from the printer's metrics and turned into units with
    // the axis dpi. Without a printer, the default paper figure in the current unit is returned.
    const auto m = components::SystemPrinterMetrics();
    if (!m) return fallback;
    const int dpi = horizontal ? m->dpiX : m->dpiY;
    return ToUnits((*m).*figure, dpi > 0 ? dpi : kDefaultDpi);
}

using components::TzalPrinterMetrics;

double TzalPrinter::GetPageWidth() const {
    return DeviceFigure(&TzalPrinterMetrics::physicalWidth, true, Defaults(unit_).width);
}

double TzalPrinter::GetPageHeight() const {
    return DeviceFigure(&TzalPrinterMetrics::physicalHeight, false, Defaults(unit_).height);
}

double TzalPrinter::GetLeftGutter() const {
    return DeviceFigure(&TzalPrinterMetrics::offsetX, true, Defaults(unit_).gutter);
}

double TzalPrinter::GetTopGutter() const {
    return DeviceFigure(&TzalPrinterMetrics::offsetY, false, Defaults(unit_).gutter);
}

double TzalPrinter::GetPrintableWidth() const {
    // With symmetric gutters, the right gutter equals the left one, so the printable width is the
    // page minus the left gutter twice: letter gives 8.5 - 0.25 - 0.25 = 8.
    if (symetricGutter_) return GetPageWidth() - GetLeftGutter() - GetRightGutter();
    return DeviceFigure(&TzalPrinterMetrics::printableWidth, true, Defaults(unit_).printableWidth);
}

double TzalPrinter::GetPrintableHeight() const {
    if (symetricGutter_) return GetPageHeight() - GetTopGutter() - GetBottomGutter();
    return DeviceFigure(&TzalPrinterMetrics::printableHeight, false, Defaults(unit_).printableHeight);
}

double TzalPrinter::GetRightGutter() const {
    if (symetricGutter_) return GetLeftGutter();
    // What is left of the page after the printable width and the left gutter. Default letter gives
    // 8.5 - 8 - 0.25 = 0.25, and A4 gives 210 - 198 - 6 = 6.
    return GetPageWidth() - GetPrintableWidth() - GetLeftGutter();
}

double TzalPrinter::GetBottomGutter() const {
    if (symetricGutter_) return GetTopGutter();
    // For A4 without a printer, this gives 297 - 284 - 6 = 7 mm.
    return GetPageHeight() - GetPrintableHeight() - GetTopGutter();
}

// Margins are measured from the paper edge, so taking off the gutter gives pixels into the
// printable area. A 1 in margin with a 0.25 in gutter at 300 dpi gives 225.
int TzalPrinter::LeftMarginPx() const { return UnitsToPixelsX(MarginLeft() - GetLeftGutter()); }
int TzalPrinter::RightMarginPx() const { return UnitsToPixelsX(MarginRight() - GetRightGutter()); }
int TzalPrinter::TopMarginPx() const { return UnitsToPixelsY(MarginTop() - GetTopGutter()); }
int TzalPrinter::BottomMarginPx() const { return UnitsToPixelsY(MarginBottom() - GetBottomGutter()); }

namespace {
// A result outside the int range gives 0.
int AreaOrZero(int64_t pixels) { return pixels < INT_MIN || pixels > INT_MAX ? 0 : int(pixels); }
}  // namespace

int TzalPrinter::GetImageAreaWidth() const {
    // This is computed in 64 bits: printable width in pixels less both margin offsets.
    return AreaOrZero(int64_t(UnitsToPixelsX(GetPrintableWidth())) - LeftMarginPx() - RightMarginPx());
}

int TzalPrinter::GetImageAreaHeight() const {
    return AreaOrZero(int64_t(UnitsToPixelsY(GetPrintableHeight())) - TopMarginPx() - BottomMarginPx());
}

double TzalPrinter::Gutter(Side side) const {
    switch (side) {
    case kTop: return GetTopGutter();
    case kBottom: return GetBottomGutter();
    case kLeft: return GetLeftGutter();
    case kRight: return GetRightGutter();
    }
    // An unknown side counts as having no gutter.
    return 0;
}

void TzalPrinter::PrinterChanged() {
    // Each margin goes through the writer again so it is clamped against the current paper and
    // gutters, for example after an orientation change.
    for (Side side : {kTop, kBottom, kLeft, kRight}) SetMargin(side, margins_[side]);
    if (preview_) preview_->UpdateLayout();
}

// Writers

void TzalPrinter::SetMargin(Side side, double value) {
    RefuseWhilePrinting(kMarginWhilePrinting);
    const bool vertical = side == kTop || side == kBottom;
    const Side across = side == kTop ? kBottom : side == kBottom ? kTop : side == kLeft ? kRight : kLeft;
    const double own = Gutter(side), opposite = Gutter(across);
    const double extent = vertical ? GetPageHeight() : GetPageWidth();
    if (std::isnan(value)) value = own;  // a value that is no number is no margin
    // The lower bound is the side's own gutter, unless forceMargin_ allows any value from 0 up.
    // The upper bound is the extent less the opposite gutter. For letter in inches, left 0.1
    // becomes 0.25 and left 9 becomes 8.25; with force, 0.1 stays but -1 still becomes 0.25.
    if (value < own && !(forceMargin_ && value >= 0))
        value = own;
    else if (value > extent - opposite)
        value = extent - opposite;
    margins_[side] = value;
    RefreshPreview();
}

void TzalPrinter::SetMarginTop(double value) { SetMargin(kTop, value); }
void TzalPrinter::SetMarginBottom(double value) { SetMargin(kBottom, value); }
void TzalPrinter::SetMarginLeft(double value) { SetMargin(kLeft, value); }
void TzalPrinter::SetMarginRight(double value) { SetMargin(kRight, value); }

void TzalPrinter::SetUnitOfMeasurement(TUnitOfMeasurement value) {
    if (value == unit_) return;
    RefuseWhilePrinting(kMarginWhilePrinting);
    auto convert = [value](double v) {
        return value == UM_MILLIMETER ? v * kMillimetresPerInch : v / kMillimetresPerInch;
    };
    // The old margins are saved before unit_ changes, because the gutters they are clamped against
    // are read in the new unit. During construction only the unit is switched.
    double old[4];
    std::copy(std::begin(margins_), std::end(margins_), old);
    unit_ = value;
    if (constructing_) return;
    // Through the writers, so that they are clamped against the gutters in the new unit.
    for (Side side : {kTop, kBottom, kLeft, kRight}) SetMargin(side, convert(old[side]));
    // The border offset is converted like the margins (1 in becomes 25.4 mm) but is not clamped.
    pageBorderOffset_ = convert(pageBorderOffset_);
    PrinterChanged();
}

void TzalPrinter::SetFileName(const QString& value) {
    RefuseWhilePrinting(kFileNameWhilePrinting);
    // Leading and trailing white space is dropped.
    fileName_ = value.trimmed();
}

void TzalPrinter::SetImageCenter(bool value) {
    // The linked preview takes the new setting and lays itself out again.
    imageCenter_ = value;
    if (preview_) preview_->SetPageCenter(value);
}

void TzalPrinter::SetImageFitToPage(bool value) {
    imageFitToPage_ = value;
    if (preview_) preview_->SetPageFit(value);
}

void TzalPrinter::SetImageScale(uint16_t value) {
    imageScale_ = value;
    RefreshPreview();
}

TPrinterOrientation TzalPrinter::Orientation() const {
    // Without a printer, the orientation reads as portrait, and SetOrientation changes nothing
    // after its printing check.
    if (!components::PrinterPresent()) return poPortrait;
    return components::SystemPrinter().pageLayout().orientation() == QPageLayout::Landscape ? poLandscape
                                                                                           : poPortrait;
}

void TzalPrinter::SetOrientation(TPrinterOrientation value) {
    RefuseWhilePrinting(kOrientationWhilePrinting);
    if (!components::PrinterPresent()) return;
    components::SystemPrinter().setPageOrientation(value == poLandscape ? QPageLayout::Landscape
                                                                        : QPageLayout::Portrait);
    RefreshPreview();
}

void TzalPrinter::SetPageBorders(TPageBorders value) {
    pageBorders_ = value;
    RefreshPreview();
}

void TzalPrinter::SetSymetricGutter(bool value) {
    if (value == symetricGutter_) return;
    symetricGutter_ = value;
    RefreshPreview();
}

QString TzalPrinter::Title() const { return components::SystemPrinter().docName(); }

void TzalPrinter::SetTitle(const QString& value) {
    if (components::PrinterPresent()) components::SystemPrinter().setDocName(value);
}

void TzalPrinter::SetFromPage(int value) {
    // From and to stay ordered by pulling the other bound along. With 1..3, SetFromPage(5) gives
    // 5..5; SetToPage(2) after that gives 2..2.
    fromPage_ = value;
    if (value > toPage_) toPage_ = value;
}

void TzalPrinter::SetToPage(int value) {
    toPage_ = value;
    if (value < fromPage_) fromPage_ = value;
}

// This only sets the flag; nothing is stopped here.
void TzalPrinter::CancelClick() { cancelled_ = true; }
