#pragma once
// The File menu's commands, and what they keep between runs.
#include <QString>

class QAction;
class TCommandContext;
class TFormChild;

#include "imaging/model/image_types.h"

#include <cstdint>

// Pixwright's settings key: the frame's bounds, the file dialogs' folder and
// filter indexes, the browse window's folder.
inline constexpr const char* kPixwrightKey = "\\SOFTWARE\\Veltrane\\zalImaging\\";

// What the file dialogs keep between runs, and the save options of the
// save or append in progress.
struct TFileCommandState {
    QString openFilter;
    QString path;  // where the open and save dialogs start
    int openFilterIndex = 0;
    QString saveFilter;
    int saveFilterIndex = 0;
    QString saveFileName;  // the save dialog's last name
    QString appendDir;     // where the append dialog starts (not stored)
    TzalCompress saveCompression = CP_NONE;
    bool saveInterlaced = false;
    uint16_t saveQuality = 100;
};

namespace commands {

// Prepares the file commands at start-up: the dialogs offer no icon format
// (the manager keeps reading icons), and the last folder and filter index
// come from the settings store, whose errors leave the defaults.
TFileCommandState StartFileCommands();

void NewItemClick(TCommandContext& form, QAction& sender);
void OpenItemClick(TCommandContext& form, QAction& sender);
// Saves the window's image in the format of the type chosen, and names the
// window after the file.
void SaveItemClick(TCommandContext& form, QAction& sender);
// The Save command for one window: true when its picture was written (the
// window then bears the file's name and counts as unchanged); false when
// the user cancelled or the write failed, which was shown.
bool SaveImageWindow(TCommandContext& form, TFormChild& child);
// Whether a window may close: at once when its picture is unchanged since
// it was opened or saved; otherwise the user is asked whether to save it
// first, and a Cancel, or a save cancelled or failed, keeps it.
bool MayCloseImageWindow(TCommandContext& form, TFormChild& child);
// Adds the window's image as a page to an existing TIFF file.
void AppendItemClick(TCommandContext& form, QAction& sender);
// Shows the browse window, made on first use; its thumbnails open through
// OpenImageFile and its scans report their time in the status bar.
void BrowseItemClick(TCommandContext& form, QAction& sender);
// One page per image window, in the window list's order.
void PrintItemClick(TCommandContext& form, QAction& sender);
void PrintPreviewItemClick(TCommandContext& form, QAction& sender);
void PrinterSetupItemClick(TCommandContext& form, QAction& sender);
void ExitItemClick(TCommandContext& form, QAction& sender);
void AssociatefileItemClick(TCommandContext& form, QAction& sender);

// Opens a file into child windows, one per page; a read error is shown
// after the pages that could be read.
void OpenImageFile(TCommandContext& form, const QString& fileName);

}  // namespace commands
