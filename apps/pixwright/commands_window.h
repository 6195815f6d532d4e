#pragma once
// The Window menu's commands: arranging the image windows.
class QAction;
class TFormMain;

namespace commands {

void WindowCascadeItemClick(TFormMain& form, QAction& sender);
void WindowTileItemClick(TFormMain& form, QAction& sender);

}  // namespace commands
