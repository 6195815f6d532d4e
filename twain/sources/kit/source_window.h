#pragma once
// How a source meets the application's window: the window its own dialogs
// belong to, and a cookie that tells the messages of two open sources
// apart.
#include "platform/window_handles.h"

#include <cstdint>

class QWidget;

namespace source_kit {

// The top-level window of the object the application enabled the source
// with; that object may be a helper the window owns rather than a widget.
QWidget* OwnerWindow(platform::HWND window);

// A number no other open source has, for the wParam of its messages.
uintptr_t NextSourceCookie();

}  // namespace source_kit
