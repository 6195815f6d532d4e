#pragma once
// The process's one printer object, shared by the printer components, the
// print preview and the printer set-up dialog, as a desktop program has one
// current printer. Whether there is a printer at all is decided from the
// list of installed printers; without one the printer components fall back
// to their table of defaults and printing is refused.
#include <QPrinter>

#include <functional>
#include <memory>
#include <optional>

namespace components {

// Created on first use at the printer's own resolution (the application
// object must exist); it lives until the application object goes.
QPrinter& SystemPrinter();
// Puts another printer object in place of the current one (tests print to
// PDF files this way); nullptr makes a fresh default one on next use.
void SetSystemPrinter(std::unique_ptr<QPrinter> printer);

// True when a printer is installed, or when the printer object was told to
// write a file (in the set-up dialog, or by a test).
bool PrinterPresent();
// Replaces the question "is any printer installed?" (tests); an empty
// function asks the print system again.
void SetInstalledPrintersCheck(std::function<bool()> anyInstalled);

// The device figures of the system printer, in printer pixels, as a printer
// driver reports them; the origin of a page's painter is the corner of the
// printable area.
struct TzalPrinterMetrics {
    int physicalWidth = 0;   // the whole sheet
    int physicalHeight = 0;
    int offsetX = 0;         // the printable area's corner on the sheet
    int offsetY = 0;
    int printableWidth = 0;
    int printableHeight = 0;
    int dpiX = 0;
    int dpiY = 0;
};

// nullopt when there is no printer.
std::optional<TzalPrinterMetrics> SystemPrinterMetrics();

}  // namespace components
