#include "imaging/components/system_printer.h"

#include "platform/rounding.h"

#include <QCoreApplication>
#include <QPrinterInfo>

namespace components {

namespace {

struct PrinterState {
    std::unique_ptr<QPrinter> printer;
    std::function<bool()> anyInstalled;
    // Each qAddPostRoutine call adds another routine, so this flag keeps the cleanup from being
    // registered twice.
    bool cleanupRegistered = false;
};

PrinterState& State() {
    static PrinterState state;
    return state;
}

// The printer object needs the application's print plugin, so it goes
// with the application object rather than at exit.
void DropPrinter() { State().printer.reset(); }

void RegisterCleanup() {
    if (State().cleanupRegistered) return;
    qAddPostRoutine(DropPrinter);
    State().cleanupRegistered = true;
}

bool AnyPrinterInstalled() {
    // A replacement check answers alone; the print system is asked only while the function is
    // empty.
    if (State().anyInstalled) return State().anyInstalled();
    return !QPrinterInfo::availablePrinters().isEmpty();
}

int RoundPixels(double value) { return int(platform::Round(value)); }

}  // namespace

QPrinter& SystemPrinter() {
    PrinterState& state = State();
    if (!state.printer) {
        // Images print at the printer's own resolution, not the screen's.
        state.printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
        RegisterCleanup();
    }
    return *state.printer;
}

void SetSystemPrinter(std::unique_ptr<QPrinter> printer) {
    State().printer = std::move(printer);
    if (State().printer) RegisterCleanup();
}

bool PrinterPresent() {
    if (AnyPrinterInstalled()) return true;
    const QPrinter& printer = SystemPrinter();
    // With nothing installed, only a PDF-format printer with a nonempty output file counts;
    // reaching here creates the printer object if it did not exist.
    return printer.outputFormat() == QPrinter::PdfFormat && !printer.outputFileName().isEmpty();
}

void SetInstalledPrintersCheck(std::function<bool()> anyInstalled) {
    State().anyInstalled = std::move(anyInstalled);
}

std::optional<TzalPrinterMetrics> SystemPrinterMetrics() {
    if (!PrinterPresent()) return std::nullopt;
    QPrinter& printer = SystemPrinter();
    const QRectF paper = printer.paperRect(QPrinter::DevicePixel);
    const QRectF page = printer.pageRect(QPrinter::DevicePixel);
    TzalPrinterMetrics m;
    m.physicalWidth = RoundPixels(paper.width());
    m.physicalHeight = RoundPixels(paper.height());
    m.offsetX = RoundPixels(page.left());
    m.offsetY = RoundPixels(page.top());
    m.printableWidth = RoundPixels(page.width());
    m.printableHeight = RoundPixels(page.height());
    m.dpiX = printer.logicalDpiX();
    m.dpiY = printer.logicalDpiY();
    return m;
}

}  // namespace components
