// The virtual scanner's fault switches: each makes the source misbehave in
// the one way it names and no other, so the application side can be tested
// against it. The module form reads them from its INI file.
#include "tests/twain/virtual/virtual_test_support.h"

#include "common/scratch_home.h"
#include "common/test_support.h"
#include "platform/user_folders.h"
#include "tests/twain/dsm_test_support.h"
#include "twain/dsm/source_manager.h"
#include "twain/sources/virtual/fault_file.h"
#include "twain/sources/virtual/virtual_entry.h"

#include <fstream>
#include <functional>
#include <stdexcept>

namespace virtualtest {
namespace {

class VirtualFaultsTest : public VirtualSourceTest {
protected:
    // The DIB handle is freed whenever the source filled it in, whatever the return code, so a
    // failed or cancelled transfer that still hands back a block cannot leak; callers only see the
    // return code.
    TW_UINT16 NativeTransfer() {
        TW_HANDLE dib = nullptr;
        const TW_UINT16 rc = Call(DG_IMAGE, DAT_IMAGENATIVEXFER, MSG_GET, &dib);
        if (dib) platform::GlobalFree(dib);
        return rc;
    }
    // Reads the values the capability store offers for cap, so a test can check that a fault
    // switch removed one of them.
    std::vector<double> Choices(TW_UINT16 cap) { return Source().Caps().Choices(cap); }
    void SmallFeeder(int sheets) {
        Open(FeederProfile());
        // An ASSERT inside a void helper returns from the helper only, not from the test, so a
        // failed frame set still lets the calling test run on.
        ASSERT_TRUE(Source().Caps().SetFrame(Frame{0, 0, 0.5, 0.5}));
        Source().SetSheets(sheets);
    }
};

// Exact double comparison is enough here because the capability codes and values searched for are
// small integers held as doubles.
bool Lists(const std::vector<double>& items, double item) {
    return std::find(items.begin(), items.end(), item) != items.end();
}

TEST_F(VirtualFaultsTest, CapabilityFaults) {
    // refuseFile2 removes TWSX_FILE2 from the transfer mechanisms and makes the second file set-up
    // fail with TWCC_BADPROTOCOL; refuseRgb removes RGB from the pixel types and refuses setting
    // it.
    Faults().refuseFile2 = true;
    Faults().refuseRgb = true;
    // unlisted only hides the capability from CAP_SUPPORTEDCAPS; a direct get of it still
    // succeeds.
    Faults().unlisted = {ICAP_BRIGHTNESS};
    Open();
    EXPECT_FALSE(Lists(Choices(ICAP_XFERMECH), TWSX_FILE2));
    EXPECT_FALSE(Lists(Choices(ICAP_PIXELTYPE), TWPT_RGB));
    EXPECT_EQ(SetOne(ICAP_PIXELTYPE, TWTY_UINT16, TWPT_RGB), TWRC_FAILURE);
    char name[256] = "/tmp/x.bmp";
    // The 256-byte buffer matches the TWTY_STR255 the structure declares, even though the set is
    // expected to fail before the name is used.
    TW_SETUPFILEXFER2 second{name, TWTY_STR255, TWFF_BMP, 0, 0};
    EXPECT_EQ(Call(DG_CONTROL, DAT_SETUPFILEXFER2, MSG_SET, &second), TWRC_FAILURE);
    EXPECT_EQ(Condition(), TWCC_BADPROTOCOL);

    TW_CAPABILITY cap{CAP_SUPPORTEDCAPS, 0, nullptr};
    ASSERT_EQ(Cap(MSG_GET, cap), TWRC_SUCCESS);
    const auto listed = ReadArray(cap);
    // The container is freed before the ASSERT on the read, so a failed read still releases the
    // block the source allocated.
    platform::GlobalFree(cap.hContainer);
    ASSERT_TRUE(listed);
    EXPECT_FALSE(Lists(listed->second, ICAP_BRIGHTNESS));
    EXPECT_TRUE(Lists(listed->second, ICAP_CONTRAST));
    EXPECT_EQ(Current(ICAP_BRIGHTNESS), 0);  // still answered

    // Without the switches the same source offers all of it.
    Faults() = FaultSwitches{};
    // Open replaces the previous source, so the new one is built with the cleared switches and
    // offers FILE2 and RGB again.
    Open();
    EXPECT_TRUE(Lists(Choices(ICAP_XFERMECH), TWSX_FILE2));
    EXPECT_TRUE(Lists(Choices(ICAP_PIXELTYPE), TWPT_RGB));
}

TEST_F(VirtualFaultsTest, EveryFileFormatIsAnsweredWithBmp) {
    // With alwaysBmp the set still takes effect but answers TWRC_CHECKSTATUS, meaning the source
    // changed the value; the get then shows BMP in place of the TIFF asked for.
    Faults().alwaysBmp = true;
    Open();
    TW_SETUPFILEXFER setup{};
    SetFieldText(setup.FileName, "/tmp/scan.tif");
    setup.Format = TWFF_TIFF;
    EXPECT_EQ(Call(DG_CONTROL, DAT_SETUPFILEXFER, MSG_SET, &setup), TWRC_CHECKSTATUS);
    TW_SETUPFILEXFER read{};
    ASSERT_EQ(Call(DG_CONTROL, DAT_SETUPFILEXFER, MSG_GET, &read), TWRC_SUCCESS);
    // Unary plus promotes the TW_UINT16 field to int so gtest compares and prints it as a number.
    EXPECT_EQ(+read.Format, TWFF_BMP);
}

TEST_F(VirtualFaultsTest, WindowAndOnlineFaults) {
    Faults().cannotHideUi = true;
    // offlineReads counts reads of CAP_DEVICEONLINE: with 2, the first two report 0 and the third
    // reports 1.
    Faults().offlineReads = 2;
    Faults().postCloseRequest = true;
    Open();
    EXPECT_EQ(Current(CAP_DEVICEONLINE), 0);
    EXPECT_EQ(Current(CAP_DEVICEONLINE), 0);
    EXPECT_EQ(Current(CAP_DEVICEONLINE), 1);
    // cannotHideUi makes enabling without UI fail and leaves the source in state 4;
    // postCloseRequest makes the UI-enabled source post MSG_CLOSEDSREQ where MSG_XFERREADY would
    // come.
    EXPECT_EQ(Enable(false), TWRC_FAILURE);
    EXPECT_EQ(Source().State(), 4);
    ASSERT_EQ(Enable(true), TWRC_SUCCESS);
    EXPECT_EQ(Pump(), std::vector<TW_UINT16>{MSG_CLOSEDSREQ});
    EXPECT_EQ(Disable(), TWRC_SUCCESS);
}

TEST_F(VirtualFaultsTest, TransferFaults) {
    struct Case {
        const char* name;
        std::function<void(FaultSwitches&)> set;
        std::vector<TW_UINT16> results;  // of the transfers in turn
        // The count is read through a TW_INT16 cast below, so an unknown count of 65535 compares
        // as -1.
        std::vector<int> pending;        // counts after each ENDXFER (-1 unknown)
        TW_UINT16 condition = TWCC_SUCCESS;  // of the failed transfers
    };
    // Image numbers count from 1. A failed, jammed or lost transfer still uses up its sheet, so
    // the pending counts run 2, 1, 0 as they do with no fault; an empty feeder gives a single
    // failed transfer and no pending pages.
    const Case cases[] = {
        {"none", [](FaultSwitches&) {}, {TWRC_XFERDONE, TWRC_XFERDONE, TWRC_XFERDONE}, {2, 1, 0}},
        {"cancel the second", [](FaultSwitches& f) { f.cancelOnImage = 2; },
         {TWRC_XFERDONE, TWRC_CANCEL, TWRC_XFERDONE}, {2, 1, 0}},
        {"fail the first", [](FaultSwitches& f) { f.failOnImage = 1; },
         {TWRC_FAILURE, TWRC_XFERDONE, TWRC_XFERDONE}, {2, 1, 0}, TWCC_OPERATIONERROR},
        {"jam the second", [](FaultSwitches& f) { f.jamOnImage = 2; },
         {TWRC_XFERDONE, TWRC_FAILURE, TWRC_XFERDONE}, {2, 1, 0}, TWCC_PAPERJAM},
        {"gone at the first", [](FaultSwitches& f) { f.goneOnImage = 1; },
         {TWRC_FAILURE, TWRC_XFERDONE, TWRC_XFERDONE}, {2, 1, 0}, TWCC_CHECKDEVICEONLINE},
        {"empty feeder", [](FaultSwitches& f) { f.emptyFeeder = true; },
         {TWRC_FAILURE}, {0}, TWCC_OPERATIONERROR},
        {"pending unknown", [](FaultSwitches& f) { f.unknownPending = true; },
         {TWRC_XFERDONE, TWRC_XFERDONE, TWRC_XFERDONE}, {-1, -1, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Clearing the switches before each case keeps one case's fault from carrying over into
        // the next source.
        Faults() = FaultSwitches{};
        c.set(Faults());
        SmallFeeder(3);
        // CAP_FEEDERLOADED follows emptyFeeder even though three sheets were loaded.
        EXPECT_EQ(Current(CAP_FEEDERLOADED), Faults().emptyFeeder ? 0 : 1);
        ToReady();
        for (size_t i = 0; i < c.results.size(); ++i) {
            EXPECT_EQ(NativeTransfer(), c.results[i]);
            if (c.results[i] == TWRC_FAILURE) {
                EXPECT_EQ(Condition(), c.condition);
                // A failed transfer leaves the source in state 6, so MSG_ENDXFER is still needed
                // and allowed after it.
                EXPECT_EQ(Source().State(), 6);
            }
            TW_PENDINGXFERS pending{};
            ASSERT_EQ(EndTransfer(&pending), TWRC_SUCCESS);
            EXPECT_EQ(TW_INT16(pending.Count), c.pending[i]);
        }
    }
}

TEST_F(VirtualFaultsTest, ImageInfoReportsEightSamples) {
    // eightSamples only changes the samples-per-pixel figure DAT_IMAGEINFO reports for the default
    // pixel type.
    Faults().eightSamples = true;
    SmallFeeder(1);
    ToReady();
    TW_IMAGEINFO info{};
    ASSERT_EQ(Call(DG_IMAGE, DAT_IMAGEINFO, MSG_GET, &info), TWRC_SUCCESS);
    EXPECT_EQ(+info.SamplesPerPixel, 8);
}

TEST_F(VirtualFaultsTest, TheEntryPointThrows) {
    Faults().throwInEntry = true;
    TW_IDENTITY id{};
    // The exception leaves the entry point as a std::runtime_error, with no source or application
    // identity involved.
    EXPECT_THROW(EntryTo(nullptr, nullptr, DG_CONTROL, DAT_IDENTITY, MSG_GETFIRST, &id), std::runtime_error);
}

TEST_F(VirtualFaultsTest, ModuleReadsItsSwitchesFromItsFile) {
    testsupport::TempDir dir;
    const std::string path = dir.file("VirtualScanner.ini");
    // Values of 1 and 0 read as true and false, and Unlisted is a comma list whose spaces are
    // ignored and whose non-numeric entry is dropped: the test expects the two hex entries as
    // ICAP_BRIGHTNESS and ICAP_CONTRAST.
    std::ofstream(path) << "[Faults]\nRefuseFile2=1\nOfflineReads=3\nCancelOnImage=2\n"
                           "Unlisted=0x1101, 0x1103,junk\nEightSamples=0\nJamOnImage=2\nGoneOnImage=1\nEmptyFeeder=1\n";
    const FaultSwitches read = ReadFaultFile(QString::fromStdString(path));
    EXPECT_TRUE(read.refuseFile2);
    EXPECT_EQ(read.offlineReads, 3);
    EXPECT_EQ(read.cancelOnImage, 2);
    EXPECT_EQ(read.unlisted, (std::vector<uint16_t>{ICAP_BRIGHTNESS, ICAP_CONTRAST}));
    EXPECT_FALSE(read.eightSamples);
    EXPECT_EQ(read.jamOnImage, 2);
    EXPECT_EQ(read.goneOnImage, 1);
    EXPECT_TRUE(read.emptyFeeder);
    // A key absent from the file, here ThrowInEntry, keeps its default.
    EXPECT_FALSE(read.throwInEntry);
    // A missing file gives all the default switches rather than an error.
    const FaultSwitches none = ReadFaultFile(QString::fromStdString(dir.file("missing.ini")));
    EXPECT_FALSE(none.refuseFile2);
    EXPECT_TRUE(none.unlisted.empty());
}

}  // namespace
}  // namespace virtualtest

namespace virtualtest {
namespace {

// The module form, as the manager finds it in a source folder: both
// profiles listed, and the switches of the user's fault file in force.
TEST(VirtualScannerModule, ListsBothProfilesAndReadsItsFaultFile) {
    testsupport::ScratchHome home;
    platform::MakePrivateFolders(home.ConfigHome() + "/Veltrane");
    // RefuseRgb is the only switch written, so the RGB set below is expected to fail through the
    // manager as well.
    std::ofstream(home.ConfigHome() + "/Veltrane/VirtualScanner.ini") << "[Faults]\nRefuseRgb=1\n";
    dsmtest::ManagerWithModule m(VELTRANE_VIRTUAL_SCANNER_MODULE, "libveltrane_virtual_scanner.so");
    ASSERT_EQ(m.opened, TWRC_SUCCESS);
    EXPECT_EQ(dsmtest::ListedNames(m.manager, m.app),
              (std::vector<QString>{"Virtual Flatbed", "Virtual Sheet Feeder"}));

    TW_IDENTITY source{};
    SetFieldText(source.ProductName, "Virtual Flatbed");
    // Opening by product name selects the flatbed profile out of the two listed.
    ASSERT_EQ(m.manager.Entry(&m.app, nullptr, DG_CONTROL, DAT_IDENTITY, MSG_OPENDS, &source), TWRC_SUCCESS);
    TW_CAPABILITY cap{ICAP_PIXELTYPE, TWON_ONEVALUE, NewOneValue(TWTY_UINT16, TWPT_RGB)};
    EXPECT_EQ(m.manager.Entry(&m.app, &source, DG_CONTROL, DAT_CAPABILITY, MSG_SET, &cap), TWRC_FAILURE);
    // The one-value container belongs to the test and is freed after the set whatever its result.
    platform::GlobalFree(cap.hContainer);
    // The source is closed before the manager, following the protocol's states downward.
    ASSERT_EQ(m.manager.Entry(&m.app, nullptr, DG_CONTROL, DAT_IDENTITY, MSG_CLOSEDS, &source), TWRC_SUCCESS);
    ASSERT_EQ(m.CloseManager(), TWRC_SUCCESS);
}

}  // namespace
}  // namespace virtualtest
