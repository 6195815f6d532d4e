#pragma once
// Scanning in Pixwright's tests: the installed source manager kept loaded,
// the virtual scanner alone in a source folder of the test's own, and a
// wait for an acquisition to end.
#include "common/test_support.h"
#include "twain/app/twain_component.h"
#include "twain/data/twain_settings.h"

#include <dlfcn.h>

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace testsupport {

// The manager library keeps its state for the life of the process and
// does not free it when it is unloaded; the tests keep it loaded, as its own
// tests do, so that closing the manager does not unload it.
inline void KeepManagerLoaded() {
    static void* const pinned =
        dlopen(QFile::encodeName(twain::SourceManagerPath()).constData(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(pinned, nullptr) << dlerror();
}

// The manager's default folders also hold the sources of the machine's real
// scanners, which the tests must not depend on.
class VirtualScannerFolder {
public:
    VirtualScannerFolder() {
        const QString installed = QFileInfo(twain::SourceManagerPath()).absolutePath() +
                                  QStringLiteral("/sources/libveltrane_virtual_scanner.so");
        const QString folder = QString::fromStdString(dir_.file(""));
        EXPECT_TRUE(QFile::copy(installed, folder + QStringLiteral("libveltrane_virtual_scanner.so")))
            << installed.toStdString();
        if (const char* old = std::getenv("VELTRANE_TWAIN_SOURCES")) old_ = old;
        setenv("VELTRANE_TWAIN_SOURCES", QFile::encodeName(folder).constData(), 1);
    }
    ~VirtualScannerFolder() {
        if (old_)
            setenv("VELTRANE_TWAIN_SOURCES", old_->c_str(), 1);
        else
            unsetenv("VELTRANE_TWAIN_SOURCES");
    }

private:
    TempDir dir_;
    std::optional<std::string> old_;
};

// Runs the event loop until the component has closed the manager again.
inline void PumpUntilClosed(TzalTWAIN& twain) {
    for (int i = 0; i < 200 && twain.DSMOpen(); ++i) QApplication::processEvents(QEventLoop::AllEvents, 20);
}

}  // namespace testsupport
