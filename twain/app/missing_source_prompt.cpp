/*
 * Runs a modal warning that names the unavailable source and is titled like the parent's window,
 * and reports whether the user pressed the choose button rather than cancelling.
 */
#include "twain/app/missing_source_prompt.h"

#include <QMessageBox>
#include <QPushButton>
#include <QWidget>

namespace twain {

QString MissingSourceText(const QString& name) { return name + QStringLiteral(" is not available."); }

bool AskForMissingSource(QWidget* parent, const QString& name) {
    QMessageBox box(QMessageBox::Warning, parent ? parent->window()->windowTitle() : QString(),
                    MissingSourceText(name), QMessageBox::NoButton, parent);
    box.setObjectName(QStringLiteral("MissingSourceBox"));
    box.setInformativeText(QStringLiteral("Choose another source to scan from, or cancel and keep it "
                                          "as your source for when it is back."));
    QPushButton* choose = box.addButton(QStringLiteral("&Choose Source..."), QMessageBox::AcceptRole);
    choose->setObjectName(QStringLiteral("btnChoose"));
    QPushButton* cancel = box.addButton(QMessageBox::Cancel);
    cancel->setObjectName(QStringLiteral("btnCancel"));
    // Enter presses the choose button.
    box.setDefaultButton(choose);
    box.setEscapeButton(cancel);
    box.exec();
    // Escape presses Cancel, set above, so only an actual click on the choose button returns true.
    return box.clickedButton() == choose;
}

}  // namespace twain
