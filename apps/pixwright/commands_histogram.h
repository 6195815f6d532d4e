#pragma once
// The Histogram menu's commands, all on the active image itself (there is
// no undo).
class QAction;
class TCommandContext;

namespace commands {

// The histogram adjustment dialog: edits change the image while it is
// open; Cancel gives the image back as it was.
void HistogramItemClick(TCommandContext& form, QAction& sender);
void EqualizeItemClick(TCommandContext& form, QAction& sender);
// For 8-bit grey and true-colour images only; others stay as they are.
void EqualizeLumItemClick(TCommandContext& form, QAction& sender);
void StretchColorItemClick(TCommandContext& form, QAction& sender);

}  // namespace commands
