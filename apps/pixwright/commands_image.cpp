#include "apps/pixwright/commands_image.h"

#include "apps/pixwright/form_child.h"
#include "apps/pixwright/form_image_info.h"
#include "apps/pixwright/form_main.h"

namespace commands {

void InformationItemClick(TFormMain& form, QAction&) {
    TFormChild* child = form.ActiveImageChild();
    if (!child || !child->Image()) return;
    TFormImageInfo dialog(&form);
    dialog.SetImage(child->Image());
    dialog.exec();
}

}  // namespace commands
