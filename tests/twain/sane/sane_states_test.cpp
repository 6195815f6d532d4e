// The SANE source keeps the protocol's order as the virtual scanner does:
// the same table of triplets against the states 4 to 7, over a scripted
// device whose pages come from its worker thread.
#include "tests/twain/sane/fake_sane.h"
#include "tests/twain/sane/sane_test_support.h"
#include "tests/twain/states_table.h"

namespace sanetest {
namespace {

class SaneStatesTest : public SaneSourceTest {
protected:
    void SetUp() override { SetSane(&fake_); }
    void BringTo(int state) {
        Open(fake_, "fake:0");
        if (state >= 5) {
            fake_.AddPage(OnePage(MakeFrame(SANE_FRAME_RGB, 8, 9, 5)));
            ASSERT_EQ(Enable(false), TWRC_SUCCESS);
        }
        if (state >= 6) {
            ASSERT_EQ(AwaitMessages(), std::vector<TW_UINT16>{MSG_XFERREADY});
        }
        if (state >= 7) {
            ASSERT_EQ(Native(nullptr), TWRC_XFERDONE);
        }
        ASSERT_EQ(Source().State(), state);
    }

    FakeSane fake_;
};

TEST_F(SaneStatesTest, EachTripletIsRefusedOutsideItsStates) {
    sourcetest::CheckEachTripletInEachState<SaneSource>(
        *this, [this](int state) { BringTo(state); }, [this] { source_.reset(); });
    EXPECT_EQ(platform::LiveGlobalCount(), 0u);
}

}  // namespace
}  // namespace sanetest
