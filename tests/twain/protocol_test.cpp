/*
 * Pins the binary and numeric contracts of the TWAIN protocol layer. Record sizes and field
 * offsets are checked against fixed byte counts, and Fix32 conversion both ways, with its rounding
 * and clamping. Enumeration ordinals are checked against protocol codes, and fixed-size text
 * fields against their bounds. Each test is a table of cases run in a loop, with the case named in
 * the failure message.
 */
#include "twain/data/twain_enums.h"
#include "twain/protocol/fix32.h"
#include "twain/protocol/twain_constants.h"
#include "twain/protocol/twain_strings.h"

#include <cmath>
#include <cstddef>
#include <gtest/gtest.h>
#include <limits>

TEST(Protocol, RecordsHaveTheirPublishedSizesAndOffsets) {
    // Native pointer width, so the handle-carrying records are checked on 32- and 64-bit builds
    // alike.
    const size_t p = sizeof(void*);
    const struct {
        const char* what;
        size_t actual, published;
    } cases[] = {
        {"TW_FIX32", sizeof(TW_FIX32), 4},
        {"TW_FRAME", sizeof(TW_FRAME), 16},
        {"TW_VERSION", sizeof(TW_VERSION), 42},
        {"TW_IDENTITY", sizeof(TW_IDENTITY), 156},
        {"TW_IDENTITY.Version", offsetof(TW_IDENTITY, Version), 4},
        {"TW_IDENTITY.SupportedGroups", offsetof(TW_IDENTITY, SupportedGroups), 50},
        {"TW_IDENTITY.Manufacturer", offsetof(TW_IDENTITY, Manufacturer), 54},
        {"TW_IDENTITY.ProductFamily", offsetof(TW_IDENTITY, ProductFamily), 88},
        {"TW_IDENTITY.ProductName", offsetof(TW_IDENTITY, ProductName), 122},
        {"TW_ONEVALUE", sizeof(TW_ONEVALUE), 6},
        {"TW_ONEVALUE.Item", offsetof(TW_ONEVALUE, Item), 2},
        {"TW_ENUMERATION.ItemList", offsetof(TW_ENUMERATION, ItemList), 14},
        {"TW_ARRAY.ItemList", offsetof(TW_ARRAY, ItemList), 6},
        {"TW_RANGE", sizeof(TW_RANGE), 22},
        {"TW_RANGE.CurrentValue", offsetof(TW_RANGE, CurrentValue), 18},
        {"TW_STATUS", sizeof(TW_STATUS), 4},
        {"TW_PENDINGXFERS", sizeof(TW_PENDINGXFERS), 6},
        {"TW_SETUPMEMXFER", sizeof(TW_SETUPMEMXFER), 12},
        {"TW_SETUPFILEXFER", sizeof(TW_SETUPFILEXFER), 260},
        {"TW_SETUPFILEXFER.VRefNum", offsetof(TW_SETUPFILEXFER, VRefNum), 258},
        {"TW_IMAGEINFO", sizeof(TW_IMAGEINFO), 42},
        {"TW_IMAGEINFO.BitsPerPixel", offsetof(TW_IMAGEINFO, BitsPerPixel), 34},
        {"TW_IMAGELAYOUT", sizeof(TW_IMAGELAYOUT), 28},
        {"TW_PALETTE8", sizeof(TW_PALETTE8), 1028},
        {"TW_DEVICEEVENT", sizeof(TW_DEVICEEVENT), 294},
        {"TW_DEVICEEVENT.BatteryPercentage", offsetof(TW_DEVICEEVENT, BatteryPercentage), 264},
        {"TW_DEVICEEVENT.PowerSupply", offsetof(TW_DEVICEEVENT, PowerSupply), 266},
        {"TW_TWUNKIDENTITY", sizeof(TW_TWUNKIDENTITY), 412},
        // Handles and pointers are native width at their published offsets.
        {"TW_CAPABILITY", sizeof(TW_CAPABILITY), 4 + p},
        {"TW_USERINTERFACE", sizeof(TW_USERINTERFACE), 4 + p},
        {"TW_EVENT.TWMessage", offsetof(TW_EVENT, TWMessage), p},
        {"TW_SETUPFILEXFER2.parID", offsetof(TW_SETUPFILEXFER2, parID), p + 6},
        {"TW_MEMORY.TheMem", offsetof(TW_MEMORY, TheMem), 8},
        {"TW_IMAGEMEMXFER.Memory", offsetof(TW_IMAGEMEMXFER, Memory), 26},
    };
    // Each case's name goes into the message, so a failure shows which record or field moved.
    for (const auto& c : cases) EXPECT_EQ(c.actual, c.published) << c.what;
}

// Whole is the floor and Frac the remainder in 65536ths: 1.25 gives 1 and 16384, and -1.5 gives -2
// and 32768, since -2 + 0.5 = -1.5.
TEST(Protocol, Fix32ConversionKeepsFourDecimalsAndClamps) {
    const struct {
        double value;
        int16_t whole;
        uint16_t frac;
    } toFix[] = {
        {1.25, 1, 16384},
        {-1.5, -2, 32768},
        {0.0, 0, 0},
        {72.0, 72, 0},
        {-0.25, -1, 49152},
        {1.0 / 65536 / 2, 0, 0},  // a half step rounds to even
        {3.0 / 65536 / 2, 0, 2},
        {1e9, 32767, 65535},  // beyond the range: its ends, never undefined
        {-1e9, -32768, 0},
        {std::numeric_limits<double>::infinity(), 32767, 65535},
        {std::numeric_limits<double>::quiet_NaN(), 0, 0},
    };
    for (const auto& c : toFix) {
        const TW_FIX32 f = FloatToFIX32(c.value);
        EXPECT_EQ(f.Whole, c.whole) << c.value;
        EXPECT_EQ(f.Frac, c.frac) << c.value;
    }
    // Results are rounded to four decimals: 1/65536 is 0.0000153 and gives 0.0, and 0x5555/65536
    // is 0.33333, so Whole 300 gives 300.3333.
    const struct {
        int16_t whole;
        uint16_t frac;
        double value;
    } toFloat[] = {
        {0, 1, 0.0},          // 0.0000153 to four decimals
        {1, 16384, 1.25},
        {-2, 32768, -1.5},
        {0, 6, 0.0001},       // 0.0000916 lifted onto the fourth decimal
        {300, 0x5555, 300.3333},
        {-32768, 0, -32768.0},
    };
    for (const auto& c : toFloat)
        EXPECT_DOUBLE_EQ(FIX32ToFloat(TW_FIX32{c.whole, c.frac}), c.value) << c.whole << " " << c.frac;
}

// Each enum's ordinal must equal its protocol code, so a value can be cast straight between the
// two; the transfer mechanisms pair TWFX names with TWSX codes.
TEST(Protocol, EnumerationOrdinalsAreTheirCodes) {
    const std::pair<int, int> cases[] = {
        {int(TTwnFileFmt::TWFF_TIFF), TWFF_TIFF},       {int(TTwnFileFmt::TWFF_BMP), TWFF_BMP},
        {int(TTwnFileFmt::TWFF_JFIF), TWFF_JFIF},       {int(TTwnFileFmt::TWFF_TIFFMULTI), TWFF_TIFFMULTI},
        {int(TTwnFileFmt::TWFF_EXIF), TWFF_EXIF},       {TWFX_NATIVE, TWSX_NATIVE},
        {TWFX_FILES, TWSX_FILE},                        {TWFX_MEMORY, TWSX_MEMORY},
        {TWFX_FILES2, TWSX_FILE2},                      {ML_FULL, 3},
        {int(TTwnDeviceEvent::TWDE_CHECKAUTOMATICCAPTURE), TWDE_CHECKAUTOMATICCAPTURE},
        {int(TTwnDeviceEvent::TWDE_PAPERJAM), TWDE_PAPERJAM},
        {int(TTwnDeviceEvent::TWDE_POWERSAVENOTIFY), TWDE_POWERSAVENOTIFY},
    };
    for (const auto& [ordinal, code] : cases) EXPECT_EQ(ordinal, code);
    const TTwnDeviceEvents events{TTwnDeviceEvent::TWDE_DEVICEREADY, TTwnDeviceEvent::TWDE_POWERSAVENOTIFY};
    // Bits sets one bit per event at its ordinal: DEVICEREADY at 8 and POWERSAVENOTIFY at 16.
    EXPECT_EQ(events.Bits(), (1u << 8) | (1u << 16));
}

TEST(Protocol, TextFieldsAreReadWithinTheirBounds) {
    TW_IDENTITY id;
    // Every byte, terminators included, becomes 'x', so FieldText must stop at the field's own
    // size, sizeof(TW_STR32).
    std::memset(&id, 'x', sizeof id);  // no terminator anywhere
    EXPECT_EQ(FieldText(id.ProductName).size(), sizeof(TW_STR32));
    SetFieldText(id.ProductName, "short");
    EXPECT_EQ(FieldText(id.ProductName), "short");
    // Index 33 is the field's last byte, well past "short".
    EXPECT_EQ(id.ProductName[33], '\0') << "the rest is zero-filled";
    EXPECT_EQ(id.Manufacturer[0], 'x') << "the next field is untouched";

    // 40 bytes of two-byte characters: cut at 32 bytes, not inside one.
    SetFieldText(id.ProductName, "\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9"
                                 "\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9");
    // Twenty two-byte characters make 40 bytes; the cut lands at 32 bytes, 16 whole characters,
    // not inside a character.
    EXPECT_EQ(FieldText(id.ProductName).size(), 32u);
    // Null reads as empty text, and a bound of 3 stops at "abc" with no terminator needed.
    EXPECT_EQ(BoundedText(nullptr, 10), "");
    EXPECT_EQ(BoundedText("abcdef", 3), "abc");
}
