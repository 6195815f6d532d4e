/*
 * Checks the metadata rules of TzalImageInfo: Clear restores defaults, resolutions and positions
 * keep one stored value that reads back in whatever unit is current, and the Modified flag is set
 * by real changes, the date and Assign.
 */
#include "imaging/model/image_info.h"

#include <gtest/gtest.h>

TEST(ImageInfo, DefaultsAndClear) {
    TzalImageInfo info;
    info.SetArtist("a");
    info.SetUnits(UN_INCH);
    info.SetPageNumber(7);
    info.Clear();
    EXPECT_EQ(info.Artist(), "");
    EXPECT_EQ(info.FileFormat(), FF_BMP);
    EXPECT_EQ(info.Units(), UN_METER);
    EXPECT_EQ(info.PageNumber(), 1);
    EXPECT_EQ(info.PixelWidth(), 1);
    EXPECT_EQ(info.PixelHeight(), 1);
    EXPECT_FALSE(info.Modified());
}

// 300 per inch is stored per metre, reading 300 / 0.0254 = 11811.02 there and 118.11 per
// centimetre.
TEST(ImageInfo, ResolutionIsStoredPerMetre) {
    TzalImageInfo info;
    info.SetUnits(UN_INCH);
    info.SetXResolution(300);
    info.SetUnits(UN_METER);
    EXPECT_NEAR(info.XResolution(), 11811.0236, 1e-3);
    info.SetUnits(UN_CENTIMETER);
    EXPECT_NEAR(info.XResolution(), 118.110236, 1e-5);
}

TEST(ImageInfo, EveryUnitRoundTrips) {
    for (TzalUnit unit : {UN_INCH, UN_CENTIMETER, UN_PICA, UN_POINT, UN_TWIP, UN_METER}) {
        for (double v : {50.0, 72.0, 300.0, 0.1, 1234.5678}) {
            TzalImageInfo info;
            info.SetUnits(unit);
            info.SetYPosition(v);
            EXPECT_DOUBLE_EQ(info.YPosition(), v) << int(unit);
        }
    }
    // With UN_NONE a written resolution is dropped, and it still reads 0 after switching to
    // metres.
    TzalImageInfo none;
    none.SetUnits(UN_NONE);
    none.SetXResolution(300);
    EXPECT_EQ(none.XResolution(), 0);
    none.SetUnits(UN_METER);
    EXPECT_EQ(none.XResolution(), 0);
}

TEST(ImageInfo, ModifiedRules) {
    TzalImageInfo info;
    info.SetArtist("x");
    EXPECT_TRUE(info.Modified());
    info.Clear();
    info.SetArtist("");  // same text: no change
    EXPECT_FALSE(info.Modified());
    info.SetDateTime(0);  // the date always marks
    EXPECT_TRUE(info.Modified());

    TzalImageInfo source, target;
    source.SetUnits(UN_INCH);
    source.SetXResolution(300);
    source.SetCopyright("c");
    source.Clear();
    source.SetCopyright("c");
    TzalImageInfo fresh;
    target.Assign(fresh);
    EXPECT_TRUE(target.Modified()) << "Assign marks even an unmodified source";
    target.Assign(source);
    EXPECT_EQ(target.Copyright(), "c");
}
