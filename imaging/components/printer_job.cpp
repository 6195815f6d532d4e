// TzalPrinter's print loop: one job on the system printer, page by page,
// with its progress window, cancel and clean-up.
#include "imaging/components/print_progress.h"
#include "imaging/components/printer.h"
#include "imaging/components/system_printer.h"
#include "platform/dib_section.h"
#include "platform/gdi_paint.h"
#include "platform/rounding.h"
#include "platform/temp_beside.h"

#include <QCoreApplication>
#include <QFile>
#include <QLabel>
#include <QPainter>
#include <QPrinter>
#include <QProgressBar>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <unistd.h>

using namespace platform;

namespace {

constexpr char kCancelled[] = "Printing Cancelled";
constexpr char kNoPrinter[] = "No printer is installed.";
constexpr char kPrintWhilePrinting[] = "Cannot print while printing!";
constexpr char kCannotStart[] = "The printer cannot start the document.";
constexpr char kCannotFinish[] = "The printer cannot finish the document.";
constexpr char kStandardStatus[] = "Sending page(s) to printer";

int ClampToInt(int64_t v) { return int(std::clamp<int64_t>(v, INT_MIN, INT_MAX)); }

}  // namespace

// Everything one job changes on the printer and the component, put back by
// the destructor whatever ends the job. A job that writes a file writes it
// beside the target and puts it in place only when the document is
// complete, so a cancelled or failed job leaves no half-written file (and
// an older file of that name intact).
class TzalPrinter::Job {
public:
    Job(TzalPrinter& owner, QPrinter& printer) : owner_(owner), printer_(printer) {
        savedCopies_ = printer.copyCount();
        printer.setCopyCount(1);  // the loop makes the copies
        owner.printing_ = true;
    }

    ~Job() {
        Discard(true);
        if (!target_.isEmpty()) printer_.setOutputFileName(target_);
        owner_.progress_.reset();
        printer_.setCopyCount(savedCopies_);
        owner_.printing_ = false;
    }

    Job(const Job&) = delete;
    Job& operator=(const Job&) = delete;

    QPainter& Begin() {
        if (printer_.outputFormat() == QPrinter::PdfFormat && !printer_.outputFileName().isEmpty()) {
            target_ = printer_.outputFileName();
            int fd = -1;
            staged_ = QString::fromStdString(MakeTempBeside(target_.toStdString(), fd));
            if (fd >= 0) ::close(fd);
            if (staged_.isEmpty()) throw EPrinter(kCannotStart);
            printer_.setOutputFileName(staged_);
        }
        if (!painter_.begin(&printer_)) throw EPrinter(kCannotStart);
        return painter_;
    }

    void NewPage() {
        if (!printer_.newPage()) throw EPrinter(kCannotFinish);
    }

    void Finish() {
        if (!painter_.end()) throw EPrinter(kCannotFinish);
        if (staged_.isEmpty()) return;
        if (std::rename(QFile::encodeName(staged_).constData(), QFile::encodeName(target_).constData()) != 0)
            throw EPrinter(kCannotFinish);
        staged_.clear();
    }

    // Ends an unfinished job. A file is thrown away; a printer is told to
    // drop the job when abortDevice is set, otherwise the pages already
    // sent are printed.
    void Discard(bool abortDevice) {
        if (painter_.isActive()) {
            if (staged_.isEmpty() && abortDevice) printer_.abort();
            painter_.end();
        }
        if (!staged_.isEmpty()) {
            QFile::remove(staged_);
            staged_.clear();
        }
    }

private:
    TzalPrinter& owner_;
    QPrinter& printer_;
    QPainter painter_;
    int savedCopies_ = 1;
    QString target_;  // the file the printer was told to write, if any
    QString staged_;  // the file being written in its place
};

bool TzalPrinter::Print() {
    RefuseWhilePrinting(kPrintWhilePrinting);
    const int count = GetPageCount();
    if (count == 0) return true;
    if (!components::PrinterPresent()) throw EPrinter(kNoPrinter);
    // A range below 1 means the whole list, like 0.
    const int from = fromPage_ > 0 ? std::min(fromPage_, count) : 1;
    const int to = toPage_ > 0 ? std::min(toPage_, count) : count;

    Job job(*this, components::SystemPrinter());
    cancelled_ = false;
    try {
        QPainter& painter = job.Begin();
        frame_.width = UnitsToPixelsX(GetPrintableWidth());
        frame_.height = UnitsToPixelsY(GetPrintableHeight());
        frame_.left = LeftMarginPx();
        frame_.top = TopMarginPx();
        frame_.right = ClampToInt(int64_t(frame_.left) + GetImageAreaWidth());
        frame_.bottom = ClampToInt(int64_t(frame_.top) + GetImageAreaHeight());
        ForEachSheet(from, to, copies_, collate_, [&](const TzalSheet& sheet) {
            PrintSheet(painter, sheet, from, to);
            if (!sheet.last) job.NewPage();
            return true;
        });
        job.Finish();
    } catch (const ECancelPrinting&) {
        job.Discard(abortOnCancel_);
        return false;
    } catch (...) {
        job.Discard(true);
        throw;
    }
    return true;
}

void TzalPrinter::PrintSheet(QPainter& painter, const TzalSheet& sheet, int from, int to) {
    // A click on Cancel is seen only when the pending messages run.
    if (showProgress_ && showCancel_) QCoreApplication::processEvents();
    if (cancelled_) throw ECancelPrinting(kCancelled);
    ShowProgressDialog(progressText_, sheet.page, to, from);
    if (TzalImage* image = GetPage(sheet.page - 1)) DrawPageImage(painter, *image);
    BlankMargins(painter);
    DrawPageBorders(painter);
}

TzalImagePlacement PlacePageImage(const TRect& area, int32_t imageWidth, int32_t imageHeight,
                                  int scalePercent, bool fitToPage, bool center) {
    TzalImagePlacement placed;
    const int64_t areaWidth = int64_t(area.Right) - area.Left, areaHeight = int64_t(area.Bottom) - area.Top;
    // Opposite margins that overlap leave no room; a negative scale would mirror the image.
    if (areaWidth <= 0 || areaHeight <= 0) return placed;
    placed.scale = scalePercent / 100.0;
    if (fitToPage) {
        const double sx = imageWidth != 0 ? double(areaWidth) / imageWidth : 1.0;
        const double sy = imageHeight != 0 ? double(areaHeight) / imageHeight : 1.0;
        placed.scale = sx < sy ? sx : sy;
    }
    placed.origin = TPoint{area.Left, area.Top};
    if (center) {
        placed.origin.X = ClampToInt(Round((areaWidth - imageWidth * placed.scale) / 2) + area.Left);
        placed.origin.Y = ClampToInt(Round((areaHeight - imageHeight * placed.scale) / 2) + area.Top);
    }
    return placed;
}

void TzalPrinter::DrawPageImage(QPainter& painter, TzalImage& image) {
    // The page may show a section its owner has freed meanwhile.
    if (image.Empty() || !IsDIBSection(image.DibHandle())) return;
    const TzalImagePlacement placed =
        PlacePageImage(TRect{frame_.left, frame_.top, frame_.right, frame_.bottom}, image.Width(),
                       image.Height(), imageScale_, imageFitToPage_, imageCenter_);
    if (placed.scale <= 0) return;
    const TPoint saved = image.Origin();
    image.SetOrigin(placed.origin);
    try {
        image.Draw(&painter, placed.scale);
    } catch (...) {
        image.SetOrigin(saved);
        throw;
    }
    image.SetOrigin(saved);
}

void TzalPrinter::BlankMargins(QPainter& painter) {
    // Whatever the image drew outside the margin rectangle is covered.
    const Frame& f = frame_;
    const QBrush white(Qt::white);
    GdiFillRect(painter, TRect{0, 0, f.left, f.height}, white);
    GdiFillRect(painter, TRect{f.right, 0, f.width, f.height}, white);
    GdiFillRect(painter, TRect{0, 0, f.width, f.top}, white);
    GdiFillRect(painter, TRect{0, f.bottom, f.width, f.height}, white);
}

void TzalPrinter::DrawPageBorders(QPainter& painter) {
    const Frame& f = frame_;
    if (pageBorders_.Empty() || f.right <= f.left || f.bottom <= f.top) return;
    const QColor color = ToQColor(pageBorderColor_);
    painter.save();
    // Widths are per 300 dots per inch; below that they are 0, a one-pixel line.
    const int d = UnitsToPixelsY(pageBorderOffset_);
    painter.setPen(GdiPen(color, (DpiY() / 300) * pageBorderWidth_));
    if (pageBorders_.Contains(PB_TOP)) GdiLine(painter, f.left - d, f.top - d, f.right + d, f.top - d);
    if (pageBorders_.Contains(PB_BOTTOM))
        GdiLine(painter, f.left - d, f.bottom + d, f.right + d, f.bottom + d);
    const int e = UnitsToPixelsX(pageBorderOffset_);
    painter.setPen(GdiPen(color, (DpiX() / 300) * pageBorderWidth_));
    if (pageBorders_.Contains(PB_LEFT)) GdiLine(painter, f.left - e, f.top - e, f.left - e, f.bottom + e);
    if (pageBorders_.Contains(PB_RIGHT))
        GdiLine(painter, f.right + e, f.top - e, f.right + e, f.bottom + e);
    painter.restore();
}

void TzalPrinter::ShowProgressDialog(const QString& text, int page, int toPage, int fromPage) {
    if (!showProgress_ || text == "Finished") {
        progress_.reset();
        return;
    }
    if (!progress_) {
        progress_ = std::make_unique<TzalPrintProgress>();
        progress_->OnCancel = [this] { CancelClick(); };
        if (!showCancel_) progress_->HideCancel();
        progressStep_ = 0;
    }
    const int pages = toPage - fromPage + 1;
    progress_->setWindowTitle(Title());
    progress_->Status()->setText(text.isEmpty() ? QString(kStandardStatus) : text);
    progress_->Bar()->setMaximum(std::max(ClampToInt(int64_t(copies_) * pages), 0));
    progress_->Bar()->setValue(std::min(++progressStep_, progress_->Bar()->maximum()));
    QString line = QString("Page %1").arg(page);
    if (fromPage == 1) line += QString(" of %1").arg(pages);
    if (copies_ > 1) line += QString(", %1 copies").arg(copies_);
    progress_->PageNumber()->setText(line);
    progress_->show();
    if (progress_->isVisible()) progress_->repaint();
    // Without Cancel the job runs no messages between sheets, but a window
    // system window appears and paints only through its own events.
    if (!showCancel_) QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}
