#pragma once
// The Help menu.
class QAction;
class TFormMain;

namespace commands {

// The imaging about box, modal; it is freed when it closes.
void AboutItemClick(TFormMain& form, QAction& sender);

}  // namespace commands
