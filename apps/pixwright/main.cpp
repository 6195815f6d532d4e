// Pixwright: the imaging kit's MDI image editor.
#include "apps/pixwright/form_main.h"
#include "platform/large_memory.h"
#include "twain/app/still_image_launch.h"

#include <QApplication>

int main(int argc, char** argv) {
    platform::SetHeapLimitsForPictures();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Pictorion for Delphi"));
    TFormMain form;
    // A scanner's button passes its own options; they name no image file.
    const QStringList args = TzalSTI::WithoutLaunchOptions(QApplication::arguments());
    if (args.size() > 1) form.SetStartFile(args.at(1));
    form.show();
    return QApplication::exec();
}
