#pragma once
// The Image menu's commands.
class QAction;
class TFormMain;

namespace commands {

// The image information dialog for the active image, modal.
void InformationItemClick(TFormMain& form, QAction& sender);

}  // namespace commands
