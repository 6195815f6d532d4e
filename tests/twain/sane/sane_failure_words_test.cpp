// A scanner's failures as the user of an application reads them: the SANE
// source over a scripted device, added to a source manager in the program,
// an acquisition through the component, and the words its outcome gives
// (what Scanwright shows after "No image was received: ").
#include "tests/twain/intf/intf_test_support.h"
#include "tests/twain/sane/fake_sane.h"
#include "tests/twain/sane/sane_test_support.h"

#include "twain/app/condition_words.h"
#include "twain/app/twain_component.h"
#include "twain/sources/sane/sane_entry.h"

namespace sanetest {
namespace {

constexpr char kFakeDevice[] = "Fake flatbed (fake:0)";

class SaneFailureWords : public intftest::VirtualScannerTest {
protected:
    void TearDown() override {
        SetSane(nullptr);
        VirtualScannerTest::TearDown();
    }
};

TEST_F(SaneFailureWords, EachFailureOfTheDeviceSaysWhatHappened) {
    struct Case {
        const char* what;
        SANE_Status status;
        bool atStart;  // sane_start answers it, else a read in the middle of the page
        bool feeder;
        QString words;
    };
    const Case cases[] = {
        {"cover open", SANE_STATUS_COVER_OPEN, false, false, "the cover is open (TWCC_OPERATIONERROR)"},
        {"device busy", SANE_STATUS_DEVICE_BUSY, true, false, "the scanner is busy (TWCC_OPERATIONERROR)"},
        {"access denied", SANE_STATUS_ACCESS_DENIED, false, false, "access to the scanner was denied (TWCC_DENIED)"},
        {"invalid argument", SANE_STATUS_INVAL, true, false, "the scanner refused its settings (TWCC_BADVALUE)"},
        {"input/output error", SANE_STATUS_IO_ERROR, false, false,
         "the connection to the scanner failed (TWCC_CHECKDEVICEONLINE)"},
        {"jam", SANE_STATUS_JAMMED, false, true, "paper jam (TWCC_PAPERJAM)"},
        {"no memory", SANE_STATUS_NO_MEM, false, false, "not enough memory (TWCC_LOWMEMORY)"},
        {"nothing on the glass", SANE_STATUS_NO_DOCS, true, false, "no document to scan (TWCC_OPERATIONERROR)"},
        {"the feeder ran out", SANE_STATUS_NO_DOCS, false, true, "no paper in the feeder (TWCC_OPERATIONERROR)"},
        {"unsupported", SANE_STATUS_UNSUPPORTED, false, false, "the scan failed (TWCC_OPERATIONERROR)"},
        {"cancelled at the scanner", SANE_STATUS_CANCELLED, false, false,
         "the scan was cancelled at the scanner (TWCC_OPERATIONERROR)"},
        {"cancelled at the scanner as it started", SANE_STATUS_CANCELLED, true, true,
         "the scan was cancelled at the scanner (TWCC_OPERATIONERROR)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FakeSane fake;
        SetSane(&fake);
        FakePage page = OnePage(MakeFrame(SANE_FRAME_GRAY, 8, 16, 16));
        (c.atStart ? page.startStatus : page.failStatus) = c.status;
        page.failAfter = 40;
        fake.AddPage(page);
        TzalTWAIN twain(&window_, Manager(&sane_source::EntryTo));
        twain.SetShowUI(false);
        twain.SetShowIndicators(false);
        twain.OnNegotiation = [&c](TzalTWAIN& t) { EXPECT_TRUE(t.SetFeederEnabled(c.feeder)); };
        bool handed = false;
        twain.OnImageReady = [&](TzalTWAINIntf&, void*, platform::BITMAPINFO*, platform::HBITMAP section,
                                 platform::HGLOBAL raw, const QString&) {
            EXPECT_FALSE(section || raw) << "no image";
            handed = true;
        };
        ASSERT_TRUE(twain.Acquire(kFakeDevice));
        // The page fails on the source's own thread, which then posts.
        ASSERT_TRUE(WaitUntil([&] {
            Pump();
            return handed;
        }));
        const TTwnImageOutcome& outcome = twain.LastImageOutcome();
        EXPECT_EQ(outcome.end, TTwnImageEnd::Failed);
        EXPECT_EQ(twain::ConditionText(twain.Log(), outcome.conditionCode, outcome.feederEmpty, outcome.reason),
                  c.words);
        EXPECT_FALSE(twain.DSMOpen());
    }
}

}  // namespace
}  // namespace sanetest
