#pragma once
// The Math command: two open images combined by an arithmetic or logic
// operation into a new window.
class QAction;
class TFormMain;

namespace commands {

void MathMenuClick(TFormMain& form, QAction& sender);

}  // namespace commands
