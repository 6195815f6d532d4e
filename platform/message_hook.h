#pragma once
// The application-wide message hook: one handler that sees every message
// posted to a window id (platform/window_handles.h) before the window does,
// and may mark it handled, which drops it. It is one event filter on the
// application object, so it also runs inside nested event loops (modal
// dialogs). The handler is an object bound to one of its methods and compares
// equal to another binding of the same object and method, so its owner can
// ask "is the hook still mine?" before putting the previous one back.
#include "platform/window_handles.h"

namespace platform {

class TMessageEvent {
public:
    TMessageEvent() = default;

    // Binds object->*Method, a void (MSG&, bool& handled) member.
    template <auto Method, class T>
    static TMessageEvent Bind(T* object) {
        return TMessageEvent(object, [](void* self, MSG& msg, bool& handled) {
            (static_cast<T*>(self)->*Method)(msg, handled);
        });
    }

    explicit operator bool() const { return call_ != nullptr; }
    void operator()(MSG& msg, bool& handled) const {
        if (call_) call_(object_, msg, handled);
    }
    bool operator==(const TMessageEvent&) const = default;

private:
    using Thunk = void (*)(void*, MSG&, bool&);
    TMessageEvent(void* object, Thunk call) : object_(object), call_(call) {}

    void* object_ = nullptr;
    Thunk call_ = nullptr;
};

// The installed handler (empty when none). GUI thread only.
TMessageEvent ApplicationOnMessage();
// Installs handler in place of the current one (empty removes it). Needs the
// application object to exist.
void SetApplicationOnMessage(TMessageEvent handler);

}  // namespace platform
