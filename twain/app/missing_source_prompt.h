#pragma once
// The question an application asks when the source the user chose is no
// longer there: it is named, and the user chooses another source or
// cancels; nothing scans in its place without a word.
#include <QString>

class QWidget;

namespace twain {

// "<name> is not available."
QString MissingSourceText(const QString& name);

// Asks with a modal message box whose buttons are "&Choose Source..."
// (object name "btnChoose") and Cancel ("btnCancel", also Escape); true
// when the user wants to choose another source.
bool AskForMissingSource(QWidget* parent, const QString& name);

}  // namespace twain
