/*
 * Runs Qt print dialogs on the shared system printer device, so settings the user accepts stay on
 * that device for later printing. RunPrintDialog also copies the chosen page range, copies and
 * collation into a TzalPrinter.
 */
#include "apps/pixwright/printer_setup.h"

#include "imaging/components/printer.h"
#include "imaging/components/system_printer.h"

#include <QDialogButtonBox>
#include <QPrintDialog>
#include <QPushButton>

bool RunPrinterSetup(QWidget* parent) {
    QPrintDialog dialog(&components::SystemPrinter(), parent);
    dialog.setWindowTitle(QStringLiteral("Print Setup"));
    // Choosing the printer and its paper only: nothing is printed from here.
    dialog.setOptions(QAbstractPrintDialog::PrintToFile | QAbstractPrintDialog::PrintShowPageSize);
    // Relabels the button box's OK button when the dialog has one. If the button box or the button
    // is not found, the label stays as it is.
    if (auto* buttons = dialog.findChild<QDialogButtonBox*>())
        if (QPushButton* ok = buttons->button(QDialogButtonBox::Ok)) ok->setText(QStringLiteral("&OK"));
    return dialog.exec() == QDialog::Accepted;
}

bool RunPrintDialog(QWidget* parent, int pageCount, TzalPrinter& printer) {
    QPrinter& device = components::SystemPrinter();
    QPrintDialog dialog(&device, parent);
    dialog.setOptions(QAbstractPrintDialog::PrintToFile | QAbstractPrintDialog::PrintPageRange |
                      QAbstractPrintDialog::PrintCollateCopies | QAbstractPrintDialog::PrintShowPageSize);
    // A page count of zero or less still gives the dialog the range 1 to 1.
    dialog.setMinMax(1, pageCount > 0 ? pageCount : 1);
    if (dialog.exec() != QDialog::Accepted) return false;
    // What the user chose in the dialog is what gets printed.
    const bool range = dialog.printRange() == QAbstractPrintDialog::PageRange;
    // Without a chosen page range, both pages are set to 0. Copies and collation are read back
    // from the device, which the accepted dialog has updated.
    printer.SetFromPage(range ? dialog.fromPage() : 0);
    printer.SetToPage(range ? dialog.toPage() : 0);
    printer.SetCopies(device.copyCount());
    printer.SetCollate(device.collateCopies());
    return true;
}
