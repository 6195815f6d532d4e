// A whole acquisition through the component, as an application sees it:
// the order of its notifications, the images handed over, and nothing left
// open or allocated afterwards.
#include "tests/twain/intf/intf_test_support.h"

#include "platform/dib_section.h"
#include "twain/app/twain_component.h"

#include <string>
#include <vector>

namespace intftest {
namespace {

// Adds a count of live DIB sections to the base fixture's check on global blocks.
class TwainAcquire : public VirtualScannerTest {
protected:
    void SetUp() override {
        VirtualScannerTest::SetUp();
        // The count is recorded after the base SetUp and checked before the base TearDown,
        // mirroring that order.
        sections_ = platform::LiveSectionCount();
    }
    void TearDown() override {
        EXPECT_EQ(platform::LiveSectionCount(), sections_) << "a DIB section was left behind";
        VirtualScannerTest::TearDown();
    }
    // Two sheets in the feeder, a small page, indicators off.
    std::unique_ptr<TzalTWAIN> Make(bool disableAfterAcquire) {
        // Each handler appends a name to events_, and the tests compare that sequence.
        auto twain = std::make_unique<TzalTWAIN>(&window_, Manager());
        twain->SetShowUI(false);
        twain->SetShowIndicators(false);
        twain->SetDisableAfterAcquire(disableAfterAcquire);
        // The handlers capture this raw pointer. The unique_ptr owns the component, and the
        // handlers are only called while it lives.
        TzalTWAIN* self = twain.get();
        twain->OnDisableMenus = [this](TzalTWAINKernel&) { events_.push_back("DisableMenus"); };
        twain->OnEnableMenus = [this](TzalTWAINKernel&) { events_.push_back("EnableMenus"); };
        twain->OnXferReady = [this](TzalTWAINKernel&) { events_.push_back("XferReady"); };
        twain->OnNegotiation = [this, self](TzalTWAIN&) {
            events_.push_back("Negotiation");
            // During negotiation the test reaches the virtual source directly, through the
            // application's Id and the feeder's name, and loads two sheets into it.
            virtual_scanner::VirtualSource* source = virtual_scanner::OpenSource(self->AppIdentity().Id, kFeeder);
            ASSERT_NE(source, nullptr);
            source->SetSheets(2);
            TTwnImageLayout small{0, 0, 1, 0.5, 0, 0, 0};
            EXPECT_EQ(self->SetImageLayout(small), TWRC_SUCCESS);
        };
        // The handler owns the section and the raw block it is given. It frees both, so the
        // teardown counts balance.
        twain->OnImageReady = [this, self](TzalTWAINIntf&, void*, platform::BITMAPINFO*, platform::HBITMAP section,
                                           platform::HGLOBAL raw, const QString& path) {
            if (!path.isEmpty()) files_.push_back(path);
            // Records whether the source was still open when each image arrived.
            events_.push_back(std::string("ImageReady ") + (self->DSOpen() ? "open" : "closed"));
            platform::DIBSECTION dib{};
            if (platform::GetDIBSection(section, &dib)) widths_.push_back(dib.dsBm.bmWidth);
            if (section) platform::DeleteObject(section);
            if (raw) platform::GlobalFree(raw);
        };
        twain->OnXferNext = [this](TzalTWAINIntf&, int& numImages, bool&) {
            events_.push_back("XferNext " + std::to_string(numImages));
        };
        return twain;
    }

    std::vector<std::string> events_;
    std::vector<int> widths_;
    std::vector<QString> files_;
    size_t sections_ = 0;
};

// Two sheets give two images. XferNext shows 1 and then 0 images left. With disabling on, the
// manager ends up closed and the acquire mode returns to 0.
TEST_F(TwainAcquire, EventsComeInTheOrderApplicationsRelyOn) {
    auto twain = Make(true);
    ASSERT_TRUE(twain->Acquire(kFeeder));
    Pump();
    EXPECT_EQ(events_, (std::vector<std::string>{"DisableMenus", "Negotiation", "XferReady", "ImageReady open",
                                                 "XferNext 1", "EnableMenus", "ImageReady closed", "XferNext 0",
                                                 "EnableMenus"}));
    // One width per sheet, both 100.
    EXPECT_EQ(widths_, (std::vector<int>{100, 100}));
    EXPECT_FALSE(twain->DSMOpen());
    EXPECT_EQ(twain->AcquireMode(), 0);
}

// With disabling off, the source stays enabled and the mode is 3. A second Acquire adds no events,
// and the source and manager must then be closed by hand.
TEST_F(TwainAcquire, WithoutDisablingTheSourceStaysEnabledForTheNextBatch) {
    auto twain = Make(false);
    ASSERT_TRUE(twain->Acquire(kFeeder));
    Pump();
    EXPECT_EQ(widths_.size(), 2u);
    EXPECT_TRUE(twain->DSEnabled());
    EXPECT_EQ(twain->AcquireMode(), 3);
    // Acquiring again while enabled needs no new negotiation.
    events_.clear();
    ASSERT_TRUE(twain->Acquire(kFeeder));
    EXPECT_TRUE(events_.empty());
    EXPECT_TRUE(twain->CloseSource());
    EXPECT_TRUE(twain->CloseSourceMgr());
}

// Three cases: a TIFF file, a BMP file, and a BMP transfer with returnHandle set, which hands back
// a bitmap instead of a file name.
TEST_F(TwainAcquire, FileTransfersWriteTheNegotiatedFormat) {
    struct Case {
        TTwnFileFmt format;
        bool returnHandle;
        const char* file;  // the name handed over; empty when a bitmap came back
    };
    const Case cases[] = {
        {TTwnFileFmt::TWFF_TIFF, false, "page.tif"},
        {TTwnFileFmt::TWFF_BMP, false, "page.bmp"},
        {TTwnFileFmt::TWFF_BMP, true, ""},
    };
    // One temporary folder serves every case, while each case builds a fresh component.
    testsupport::TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        widths_.clear();
        files_.clear();
        auto twain = Make(true);
        twain->SetXferMech(TWFX_FILES);
        twain->SetFileFormats({c.format});
        twain->SetFileFormat(c.format);
        // The expected files are named page.tif and page.bmp, which differ from Page.dat in
        // extension and case.
        twain->SetFilename(QString::fromStdString(dir.file("Page.dat")));
        twain->SetFileFormat(c.format);
        twain->SetReturnHandle(c.returnHandle);
        ASSERT_TRUE(twain->Acquire(kFeeder));
        EXPECT_EQ(twain->XferMech(), TWFX_FILES);  // the feeder speaks protocol 1.8
        Pump();
        // A non-empty name marks the cases where a file is expected.
        if (*c.file) {
            // Both sheets went to the same name; the file holds the last.
            EXPECT_EQ(files_, (std::vector<QString>(2, QString::fromStdString(dir.file(c.file)))));
            EXPECT_TRUE(std::filesystem::exists(dir.file(c.file)));
            EXPECT_TRUE(widths_.empty());
        } else {
            EXPECT_TRUE(files_.empty());
            EXPECT_EQ(widths_, (std::vector<int>{100, 100}));
            // When a handle is returned, no page.bmp is left in the folder.
            EXPECT_FALSE(std::filesystem::exists(dir.file("page.bmp")));  // read back and removed
        }
        EXPECT_FALSE(twain->DSMOpen());
    }
}

}  // namespace
}  // namespace intftest
