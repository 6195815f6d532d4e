#pragma once
// The Transform menu's commands, each on a transform engine of its own:
// flip, mirror and the fixed rotations change the active window's image;
// the dialogs' transforms open their result in a new window.
class QAction;
class TFormMain;

namespace commands {

void FlipItemClick(TFormMain& form, QAction& sender);
void MirrorItemClick(TFormMain& form, QAction& sender);
// The sender's tag is the clockwise angle: 90, 180 or 270.
void RotateFixItemClick(TFormMain& form, QAction& sender);
void AffineItemClick(TFormMain& form, QAction& sender);
void StretchItemClick(TFormMain& form, QAction& sender);
void RotateItemClick(TFormMain& form, QAction& sender);

}  // namespace commands
