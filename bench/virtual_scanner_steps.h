#pragma once
// The steps the scanning benchmarks take with a virtual scanner of their
// own, without the application side: a window that keeps what the source
// posts, a file target, and enabling up to the announced transfer.
#include "platform/window_handles.h"
#include "twain/protocol/twain_constants.h"
#include "twain/protocol/twain_strings.h"
#include "twain/sources/virtual/virtual_source.h"

#include <QCoreApplication>
#include <QObject>
#include <string>
#include <vector>

namespace benchscan {

// The application's window: keeps what the source posts.
class Window : public QObject {
public:
    bool event(QEvent* e) override {
        if (e->type() != platform::WindowMessageEvent::EventType()) return QObject::event(e);
        posted.push_back(static_cast<platform::WindowMessageEvent*>(e)->Message());
        return true;
    }
    std::vector<platform::MSG> posted;
};

inline void SetFileTarget(virtual_scanner::VirtualSource& source, const std::string& file) {
    TW_SETUPFILEXFER setup{};
    SetFieldText(setup.FileName, file);
    setup.Format = TWFF_BMP;
    source.Entry(DG_CONTROL, DAT_SETUPFILEXFER, MSG_SET, &setup);
}

// Enables the source without its window and takes the transfer it
// announces: state 6. The user interface record is kept for disabling.
inline TW_USERINTERFACE ToReady(virtual_scanner::VirtualSource& source, Window& window) {
    TW_USERINTERFACE ui{0, 0, reinterpret_cast<TW_HANDLE>(uintptr_t(platform::WindowHandle(&window)))};
    source.Entry(DG_CONTROL, DAT_USERINTERFACE, MSG_ENABLEDS, &ui);
    QCoreApplication::sendPostedEvents(&window);
    for (platform::MSG& msg : window.posted) {
        TW_EVENT event{&msg, MSG_NULL};
        source.Entry(DG_CONTROL, DAT_EVENT, MSG_PROCESSEVENT, &event);
    }
    return ui;
}

// Ends the transfer just made and disables the source (any source class
// with Entry).
template <typename Source>
void EndAndDisable(Source& source, TW_USERINTERFACE& ui) {
    TW_PENDINGXFERS pending{};
    source.Entry(DG_CONTROL, DAT_PENDINGXFERS, MSG_ENDXFER, &pending);
    source.Entry(DG_CONTROL, DAT_USERINTERFACE, MSG_DISABLEDS, &ui);
}

}  // namespace benchscan
