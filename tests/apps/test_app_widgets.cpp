#include <QApplication>

// The forms need a QApplication; this replaces the shared main's
// QGuiApplication for this program.
QCoreApplication* MakeTestApplication(int& argc, char** argv) { return new QApplication(argc, argv); }
