#pragma once
// What the virtual scanner's tests share: a source of either profile with
// a window that catches what it posts, steps that bring it to a state,
// capability calls with their containers read back, and the picture every
// transfer must deliver, computed from the pixel function.
#include "common/rgb_picture.h"
#include "platform/global_memory.h"
#include "platform/window_handles.h"
#include "twain/protocol/twain_constants.h"
#include "twain/protocol/twain_strings.h"
#include "twain/sources/virtual/container_blocks.h"
#include "twain/sources/virtual/fault_switches.h"
#include "twain/sources/virtual/virtual_source.h"

#include <QCoreApplication>
#include <QObject>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace virtualtest {

using namespace virtual_scanner;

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

class VirtualSourceTest : public ::testing::Test {
protected:
    void SetUp() override { Faults() = FaultSwitches{}; }
    void TearDown() override { Faults() = FaultSwitches{}; }

public:  // the steps are also used from tables of cases

    VirtualSource& Open(const Profile& profile = FlatbedProfile()) {
        source_ = std::make_unique<VirtualSource>(profile);
        return *source_;
    }
    VirtualSource& Source() { return *source_; }

    TW_UINT16 Call(TW_UINT32 dg, TW_UINT16 dat, TW_UINT16 msg, TW_MEMREF data) {
        return source_->Entry(dg, dat, msg, data);
    }
    TW_UINT16 Condition() {
        TW_STATUS status{};
        Call(DG_CONTROL, DAT_STATUS, MSG_GET, &status);
        return status.ConditionCode;
    }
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
    // Open, enabled without UI, and the transfer announced: state 6.
    void ToReady() {
        ASSERT_EQ(Enable(false), TWRC_SUCCESS);
        ASSERT_EQ(Pump(), std::vector<TW_UINT16>{MSG_XFERREADY});
        ASSERT_EQ(Source().State(), 6);
    }
    TW_UINT16 EndTransfer(TW_PENDINGXFERS* out = nullptr) {
        TW_PENDINGXFERS pending{};
        const TW_UINT16 rc = Call(DG_CONTROL, DAT_PENDINGXFERS, MSG_ENDXFER, &pending);
        if (out) *out = pending;
        return rc;
    }

    // A capability call; the container comes back in cap (freed by Free).
    TW_UINT16 Cap(TW_UINT16 msg, TW_CAPABILITY& cap) { return Call(DG_CONTROL, DAT_CAPABILITY, msg, &cap); }
    TW_UINT16 SetOne(TW_UINT16 id, TW_UINT16 type, double value) {
        TW_CAPABILITY cap{id, TWON_ONEVALUE, NewOneValue(type, value)};
        const TW_UINT16 rc = Cap(MSG_SET, cap);
        platform::GlobalFree(cap.hContainer);
        return rc;
    }
    // The current value read with MSG_GETCURRENT.
    double Current(TW_UINT16 id) {
        TW_CAPABILITY cap{id, 0, nullptr};
        EXPECT_EQ(Cap(MSG_GETCURRENT, cap), TWRC_SUCCESS);
        const auto value = ReadProposed(cap);
        platform::GlobalFree(cap.hContainer);
        return value ? value->value : -12345;
    }

    MessageWindow window_;
    std::unique_ptr<VirtualSource> source_;
};

// The picture a page must show, through the same reductions the scanner
// makes (grey, bilevel, palette).
inline testsupport::RgbImage Expected(const ScanImage& image) {
    testsupport::RgbImage out{image.width, image.height, {}};
    out.rgb.reserve(size_t(image.width) * image.height * 3);
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x) {
            Rgb c = PagePixel(image.page, x, y, image.width, image.height);
            if (image.pixelType == TWPT_GRAY) c = Rgb{GreyOf(c), GreyOf(c), GreyOf(c)};
            if (image.pixelType == TWPT_BW) c = IsWhite(c) ? Rgb{255, 255, 255} : Rgb{0, 0, 0};
            if (image.pixelType == TWPT_PALETTE) c = PaletteColour(GreyOf(c));
            out.rgb.insert(out.rgb.end(), {c.red, c.green, c.blue});
        }
    return out;
}

}  // namespace virtualtest
