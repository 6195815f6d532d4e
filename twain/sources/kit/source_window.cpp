/*
 * Finds the top-level widget that owns a platform window handle by walking up its object's
 * parents, and numbers sources from 1 with an atomic counter.
 */
#include "twain/sources/kit/source_window.h"

#include <QWidget>
#include <atomic>

namespace source_kit {

QWidget* OwnerWindow(platform::HWND window) {
    for (QObject* object = platform::WindowObject(window); object; object = object->parent())
        if (auto* widget = qobject_cast<QWidget*>(object)) return widget->window();
    return nullptr;
}

uintptr_t NextSourceCookie() {
    static std::atomic<uintptr_t> next{1};
    return next++;
}

}  // namespace source_kit
