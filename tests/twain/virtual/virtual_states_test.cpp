// The virtual scanner keeps the protocol's order: every triplet is tried in
// each of the states 4 to 7, and those not allowed there fail with
// TWCC_SEQERROR and change nothing.
#include "tests/twain/virtual/virtual_test_support.h"

#include <functional>
#include <set>
#include <string>

namespace virtualtest {
namespace {

struct Step {
    std::string name;
    std::set<int> allowed;
    std::function<TW_UINT16(VirtualSourceTest&)> call;
};

class VirtualStatesTest : public VirtualSourceTest {
protected:
    void BringTo(int state) {
        Open();
        // A small frame keeps the transfers quick.
        ASSERT_TRUE(Source().Caps().SetFrame(Frame{0, 0, 1, 0.5}));
        if (state >= 5) {
            ASSERT_EQ(Enable(false), TWRC_SUCCESS);
        }
        if (state >= 6) {
            ASSERT_EQ(Pump(), std::vector<TW_UINT16>{MSG_XFERREADY});
        }
        if (state >= 7) {
            TW_HANDLE dib = nullptr;
            ASSERT_EQ(Call(DG_IMAGE, DAT_IMAGENATIVEXFER, MSG_GET, &dib), TWRC_XFERDONE);
            platform::GlobalFree(dib);
        }
        ASSERT_EQ(Source().State(), state);
    }
};

TEST_F(VirtualStatesTest, EachTripletIsRefusedOutsideItsStates) {
    auto nativeTransfer = [](VirtualSourceTest& t) {
        TW_HANDLE dib = nullptr;
        const TW_UINT16 rc = t.Call(DG_IMAGE, DAT_IMAGENATIVEXFER, MSG_GET, &dib);
        if (dib) platform::GlobalFree(dib);
        return rc;
    };
    auto memoryTransfer = [](VirtualSourceTest& t) {
        std::vector<uint8_t> buffer(1 << 16);
        TW_IMAGEMEMXFER strip{};
        strip.Memory = TW_MEMORY{TWMF_APPOWNS | TWMF_POINTER, TW_UINT32(buffer.size()), buffer.data()};
        return t.Call(DG_IMAGE, DAT_IMAGEMEMXFER, MSG_GET, &strip);
    };
    auto pending = [](TW_UINT16 msg) {
        return [msg](VirtualSourceTest& t) {
            TW_PENDINGXFERS p{};
            return t.Call(DG_CONTROL, DAT_PENDINGXFERS, msg, &p);
        };
    };
    const std::vector<Step> steps = {
        {"SET a capability", {4}, [](VirtualSourceTest& t) { return t.SetOne(CAP_XFERCOUNT, TWTY_INT16, 1); }},
        {"RESET a capability", {4}, [](VirtualSourceTest& t) {
             TW_CAPABILITY cap{ICAP_PIXELTYPE, 0, nullptr};
             const TW_UINT16 rc = t.Cap(MSG_RESET, cap);
             if (cap.hContainer) platform::GlobalFree(cap.hContainer);
             return rc;
         }},
        {"SET the image layout", {4}, [](VirtualSourceTest& t) {
             TW_IMAGELAYOUT layout{};
             layout.Frame.Right.Whole = 1;
             layout.Frame.Bottom.Whole = 1;
             return t.Call(DG_IMAGE, DAT_IMAGELAYOUT, MSG_SET, &layout);
         }},
        {"ENABLEDS", {4}, [](VirtualSourceTest& t) { return t.Enable(false); }},
        {"DISABLEDS", {5}, [](VirtualSourceTest& t) { return t.Disable(); }},
        {"CLOSEDS", {4}, [](VirtualSourceTest& t) { return t.Source().Close(); }},
        {"IMAGEINFO", {6, 7}, [](VirtualSourceTest& t) {
             TW_IMAGEINFO info{};
             return t.Call(DG_IMAGE, DAT_IMAGEINFO, MSG_GET, &info);
         }},
        {"native transfer", {6}, nativeTransfer},
        {"memory transfer", {6}, memoryTransfer},
        {"ENDXFER", {6, 7}, pending(MSG_ENDXFER)},
        {"RESET pending transfers", {6}, pending(MSG_RESET)},
        {"GET pending transfers", {4, 5, 6, 7}, pending(MSG_GET)},
    };
    for (const Step& step : steps) {
        for (int state = 4; state <= 7; ++state) {
            SCOPED_TRACE(step.name + " in state " + std::to_string(state));
            BringTo(state);
            const TW_UINT16 rc = step.call(*this);
            const bool refused = rc == TWRC_FAILURE && Condition() == TWCC_SEQERROR;
            EXPECT_EQ(refused, !step.allowed.count(state)) << "rc " << rc;
            if (refused) {
                EXPECT_EQ(Source().State(), state);
            }
            source_.reset();
        }
    }
    EXPECT_EQ(platform::LiveGlobalCount(), 0u);
}

TEST_F(VirtualStatesTest, EndingTransfersWalksBackThroughTheStates) {
    Open(FeederProfile());
    ASSERT_TRUE(Source().Caps().SetFrame(Frame{0, 0, 1, 0.5}));
    Source().SetSheets(2);
    ToReady();
    TW_PENDINGXFERS pending{};
    TW_HANDLE dib = nullptr;
    ASSERT_EQ(Call(DG_IMAGE, DAT_IMAGENATIVEXFER, MSG_GET, &dib), TWRC_XFERDONE);
    platform::GlobalFree(dib);
    EXPECT_EQ(Source().State(), 7);
    ASSERT_EQ(EndTransfer(&pending), TWRC_SUCCESS);
    EXPECT_EQ(+pending.Count, 1);
    EXPECT_EQ(Source().State(), 6);
    ASSERT_EQ(Call(DG_CONTROL, DAT_PENDINGXFERS, MSG_RESET, &pending), TWRC_SUCCESS);
    EXPECT_EQ(+pending.Count, 0);
    EXPECT_EQ(Source().State(), 5);
    EXPECT_EQ(Disable(), TWRC_SUCCESS);
    EXPECT_EQ(Source().State(), 4);
}

}  // namespace
}  // namespace virtualtest
