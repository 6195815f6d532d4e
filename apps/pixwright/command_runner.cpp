#include "apps/pixwright/command_runner.h"

#include <QApplication>
#include <QElapsedTimer>
#include <exception>

namespace {

// Keeps the hourglass up for one scope, however the scope is left.
class WaitCursor {
public:
    WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QApplication::restoreOverrideCursor(); }
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;
};

}  // namespace

bool RunCommand(const std::function<void()>& command, const TShowMessage& showMessage) {
    QString failure;
    {
        WaitCursor wait;
        try {
            command();
            return true;
        } catch (const std::exception& e) {
            failure = QString::fromUtf8(e.what());
        } catch (...) {
            failure = QStringLiteral("Unknown error");
        }
    }
    // Shown after the cursor is back, so the message box has the normal one.
    if (showMessage) showMessage(failure);
    return false;
}

int64_t CounterNs() {
    static QElapsedTimer timer = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return timer.nsecsElapsed();
}
