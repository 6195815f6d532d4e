#pragma once
// The Edit menu's commands: the clipboard (through the desktop's, so other
// programs see what Pixwright copies) and duplicating a window.
#include "apps/pixwright/command_table.h"

#include <QString>

class QAction;
class TCommandContext;

namespace commands {

// Shown when a pasted selection's pixel format differs from the image's.
extern const char* const kPasteFormatMismatch;
// Asked before one palette image is pasted into another.
extern const char* const kPastePaletteWarning;

// What the clipboard offers right now.
TClipboardHolds ClipboardHolds();

void CopyItemClick(TCommandContext& form, QAction& sender);
void CopySectionItemClick(TCommandContext& form, QAction& sender);
void PasteItemClick(TCommandContext& form, QAction& sender);
void PasteSectionItemClick(TCommandContext& form, QAction& sender);
void DuplicateItemClick(TCommandContext& form, QAction& sender);
void EmptyClipboardItemClick(TCommandContext& form, QAction& sender);

}  // namespace commands
