// Helpwright: adds the imaging and TWAIN libraries' help to the help
// configuration of each installed IDE version, after one question.
#include "apps/helpwright/form_helpwright.h"
#include "platform/large_memory.h"

#include <QApplication>

int main(int argc, char** argv) {
    // Its heap set as every program of the kit sets it.
    platform::SetHeapLimitsForPictures();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Helpwright"));
    TFormHelpwright form;
    form.show();
    return QApplication::exec();
}
