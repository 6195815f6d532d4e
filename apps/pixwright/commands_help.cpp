#include "apps/pixwright/commands_help.h"

#include "apps/pixwright/form_img_about.h"
#include "apps/pixwright/form_main.h"

namespace commands {

void AboutItemClick(TFormMain& form, QAction&) {
    TzalImgAboutBox box(&form);
    box.exec();
}

}  // namespace commands
