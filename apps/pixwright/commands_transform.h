#pragma once
// The Transform menu's commands, each on a transform engine of its own:
// flip, mirror and the fixed rotations change the active window's image;
// the dialogs' transforms open their result in a new window.
class QAction;
class TCommandContext;

namespace commands {

void FlipItemClick(TCommandContext& form, QAction& sender);
void MirrorItemClick(TCommandContext& form, QAction& sender);
// The sender's tag is the clockwise angle: 90, 180 or 270.
void RotateFixItemClick(TCommandContext& form, QAction& sender);
void AffineItemClick(TCommandContext& form, QAction& sender);
void StretchItemClick(TCommandContext& form, QAction& sender);
void RotateItemClick(TCommandContext& form, QAction& sender);

}  // namespace commands
