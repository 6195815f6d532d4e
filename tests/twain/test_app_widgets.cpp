#include <QApplication>

// The source manager's list of sources is a widget dialog: the scanning
// tests need a QApplication in place of the shared main's QGuiApplication.
QCoreApplication* MakeTestApplication(int& argc, char** argv) { return new QApplication(argc, argv); }
