/*
 * Tests the pure helpers behind the negotiation dialog's grid and the unit conversion it uses,
 * each called directly with no dialog. Capability layouts are checked for each container kind and
 * capability, and data type layouts for each type. TextToValue is run against a name table section
 * built in memory, and ConvertUnit is traced through pixels at a resolution.
 */
#include "twain/app/negotiate_grid.h"
#include "twain/app/unit_conversion.h"

#include "platform/profile_file.h"

#include <gtest/gtest.h>

using namespace twain;
using namespace twain::negotiate;

TEST(NegotiateGrid, CapabilityRowCountsPerContainerKind) {
    struct Case {
        TW_UINT16 con;
        TW_UINT16 cap;
        int items;
        int rows;
        int firstItemRow;
    };
    // firstItemRow -1 marks layouts with no item rows: a range, and container 0, which is no
    // container kind.
    const Case cases[] = {
        {TWON_ENUMERATION, ICAP_FRAMES, 2, 11, 3},
        {TWON_ENUMERATION, ICAP_PIXELTYPE, 3, 6, 3},
        {TWON_RANGE, ICAP_XRESOLUTION, 1, 6, -1},
        {TWON_ONEVALUE, ICAP_PIXELTYPE, 1, 2, 1},
        {TWON_ONEVALUE, ICAP_FRAMES, 1, 5, 1},
        {TWON_ARRAY, CAP_SUPPORTEDCAPS, 4, 5, 1},
        {TWON_ARRAY, CAP_SUPPORTEDCAPS, 0, 2, 1},
        {0, ICAP_PIXELTYPE, 1, 2, -1},
    };
    for (const Case& c : cases) {
        GridLayout layout = CapabilityLayout(c.con, c.cap, c.items);
        EXPECT_EQ(layout.RowCount(), c.rows) << c.con << " " << c.items;
        EXPECT_EQ(layout.firstItemRow, c.firstItemRow) << c.con;
    }
    // Each frame spreads over four edge rows after CurrentIndex and DefaultIndex, so two frames
    // end on Item[1].Bottom.
    GridLayout frames = CapabilityLayout(TWON_ENUMERATION, ICAP_FRAMES, 2);
    // Item[0].Left is label 2 while firstItemRow is 3 for this layout, so here grid rows run one
    // ahead of label indexes.
    EXPECT_EQ(frames.labels.mid(0, 3), (QStringList{"CurrentIndex", "DefaultIndex", "Item[0].Left"}));
    EXPECT_EQ(frames.labels.last(), "Item[1].Bottom");
}

TEST(NegotiateGrid, DatLayouts) {
    EXPECT_EQ(DatLayout(DAT_IDENTITY).RowCount(), 11);
    EXPECT_EQ(DatLayout(DAT_IMAGEINFO).labels.at(12), "BitsPerSample[7]");
    EXPECT_EQ(DatLayout(DAT_IMAGEINFO).RowCount(), 18);
    GridLayout palette = DatLayout(DAT_PALETTE8);
    EXPECT_TRUE(palette.palette);
    // 256 palette entries, Entry[0] to Entry[255], give 257 rows.
    EXPECT_EQ(palette.RowCount(), 257);
    EXPECT_EQ(palette.labels.last(), "Entry[255]");
    // A type without a layout yields a single empty label, not an empty list.
    EXPECT_EQ(DatLayout(0x0107).labels, QStringList{QString()});  // a type the dialog has no rows for
}

TEST(NegotiateGrid, TextToValue) {
    platform::TProfileFile table = platform::TProfileFile::Parse("[ICAP_PIXELTYPE]\nTWPT_BW=0\nTWPT_RGB=2\n");
    const QString section = "ICAP_PIXELTYPE";
    auto value = [&](const QString& text, TW_UINT16 type) { return TextToValue(&table, section, text, type); };

    EXPECT_EQ(value("TWPT_RGB", TWTY_UINT16)->ToInteger(), 2);
    // A name missing from the section still yields a value, 99 here, rather than nothing.
    EXPECT_EQ(value("TWPT_NOSUCH", TWTY_UINT16)->ToInteger(), 99);
    // Empty text reads as zero rather than as no value.
    EXPECT_EQ(value("", TWTY_UINT16)->ToInteger(), 0);
    EXPECT_EQ(value("65535", TWTY_UINT16)->ToInteger(), 65535);
    EXPECT_EQ(value("-32768", TWTY_INT16)->ToInteger(), -32768);
    EXPECT_DOUBLE_EQ(value("2.5", TWTY_FIX32)->ToReal(), 2.5);
    // A comma is taken as the decimal separator as well as a point.
    EXPECT_DOUBLE_EQ(value("2,5", TWTY_FIX32)->ToReal(), 2.5);
    EXPECT_EQ(value("some text", TWTY_STR255)->ToText(), "some text");

    // Out of the item type's range or no number at all: nothing to send.
    for (auto [text, type] : {std::pair<QString, TW_UINT16>{"65536", TWTY_UINT16}, {"-1", TWTY_UINT32},
                              {"256", TWTY_UINT8}, {"40000", TWTY_FIX32}, {"12abc", TWTY_INT32}, {"1.5", TWTY_INT16}})
        EXPECT_FALSE(value(text, type).has_value()) << text.toStdString();
}

// The value goes into pixels at the given resolution and then out into the new unit: 1 inch at 300
// is 300 pixels, and 300 pixels at 300 per inch is 2.54 cm.
TEST(UnitConversion, ThroughPixelsAtTheSourceResolution) {
    const int inch = 0, cm = 1, pica = 2, point = 3, twip = 4;
    EXPECT_NEAR(ConvertUnit(1, 300, inch, cm), 2.54, 1e-9);
    // The resolution is per old unit: 2.54 cm at 300 / 2.54 per cm is 300 pixels, one inch.
    EXPECT_NEAR(ConvertUnit(2.54, 300 / 2.54, cm, inch), 1, 1e-9);
    EXPECT_NEAR(ConvertUnit(1, 300, inch, pica), 6, 1e-9);
    // 72 points at 300 / 72 per point is 300 pixels, an inch, and an inch is 1440 twips.
    EXPECT_NEAR(ConvertUnit(72, 300.0 / 72, point, twip), 1440, 1e-9);
    // 1.5 x 300 = 450 exactly, so the pixel count is compared without tolerance.
    EXPECT_EQ(ConvertUnit(1.5, 300, inch, kUnitPixels), 450);
    EXPECT_NEAR(ConvertUnit(450, 300, kUnitPixels, inch), 1.5, 1e-9);
    // Nothing to convert with, or nothing known about the old unit.
    EXPECT_EQ(ConvertUnit(3, 0, inch, cm), 3);
    EXPECT_EQ(ConvertUnit(3, 300, kUnitUnknown, cm), 3);
    EXPECT_EQ(ConvertUnit(3, 300, cm, cm), 3);
}
