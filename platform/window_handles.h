#pragma once
// Window handles as the scanning protocol sees them: 32-bit ids for Qt
// objects (windows usually) from a mutex-guarded table, and messages posted to
// such an id, delivered as queued Qt events on the object's thread. An id
// stays with its object for the object's life and is never reused, so a
// message for a window that is gone is refused instead of reaching another.
#include <QEvent>
#include <cstdint>

class QObject;

namespace platform {

using HWND = uint32_t;
inline constexpr HWND kNullWindow = 0;
inline constexpr uint32_t WM_USER = 0x0400;

// The id of object, given on first use; 0 for nullptr. Any thread.
HWND WindowHandle(QObject* object);
// The object of an id; nullptr when it is gone or never was. Use it on the
// object's own thread only.
QObject* WindowObject(HWND window);
bool IsWindow(HWND window);

struct MSG {
    HWND hwnd = kNullWindow;
    uint32_t message = 0;
    uintptr_t wParam = 0;
    intptr_t lParam = 0;
};

// The queued event that carries a posted message to its window.
class WindowMessageEvent : public QEvent {
public:
    explicit WindowMessageEvent(const MSG& msg);
    static QEvent::Type EventType();
    const MSG& Message() const { return msg_; }

private:
    MSG msg_;
};

// Queues the message for the window; any thread. False (last error EINVAL)
// when the window is gone.
bool PostMessage(HWND window, uint32_t message, uintptr_t wParam, intptr_t lParam);

}  // namespace platform
