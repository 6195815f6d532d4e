#pragma once
// The Histogram menu's commands, all on the active image itself (there is
// no undo).
class QAction;
class TFormMain;

namespace commands {

// The histogram adjustment dialog: edits change the image while it is
// open; Cancel gives the image back as it was.
void HistogramItemClick(TFormMain& form, QAction& sender);
void EqualizeItemClick(TFormMain& form, QAction& sender);
// For 8-bit grey and true-colour images only; others stay as they are.
void EqualizeLumItemClick(TFormMain& form, QAction& sender);
void StretchColorItemClick(TFormMain& form, QAction& sender);

}  // namespace commands
