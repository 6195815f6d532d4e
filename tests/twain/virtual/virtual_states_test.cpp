// The virtual scanner keeps the protocol's order: every triplet is tried in
// each of the states 4 to 7, and those not allowed there fail with
// TWCC_SEQERROR and change nothing.
#include "tests/twain/states_table.h"
#include "tests/twain/virtual/virtual_test_support.h"

namespace virtualtest {
namespace {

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
    sourcetest::CheckEachTripletInEachState<VirtualSource>(
        *this, [this](int state) { BringTo(state); }, [this] { source_.reset(); });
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
