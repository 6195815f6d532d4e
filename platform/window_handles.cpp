#include "platform/window_handles.h"

#include "platform/last_error.h"

#include <QCoreApplication>
#include <QObject>
#include <cerrno>
#include <mutex>
#include <unordered_map>

namespace platform {
namespace {

struct Table {
    std::mutex mutex;
    std::unordered_map<HWND, QObject*> objects;
    std::unordered_map<const QObject*, HWND> ids;
    // Ids start away from 0 and small numbers, which callers take for "none".
    HWND nextId = 0x100;
};

Table& table() {
    static Table* t = new Table;  // never destroyed: objects may outlive static destructors
    return *t;
}

void Forget(HWND id) {
    Table& t = table();
    std::lock_guard lock(t.mutex);
    auto it = t.objects.find(id);
    if (it == t.objects.end()) return;
    t.ids.erase(it->second);
    t.objects.erase(it);
}

}  // namespace

HWND WindowHandle(QObject* object) {
    if (!object) return kNullWindow;
    Table& t = table();
    HWND id;
    {
        std::lock_guard lock(t.mutex);
        auto it = t.ids.find(object);
        if (it != t.ids.end()) return it->second;
        id = t.nextId++;
        if (id == kNullWindow) id = t.nextId++;
        t.objects.emplace(id, object);
        t.ids.emplace(object, id);
    }
    // Direct connection: the entry goes while the object is being destroyed,
    // before Qt drops the events still queued for it, so a post that got in
    // first is dropped with them and none can come later.
    QObject::connect(object, &QObject::destroyed, [id] { Forget(id); });
    return id;
}

QObject* WindowObject(HWND window) {
    Table& t = table();
    std::lock_guard lock(t.mutex);
    auto it = t.objects.find(window);
    return it == t.objects.end() ? nullptr : it->second;
}

bool IsWindow(HWND window) { return WindowObject(window) != nullptr; }

WindowMessageEvent::WindowMessageEvent(const MSG& msg) : QEvent(EventType()), msg_(msg) {}

QEvent::Type WindowMessageEvent::EventType() {
    static const QEvent::Type type = QEvent::Type(QEvent::registerEventType());
    return type;
}

bool PostMessage(HWND window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
    Table& t = table();
    // Held while posting, so the object cannot be forgotten (and destroyed)
    // between the look-up and the post.
    std::lock_guard lock(t.mutex);
    auto it = t.objects.find(window);
    if (it == t.objects.end()) {
        SetLastError(EINVAL);
        return false;
    }
    QCoreApplication::postEvent(it->second, new WindowMessageEvent(MSG{window, message, wParam, lParam}));
    return true;
}

}  // namespace platform
