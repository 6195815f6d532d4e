#pragma once
// The Help menu.
class QAction;
class TCommandContext;

namespace commands {

// The imaging about box, modal; it is freed when it closes.
void AboutItemClick(TCommandContext& form, QAction& sender);

}  // namespace commands
