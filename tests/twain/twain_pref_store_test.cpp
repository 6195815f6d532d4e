/*
 * Tests the store of named scan settings and of the remembered page, source and source-to-setting
 * link. Each test gets its own scratch home, so the store starts empty. Values are saved through
 * SavePredefined and SaveDefaults and read back through the Load methods. One test writes values
 * straight under TwainPrefStore::kBaseKey to check how loading parses reals.
 */
#include "twain/app/twain_pref_store.h"

#include "common/scratch_home.h"
#include "platform/registry.h"

#include <gtest/gtest.h>

using twain::TwainPrefSetting;
using twain::TwainPrefStore;

namespace {

class TwainPrefStoreTest : public ::testing::Test {
protected:
    // Declared before store_, so the scratch home exists before the store is built.
    testsupport::ScratchHome home_;
    TwainPrefStore store_;
};

TEST_F(TwainPrefStoreTest, FirstRunHasNoSettings) {
    EXPECT_TRUE(store_.PredefinedNames().isEmpty());
    EXPECT_EQ(store_.LoadDefaults().page, 0);
    EXPECT_TRUE(store_.LoadDefaults().source.isEmpty());
    EXPECT_TRUE(store_.PredefinedForSource("Virtual Flatbed").isEmpty());
    TwainPrefSetting current;
    current.xRes = 150;
    // An unknown name returns the passed-in setting unchanged.
    EXPECT_EQ(store_.LoadPredefined("nothing", current).xRes, 150);
}

TEST_F(TwainPrefStoreTest, NamedSettingRoundTripsAndOverwrites) {
    TwainPrefSetting s;
    s.xfer = 2;
    s.disableAfterAcquire = false;
    s.fileFormat = 4;
    s.unit = 1;
    s.xRes = 118.11;
    s.yRes = 59.5;
    s.keepAspect = false;
    s.left = 0.5, s.top = 1.25, s.right = 20.5, s.bottom = 28.75;
    s.degree = 270;
    s.rotate = 3;
    s.pixelType = 2;
    store_.SavePredefined("Colour A4", s);
    // rotate changes between the two saves, so the load shows which save won.
    s.rotate = 7;
    store_.SavePredefined("Colour A4", s);  // same name: values replaced, one entry

    TwainPrefSetting loaded = store_.LoadPredefined("Colour A4", TwainPrefSetting{});
    EXPECT_EQ(store_.PredefinedNames(), QStringList{"Colour A4"});
    EXPECT_EQ(loaded.xfer, 2);
    EXPECT_FALSE(loaded.disableAfterAcquire);
    EXPECT_EQ(loaded.fileFormat, 4);
    EXPECT_EQ(loaded.unit, 1);
    EXPECT_DOUBLE_EQ(loaded.xRes, 118.11);
    EXPECT_DOUBLE_EQ(loaded.bottom, 28.75);
    EXPECT_FALSE(loaded.keepAspect);
    EXPECT_EQ(loaded.degree, 270);
    EXPECT_EQ(loaded.rotate, 7);
    EXPECT_EQ(loaded.pixelType, 2);

    store_.DeletePredefined("Colour A4");
    EXPECT_TRUE(store_.PredefinedNames().isEmpty());
}

TEST_F(TwainPrefStoreTest, RealsFromAnotherLocaleOrBrokenKeepLoading) {
    platform::TRegistryIniFile ini(TwainPrefStore::kBaseKey, platform::HKEY_LOCAL_MACHINE);
    // A comma decimal separator still reads: "300,5" gives 300.5.
    ini.WriteString("Defines\\Mixed", "xRes", "300,5");
    ini.WriteString("Defines\\Mixed", "yRes", "200.25");
    // Unparsable text leaves the field at the passed-in value, 2.
    ini.WriteString("Defines\\Mixed", "Left", "not a number");
    ini.WriteString("Defines\\Mixed", "Degree", "90");
    TwainPrefSetting current;
    current.left = 2;
    TwainPrefSetting loaded = store_.LoadPredefined("Mixed", current);
    EXPECT_DOUBLE_EQ(loaded.xRes, 300.5);
    EXPECT_DOUBLE_EQ(loaded.yRes, 200.25);
    EXPECT_EQ(loaded.left, 2);
    EXPECT_EQ(loaded.degree, 90);  // read on after the bad value
}

TEST_F(TwainPrefStoreTest, DefaultsRememberPageSourceAndItsSetting) {
    store_.SavePredefined("Grey", TwainPrefSetting{});
    // Links the source to the setting named Grey, which PredefinedForSource then returns.
    store_.SaveDefaults({3, "Virtual Flatbed"}, "Grey", 0);
    EXPECT_EQ(store_.LoadDefaults().page, 3);
    EXPECT_EQ(store_.LoadDefaults().source, "Virtual Flatbed");
    EXPECT_EQ(store_.PredefinedForSource("Virtual Flatbed"), "Grey");
}

}  // namespace
