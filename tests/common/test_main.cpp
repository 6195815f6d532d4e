// Shared test entry point. After every test the number of live DIB sections
// and global memory blocks must be back where it started: one left alive is
// a leak.
#include "platform/dib_section.h"
#include "platform/global_memory.h"

#include <QGuiApplication>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

QCoreApplication* MakeTestApplication(int& argc, char** argv);

// Fontconfig keeps its caches until exit by design; the leak checker must not
// count them against widget tests. SANE's test backend loses the buffer of
// its reader thread when a page ends as that thread is stopped, whichever
// way the front end ends the page.
// Qt is not built with ThreadSanitizer: its event queue hands a posted
// event to the receiving thread under a lock the checker does not see, and
// its own threads share data it cannot follow. SANE's test backend closes
// its pipe when a front end cancels from another thread while a read waits
// on it, which SANE allows.
extern "C" const char* __tsan_default_suppressions() {
    return "race:platform::PostMessage\nrace:libQt6Core.so\nrace:libQt6Gui.so\nrace:libQt6Widgets.so\n"
           "race:libsane-test.so\n";
}

extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\nleak:libsane-test.so\n";
}

namespace {

bool g_leaked = false;

class SectionLeakListener : public ::testing::EmptyTestEventListener {
    size_t sectionsBefore_ = 0;
    size_t blocksBefore_ = 0;
    void OnTestStart(const ::testing::TestInfo&) override {
        sectionsBefore_ = platform::LiveSectionCount();
        blocksBefore_ = platform::LiveGlobalCount();
    }
    void OnTestEnd(const ::testing::TestInfo& info) override {
        Check(info, platform::LiveSectionCount(), sectionsBefore_, "DIB section(s)");
        Check(info, platform::LiveGlobalCount(), blocksBefore_, "global memory block(s)");
    }
    static void Check(const ::testing::TestInfo& info, size_t after, size_t before, const char* what) {
        if (after == before) return;
        std::fprintf(stderr, "LEAK: %s.%s left %zd %s alive\n", info.test_suite_name(), info.name(),
                     static_cast<ptrdiff_t>(after - before), what);
        g_leaked = true;
    }
};

}  // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    // Qt Gui needs an application object for fonts, images and the clipboard;
    // widget tests make their own QApplication through test_qt_app.
    // Without a display (CI, test discovery) Qt draws offscreen.
    if (!getenv("DISPLAY") && !getenv("WAYLAND_DISPLAY")) setenv("QT_QPA_PLATFORM", "offscreen", 0);
    static int qargc = 1;
    static char name[] = "veltrane-tests";
    static char* qargv[] = {name, nullptr};
    MakeTestApplication(qargc, qargv);
    ::testing::UnitTest::GetInstance()->listeners().Append(new SectionLeakListener);
    const int rc = RUN_ALL_TESTS();
    if (rc != 0 || g_leaked) return rc != 0 ? rc : 1;
    // CTest runs a suite at a time and shows a suite whose tests all
    // skipped as skipped (SKIP_RETURN_CODE).
    const ::testing::UnitTest& run = *::testing::UnitTest::GetInstance();
    return run.successful_test_count() == 0 && run.skipped_test_count() > 0 ? 77 : 0;
}
