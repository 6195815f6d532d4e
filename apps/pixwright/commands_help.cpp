/*
 * Shows the about box as a modal dialog over the main window.
 */
#include "apps/pixwright/commands_help.h"

#include "apps/pixwright/form_img_about.h"
#include "apps/pixwright/command_context.h"

namespace commands {

void AboutItemClick(TCommandContext& form, QAction&) {
    TzalImgAboutBox box(form.Window());
    box.exec();
}

}  // namespace commands
