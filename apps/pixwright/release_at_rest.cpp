#include "apps/pixwright/release_at_rest.h"

#include "platform/large_memory.h"

#include <QEvent>
#include <QMdiArea>
#include <QMetaObject>
#include <QPointer>

namespace {

// Watches the area's viewport, where sub-windows live: a child removed is
// a window whose picture has been freed by then (its destructor has run).
// The area forgets the window in the same event, so the check whether any
// is left waits for the event loop.
class ReleaseAtRest : public QObject {
public:
    explicit ReleaseAtRest(QMdiArea* area) : QObject(area), area_(area) {}

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::ChildRemoved)
            QMetaObject::invokeMethod(this, [this] {
                if (area_ && area_->subWindowList().isEmpty()) platform::ReleaseKeptMemory();
            }, Qt::QueuedConnection);
        return QObject::eventFilter(watched, event);
    }

private:
    QPointer<QMdiArea> area_;
};

}  // namespace

void ReleaseMemoryWhenEmpty(QMdiArea* area) { area->viewport()->installEventFilter(new ReleaseAtRest(area)); }
