// Image transfers end to end: the component acquires from the virtual
// scanner (the 1.9 flatbed and the 1.8 feeder) by every mechanism and hand-
// over form, and every image equals the scanner's pixel function. Also the
// order of events, the application's say over further images, the closing
// of everything, and sources that misbehave on the way.
#include "tests/twain/intf/intf_test_support.h"
#include "tests/twain/virtual/virtual_test_support.h"

#include "common/rgb_picture.h"
#include "imaging/model/image.h"
#include "platform/dib_section.h"
#include "twain/app/twain_component.h"
#include "twain/data/twain_transfer_dib.h"

#include <QFile>
#include <string>
#include <vector>

namespace intftest {
namespace {

using virtual_scanner::ScanImage;

// What one OnImageReady brought, already turned into colours.
struct Received {
    testsupport::RgbImage picture;
    QString path;
    bool hadBits = false, hadInfo = false, hadSection = false, hadRaw = false;
    bool sourceOpen = false, managerOpen = false;
    TTwnImageOutcome outcome{};
};

class TwainTransfer : public VirtualScannerTest {
protected:
    // A component that acquires name with the frame cut to a small page
    // of odd width (rows that need padding) and the given pixel type.
    std::unique_ptr<TzalTWAIN> Make(const char* name, TW_UINT16 pixelType = TWPT_RGB) {
        auto twain = std::make_unique<TzalTWAIN>(&window_, Manager());
        twain->SetShowUI(false);
        twain->OnNegotiation = [this, name, pixelType](TzalTWAIN& t) {
            virtual_scanner::VirtualSource* source = virtual_scanner::OpenSource(t.AppIdentity().Id, name);
            ASSERT_NE(source, nullptr);
            source->Caps().SetFrame(virtual_scanner::Frame{0, 0, 1.27, 0.5});
            source->Caps().SetCurrent(ICAP_PIXELTYPE, pixelType);
            page_ = source->NextImage();
        };
        twain->OnImageReady = [this](TzalTWAINIntf& t, void* bits, platform::BITMAPINFO* info,
                                     platform::HBITMAP section, platform::HGLOBAL raw, const QString& path) {
            events_.push_back("ImageReady");
            Received r{{}, path, bits != nullptr, info != nullptr, bool(section), raw != nullptr,
                       t.DSOpen(), t.DSMOpen(), t.LastImageOutcome()};
            if (raw) section = NativeToDIBSection(raw).section.Release();
            if (section) r.picture = testsupport::ToRgb(section);
            if (section) platform::DeleteObject(section);
            received_.push_back(std::move(r));
        };
        twain->OnXferNext = [this](TzalTWAINIntf& t, int& numImages, bool& skipNext) {
            events_.push_back("XferNext");
            if (onXferNext_) onXferNext_(t, numImages, skipNext);
        };
        twain->OnXferReady = [this](TzalTWAINKernel&) { events_.push_back("XferReady"); };
        return twain;
    }
    // Acquires and lets the transfers run.
    void Acquire(TzalTWAIN& twain, const char* name) {
        ASSERT_TRUE(twain.Acquire(name));
        Pump();
    }
    // The picture page (1-based) of the acquisition must show.
    testsupport::RgbImage Expected(int page) const {
        ScanImage image = page_;
        image.page = page;
        return virtualtest::Expected(image);
    }
    void ExpectPages(int count) {
        ASSERT_EQ(int(received_.size()), count);
        for (int i = 0; i < count; ++i) {
            SCOPED_TRACE(testing::Message() << "image " << i + 1);
            ASSERT_FALSE(received_[size_t(i)].picture.empty());
            EXPECT_EQ(testsupport::FirstDifference(received_[size_t(i)].picture, Expected(i + 1)), "");
        }
    }

    ScanImage page_;
    std::vector<Received> received_;
    std::vector<std::string> events_;
    std::function<void(TzalTWAINIntf&, int&, bool&)> onXferNext_;
    testsupport::TempDir dir_;
};

struct HandOverCase {
    const char* source;
    TTwnXferType mech;
    TTwnHdlType form;
    TW_UINT16 pixelType;
    int pages;
    const char* fileName = "Page.bmp";  // for file transfers; empty: none set
};

TEST_F(TwainTransfer, EveryMechanismAndFormDeliversThePixelFunction) {
    const HandOverCase cases[] = {
        {kFlatbed, TWFX_NATIVE, THDT_DIBHANDLE, TWPT_RGB, 1},
        {kFeeder, TWFX_NATIVE, THDT_DIBSEC, TWPT_GRAY, 3},
        {kFeeder, TWFX_NATIVE, THDT_DIBRAW, TWPT_BW, 3},
        {kFlatbed, TWFX_MEMORY, THDT_DIBHANDLE, TWPT_RGB, 1},
        {kFlatbed, TWFX_MEMORY, THDT_DIBSEC, TWPT_PALETTE, 1},
        {kFeeder, TWFX_MEMORY, THDT_DIBRAW, TWPT_RGB, 3},
        {kFeeder, TWFX_MEMORY, THDT_DIBHANDLE, TWPT_BW, 3},
        {kFeeder, TWFX_MEMORY, THDT_DIBSEC, TWPT_GRAY, 3},
        {kFlatbed, TWFX_FILES2, THDT_DIBHANDLE, TWPT_RGB, 1},
        {kFeeder, TWFX_FILES, THDT_DIBRAW, TWPT_GRAY, 3},
        {kFeeder, TWFX_FILES, THDT_DIBSEC, TWPT_RGB, 3, ""},
    };
    for (const HandOverCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.source << " mech " << int(c.mech) << " form " << int(c.form));
        received_.clear();
        log_->calls.clear();
        auto twain = Make(c.source, c.pixelType);
        twain->SetXferMech(c.mech);
        twain->SetDIBHandleType(c.form);
        if (c.mech == TWFX_FILES || c.mech == TWFX_FILES2) {
            twain->SetFilename(*c.fileName ? QString::fromStdString(dir_.file(c.fileName)) : QString());
            twain->SetReturnHandle(true);
        }
        Acquire(*twain, c.source);
        ExpectPages(c.pages);
        for (const Received& r : received_) {
            EXPECT_EQ(r.hadSection, c.form != THDT_DIBRAW);
            EXPECT_EQ(r.hadRaw, c.form == THDT_DIBRAW);
            EXPECT_EQ(r.hadBits && r.hadInfo, c.form == THDT_DIBSEC);
            EXPECT_TRUE(r.path.isEmpty());
        }
        // Everything is closed after the last image, and read-back files
        // are gone.
        EXPECT_FALSE(twain->DSOpen());
        EXPECT_FALSE(twain->DSMOpen());
        EXPECT_EQ(twain->AcquireMode(), 0);
        EXPECT_FALSE(QFile::exists(twain->Filename()));
        if (c.mech == TWFX_FILES2) {
            EXPECT_GT(log_->Count(DAT_SETUPFILEXFER2, MSG_SET), 0);
        }
        if (c.source == kFeeder) {  // the 1.8 feeder only ever gets the first file set-up
            EXPECT_EQ(log_->Count(DAT_SETUPFILEXFER2, MSG_SET), 0);
        }
    }
}

TEST_F(TwainTransfer, AFileOfAnotherFormatIsHandedOverByNameAndStays) {
    auto twain = Make(kFlatbed);
    twain->SetXferMech(TWFX_FILES);
    twain->SetFileFormat(TTwnFileFmt::TWFF_TIFF);
    twain->SetFilename(QString::fromStdString(dir_.file("scan.tif")));
    Acquire(*twain, kFlatbed);
    ASSERT_EQ(received_.size(), 1u);
    const Received& r = received_[0];
    EXPECT_FALSE(r.hadSection || r.hadRaw);
    EXPECT_EQ(r.path, twain->Filename());
    TzalImage read;
    read.FileOpen(r.path.toStdString());
    ASSERT_FALSE(read.Empty());
    EXPECT_EQ(testsupport::FirstDifference(testsupport::ToRgb(read.DibHandle()), Expected(1)), "");
}

TEST_F(TwainTransfer, TheLastImageArrivesAfterEverythingClosedAndEventsKeepTheirOrder) {
    auto twain = Make(kFeeder);
    Acquire(*twain, kFeeder);
    ASSERT_EQ(received_.size(), 3u);
    EXPECT_TRUE(received_[1].sourceOpen);
    EXPECT_FALSE(received_[2].sourceOpen);
    EXPECT_FALSE(received_[2].managerOpen);
    EXPECT_EQ(events_, (std::vector<std::string>{"XferReady", "ImageReady", "XferNext", "ImageReady", "XferNext",
                                                  "ImageReady", "XferNext"}));
    EXPECT_EQ(log_->Count(DAT_PENDINGXFERS, MSG_ENDXFER), 3);
}

TEST_F(TwainTransfer, TheApplicationDecidesOverFurtherImages) {
    const struct {
        const char* what;
        std::function<void(TzalTWAINIntf&, int&, bool&)> say;
        std::vector<int> pages;  // the sheets whose pictures arrive
        int resets;
    } cases[] = {
        {"no more after the first", [](TzalTWAINIntf&, int& n, bool&) { n = 0; }, {1}, 1},
        // The skipped sheet is used up: the last picture is the third sheet's.
        {"skip the second",
         [calls = 0](TzalTWAINIntf&, int&, bool& skip) mutable { skip = ++calls == 1; }, {1, 3}, 0},
        {"another count is ignored", [](TzalTWAINIntf&, int& n, bool&) { n = 7; }, {1, 2, 3}, 0},
        // Closing inside the event ends the run at once.
        {"close the source", [](TzalTWAINIntf& t, int&, bool&) { static_cast<TzalTWAIN&>(t).CloseSource(); }, {1},
         1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        received_.clear();
        log_->calls.clear();
        onXferNext_ = c.say;
        auto twain = Make(kFeeder);
        Acquire(*twain, kFeeder);
        ASSERT_EQ(received_.size(), c.pages.size());
        for (size_t i = 0; i < c.pages.size(); ++i)
            EXPECT_EQ(testsupport::FirstDifference(received_[i].picture, Expected(c.pages[i])), "") << "image " << i;
        EXPECT_EQ(log_->Count(DAT_PENDINGXFERS, MSG_RESET), c.resets);
        EXPECT_FALSE(twain->DSOpen());
        twain->CloseSourceMgr();
    }
}

TEST_F(TwainTransfer, ClosingInsideImageReadyEndsTheRun) {
    auto twain = Make(kFeeder);
    auto keep = twain->OnImageReady;
    twain->OnImageReady = [&](TzalTWAINIntf& t, void* b, platform::BITMAPINFO* i, platform::HBITMAP s,
                              platform::HGLOBAL r, const QString& p) {
        keep(t, b, i, s, r, p);
        if (received_.size() == 2) static_cast<TzalTWAIN&>(t).CloseSource();
    };
    Acquire(*twain, kFeeder);
    EXPECT_EQ(received_.size(), 2u);
    EXPECT_FALSE(twain->DSOpen());
    EXPECT_EQ(log_->Count(DAT_IMAGENATIVEXFER, MSG_GET), 2);
}

TEST_F(TwainTransfer, StripsReachTheApplicationsOwnBuffers) {
    auto twain = Make(kFlatbed);
    twain->SetXferMech(TWFX_MEMORY);
    twain->SetDIBHandleType(THDT_MEMPTR);
    std::vector<uint8_t> buffer(2000);
    twain->OnMemXferSize = [&](TzalTWAINIntf&, int, int, int& size, platform::BITMAPINFO*) {
        size = int(buffer.size());
    };
    std::vector<int> rows;
    int headers = 0;
    testsupport::RgbImage got;
    twain->OnMemXferBuffer = [&](TzalTWAINIntf&, platform::BITMAPINFO* header, int bytesPerRow, int stripRows,
                                 int written, void*& data) {
        headers += header != nullptr;
        rows.push_back(stripRows);
        if (!data) {  // announced: here is the buffer
            data = buffer.data();
            got = testsupport::RgbImage{header->bmiHeader.biWidth, header->bmiHeader.biHeight, {}};
            return;
        }
        EXPECT_LE(written, int(buffer.size()));
        for (int r = 0; r < stripRows; ++r)
            got.rgb.insert(got.rgb.end(), buffer.begin() + r * bytesPerRow,
                           buffer.begin() + r * bytesPerRow + got.width * 3);
    };
    Acquire(*twain, kFlatbed);
    EXPECT_TRUE(received_.empty()) << "a successful image comes through the strips alone";
    ASSERT_GE(rows.size(), 3u);
    EXPECT_EQ(rows.front(), 0);
    EXPECT_EQ(rows.back(), 0);
    EXPECT_EQ(int(rows.size()) - 2, (got.height + 4) / 5) << "2000 bytes hold five rows of 381";
    EXPECT_EQ(headers, int(rows.size()));
    EXPECT_EQ(testsupport::FirstDifference(got, Expected(1)), "");
}

// Sources that go wrong: every failed or cancelled image reaches the
// application empty, the rest of the batch still comes, and the source is
// always closed at the end.
TEST_F(TwainTransfer, FailedAndCancelledImagesArriveEmpty) {
    for (bool cancel : {false, true}) {
        SCOPED_TRACE(cancel ? "cancel" : "failure");
        received_.clear();
        virtual_scanner::Faults() = {};
        (cancel ? virtual_scanner::Faults().cancelOnImage : virtual_scanner::Faults().failOnImage) = 2;
        auto twain = Make(kFeeder);
        Acquire(*twain, kFeeder);
        ASSERT_EQ(received_.size(), 3u);
        EXPECT_FALSE(received_[1].hadSection);
        EXPECT_TRUE(received_[1].picture.empty());
        EXPECT_EQ(received_[1].outcome.end, cancel ? TTwnImageEnd::Cancelled : TTwnImageEnd::Failed);
        EXPECT_EQ(received_[1].outcome.conditionCode, cancel ? TWCC_SUCCESS : TWCC_OPERATIONERROR);
        EXPECT_EQ(received_[2].outcome.end, TTwnImageEnd::Done);
        // The sheet that did not come is used up all the same.
        EXPECT_EQ(testsupport::FirstDifference(received_[2].picture, Expected(3)), "");
        EXPECT_FALSE(twain->DSOpen());
    }
}

// A packed DIB whose header claims more than its block holds.
platform::HGLOBAL OversizedDib() {
    platform::BITMAPINFOHEADER h;
    h.biWidth = 5000;
    h.biHeight = 5000;
    h.biBitCount = 24;
    platform::HGLOBAL block = platform::GlobalAlloc(platform::GHND, sizeof h + 64);
    std::memcpy(platform::GlobalLock(block), &h, sizeof h);
    platform::GlobalUnlock(block);
    return block;
}

TEST_F(TwainTransfer, WhatASourceGetsWrongNeverReachesPastItsBlocks) {
    using Intercept = std::function<std::optional<TW_UINT16>(TW_UINT16, TW_UINT16, TW_MEMREF)>;
    const struct {
        const char* what;
        TTwnXferType mech;
        Intercept intercept;
        size_t images;
    } cases[] = {
        {"a native DIB larger than its block", TWFX_NATIVE,
         [](TW_UINT16 dat, TW_UINT16, TW_MEMREF data) -> std::optional<TW_UINT16> {
             if (dat != DAT_IMAGENATIVEXFER) return std::nullopt;
             *static_cast<TW_HANDLE*>(data) = OversizedDib();
             return TWRC_XFERDONE;
         },
         1},
        {"a strip claiming more rows than its buffer", TWFX_MEMORY,
         [](TW_UINT16 dat, TW_UINT16, TW_MEMREF data) -> std::optional<TW_UINT16> {
             if (dat != DAT_IMAGEMEMXFER) return std::nullopt;
             auto* strip = static_cast<TW_IMAGEMEMXFER*>(data);
             strip->BytesPerRow = 381;
             strip->Columns = 127;
             strip->Rows = strip->Memory.Length / 381 + 1;
             strip->BytesWritten = strip->Memory.Length;
             return TWRC_SUCCESS;
         },
         1},
        // The loop cannot start: the source is told to drop the batch so
        // that it can still be disabled and closed, and the application
        // hears that no image came.
        {"no image information", TWFX_MEMORY,
         [](TW_UINT16 dat, TW_UINT16, TW_MEMREF) -> std::optional<TW_UINT16> {
             return dat == DAT_IMAGEINFO ? std::optional<TW_UINT16>(TWRC_FAILURE) : std::nullopt;
         },
         1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        received_.clear();
        log_->calls.clear();
        log_->intercept = c.intercept;
        auto twain = Make(kFlatbed);
        twain->SetXferMech(c.mech);
        Acquire(*twain, kFlatbed);
        log_->intercept = nullptr;
        ASSERT_EQ(received_.size(), c.images);
        for (const Received& r : received_) EXPECT_FALSE(r.hadSection || r.hadRaw);
        EXPECT_NE(twain->LastImageOutcome().end, TTwnImageEnd::Done);
        EXPECT_FALSE(twain->DSOpen());
        EXPECT_FALSE(twain->DSMOpen());
    }
}

}  // namespace
}  // namespace intftest

namespace intftest {
namespace {

// How the transfer file is set up with sources that answer otherwise than
// asked.
TEST_F(TwainTransfer, FileSetUpWithSourcesThatAnswerOtherwise) {
    // Not a sum of strings: GCC's bounds check misreads the moved sum
    // under ThreadSanitizer.
    const std::string longName = std::string(244, 'n').replace(240, 4, ".tif");
    const struct {
        const char* what;
        const char* source;
        std::string name;
        std::function<void()> fault;
        bool arrives;
        int setups1, setups2;
        const char* arrivesAs = "";  // the name of the file handed over
    } cases[] = {
        // Told after negotiating that it knows no second record: the first
        // one carries the name.
        {"a 1.9 source without the second record", kFlatbed, "page.tif",
         [] { virtual_scanner::Faults().refuseFile2 = true; }, true, 1, 1, "page.tif"},
        // Taken with another format: the transfer goes ahead with it, into
        // a file named for what the source writes.
        {"a source that writes BMP whatever it is asked", kFlatbed, "page.tif",
         [] { virtual_scanner::Faults().alwaysBmp = true; }, true, 0, 2, "page.bmp"},
        // The 1.8 feeder has only the first record, of 255 bytes: cutting
        // the name would send the image to another file.
        {"a name longer than the record", kFeeder, longName, {}, false, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        received_.clear();
        log_->calls.clear();
        virtual_scanner::Faults() = {};
        for (const auto& left : std::filesystem::directory_iterator(dir_.path())) std::filesystem::remove(left);
        auto twain = Make(c.source);
        twain->SetXferMech(TWFX_FILES);
        twain->SetFileFormat(TTwnFileFmt::TWFF_TIFF);
        twain->SetFilename(QString::fromStdString(dir_.file(c.name)));
        // The fault comes after negotiating, so the mechanism stays as asked.
        auto negotiate = twain->OnNegotiation;
        twain->OnNegotiation = [&](TzalTWAIN& t) {
            negotiate(t);
            if (c.fault) c.fault();
        };
        Acquire(*twain, c.source);
        ASSERT_FALSE(received_.empty());
        for (const Received& r : received_) EXPECT_EQ(!r.path.isEmpty(), c.arrives);
        EXPECT_EQ(log_->Count(DAT_SETUPFILEXFER, MSG_SET), c.setups1);
        EXPECT_EQ(log_->Count(DAT_SETUPFILEXFER2, MSG_SET), c.setups2);
        if (!c.arrives) continue;
        EXPECT_EQ(received_[0].path, QString::fromStdString(dir_.file(c.arrivesAs)));
        EXPECT_EQ(std::filesystem::exists(dir_.file(c.name)), c.name == c.arrivesAs);
        TzalImage read;
        read.FileOpen(received_[0].path.toStdString());
        ASSERT_FALSE(read.Empty());
        EXPECT_EQ(testsupport::FirstDifference(testsupport::ToRgb(read.DibHandle()), Expected(1)), "");
        EXPECT_FALSE(twain->DSOpen());
    }
}

}  // namespace
}  // namespace intftest
