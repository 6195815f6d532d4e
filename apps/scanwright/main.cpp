// Scanwright: acquires images from a scanner or camera through the
// scanning component and shows them.
#include "apps/scanwright/form_twain.h"
#include "platform/large_memory.h"

#include <QApplication>

int main(int argc, char* argv[]) {
    platform::SetHeapLimitsForPictures();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Scanorion for Delphi"));
    TFormTWAIN form;
    form.show();
    return QApplication::exec();
}
