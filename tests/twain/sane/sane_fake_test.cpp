// The SANE source over a scripted device: how options become capabilities
// and back, how frames become pages, and what each way a page can end does
// to the batch.
#include "tests/twain/sane/fake_sane.h"
#include "tests/twain/sane/options_window_keys.h"
#include "tests/twain/sane/sane_test_support.h"
#include "twain/protocol/fix32.h"
#include "twain/sources/kit/container_blocks.h"
#include "twain/sources/sane/sane_entry.h"
#include "twain/sources/sane/options_dialog.h"
#include "twain/sources/sane/sane_page.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <sane/saneopts.h>

namespace sanetest {
namespace {

// Fixture whose SetUp installs fake_ as the SANE the source calls, so each Open in these tests
// reaches the scripted device; tests script fake_'s options or pages first and then reopen, so the
// capabilities are read from the options as they now stand.
class FakeSaneTest : public SaneSourceTest {
protected:
    void SetUp() override { SetSane(&fake_); }
    SaneSource& OpenFake() { return Open(fake_, "fake:0"); }

    // The items of a capability's MSG_GET container, and its kind.
    std::pair<TW_UINT16, std::vector<double>> Offered(TW_UINT16 id) {
        // A MSG_GET with ConType 0 and no container lets the source choose the container kind and
        // allocate hContainer, which this helper then owns and must free.
        TW_CAPABILITY cap{id, 0, nullptr};
        EXPECT_EQ(Cap(MSG_GET, cap), TWRC_SUCCESS) << id;
        std::vector<double> items;
        // The container is read through memcpy of its header and not by casting, because the
        // enumeration's item list follows the header inline in the same block.
        const auto* p = static_cast<const uint8_t*>(platform::GlobalLock(cap.hContainer));
        // Only enumerations and ranges yield items; a one-value container comes back with its kind
        // and an empty list.
        if (cap.ConType == TWON_ENUMERATION) {
            TW_ENUMERATION e;
            // Only the fixed part, up to ItemList, is copied; item i is then read at ItemList's
            // offset plus i times the item size, so for FIX32 items of 4 bytes item 2 starts 8
            // bytes past ItemList.
            std::memcpy(&e, p, offsetof(TW_ENUMERATION, ItemList));
            for (uint32_t i = 0; i < e.NumItems; ++i)
                items.push_back(source_kit::ReadItem(
                    e.ItemType, p + offsetof(TW_ENUMERATION, ItemList) + i * TwainItemSize(e.ItemType)));
        } else if (cap.ConType == TWON_RANGE) {
            TW_RANGE r;
            std::memcpy(&r, p, sizeof r);
            // A range becomes exactly three numbers, min, max and step in that order, which is why
            // the resolution test expects {75, 600, 25}.
            for (auto field : {&TW_RANGE::MinValue, &TW_RANGE::MaxValue, &TW_RANGE::StepSize})
                items.push_back(source_kit::ReadItem(r.ItemType, reinterpret_cast<const uint8_t*>(&(r.*field))));
        }
        // Unlock before free; without the free the handle stays live and the tests that end with
        // LiveGlobalCount() == 0 would count it.
        platform::GlobalUnlock(cap.hContainer);
        platform::GlobalFree(cap.hContainer);
        return {cap.ConType, items};
    }

    FakeSane fake_;
};

// Each case sets the mode list (current: its first entry) and the depth list (current: its last),
// reopens, checks the pixel types offered, and checks that each chosen pixel type narrows
// ICAP_BITDEPTH to one value.
TEST_F(FakeSaneTest, ModesBecomePixelTypesWithTheirDepths) {
    struct Case {
        std::vector<std::string> modes;
        std::vector<double> depths;
        std::vector<double> pixelTypes;
    };
    // The second case has no lineart mode, yet BW is offered because Gray allows depth 1; the
    // third, with depth 8 only, drops BW; the fourth maps other mode names to BW and grey and
    // offers no RGB.
    const Case cases[] = {
        {{"Lineart", "Gray", "Color"}, {1, 8, 16}, {TWPT_BW, TWPT_GRAY, TWPT_RGB}},
        // A grey mode that scans at one bit stands in for lineart.
        {{"Gray", "Color"}, {1, 8, 16}, {TWPT_BW, TWPT_GRAY, TWPT_RGB}},
        {{"Gray", "Color"}, {8}, {TWPT_GRAY, TWPT_RGB}},
        {{"Binary", "Halftone", "True Gray"}, {8}, {TWPT_BW, TWPT_GRAY}},
    };
    for (const Case& c : cases) {
        fake_.SetStrings(SANE_NAME_SCAN_MODE, c.modes, c.modes.front());
        fake_.SetWordList(SANE_NAME_BIT_DEPTH, SANE_TYPE_INT, SANE_UNIT_BIT, c.depths, c.depths.back());
        OpenFake();
        EXPECT_EQ(Offered(ICAP_PIXELTYPE).second, c.pixelTypes) << c.modes.front();
        for (double type : c.pixelTypes) {
            ASSERT_EQ(SetOne(ICAP_PIXELTYPE, TWTY_UINT16, type), TWRC_SUCCESS);
            // RGB is expected as 24 bits whatever depths the device lists; with {1, 8, 16} the
            // device still scans colour at 8 bits a channel, as the Enable test below sees.
            const double bits = type == TWPT_BW ? 1 : type == TWPT_GRAY ? 8 : 24;
            EXPECT_EQ(Offered(ICAP_BITDEPTH).second, std::vector<double>{bits}) << type;
        }
    }
}

// The fake's starting options, as these checks show: a resolution range 75 to 600 in steps of 25
// at 150, and a 215 x 297 mm page, so the width is 215 / 25.4 ≈ 8.465 inches; the native
// resolution is the range's top.
TEST_F(FakeSaneTest, ResolutionsAndPageComeFromTheOptions) {
    OpenFake();
    EXPECT_EQ(Offered(ICAP_XRESOLUTION), (std::pair<TW_UINT16, std::vector<double>>{TWON_RANGE, {75, 600, 25}}));
    EXPECT_EQ(Current(ICAP_YRESOLUTION), 150);
    EXPECT_NEAR(Current(ICAP_PHYSICALWIDTH), 215 / 25.4, 0.001);
    EXPECT_NEAR(Current(ICAP_PHYSICALHEIGHT), 297 / 25.4, 0.001);
    EXPECT_EQ(Current(ICAP_XNATIVERESOLUTION), 600);

    // The word list is given out of order, {300, 75, 150}, yet it is offered sorted as an
    // enumeration, with its current value 75 kept.
    fake_.SetWordList(SANE_NAME_SCAN_RESOLUTION, SANE_TYPE_FIXED, SANE_UNIT_DPI, {300, 75, 150}, 75);
    OpenFake();
    EXPECT_EQ(Offered(ICAP_XRESOLUTION),
              (std::pair<TW_UINT16, std::vector<double>>{TWON_ENUMERATION, {75, 150, 300}}));
    EXPECT_EQ(Current(ICAP_XRESOLUTION), 75);

    // A current value outside the device's own choices (as a whole number
    // in a fixed-point option reads) starts at 75 dpi or the nearest offered.
    fake_.SetRange(SANE_NAME_SCAN_RESOLUTION, SANE_TYPE_FIXED, SANE_UNIT_DPI, 1, 1200, 1, 50.0 / 65536);
    OpenFake();
    EXPECT_EQ(Current(ICAP_XRESOLUTION), 75);
    // Neither the current 600 nor 75 is in {100, 200, 300}, so the source starts at the choice
    // nearest 75, which is 100, and not at 300, nearest to 600.
    fake_.SetWordList(SANE_NAME_SCAN_RESOLUTION, SANE_TYPE_INT, SANE_UNIT_DPI, {100, 200, 300}, 600);
    OpenFake();
    EXPECT_EQ(Current(ICAP_XRESOLUTION), 100);
}

// The fake's default scan-source option holds an "ADF" entry (the Enable test sees it chosen), so
// feeder capabilities exist, disabled and loaded; a list without it makes CAP_FEEDERENABLED
// unsupported.
TEST_F(FakeSaneTest, FeederCapabilitiesOnlyWithAFeederSource) {
    OpenFake();
    EXPECT_EQ(Current(CAP_FEEDERENABLED), 0);
    EXPECT_EQ(Current(CAP_FEEDERLOADED), 1);
    fake_.SetStrings(SANE_NAME_SCAN_SOURCE, {"Flatbed", "Transparency Adapter"}, "Flatbed");
    OpenFake();
    TW_CAPABILITY cap{CAP_FEEDERENABLED, 0, nullptr};
    EXPECT_EQ(Cap(MSG_GET, cap), TWRC_FAILURE);
    EXPECT_EQ(Condition(), TWCC_CAPUNSUPPORTED);
}

// Capabilities are negotiated first and the fake's options are read only after Enable, so this
// checks what enabling wrote to the device: RGB becomes mode "Color" at 8 bits, and the feeder the
// "ADF" source.
TEST_F(FakeSaneTest, EnablingSetsTheDeviceAsTheCapabilitiesSay) {
    OpenFake();
    ASSERT_EQ(SetOne(ICAP_PIXELTYPE, TWTY_UINT16, TWPT_RGB), TWRC_SUCCESS);
    ASSERT_EQ(SetOne(ICAP_XRESOLUTION, TWTY_FIX32, 300), TWRC_SUCCESS);
    ASSERT_EQ(SetOne(CAP_FEEDERENABLED, TWTY_BOOL, 1), TWRC_SUCCESS);
    ASSERT_EQ(SetOne(ICAP_UNITS, TWTY_UINT16, TWUN_CENTIMETERS), TWRC_SUCCESS);
    // The frame is given in centimetres after ICAP_UNITS was set; (1, 2) to (5, 8) cm become
    // top-left 10, 20 mm and bottom-right 50, 80 mm on the device.
    TW_CAPABILITY frame{ICAP_FRAMES, TWON_ONEVALUE,
                        source_kit::NewFrameOneValue(TW_FRAME{FloatToFIX32(1), FloatToFIX32(2), FloatToFIX32(5),
                                                              FloatToFIX32(8)})};
    ASSERT_EQ(Cap(MSG_SET, frame), TWRC_SUCCESS);
    platform::GlobalFree(frame.hContainer);
    // A page is queued before Enable so the device has something to give once the source is
    // enabled.
    fake_.AddPage(OnePage(MakeFrame(SANE_FRAME_RGB, 8, 4, 4)));
    ASSERT_EQ(Enable(false), TWRC_SUCCESS);
    EXPECT_EQ(fake_.TextOf(SANE_NAME_SCAN_MODE), "Color");
    EXPECT_EQ(fake_.NumberOf(SANE_NAME_BIT_DEPTH), 8);
    EXPECT_EQ(fake_.NumberOf(SANE_NAME_SCAN_RESOLUTION), 300);
    EXPECT_EQ(fake_.TextOf(SANE_NAME_SCAN_SOURCE), "ADF");
    EXPECT_NEAR(fake_.NumberOf(SANE_NAME_SCAN_TL_X), 10, 0.01);
    EXPECT_NEAR(fake_.NumberOf(SANE_NAME_SCAN_TL_Y), 20, 0.01);
    EXPECT_NEAR(fake_.NumberOf(SANE_NAME_SCAN_BR_X), 50, 0.01);
    EXPECT_NEAR(fake_.NumberOf(SANE_NAME_SCAN_BR_Y), 80, 0.01);
}

// What a page of frames gives: its kind, size and the first bytes of row 1.
TEST(SanePageAssembly, FramesBecomeTwainRows) {
    // Splits a 16-bit sample low byte first, the byte order the grey16 frame's samples are laid
    // out in below.
    auto le16 = [](uint16_t v) { return std::vector<uint8_t>{uint8_t(v), uint8_t(v >> 8)}; };
    struct Case {
        const char* what;
        std::vector<FakeFrame> frames;
        size_t chunk;
        uint16_t pixelType;
        int width, height;
        std::vector<uint8_t> row1;  // top-down row 1 as a memory transfer gives it
    };
    // Row 1 holds 0xa1b2 and 0xfffe; keeping each sample's high byte gives {0xa1, 0xff}, as the
    // case expects.
    FakeFrame grey16 = MakeFrame(SANE_FRAME_GRAY, 16, 2, 2);
    grey16.bytes.clear();
    for (uint16_t v : {0x0102, 0x0304, 0xa1b2, 0xfffe})
        for (uint8_t b : le16(v)) grey16.bytes.push_back(b);
    // Ten pixels take two bytes a line; row 1 is 0x0f, 0x40. Inverted, 0x0f becomes 0xf0; of 0x40
    // only the first two bits are pixels, 01 inverted to 10, and the six spare bits are cleared,
    // giving 0x80.
    FakeFrame lineart = MakeFrame(SANE_FRAME_GRAY, 1, 10, 2);
    lineart.bytes = {0xff, 0xc0, 0x0f, 0x40};  // SANE: 1 is black
    // Single-channel frames for a three-pass page; the merged row 1 reads 14, 114, 214 for its
    // first pixel, so each byte's channel can be told from its value.
    FakeFrame red = MakeFrame(SANE_FRAME_RED, 8, 2, 2, 0, 0, false);
    FakeFrame green = MakeFrame(SANE_FRAME_GREEN, 8, 2, 2, 100, 0, false);
    FakeFrame blue = MakeFrame(SANE_FRAME_BLUE, 8, 2, 2, 200, 0, true);
    FakeFrame handScanner = MakeFrame(SANE_FRAME_GRAY, 8, 3, 3);
    // A line count of -1 is SANE's unknown length; the page is as tall as the lines that came, 3
    // here.
    handScanner.parameters.lines = -1;
    // Chunk sizes split lines across Add calls: the grey case's 3-byte lines arrive 2 bytes at a
    // time, and the padded colour case in pieces of 5.
    const Case cases[] = {
        {"grey, lines split across reads", {MakeFrame(SANE_FRAME_GRAY, 8, 3, 2)}, 2, TWPT_GRAY, 3, 2, {21, 28, 35}},
        {"grey 16 bits reduced to 8", {grey16}, 3, TWPT_GRAY, 2, 2, {0xa1, 0xff}},
        {"lineart: 1 becomes white, spare bits clear", {lineart}, 1, TWPT_BW, 10, 2, {0xf0, 0x80}},
        {"colour with padded lines", {MakeFrame(SANE_FRAME_RGB, 8, 2, 2, 0, 8)}, 5, TWPT_RGB, 2, 2,
         {56, 63, 70, 77, 84, 91}},
        {"three passes merged", {red, green, blue}, 4, TWPT_RGB, 2, 2, {14, 114, 214, 21, 121, 221}},
        {"three passes in another order", {blue, red, green}, 4, TWPT_RGB, 2, 2, {14, 114, 214, 21, 121, 221}},
        {"hand scanner: lines as they come", {handScanner}, 100, TWPT_GRAY, 3, 3, {21, 28, 35}},
    };
    // Each frame is begun and then fed in chunk-sized pieces, the last one shorter: 6 bytes in
    // chunks of 4 go as 4, then 2.
    for (const Case& c : cases) {
        PageAssembler assembler;
        for (const FakeFrame& frame : c.frames) {
            ASSERT_TRUE(assembler.BeginFrame(frame.parameters)) << c.what;
            for (size_t at = 0; at < frame.bytes.size(); at += c.chunk)
                ASSERT_TRUE(assembler.Add(frame.bytes.data() + at, std::min(c.chunk, frame.bytes.size() - at)));
        }
        // Take hands over the assembled page; an empty result means the frames did not make a
        // whole page.
        const auto page = assembler.Take(100, 100);
        ASSERT_TRUE(page) << c.what;
        EXPECT_EQ(page->pixelType, c.pixelType) << c.what;
        EXPECT_EQ(page->shape.width, c.width) << c.what;
        EXPECT_EQ(page->shape.height, c.height) << c.what;
        // RgbRow fills one top-down row at its packed size, so for the 10-pixel lineart case two
        // bytes.
        std::vector<uint8_t> row(page->shape.PackedRowBytes());
        page->RgbRow(1, row.data());
        EXPECT_EQ(row, c.row1) << c.what;
    }
}

TEST(SanePageAssembly, RefusesWhatAPageCannotHold) {
    PageAssembler assembler;
    EXPECT_FALSE(assembler.BeginFrame(MakeFrame(SANE_FRAME_GRAY, 4, 8, 8).parameters)) << "4-bit grey";
    EXPECT_FALSE(assembler.BeginFrame(MakeFrame(SANE_FRAME_RGB, 8, 8, 8, 0, 20).parameters)) << "lines too short";
    // Larger than any section may be: refused before anything is allocated.
    EXPECT_FALSE(assembler.BeginFrame(SANE_Parameters{SANE_FRAME_RGB, SANE_TRUE, 180000, 60000, 60000, 8}));
    ASSERT_TRUE(assembler.BeginFrame(MakeFrame(SANE_FRAME_RED, 8, 4, 4, 0, 0, false).parameters));
    EXPECT_FALSE(assembler.BeginFrame(MakeFrame(SANE_FRAME_GREEN, 8, 5, 4).parameters)) << "another width";
}

// The same 5 x 3 RGB page is taken once by native and once by memory transfer and rebuilt as
// top-down R, G, B bytes to compare with what the frame sent.
TEST_F(FakeSaneTest, TransfersHandOverTheScannedPage) {
    const FakeFrame frame = MakeFrame(SANE_FRAME_RGB, 8, 5, 3);
    const int mechanisms[] = {TWSX_NATIVE, TWSX_MEMORY};
    for (int mechanism : mechanisms) {
        fake_.AddPage(OnePage(frame));
        OpenFake();
        ASSERT_EQ(SetOne(ICAP_PIXELTYPE, TWTY_UINT16, TWPT_RGB), TWRC_SUCCESS);
        ToReady();
        TW_IMAGEINFO info{};
        ASSERT_EQ(Call(DG_IMAGE, DAT_IMAGEINFO, MSG_GET, &info), TWRC_SUCCESS);
        EXPECT_EQ(info.ImageWidth, 5);
        EXPECT_EQ(info.ImageLength, 3);
        EXPECT_EQ(info.BitsPerPixel, 24);
        // 150 dpi is the fake's current resolution, never changed in this test.
        EXPECT_EQ(FIX32ToFloat(info.XResolution), 150);
        std::vector<uint8_t> rows;  // top-down, red, green, blue
        if (mechanism == TWSX_NATIVE) {
            Dib dib;
            ASSERT_EQ(Native(&dib), TWRC_XFERDONE);
            // DIB pixels are stored blue, green, red, so each pixel's three bytes are reversed
            // back to red, green, blue.
            for (int y = 0; y < 3; ++y)
                for (int x = 0; x < 5; ++x)
                    rows.insert(rows.end(), {dib.Row(y)[x * 3 + 2], dib.Row(y)[x * 3 + 1], dib.Row(y)[x * 3]});
        } else {
            // Two strip rows of 16 bytes each: a row of 5 pixels is 15 bytes, and only those 15 of
            // each strip row are copied, leaving out what follows them.
            std::vector<uint8_t> buffer(16 * 2);  // two rows a strip
            TW_UINT16 rc;
            // Strips are asked for until TWRC_XFERDONE; each TWRC_SUCCESS means rows remain.
            do {
                TW_IMAGEMEMXFER strip{};
                strip.Memory = TW_MEMORY{TWMF_APPOWNS | TWMF_POINTER, TW_UINT32(buffer.size()), buffer.data()};
                rc = Call(DG_IMAGE, DAT_IMAGEMEMXFER, MSG_GET, &strip);
                ASSERT_TRUE(rc == TWRC_SUCCESS || rc == TWRC_XFERDONE);
                for (uint32_t r = 0; r < strip.Rows; ++r)
                    rows.insert(rows.end(), buffer.begin() + r * strip.BytesPerRow,
                                buffer.begin() + r * strip.BytesPerRow + 15);
            } while (rc == TWRC_SUCCESS);
        }
        EXPECT_EQ(rows, frame.bytes) << mechanism;
        TW_PENDINGXFERS pending{};
        ASSERT_EQ(EndTransfer(&pending), TWRC_SUCCESS);
        EXPECT_EQ(pending.Count, 0) << "a flatbed gives one page";
        EXPECT_EQ(Source().State(), 5);
        EXPECT_EQ(Disable(), TWRC_SUCCESS);
        EXPECT_EQ(Source().Close(), TWRC_SUCCESS);
    }
    // After each round closed its source, no global handle from either mechanism may remain.
    EXPECT_EQ(platform::LiveGlobalCount(), 0u);
}

// How a feeder batch of three pages ends when page 2 ends so: the condition
// code, the device's own reason beside it where TWAIN 1.9 has no code for
// it, and whether the source then counts the device as gone.
TEST_F(FakeSaneTest, EachEndOfAPageEndsTheBatchItsWay) {
    struct Case {
        const char* what;
        FakePage second;
        TW_UINT16 result;     // of the second page's transfer
        TW_UINT16 condition;  // when it failed
        TwStatusReason reason;
        int delivered;        // pages handed over in all
    };
    const FakeFrame frame = MakeFrame(SANE_FRAME_GRAY, 8, 8, 8);
    // A page that reads part of its bytes and then fails with the given status on a read, against
    // failingAtStart, where starting the page returns the status.
    auto failing = [&](SANE_Status status) {
        FakePage page = OnePage(frame);
        page.failAfter = 20;
        page.failStatus = status;
        return page;
    };
    auto failingAtStart = [&](SANE_Status status) {
        FakePage page = OnePage(frame);
        page.startStatus = status;
        return page;
    };
    // failAfter 0 makes the cancel come at the page's first read.
    FakePage cancelled = failing(SANE_STATUS_CANCELLED);
    cancelled.failAfter = 0;
    using Reason = TwStatusReason;
    const Case cases[] = {
        {"all three come", OnePage(frame), TWRC_XFERDONE, 0, Reason::None, 3},
        {"jam", failing(SANE_STATUS_JAMMED), TWRC_FAILURE, TWCC_PAPERJAM, Reason::None, 1},
        {"jam as the page starts", failingAtStart(SANE_STATUS_JAMMED), TWRC_FAILURE, TWCC_PAPERJAM, Reason::None, 1},
        {"device gone", failing(SANE_STATUS_IO_ERROR), TWRC_FAILURE, TWCC_CHECKDEVICEONLINE, Reason::ConnectionFailed,
         1},
        {"cover open", failing(SANE_STATUS_COVER_OPEN), TWRC_FAILURE, TWCC_OPERATIONERROR, Reason::CoverOpen, 1},
        {"device busy", failingAtStart(SANE_STATUS_DEVICE_BUSY), TWRC_FAILURE, TWCC_OPERATIONERROR,
         Reason::DeviceBusy, 1},
        {"access denied", failing(SANE_STATUS_ACCESS_DENIED), TWRC_FAILURE, TWCC_DENIED, Reason::AccessDenied, 1},
        {"invalid argument", failing(SANE_STATUS_INVAL), TWRC_FAILURE, TWCC_BADVALUE, Reason::SettingsRefused, 1},
        {"out of paper in the middle of a sheet", failing(SANE_STATUS_NO_DOCS), TWRC_FAILURE, TWCC_OPERATIONERROR,
         Reason::NoPaperInFeeder, 1},
        // The scanner's own cancel button, not the user's Cancel here.
        {"cancelled at the scanner", cancelled, TWRC_FAILURE, TWCC_OPERATIONERROR, Reason::CancelledAtScanner, 1},
    };
    // Each case gets a fresh device whose pages 1 and 3 are plain, so page 1 always comes and page
    // 3 shows whether page 2's ending stopped the batch.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FakeSane fake;
        SetSane(&fake);
        fake.AddPage(OnePage(frame));
        fake.AddPage(c.second);
        fake.AddPage(OnePage(frame));
        Open(fake, "fake:0");
        ASSERT_EQ(SetOne(CAP_FEEDERENABLED, TWTY_BOOL, 1), TWRC_SUCCESS);
        ToReady();
        int delivered = 0;
        std::vector<int> counts;
        // Pages are taken while the source is in state 6; only page 2's result and status are
        // checked against the case.
        for (int page = 1; Source().State() == 6; ++page) {
            const TW_UINT16 rc = Native(nullptr);
            if (page == 2) {
                EXPECT_EQ(rc, c.result);
                if (rc == TWRC_FAILURE) {
                    const TW_STATUS status = Status();
                    EXPECT_EQ(status.ConditionCode, c.condition);
                    EXPECT_EQ(StatusReasonOf(status.Reserved), c.reason);
                }
            }
            if (rc == TWRC_XFERDONE) ++delivered;
            TW_PENDINGXFERS pending{};
            ASSERT_EQ(EndTransfer(&pending), TWRC_SUCCESS);
            // The count is read as signed so that the feeder's unknown count reads as -1 and not
            // 65535.
            counts.push_back(TW_INT16(pending.Count));
        }
        EXPECT_EQ(delivered, c.delivered);
        // The feeder's count is unknown until it is empty or the batch stops.
        EXPECT_EQ(counts.back(), 0);
        // With page 1 delivered and the batch going on, the first count is -1; the last is 0
        // whichever way the batch ended.
        if (counts.size() > 1) {
            EXPECT_EQ(counts.front(), -1);
        }
        EXPECT_EQ(Source().State(), 5);
        // Only a connection failure counts the device as gone, which CAP_DEVICEONLINE then reports
        // as 0.
        const bool lost = c.condition == TWCC_CHECKDEVICEONLINE;
        EXPECT_EQ(Current(CAP_DEVICEONLINE), lost ? 0 : 1);
        // The source stays closable, and refuses to scan a device that left.
        EXPECT_EQ(Disable(), TWRC_SUCCESS);
        // A device not lost starts another scan on Enable; its announcement is taken and MSG_RESET
        // drops its pending pages, so that Disable is made from state 5.
        EXPECT_EQ(Enable(false), lost ? TWRC_FAILURE : TWRC_SUCCESS);
        if (!lost) {
            AwaitMessages();
            TW_PENDINGXFERS reset{};
            EXPECT_EQ(Call(DG_CONTROL, DAT_PENDINGXFERS, MSG_RESET, &reset), TWRC_SUCCESS);
            EXPECT_EQ(Disable(), TWRC_SUCCESS);
        }
        EXPECT_EQ(Source().Close(), TWRC_SUCCESS);
        source_.reset();
        // Every device handle the source opened in this case was closed with it.
        EXPECT_EQ(fake.OpenHandles(), 0);
    }
    EXPECT_EQ(platform::LiveGlobalCount(), 0u);
}

// A flatbed that finds nothing to scan says so without naming a feeder.
TEST_F(FakeSaneTest, AFlatbedWithNothingToScanNamesNoFeeder) {
    // Starting the only page answers no documents while the feeder is off, so the reason is
    // NoDocument, not NoPaperInFeeder.
    FakePage empty = OnePage(MakeFrame(SANE_FRAME_GRAY, 8, 8, 8));
    empty.startStatus = SANE_STATUS_NO_DOCS;
    fake_.AddPage(empty);
    OpenFake();
    ASSERT_EQ(Current(CAP_FEEDERENABLED), 0);
    ToReady();
    EXPECT_EQ(Native(nullptr), TWRC_FAILURE);
    const TW_STATUS status = Status();
    EXPECT_EQ(status.ConditionCode, TWCC_OPERATIONERROR);
    EXPECT_EQ(StatusReasonOf(status.Reserved), TwStatusReason::NoDocument);
    EXPECT_EQ(Status().Reserved, 0) << "a status once read is cleared, its reason with it";
    ASSERT_EQ(EndTransfer(), TWRC_SUCCESS);
    EXPECT_EQ(Disable(), TWRC_SUCCESS);
}

// The information of a page that did not come tells what the device was set
// to scan it with, not what the application had asked for before the user
// changed it in the source's window.
TEST_F(FakeSaneTest, TheInformationOfAFailedPageIsWhatTheDeviceScannedWith) {
    // The application asks for RGB at 150 dpi; the window then sets 75 on the device, and the
    // information must follow the device.
    OpenFake();
    ASSERT_EQ(SetOne(ICAP_PIXELTYPE, TWTY_UINT16, TWPT_RGB), TWRC_SUCCESS);
    ASSERT_EQ(SetOne(ICAP_XRESOLUTION, TWTY_FIX32, 150), TWRC_SUCCESS);
    ASSERT_EQ(SetOne(ICAP_YRESOLUTION, TWTY_FIX32, 150), TWRC_SUCCESS);
    for (const bool atStart : {false, true}) {
        SCOPED_TRACE(atStart ? "jammed as it started" : "jammed in the middle");
        FakePage jam = OnePage(MakeFrame(SANE_FRAME_GRAY, 8, 40, 30));
        jam.failAfter = 100;
        jam.failStatus = SANE_STATUS_JAMMED;
        // With the jam at start no frame was begun, so only the resolutions are checked; a jam in
        // the middle also reports the grey kind and the 40-pixel width the page started with.
        if (atStart) jam.startStatus = SANE_STATUS_JAMMED;
        fake_.AddPage(jam);
        ASSERT_EQ(Enable(true), TWRC_SUCCESS);
        // Typing into the options window reaches the device at once, as the next line checks,
        // before Scan is clicked.
        TypeNumber(Source().Dialog(), SANE_NAME_SCAN_RESOLUTION, 75);
        ASSERT_EQ(fake_.NumberOf(SANE_NAME_SCAN_RESOLUTION), 75);
        QTest::mouseClick(Source().Dialog()->findChild<QPushButton*>("ScanButton"), Qt::LeftButton);
        ASSERT_EQ(AwaitMessages(), std::vector<TW_UINT16>{MSG_XFERREADY});
        TW_IMAGEINFO info{};
        ASSERT_EQ(Call(DG_IMAGE, DAT_IMAGEINFO, MSG_GET, &info), TWRC_SUCCESS);
        EXPECT_EQ(FIX32ToFloat(info.XResolution), 75);
        EXPECT_EQ(FIX32ToFloat(info.YResolution), 75);
        if (!atStart) {
            EXPECT_EQ(info.PixelType, TWPT_GRAY) << "the kind the device started the page with";
            EXPECT_EQ(info.ImageWidth, 40);
        }
        EXPECT_EQ(Native(nullptr), TWRC_FAILURE);
        EXPECT_EQ(Condition(), TWCC_PAPERJAM);
        ASSERT_EQ(EndTransfer(), TWRC_SUCCESS);
        ASSERT_EQ(Disable(), TWRC_SUCCESS);
    }
}

TEST_F(FakeSaneTest, TheApplicationsCountAndAnEmptyFeederEndTheBatch) {
    const FakeFrame frame = MakeFrame(SANE_FRAME_GRAY, 8, 4, 4);
    struct Case {
        int sheets, count, delivered;
    };
    // Five sheets with a count of 2 stop at 2; a count of -1 takes all 3 sheets; a count of 4 ends
    // at 2 when the feeder is empty.
    for (const Case c : {Case{5, 2, 2}, Case{3, -1, 3}, Case{2, 4, 2}}) {
        FakeSane fake;
        SetSane(&fake);
        for (int i = 0; i < c.sheets; ++i) fake.AddPage(OnePage(frame));
        Open(fake, "fake:0");
        ASSERT_EQ(SetOne(CAP_FEEDERENABLED, TWTY_BOOL, 1), TWRC_SUCCESS);
        ASSERT_EQ(SetOne(CAP_XFERCOUNT, TWTY_INT16, c.count), TWRC_SUCCESS);
        ToReady();
        int delivered = 0;
        while (Source().State() == 6) {
            ASSERT_EQ(Native(nullptr), TWRC_XFERDONE);
            ++delivered;
            ASSERT_EQ(EndTransfer(), TWRC_SUCCESS);
        }
        EXPECT_EQ(delivered, c.delivered) << c.sheets << " sheets, count " << c.count;
        EXPECT_EQ(Disable(), TWRC_SUCCESS);
        source_.reset();
    }
}

TEST_F(FakeSaneTest, StoppingInTheMiddleOfAPageCancelsAndWaitsForTheWorker) {
    FakePage stalls = OnePage(MakeFrame(SANE_FRAME_GRAY, 8, 64, 64));
    stalls.failAfter = 100;
    stalls.stall = true;
    // Disabled while the first page is still coming.
    fake_.AddPage(stalls);
    OpenFake();
    ASSERT_EQ(Enable(false), TWRC_SUCCESS);
    // The short wait lets the worker reach the stalled read, so Disable has to cancel a page in
    // progress.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(Disable(), TWRC_SUCCESS);
    // At least one cancel reached the device, which is what ends the stalled read.
    EXPECT_GE(fake_.Cancels(), 1);
    EXPECT_TRUE(Pump().empty()) << "a cancelled first page is not announced";

    // Disabled before the device even started the page: the cancel that
    // reached it first still stops the page. (A page started while the one
    // before still winds down would wait for it and never start.)
    AwaitScanThreads();
    // This page's start returns only once a cancel came, so the cancel sent by Disable is what
    // lets it end.
    FakePage late = stalls;
    late.startsAfterCancel = true;
    fake_.AddPage(late);
    ASSERT_EQ(Enable(false), TWRC_SUCCESS);
    EXPECT_EQ(Disable(), TWRC_SUCCESS);
    EXPECT_TRUE(Pump().empty()) << "a page cancelled before it started is not announced";

    // Reset while the second page of a batch is coming.
    fake_.AddPage(OnePage(MakeFrame(SANE_FRAME_GRAY, 8, 8, 8)));
    // Page 1 comes whole; page 2 stalls, so after page 1 the source stays in state 6 and the reset
    // ends a batch whose next page is still being read.
    fake_.AddPage(stalls);
    ASSERT_EQ(SetOne(CAP_FEEDERENABLED, TWTY_BOOL, 1), TWRC_SUCCESS);
    ToReady();
    ASSERT_EQ(Native(nullptr), TWRC_XFERDONE);
    ASSERT_EQ(EndTransfer(), TWRC_SUCCESS);
    ASSERT_EQ(Source().State(), 6);
    TW_PENDINGXFERS pending{};
    EXPECT_EQ(Call(DG_CONTROL, DAT_PENDINGXFERS, MSG_RESET, &pending), TWRC_SUCCESS);
    EXPECT_EQ(pending.Count, 0);
    EXPECT_EQ(Disable(), TWRC_SUCCESS);
    EXPECT_EQ(Source().Close(), TWRC_SUCCESS);
    EXPECT_EQ(platform::LiveGlobalCount(), 0u);
}

// A later page of a batch is waited for with the progress window up and
// the application's events going on; its Cancel stops the page on the
// device and ends the batch.
TEST_F(FakeSaneTest, ALaterPageIsWaitedForBehindTheProgressWindowWhoseCancelStopsIt) {
    FakePage stalls = OnePage(MakeFrame(SANE_FRAME_GRAY, 8, 64, 64));
    stalls.failAfter = 100;
    stalls.stall = true;
    fake_.AddPage(OnePage(MakeFrame(SANE_FRAME_GRAY, 8, 8, 8)));
    fake_.AddPage(stalls);
    OpenFake();
    ASSERT_EQ(SetOne(CAP_FEEDERENABLED, TWTY_BOOL, 1), TWRC_SUCCESS);
    ASSERT_EQ(SetOne(CAP_INDICATORS, TWTY_BOOL, 1), TWRC_SUCCESS);
    ToReady();
    ASSERT_EQ(Native(nullptr), TWRC_XFERDONE);
    ASSERT_EQ(EndTransfer(), TWRC_SUCCESS);
    ASSERT_EQ(Source().State(), 6);

    // Filled in by the timer callback, which runs during Native's wait, and read once Native has
    // returned.
    bool shown = false, timerRan = false;
    QString afterClick;
    bool cancelStillEnabled = true;
    const int cancels = fake_.Cancels();
    // The callback firing inside Native is what shows the wait keeps processing the application's
    // events; it clicks Cancel and records what the window shows right after.
    QTimer::singleShot(50, [&] {
        timerRan = true;
        shown = Source().Progress() && Source().Progress()->isVisible();
        // A failed ASSERT inside the callback returns only from the callback, so the checks after
        // Native report what it did not set.
        ASSERT_NE(Source().Progress(), nullptr);
        auto* cancel = Source().Progress()->findChild<QPushButton*>("Cancel");
        QTest::mouseClick(cancel, Qt::LeftButton);
        // Until the device stopped, the window says what it waits for.
        afterClick = Source().Progress()->findChild<QLabel*>("Page")->text();
        cancelStillEnabled = cancel->isEnabled();
    });
    // A Cancel from the user ends this page with TWRC_CANCEL, unlike the device failures above,
    // which give TWRC_FAILURE.
    EXPECT_EQ(Native(nullptr), TWRC_CANCEL);
    EXPECT_TRUE(timerRan) << "the application's events stood still while the page was waited for";
    EXPECT_TRUE(shown);
    EXPECT_EQ(afterClick, "Cancelling...");
    EXPECT_FALSE(cancelStillEnabled);
    EXPECT_GT(fake_.Cancels(), cancels);
    EXPECT_EQ(Source().Progress(), nullptr);
    TW_PENDINGXFERS pending{};
    ASSERT_EQ(EndTransfer(&pending), TWRC_SUCCESS);
    EXPECT_EQ(pending.Count, 0);
    EXPECT_EQ(Source().State(), 5);
    EXPECT_EQ(Disable(), TWRC_SUCCESS);
    EXPECT_EQ(platform::LiveGlobalCount(), 0u);
}

// Between two pages of a feeder batch the device may take long to feed the
// next sheet: a Cancel then ends the batch there, and the sheet is never
// scanned.
TEST_F(FakeSaneTest, ACancelWhileTheNextSheetIsFedEndsTheBatch) {
    // The second sheet's start returns only after a cancel, as a slow feed would, so EndTransfer
    // after page 1 is still waiting for it.
    fake_.AddPage(OnePage(MakeFrame(SANE_FRAME_GRAY, 8, 8, 8)));
    FakePage slowFeed = OnePage(MakeFrame(SANE_FRAME_GRAY, 8, 8, 8));
    slowFeed.startsAfterCancel = true;
    fake_.AddPage(slowFeed);
    fake_.AddPage(OnePage(MakeFrame(SANE_FRAME_GRAY, 8, 8, 8)));
    OpenFake();
    ASSERT_EQ(SetOne(CAP_FEEDERENABLED, TWTY_BOOL, 1), TWRC_SUCCESS);
    ASSERT_EQ(SetOne(CAP_INDICATORS, TWTY_BOOL, 1), TWRC_SUCCESS);
    ToReady();
    ASSERT_EQ(Native(nullptr), TWRC_XFERDONE);

    bool shown = false;
    // A zero timeout still runs only once events are processed, which here is inside EndTransfer's
    // wait for the next sheet.
    QTimer::singleShot(0, [&] {
        shown = Source().Progress() && Source().Progress()->isVisible();
        ASSERT_NE(Source().Progress(), nullptr);
        QTest::mouseClick(Source().Progress()->findChild<QPushButton*>("Cancel"), Qt::LeftButton);
    });
    TW_PENDINGXFERS pending{};
    // The click cancels the feed, so EndTransfer ends the batch with a count of 0, leaving the
    // third sheet unscanned.
    ASSERT_EQ(EndTransfer(&pending), TWRC_SUCCESS);
    EXPECT_TRUE(shown) << "the feed was waited for behind the progress window";
    EXPECT_EQ(pending.Count, 0);
    EXPECT_EQ(Source().State(), 5);
    EXPECT_EQ(Source().Progress(), nullptr);
    EXPECT_TRUE(Pump().empty());
    EXPECT_EQ(Disable(), TWRC_SUCCESS);
    EXPECT_EQ(platform::LiveGlobalCount(), 0u);
}

TEST_F(FakeSaneTest, ListsOneIdentityPerDevice) {
    // The model and SANE name are joined as "model (name)" when both fit the identity's product
    // name.
    EXPECT_EQ(ProductNameOf("Fake flatbed", "fake:0"), "Fake flatbed (fake:0)");
    // Where both do not fit, the SANE name alone tells devices apart.
    EXPECT_EQ(ProductNameOf("A very long scanner model name", "genesys:libusb:001:005"), "genesys:libusb:001:005");
}

}  // namespace
}  // namespace sanetest
