// What an application sets on a source outlives the source's closing, as
// with a real scanner driver: a dialog that sets a pixel type and an area,
// closes the source and acquires later gets a page with them, from the
// virtual scanner and from the SANE source alike; resetting goes back to
// the defaults.
#include "tests/twain/intf/intf_test_support.h"
#include "tests/twain/sane/sane_test_support.h"

#include "platform/dib_section.h"
#include "twain/app/twain_component.h"
#include "twain/sources/sane/sane_entry.h"

#include <QThread>
#include <chrono>
#include <string>

namespace intftest {
namespace {

// A manager in the process that offers the virtual scanners and every
// device SANE reaches.
class BothScannersManager final : public TSourceManagerLibrary {
public:
    BothScannersManager() {
        manager_.AddSource(nullptr, &virtual_scanner::EntryTo, "builtin:virtual");
        manager_.AddSource(nullptr, &sane_source::EntryTo, "builtin:sane");
    }
    ~BothScannersManager() override {
        manager_.RemoveSource(nullptr, &sane_source::EntryTo);
        manager_.RemoveSource(nullptr, &virtual_scanner::EntryTo);
    }
    TLoad Load() override {
        loaded_ = true;
        return TLoad::Loaded;
    }
    bool IsLoaded() const override { return loaded_; }
    bool HasEntry() const override { return loaded_; }
    void Unload() override { loaded_ = false; }
    TW_UINT16 Entry(pTW_IDENTITY origin, pTW_IDENTITY dest, TW_UINT32 dg, TW_UINT16 dat, TW_UINT16 msg,
                    TW_MEMREF data) override {
        return manager_.Entry(origin, dest, dg, dat, msg, data);
    }

private:
    dsm::SourceManager manager_;
    bool loaded_ = false;
};

// A source and a pixel type other than its default, with the depths of both.
struct Scanner {
    const char* name;
    TW_UINT16 chosenType;
    int chosenBits;
    TW_UINT16 defaultType;
    int defaultBits;
};

// SANE's test device scans grey unless told otherwise.
const Scanner kScanners[] = {
    {kFlatbed, TWPT_GRAY, 8, TWPT_RGB, 24},
    {"frontend-tester (test:0)", TWPT_RGB, 24, TWPT_GRAY, 8},
};

void PrintTo(const Scanner& scanner, std::ostream* out) { *out << scanner.name; }

struct Page {
    int width = 0, height = 0, bits = 0;
    bool grey = false;  // an 8-bit page whose table is the grey ramp
};

class KeptSettings : public VirtualScannerTest, public ::testing::WithParamInterface<Scanner> {
protected:
    void SetUp() override {
        VirtualScannerTest::SetUp();
        sections_ = platform::LiveSectionCount();
        // SANE reads its configuration once, when a manager first lists.
        sanetest::ConfigFolder();
        if (std::string(GetParam().name) != kFlatbed && !sanetest::HaveTestDevice())
            GTEST_SKIP() << "the SANE test backend could not be loaded (libsane1 installs it)";
    }
    void TearDown() override {
        EXPECT_EQ(platform::LiveSectionCount(), sections_) << "a DIB section was left behind";
        VirtualScannerTest::TearDown();
    }

    std::unique_ptr<TzalTWAIN> Make() {
        auto twain = std::make_unique<TzalTWAIN>(&window_, std::make_unique<BothScannersManager>());
        twain->SetShowUI(false);
        twain->SetShowIndicators(false);
        twain->OnImageReady = [this](TzalTWAINIntf&, void*, platform::BITMAPINFO*, platform::HBITMAP section,
                                     platform::HGLOBAL raw, const QString&) {
            platform::DIBSECTION dib{};
            if (section && platform::GetDIBSection(section, &dib)) {
                Page page{dib.dsBm.bmWidth, dib.dsBm.bmHeight, dib.dsBmih.biBitCount, false};
                if (page.bits == 8) {
                    platform::RGBQUAD table[256]{};
                    const int n = platform::GetDIBColorTable(section, 0, 256, table);
                    page.grey = n == 256;
                    for (int i = 0; i < n; ++i)
                        page.grey &= table[i].rgbRed == i && table[i].rgbGreen == i && table[i].rgbBlue == i;
                }
                pages_.push_back(page);
            }
            if (section) platform::DeleteObject(section);
            if (raw) platform::GlobalFree(raw);
        };
        return twain;
    }
    // Opens the source as a settings dialog does, lets set() change it and
    // closes everything again; the resolution it scans at.
    double Settle(const std::function<void(TzalTWAIN&)>& set) {
        auto twain = Make();
        EXPECT_TRUE(twain->OpenSourceMgr());
        EXPECT_TRUE(twain->OpenSource(GetParam().name));
        set(*twain);
        const double resolution = twain->GetXResolution();
        EXPECT_TRUE(twain->CloseSource());
        EXPECT_TRUE(twain->CloseSourceMgr());
        return resolution;
    }
    // A whole acquisition that negotiates nothing but the transfer; the page.
    Page AcquireOne() {
        pages_.clear();
        auto twain = Make();
        EXPECT_TRUE(twain->Acquire(GetParam().name));
        // The SANE source reads its page on a thread of its own.
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (twain->DSMOpen() && std::chrono::steady_clock::now() < end) {
            Pump();
            QThread::msleep(2);
        }
        EXPECT_FALSE(twain->DSMOpen());
        EXPECT_EQ(pages_.size(), 1u);
        return pages_.empty() ? Page{} : pages_.front();
    }

    std::vector<Page> pages_;
    size_t sections_ = 0;
};

TEST_P(KeptSettings, APixelTypeAndAreaSetBeforeClosingReachTheNextScan) {
    const Scanner scanner = GetParam();
    const double resolution = Settle([&](TzalTWAIN& twain) {
        twain.SetPixelType(scanner.chosenType);
        EXPECT_EQ(twain.SetImageLayout(TTwnImageLayout{0, 0, 1, 0.5, 0, 0, 0}), TWRC_SUCCESS);
    });
    ASSERT_GT(resolution, 0);
    const Page chosen = AcquireOne();
    EXPECT_EQ(chosen.bits, scanner.chosenBits);
    EXPECT_EQ(chosen.grey, scanner.chosenType == TWPT_GRAY);
    // A device may round the area to its own steps.
    EXPECT_NEAR(chosen.width, resolution, resolution * 0.05);
    EXPECT_NEAR(chosen.height, resolution / 2, resolution * 0.05);

    // Kept for every later opening, not just the next.
    EXPECT_EQ(AcquireOne().width, chosen.width);

    Settle([](TzalTWAIN& twain) {
        TTwnContainer* container = nullptr;
        EXPECT_EQ(twain.GetCapability(ICAP_PIXELTYPE, MSG_RESET, container), TWRC_SUCCESS);
        twain.ResetImageLayout();
    });
    const Page reset = AcquireOne();
    EXPECT_EQ(reset.bits, scanner.defaultBits);
    EXPECT_GT(reset.width, chosen.width);
}

TEST_P(KeptSettings, ResettingAllCapabilitiesForgetsWhatWasKept) {
    const Scanner scanner = GetParam();
    Settle([&](TzalTWAIN& twain) {
        twain.SetPixelType(scanner.chosenType);
        EXPECT_EQ(twain.SetImageLayout(TTwnImageLayout{0, 0, 1, 0.5, 0, 0, 0}), TWRC_SUCCESS);
    });
    Settle([&](TzalTWAIN& twain) {
        EXPECT_EQ(twain.GetPixelType(), scanner.chosenType);
        TW_CAPABILITY all{ICAP_PIXELTYPE, TWON_DONTCARE16, nullptr};
        EXPECT_EQ(twain.SendCapabilityMsg(ICAP_PIXELTYPE, MSG_RESETALL, all), TWRC_SUCCESS);
        const TW_HANDLE answered = all.hContainer;  // the record is packed
        EXPECT_EQ(answered, nullptr);
        EXPECT_EQ(twain.GetPixelType(), scanner.defaultType);
    });
    const Page page = AcquireOne();
    EXPECT_EQ(page.bits, scanner.defaultBits);
    EXPECT_GT(page.width, 2 * page.height / 3) << "the whole page, not the kept strip";
}

INSTANTIATE_TEST_SUITE_P(BothSources, KeptSettings,
                         ::testing::ValuesIn(kScanners),
                         [](const ::testing::TestParamInfo<Scanner>& info) {
                             return std::string(info.index == 0 ? "VirtualFlatbed" : "SaneTestDevice");
                         });

}  // namespace
}  // namespace intftest
