// Pixwright: the imaging kit's MDI image editor.
#include "apps/pixwright/form_main.h"

#include <QApplication>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Pictorion for Delphi"));
    TFormMain form;
    const QStringList args = QApplication::arguments();
    if (args.size() > 1) form.SetStartFile(args.at(1));
    form.show();
    return QApplication::exec();
}
