#include <QGuiApplication>

// Weak so that test programs with widgets can provide a QApplication instead.
__attribute__((weak)) QCoreApplication* MakeTestApplication(int& argc, char** argv) {
    return new QGuiApplication(argc, argv);
}
