#include "platform/message_hook.h"

#include <QCoreApplication>
#include <QObject>
#include <QPointer>

namespace platform {
namespace {

TMessageEvent g_handler;

class HookFilter : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() != WindowMessageEvent::EventType() || !g_handler) return false;
        MSG msg = static_cast<WindowMessageEvent*>(event)->Message();
        bool handled = false;
        // A copy: the handler may replace itself while it runs.
        const TMessageEvent handler = g_handler;
        handler(msg, handled);
        return handled;
    }
};

QPointer<HookFilter> g_filter;

// One filter per application object; a new application (tests make several
// in turn) gets its own.
void EnsureFilter() {
    QCoreApplication* app = QCoreApplication::instance();
    if (!app || (g_filter && g_filter->parent() == app)) return;
    g_filter = new HookFilter(app);
    app->installEventFilter(g_filter);
}

}  // namespace

TMessageEvent ApplicationOnMessage() { return g_handler; }

void SetApplicationOnMessage(TMessageEvent handler) {
    g_handler = handler;
    if (handler) EnsureFilter();
}

}  // namespace platform
