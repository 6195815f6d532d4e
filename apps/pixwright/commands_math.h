#pragma once
// The Math command: two open images combined by an arithmetic or logic
// operation into a new window.
class QAction;
class TCommandContext;

namespace commands {

void MathMenuClick(TCommandContext& form, QAction& sender);

}  // namespace commands
