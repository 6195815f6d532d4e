// Printing a 24-megapixel photo fitted to a letter page on a 600 dpi PDF
// printer through TzalPrinter: time, file size and the memory the job needs
// beyond the page itself (it must stay below one copy of the picture).
// References: Qt printing the whole picture in one drawImage call, and the
// picture drawn in the screen's 64 KB bands.
#include "bench/bench_support.h"
#include "imaging/components/printer.h"
#include "imaging/components/system_printer.h"
#include "imaging/model/image_draw.h"
#include "imaging/model/image_qimage.h"

#include <QApplication>
#include <QFile>
#include <QPainter>
#include <QPrinter>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>

namespace {

constexpr int kWidth = 6000, kHeight = 4000;
constexpr int kDpi = 600;

// The process's peak resident memory since the last reset, in bytes.
int64_t PeakResidentBytes() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0) return std::atoll(line.c_str() + 6) * 1024;
    return 0;
}

int64_t ResidentBytes() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0) return std::atoll(line.c_str() + 6) * 1024;
    return 0;
}

void ResetPeak() { std::ofstream("/proc/self/clear_refs") << "5"; }

struct Figures {
    double ms = 0;
    int64_t fileBytes = 0;
    int64_t extraBytes = 0;  // peak resident memory above the start of the job
};

std::unique_ptr<QPrinter> PdfPrinter(const QString& path) {
    auto printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
    printer->setOutputFormat(QPrinter::PdfFormat);
    printer->setOutputFileName(path);
    printer->setResolution(kDpi);
    printer->setPageSize(QPageSize(QPageSize::Letter));
    printer->setPageMargins(QMarginsF(0.25, 0.25, 0.25, 0.25), QPageLayout::Inch);
    return printer;
}

// Runs a job once for the memory figure, then times it.
Figures Measure(const QString& path, const std::function<void()>& job) {
    Figures f;
    QFile::remove(path);
    const int64_t start = ResidentBytes();
    ResetPeak();
    job();
    f.extraBytes = PeakResidentBytes() - start;
    f.ms = bench::MedianMs(job, 3);
    f.fileBytes = QFile(path).size();
    return f;
}

void Line(const char* name, const Figures& f, const Figures& reference, int64_t imageBytes) {
    std::printf("  %-34s %8.0f ms %7.1f MB file %7.1f MB extra (%.2f copies)   ratios time %.2f size %.2f memory %.2f\n",
                name, f.ms, f.fileBytes / 1048576.0, f.extraBytes / 1048576.0, double(f.extraBytes) / imageBytes,
                f.ms / reference.ms, double(f.fileBytes) / reference.fileBytes,
                double(f.extraBytes) / std::max<int64_t>(reference.extraBytes, 1));
}

}  // namespace

int main(int argc, char** argv) {
    bench::PrintProcessor();
    if (!getenv("DISPLAY") && !getenv("WAYLAND_DISPLAY")) setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    QTemporaryDir dir;
    const QString path = dir.filePath("print.pdf");
    components::SetInstalledPrintersCheck([] { return false; });
    components::SetSystemPrinter(PdfPrinter(path));

    TzalPrinter printer;
    printer.SetShowProgress(false);
    printer.SetImageFitToPage(true);
    TzalImage* page = printer.GetPage(printer.NewPage());
    {
        auto photo = bench::PhotoLike(kWidth, kHeight);
        page->SetDibHandle(photo->ReleaseHandle());  // handed over, not copied
    }
    const int64_t imageBytes = int64_t(page->LongWidth()) * page->Height();
    const TzalImagePlacement placed =
        PlacePageImage(platform::TRect{0, 0, printer.GetImageAreaWidth(), printer.GetImageAreaHeight()},
                       page->Width(), page->Height(), 100, true, false);

    // Qt in one piece: the picture as one top-down view of the section.
    const Figures whole = Measure(path, [&] {
        auto qtPrinter = PdfPrinter(path);
        QPainter painter(qtPrinter.get());
        const QImage rows = image_qt::MemoryRows(*page, 0, page->Height());
        painter.translate(0, placed.scale * page->Height());
        painter.scale(1, -1);
        painter.drawImage(QRectF(0, 0, placed.scale * page->Width(), placed.scale * page->Height()), rows);
    });
    // The screen's bands on the printer.
    const Figures screenBands = Measure(path, [&] {
        auto qtPrinter = PdfPrinter(path);
        QPainter painter(qtPrinter.get());
        for (const TzalDrawBand& band : PlanDrawBands(page->Width(), page->Height(), page->LongWidth(),
                                                      placed.scale, platform::TPoint{}, BT_SCREEN)) {
            const QRectF target(band.dest.Left, band.dest.Top, band.dest.Width(), band.dest.Height());
            painter.save();
            painter.translate(target.left(), target.bottom());
            painter.scale(1, -1);
            painter.drawImage(QRectF(0, 0, target.width(), target.height()),
                              image_qt::MemoryRows(*page, band.memoryRow, band.rows));
            painter.restore();
        }
    });
    const Figures ours = Measure(path, [&] {
        if (!printer.Print()) std::fprintf(stderr, "print failed\n");
    });

    std::printf("%d x %d x 24 bits (%.1f MB) fitted to letter paper at %d dpi, to PDF (median of 3)\n", kWidth,
                kHeight, imageBytes / 1048576.0, kDpi);
    Line("reference: Qt, one drawImage", whole, whole, imageBytes);
    Line("screen bands (64 KB)", screenBands, whole, imageBytes);
    Line("TzalPrinter::Print", ours, whole, imageBytes);
    return 0;
}
