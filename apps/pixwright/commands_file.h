#pragma once
// The File menu's commands, and what they keep between runs.
#include <QString>

class QAction;
class TFormMain;

// The open dialog's filter, last folder and filter index.
struct TFileCommandState {
    QString openFilter;
    QString path;
    int openFilterIndex = 0;
};

namespace commands {

// Prepares the file commands at start-up: the dialogs offer no icon format
// (the manager keeps reading icons), and the last folder and filter index
// come from the settings store, whose errors leave the defaults.
TFileCommandState StartFileCommands();

void OpenItemClick(TFormMain& form, QAction& sender);
void ExitItemClick(TFormMain& form, QAction& sender);
void AssociatefileItemClick(TFormMain& form, QAction& sender);

// Opens a file into child windows, one per page; a read error is shown
// after the pages that could be read.
void OpenImageFile(TFormMain& form, const QString& fileName);

}  // namespace commands
