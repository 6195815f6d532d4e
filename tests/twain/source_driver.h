#pragma once
// What the tests of every data source share: a window that catches what a
// source posts, and the calls an application makes to an open source (the
// triplets, enabling, the message pump that offers each message back,
// capability calls with their containers read back).
#include "platform/global_memory.h"
#include "platform/window_handles.h"
#include "twain/protocol/twain_constants.h"
#include "twain/sources/kit/container_blocks.h"

#include <QCoreApplication>
#include <QObject>
#include <gtest/gtest.h>
#include <vector>

namespace sourcetest {

// The application's window: keeps the protocol messages posted to it.
class MessageWindow : public QObject {
public:
    bool event(QEvent* e) override {
        if (e->type() != platform::WindowMessageEvent::EventType()) return QObject::event(e);
        messages.push_back(static_cast<platform::WindowMessageEvent*>(e)->Message());
        return true;
    }
    std::vector<platform::MSG> messages;
};

// Source is any class with Entry(dg, dat, msg, data); Target() is the open one.
template <typename Source>
class SourceDriver {
public:
    virtual ~SourceDriver() = default;
    virtual Source& Target() = 0;

    TW_UINT16 Call(TW_UINT32 dg, TW_UINT16 dat, TW_UINT16 msg, TW_MEMREF data) {
        return Target().Entry(dg, dat, msg, data);
    }
    // DAT_STATUS, which the source then clears.
    TW_STATUS Status() {
        TW_STATUS status{};
        Call(DG_CONTROL, DAT_STATUS, MSG_GET, &status);
        return status;
    }
    TW_UINT16 Condition() { return Status().ConditionCode; }
    TW_UINT16 Enable(bool showUi) {
        TW_USERINTERFACE ui{TW_BOOL(showUi), 0,
                            reinterpret_cast<TW_HANDLE>(uintptr_t(platform::WindowHandle(&window_)))};
        return Call(DG_CONTROL, DAT_USERINTERFACE, MSG_ENABLEDS, &ui);
    }
    TW_UINT16 Disable() {
        TW_USERINTERFACE ui{};
        return Call(DG_CONTROL, DAT_USERINTERFACE, MSG_DISABLEDS, &ui);
    }
    // Delivers what was posted and offers each message to the source, as
    // the application's hook does; the protocol messages the source claimed.
    std::vector<TW_UINT16> Pump() {
        window_.messages.clear();
        QCoreApplication::sendPostedEvents(&window_);
        std::vector<TW_UINT16> claimed;
        for (platform::MSG& msg : window_.messages) {
            TW_EVENT event{&msg, MSG_NULL};
            if (Call(DG_CONTROL, DAT_EVENT, MSG_PROCESSEVENT, &event) == TWRC_DSEVENT)
                claimed.push_back(event.TWMessage);
        }
        return claimed;
    }
    TW_UINT16 EndTransfer(TW_PENDINGXFERS* out = nullptr) {
        TW_PENDINGXFERS pending{};
        const TW_UINT16 rc = Call(DG_CONTROL, DAT_PENDINGXFERS, MSG_ENDXFER, &pending);
        if (out) *out = pending;
        return rc;
    }

    // A capability call; the container comes back in cap (the caller frees it).
    TW_UINT16 Cap(TW_UINT16 msg, TW_CAPABILITY& cap) { return Call(DG_CONTROL, DAT_CAPABILITY, msg, &cap); }
    TW_UINT16 SetOne(TW_UINT16 id, TW_UINT16 type, double value) {
        TW_CAPABILITY cap{id, TWON_ONEVALUE, source_kit::NewOneValue(type, value)};
        const TW_UINT16 rc = Cap(MSG_SET, cap);
        platform::GlobalFree(cap.hContainer);
        return rc;
    }
    // The current value read with MSG_GETCURRENT.
    double Current(TW_UINT16 id) {
        TW_CAPABILITY cap{id, 0, nullptr};
        EXPECT_EQ(Cap(MSG_GETCURRENT, cap), TWRC_SUCCESS);
        const auto value = source_kit::ReadProposed(cap);
        platform::GlobalFree(cap.hContainer);
        return value ? value->value : -12345;
    }

    MessageWindow window_;
};

}  // namespace sourcetest
