// The virtual scanner's capabilities: the six messages on each container
// kind, units that convert sizes, frames and resolutions, the transfer
// count in both integer types, bit depths that follow the pixel type, and
// the errors an application gets for bad requests.
#include "tests/twain/virtual/virtual_test_support.h"

#include "twain/protocol/fix32.h"

#include <cstddef>
#include <cstring>

namespace virtualtest {
namespace {

// A container block read back: its kind and raw bytes.
struct Container {
    // The container kind taken from the capability's ConType; 0 when the request failed.
    TW_UINT16 kind = 0;
    std::vector<uint8_t> bytes;

    // Every container kind starts with its two-byte item type.
    TW_UINT16 ItemType() const { return Field<TW_UINT16>(0); }
    template <typename T>
    T Field(size_t offset) const {
        T value{};
        // memcpy reads a field at any offset, including ones that are not aligned for T.
        std::memcpy(&value, bytes.data() + offset, sizeof value);
        return value;
    }
    std::vector<double> Items() const {
        // Item lists start at the struct's ItemList offset and hold NumItems items of
        // TwainItemSize bytes each, read as doubles; only arrays and enumerations are handled.
        const size_t start = kind == TWON_ARRAY ? offsetof(TW_ARRAY, ItemList) : offsetof(TW_ENUMERATION, ItemList);
        const uint32_t count = Field<uint32_t>(kind == TWON_ARRAY ? offsetof(TW_ARRAY, NumItems)
                                                                   : offsetof(TW_ENUMERATION, NumItems));
        std::vector<double> items;
        for (uint32_t i = 0; i < count; ++i)
            items.push_back(ReadItem(ItemType(), bytes.data() + start + i * TwainItemSize(ItemType())));
        return items;
    }
    double RangeField(size_t offset) const { return ReadItem(ItemType(), bytes.data() + offset); }
    // A one value's item follows its two-byte item type; for other kinds the first enumeration
    // item is taken.
    TW_FRAME FrameValue() const { return Field<TW_FRAME>(kind == TWON_ONEVALUE ? 2 : offsetof(TW_ENUMERATION, ItemList)); }
};

class VirtualCapabilitiesTest : public VirtualSourceTest {
protected:
    // Sends msg and reads the answer's container (freeing the block).
    Container Ask(TW_UINT16 msg, TW_UINT16 id, TW_UINT16* rc = nullptr) {
        // ConType 0 and a null handle; the source fills in both.
        TW_CAPABILITY cap{id, 0, nullptr};
        const TW_UINT16 result = Cap(msg, cap);
        if (rc) *rc = result;
        Container out;
        // On failure there is no block to read or free, so an empty Container with kind 0 comes
        // back; TWRC_CHECKSTATUS still carries a block.
        if (result != TWRC_SUCCESS && result != TWRC_CHECKSTATUS) return out;
        out.kind = cap.ConType;
        const auto* p = static_cast<const uint8_t*>(platform::GlobalLock(cap.hContainer));
        out.bytes.assign(p, p + platform::GlobalSize(cap.hContainer));
        platform::GlobalUnlock(cap.hContainer);
        // The returned block is freed here, and the tests check afterwards that no global blocks
        // remain.
        platform::GlobalFree(cap.hContainer);
        return out;
    }
    TW_FRAME Frame() { return Ask(MSG_GETCURRENT, ICAP_FRAMES).FrameValue(); }
    TW_UINT16 SetFrame(double l, double t, double r, double b) {
        TW_FRAME f{FloatToFIX32(l), FloatToFIX32(t), FloatToFIX32(r), FloatToFIX32(b)};
        TW_CAPABILITY cap{ICAP_FRAMES, TWON_ONEVALUE, NewFrameOneValue(f)};
        const TW_UINT16 rc = Cap(MSG_SET, cap);
        // The block sent belongs to the test, which frees it after MSG_SET whatever the result.
        platform::GlobalFree(cap.hContainer);
        return rc;
    }
};

TEST_F(VirtualCapabilitiesTest, SixMessagesOnEachContainerKind) {
    struct Case {
        const Profile* profile;
        TW_UINT16 cap;
        TW_UINT16 kind;    // of MSG_GET's answer
        double defaultValue;
        double newValue;
    };
    // The flatbed offers X resolution as a range and the feeder as an enumeration, so the same
    // messages run on one value, enumeration and range.
    const Case cases[] = {
        {&FlatbedProfile(), CAP_INDICATORS, TWON_ONEVALUE, 1, 0},
        {&FlatbedProfile(), ICAP_PIXELTYPE, TWON_ENUMERATION, TWPT_RGB, TWPT_GRAY},
        {&FlatbedProfile(), ICAP_XRESOLUTION, TWON_RANGE, 100, 325},
        {&FeederProfile(), ICAP_XRESOLUTION, TWON_ENUMERATION, 100, 300},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.profile->productName + " cap " + std::to_string(c.cap));
        Open(*c.profile);
        // The item type comes from MSG_GET, so SetOne sends the same type the source uses.
        const TW_UINT16 type = Ask(MSG_GET, c.cap).ItemType();
        EXPECT_EQ(Ask(MSG_GET, c.cap).kind, c.kind);
        EXPECT_EQ(Ask(MSG_GETDEFAULT, c.cap).kind, TWON_ONEVALUE);
        // The query-support mask is the four-byte item after the item type.
        EXPECT_EQ(Ask(MSG_QUERYSUPPORT, c.cap).Field<TW_INT32>(2),
                  TWQC_GET | TWQC_SET | TWQC_GETDEFAULT | TWQC_GETCURRENT | TWQC_RESET);
        EXPECT_EQ(Current(c.cap), c.defaultValue);
        ASSERT_EQ(SetOne(c.cap, type, c.newValue), TWRC_SUCCESS);
        EXPECT_EQ(Current(c.cap), c.newValue);
        // MSG_GET shows the new current value among the choices.
        const Container got = Ask(MSG_GET, c.cap);
        if (c.kind == TWON_RANGE) {
            EXPECT_EQ(got.RangeField(offsetof(TW_RANGE, CurrentValue)), c.newValue);
            EXPECT_EQ(got.RangeField(offsetof(TW_RANGE, DefaultValue)), c.defaultValue);
        } else if (c.kind == TWON_ENUMERATION) {
            EXPECT_EQ(got.Items().at(got.Field<uint32_t>(offsetof(TW_ENUMERATION, CurrentIndex))), c.newValue);
        }
        // MSG_GETDEFAULT still gives the default after the current value has changed.
        EXPECT_EQ(ReadItem(type, Ask(MSG_GETDEFAULT, c.cap).bytes.data() + 2), c.defaultValue);
        // MSG_RESET answers with the same kind as MSG_GET and puts the default back.
        const Container reset = Ask(MSG_RESET, c.cap);
        EXPECT_EQ(reset.kind, c.kind);
        EXPECT_EQ(Current(c.cap), c.defaultValue);
    }
    // Every block that Ask received has been freed.
    EXPECT_EQ(platform::LiveGlobalCount(), 0u);
}

TEST_F(VirtualCapabilitiesTest, ArraysListSupportedCapabilitiesAndTakeDeviceEvents) {
    Open(FeederProfile());
    const Container supported = Ask(MSG_GET, CAP_SUPPORTEDCAPS);
    ASSERT_EQ(supported.kind, TWON_ARRAY);
    const std::vector<double> caps = supported.Items();
    for (TW_UINT16 cap : {CAP_XFERCOUNT, ICAP_PIXELTYPE, ICAP_FRAMES, ICAP_XFERMECH, CAP_DUPLEXENABLED})
        EXPECT_NE(std::find(caps.begin(), caps.end(), cap), caps.end()) << cap;
    // CAP_SUPPORTEDCAPS can be read but not set.
    EXPECT_EQ(Ask(MSG_QUERYSUPPORT, CAP_SUPPORTEDCAPS).Field<TW_INT32>(2) & TWQC_SET, 0);

    // An array of two device events is accepted and read back in the same order.
    TW_CAPABILITY set{CAP_DEVICEEVENT, TWON_ARRAY, NewArray(TWTY_UINT16, {TWDE_PAPERJAM, TWDE_DEVICEREADY})};
    EXPECT_EQ(Cap(MSG_SET, set), TWRC_SUCCESS);
    platform::GlobalFree(set.hContainer);
    EXPECT_EQ(Ask(MSG_GETCURRENT, CAP_DEVICEEVENT).Items(), (std::vector<double>{TWDE_PAPERJAM, TWDE_DEVICEREADY}));
}

TEST_F(VirtualCapabilitiesTest, UnitsConvertFramesSizesAndResolutions) {
    Open();
    // The frame is set while the units are inches: left 1, top 2, right 5, bottom 7.
    ASSERT_EQ(SetFrame(1, 2, 5, 7), TWRC_SUCCESS);  // inches
    struct Case {
        TW_UINT16 units;
        double perInch;  // length units per inch
        double dpiScale; // resolution as read per dpi
    };
    // Lengths scale by perInch, and resolutions, being per unit of length, scale by its inverse:
    // in centimetres the 100 dpi default reads 100 / 2.54 ≈ 39.37; in pixels a length counts 100
    // per inch and the resolution stays 100.
    const Case cases[] = {{TWUN_INCHES, 1, 1},       {TWUN_CENTIMETERS, 2.54, 1 / 2.54}, {TWUN_PICAS, 6, 1 / 6.0},
                          {TWUN_POINTS, 72, 1 / 72.0}, {TWUN_TWIPS, 1440, 1 / 1440.0},  {TWUN_PIXELS, 100, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.units);
        ASSERT_EQ(SetOne(ICAP_UNITS, TWTY_UINT16, c.units), TWRC_SUCCESS);
        const TW_FRAME f = Frame();
        EXPECT_NEAR(FIX32ToFloat(f.Left), 1 * c.perInch, 0.01);
        EXPECT_NEAR(FIX32ToFloat(f.Bottom), 7 * c.perInch, 0.01);
        EXPECT_NEAR(Current(ICAP_PHYSICALWIDTH), FlatbedProfile().pageWidth * c.perInch, 0.01);
        EXPECT_NEAR(Current(ICAP_XRESOLUTION), 100 * c.dpiScale, 0.001);
    }
    // A frame set in centimetres scans the same area read in inches.
    ASSERT_EQ(SetOne(ICAP_UNITS, TWTY_UINT16, TWUN_CENTIMETERS), TWRC_SUCCESS);
    ASSERT_EQ(SetFrame(2.54, 0, 12.7, 25.4), TWRC_SUCCESS);
    // 300 dots per inch, given per centimetre.
    ASSERT_EQ(SetOne(ICAP_XRESOLUTION, TWTY_FIX32, 300 / 2.54), TWRC_SUCCESS);
    ASSERT_EQ(SetOne(ICAP_UNITS, TWTY_UINT16, TWUN_INCHES), TWRC_SUCCESS);
    // 2.54 to 12.7 cm is 1 to 5 inches, so the image is 4 inches × 300 dpi = 1200 pixels wide.
    EXPECT_NEAR(FIX32ToFloat(Frame().Left), 1, 0.001);
    EXPECT_NEAR(FIX32ToFloat(Frame().Right), 5, 0.001);
    EXPECT_NEAR(Current(ICAP_XRESOLUTION), 300, 0.01);
    EXPECT_EQ(Source().NextImage().width, 1200);
    // Beyond the platen or turned inside out: refused, frame kept.
    EXPECT_EQ(SetFrame(0, 0, 9, 1), TWRC_FAILURE);
    EXPECT_EQ(SetFrame(3, 0, 2, 1), TWRC_FAILURE);
    EXPECT_NEAR(FIX32ToFloat(Frame().Right), 5, 0.001);
}

TEST_F(VirtualCapabilitiesTest, TransferCountTakesBothIntegerTypes) {
    Open();
    struct Case {
        TW_UINT16 type;
        double sent;
        TW_UINT16 rc;
        double read;  // -7 for unchanged
    };
    // UINT16 65535 has the bit pattern of INT16 -1 and reads back as -1; 0 and a UINT32 item are
    // refused with TWCC_BADVALUE and leave the count at -1.
    const Case cases[] = {{TWTY_INT16, 3, TWRC_SUCCESS, 3},      {TWTY_UINT16, 5, TWRC_SUCCESS, 5},
                          {TWTY_UINT16, 65535, TWRC_SUCCESS, -1}, {TWTY_INT16, -1, TWRC_SUCCESS, -1},
                          {TWTY_INT16, 0, TWRC_FAILURE, -1},      {TWTY_UINT32, 2, TWRC_FAILURE, -1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.type) + " " + std::to_string(c.sent));
        EXPECT_EQ(SetOne(CAP_XFERCOUNT, c.type, c.sent), c.rc);
        if (c.rc == TWRC_FAILURE) {
            EXPECT_EQ(Condition(), TWCC_BADVALUE);
        }
        // A failed set leaves the last accepted count in place.
        EXPECT_EQ(Current(CAP_XFERCOUNT), c.read);
    }
}

TEST_F(VirtualCapabilitiesTest, PixelTypeDecidesTheBitDepths) {
    Open();
    const std::pair<TW_UINT16, double> cases[] = {{TWPT_BW, 1}, {TWPT_GRAY, 8}, {TWPT_PALETTE, 8}, {TWPT_RGB, 24}};
    for (auto [type, depth] : cases) {
        ASSERT_EQ(SetOne(ICAP_PIXELTYPE, TWTY_UINT16, type), TWRC_SUCCESS);
        // MSG_GET lists one depth for each pixel type, so the depth follows the type.
        EXPECT_EQ(Ask(MSG_GET, ICAP_BITDEPTH).Items(), std::vector<double>{depth});
        EXPECT_EQ(Current(ICAP_BITDEPTH), depth);
    }
    // With RGB in place, a depth of 8 is refused.
    EXPECT_EQ(SetOne(ICAP_BITDEPTH, TWTY_UINT16, 8), TWRC_FAILURE);
}

TEST_F(VirtualCapabilitiesTest, BadRequestsAreRefusedWithTheirConditions) {
    Open();
    TW_UINT16 rc = 0;
    Ask(MSG_GET, ICAP_LAMPSTATE, &rc);
    EXPECT_EQ(rc, TWRC_FAILURE);
    EXPECT_EQ(Condition(), TWCC_CAPUNSUPPORTED);
    // Setting ICAP_PHYSICALWIDTH is refused as a bad operation, not as a bad value.
    EXPECT_EQ(SetOne(ICAP_PHYSICALWIDTH, TWTY_FIX32, 3), TWRC_FAILURE);
    EXPECT_EQ(Condition(), TWCC_CAPBADOPERATION);
    EXPECT_EQ(SetOne(ICAP_PIXELTYPE, TWTY_UINT16, TWPT_CMYK), TWRC_FAILURE);
    EXPECT_EQ(Condition(), TWCC_BADVALUE);
    // 700 is refused outright, unlike 110 below, which is moved to a step.
    EXPECT_EQ(SetOne(ICAP_XRESOLUTION, TWTY_FIX32, 700), TWRC_FAILURE);
    EXPECT_EQ(Condition(), TWCC_BADVALUE);
    // Between steps: the nearest step is taken and the application told.
    EXPECT_EQ(SetOne(ICAP_XRESOLUTION, TWTY_FIX32, 110), TWRC_CHECKSTATUS);
    EXPECT_EQ(Current(ICAP_XRESOLUTION), 100);
    // A container too short for its kind is not read.
    TW_CAPABILITY cap{ICAP_PIXELTYPE, TWON_ENUMERATION, platform::GlobalAlloc(platform::GHND, 6)};
    EXPECT_EQ(Cap(MSG_SET, cap), TWRC_FAILURE);
    EXPECT_EQ(Condition(), TWCC_BADVALUE);
    platform::GlobalFree(cap.hContainer);
    EXPECT_EQ(platform::LiveGlobalCount(), 0u);
}

}  // namespace
}  // namespace virtualtest
