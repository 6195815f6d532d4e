#pragma once
// The printer dialogs of Pixwright on the system printer: the set-up dialog
// (printer, paper, orientation) and the print dialog (also pages and copies).
class QWidget;
class TzalPrinter;

// True when the user confirmed a printer.
bool RunPrinterSetup(QWidget* parent);
// True when the user chose to print pageCount pages; the range, copies and
// collation chosen go to printer.
bool RunPrintDialog(QWidget* parent, int pageCount, TzalPrinter& printer);
