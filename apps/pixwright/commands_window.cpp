#include "apps/pixwright/commands_window.h"

#include "apps/pixwright/form_main.h"

#include <QMdiArea>

namespace commands {

void WindowCascadeItemClick(TFormMain& form, QAction&) { form.MdiArea()->cascadeSubWindows(); }

void WindowTileItemClick(TFormMain& form, QAction&) { form.MdiArea()->tileSubWindows(); }

}  // namespace commands
