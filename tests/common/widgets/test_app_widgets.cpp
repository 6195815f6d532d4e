#include <QApplication>

// Widget tests need a QApplication; this replaces the shared main's
// QGuiApplication for the programs that link it.
QCoreApplication* MakeTestApplication(int& argc, char** argv) { return new QApplication(argc, argv); }
