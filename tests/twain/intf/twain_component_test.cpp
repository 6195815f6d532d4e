// The published component against the virtual scanner: its property rules,
// the identity it presents, opening, enabling and closing in the order the
// applications rely on, typed capability accessors and the feeder setters.
#include "tests/twain/intf/intf_test_support.h"

#include "platform/registry.h"
#include "twain/app/twain_component.h"
#include "twain/dsm/dsm_settings.h"
#include "twain/protocol/fix32.h"

#include <QCoreApplication>
#include <string>
#include <vector>

namespace intftest {
namespace {

// Fixture over the virtual scanner; the window, manager, call log and Pump it relies on come from
// VirtualScannerTest, and this class adds a component factory and an ordered record of
// notifications.
class TwainComponent : public VirtualScannerTest {
protected:
    // Builds a component on the fixture's window and manager with an image handler already
    // assigned, since Acquire throws EImageReadyError when no way to deliver images is set.
    std::unique_ptr<TzalTWAIN> Make() {
        auto twain = std::make_unique<TzalTWAIN>(&window_, Manager());
        // The handler counts each image and releases the section bitmap and raw memory when they
        // are non-null, so the test frees every handle it is handed.
        twain->OnImageReady = [this](TzalTWAINIntf&, void*, platform::BITMAPINFO*, platform::HBITMAP section,
                                     platform::HGLOBAL raw, const QString&) {
            ++images_;
            if (section) platform::DeleteObject(section);
            if (raw) platform::GlobalFree(raw);
        };
        return twain;
    }
    // Records the component's notifications in order.
    void Watch(TzalTWAIN& twain) {
        // Each handler appends its own name, so a test can compare the exact order, for example
        // DisableMenus before Negotiation before XferReady.
        twain.OnDisableMenus = [this](TzalTWAINKernel&) { events_.push_back("DisableMenus"); };
        twain.OnEnableMenus = [this](TzalTWAINKernel&) { events_.push_back("EnableMenus"); };
        twain.OnXferReady = [this](TzalTWAINKernel&) { events_.push_back("XferReady"); };
        twain.OnNegotiation = [this](TzalTWAIN&) { events_.push_back("Negotiation"); };
    }
    // Incremented only by the image handler installed in Make.
    int images_ = 0;
    // Filled by Watch; it lives as long as the fixture, so a test that loops must clear it itself.
    std::vector<std::string> events_;
};

TEST_F(TwainComponent, FileSettingsFollowTheirRules) {
    testsupport::TempDir dir;
    // The trailing slash lets file names be appended directly to the folder.
    const QString folder = QString::fromStdString(dir.path().string()) + "/";
    TzalTWAIN twain(&window_, Manager());
    // A fresh component starts with BMP as its format and BMP alone as its allowed list.
    EXPECT_EQ(twain.FileFormat(), TTwnFileFmt::TWFF_BMP);
    EXPECT_EQ(twain.FileFormats(), TTwnFileFmts{TTwnFileFmt::TWFF_BMP});

    // An empty name changes nothing: the format stays BMP and a returned handle is still possible.
    twain.SetFilename("");
    EXPECT_EQ(twain.FileFormat(), TTwnFileFmt::TWFF_BMP);
    EXPECT_TRUE(twain.ReturnHandle());

    // A compressed format chosen by the application outlives the name.
    twain.SetFileFormat(TTwnFileFmt::TWFF_TIFF);
    // The name is lower-cased, "Page.BMP" to "page.bmp", but its extension does not override the
    // TIFF chosen before.
    twain.SetFilename(folder + "Page.BMP");
    EXPECT_EQ(twain.FileFormat(), TTwnFileFmt::TWFF_TIFF);
    EXPECT_EQ(twain.Filename(), folder + "page.bmp");
    // Formats of another system are never taken.
    twain.SetFileFormat(TTwnFileFmt::TWFF_PICT);
    // PICT was refused, so the TIFF set earlier is still current.
    EXPECT_EQ(twain.FileFormat(), TTwnFileFmt::TWFF_TIFF);
    // Changing the format renames the file to match: "page.bmp" becomes "page.png".
    twain.SetFileFormat(TTwnFileFmt::TWFF_PNG);
    EXPECT_EQ(twain.Filename(), folder + "page.png");
    // Of XBM, PICT and PNG only PNG stays in the allowed list.
    twain.SetFileFormats({TTwnFileFmt::TWFF_XBM, TTwnFileFmt::TWFF_PICT, TTwnFileFmt::TWFF_PNG});
    EXPECT_EQ(twain.FileFormats(), TTwnFileFmts{TTwnFileFmt::TWFF_PNG});

    twain.SetFileFormat(TTwnFileFmt::TWFF_JFIF);
    // Under JFIF a request to return a handle is not honoured, so ReturnHandle reads false.
    twain.SetReturnHandle(true);
    EXPECT_FALSE(twain.ReturnHandle());

    // An unknown extension under BMP leaves no format and a name ending in a dot.
    twain.SetFileFormat(TTwnFileFmt::TWFF_BMP);
    twain.SetFilename(folder + "Scan.xyz");
    // "xyz" maps to no known format, so the format becomes kNoFileFormat and the extension is
    // dropped, leaving "scan.".
    EXPECT_EQ(twain.FileFormat(), kNoFileFormat);
    EXPECT_EQ(twain.Filename(), folder + "scan.");
    twain.SetReturnHandle(true);
    // With no format at all a returned handle is refused as well.
    EXPECT_FALSE(twain.ReturnHandle());

    // A known extension under BMP becomes the format.
    twain.SetFileFormat(TTwnFileFmt::TWFF_BMP);
    twain.SetFilename(folder + "Scan.PNG");
    // Starting from BMP, a recognised extension sets the format itself: "Scan.PNG" gives PNG and
    // "scan.png".
    EXPECT_EQ(twain.FileFormat(), TTwnFileFmt::TWFF_PNG);
    EXPECT_EQ(twain.Filename(), folder + "scan.png");
}

TEST_F(TwainComponent, TheIdentityCarriesLanguageCountryAndShortTexts) {
    TzalTWAIN twain(&window_, Manager());
    // Defaults of a fresh component before any setter runs.
    EXPECT_EQ(twain.Language(), TzalLanguage::ENGLISH_INTL);
    EXPECT_EQ(twain.Country(), TzalCountry::UNITEDKINGDOM);
    EXPECT_EQ(twain.ProductName(), "TWAIN Application");

    twain.SetLanguage(TzalLanguage::ENGLISH_UK);
    // The language is stored in the identity record as its numeric code, 52 here, and reads back
    // as the same enum.
    EXPECT_EQ(twain.AppIdentity().Version.Language, 52);
    EXPECT_EQ(twain.Language(), TzalLanguage::ENGLISH_UK);
    twain.SetLanguage(TzalLanguage::USERLOCALE);
    // USERLOCALE is stored as 0xffff and still reads back as USERLOCALE.
    EXPECT_EQ(twain.AppIdentity().Version.Language, 0xffff);
    EXPECT_EQ(twain.Language(), TzalLanguage::USERLOCALE);

    // Each row gives the country set, the code written to the identity and the country read back
    // from that code; where several countries share a code the read-back is the first listed with
    // it, so FRANCE is stored as 33 and reads back as ANDORRA, and RUSSIA as 7 reads back as USSR.
    const struct {
        TzalCountry set, readBack;
        uint16_t code;
    } countries[] = {
        {TzalCountry::FRANCE, TzalCountry::ANDORRA, 33},  // the first with that code
        {TzalCountry::UNITEDKINGDOM, TzalCountry::UNITEDKINGDOM, 44},
        {TzalCountry::VIETNAM, TzalCountry::VIETNAM, 84},
        {TzalCountry::RUSSIA, TzalCountry::USSR, 7},
    };
    for (const auto& c : countries) {
        twain.SetCountry(c.set);
        EXPECT_EQ(twain.AppIdentity().Version.Country, c.code) << CountryName(c.set);
        EXPECT_EQ(twain.Country(), c.readBack) << CountryName(c.set);
    }
    // AppIdentity returns the record itself, so the code can be written directly; a code matching
    // no country reads back as UNITEDKINGDOM.
    twain.AppIdentity().Version.Country = 9999;
    EXPECT_EQ(twain.Country(), TzalCountry::UNITEDKINGDOM);

    // Cut to 32 characters, and never inside one.
    twain.SetManufacturer(QString(40, u'x'));
    // Forty single-byte characters are cut to the first 32.
    EXPECT_EQ(twain.Manufacturer(), QString(32, u'x'));
    QString wide = "ab";
    // Each appended character is four UTF-8 bytes and two QString units.
    for (int i = 0; i < 20; ++i) wide += QString::fromUtf8("\xF0\x9F\x98\x80");  // four bytes each
    twain.SetProductName(wide);
    // 32 characters do not fit the record's 33 bytes: the cut falls after
    // the last whole character that does.
    EXPECT_EQ(twain.ProductName(), wide.left(2 + 7 * 2));
    // Non-ASCII text under the limit comes back unchanged.
    twain.SetProductFamily(QString::fromUtf8("Ünïcode"));
    EXPECT_EQ(twain.ProductFamily(), QString::fromUtf8("Ünïcode"));
}

TEST_F(TwainComponent, AcquireOpensNegotiatesAndEnablesInOrder) {
    auto twain = Make();
    Watch(*twain);
    // With no user interface Acquire returns once the source is enabled, and the test drives the
    // transfer itself through Pump.
    twain->SetShowUI(false);
    ASSERT_TRUE(twain->Acquire(kFlatbed));
    EXPECT_TRUE(twain->DSEnabled());
    EXPECT_EQ(twain->AcquireMode(), 1);
    // Before Acquire returns, menus are disabled and negotiation has run, in that order, and the
    // indicators capability was sent as true.
    EXPECT_EQ(events_, (std::vector<std::string>{"DisableMenus", "Negotiation"}));
    EXPECT_EQ(log_->LastSet(CAP_INDICATORS)->CurrentValue(), TTwnValue(true));
    EXPECT_EQ(twain->GetSourceInfo().ProductName(), kFlatbed);
    // The flatbed reports protocol "1.9".
    EXPECT_EQ(twain->GetSourceInfo().Protocol(), "1.9");

    Pump();  // the scanner says its image is ready
    // After the transfer, XferReady is the third event and the component has closed the source and
    // then the manager, and AcquireMode is back to 0.
    EXPECT_EQ(events_[2], "XferReady");
    EXPECT_FALSE(twain->DSOpen());
    EXPECT_FALSE(twain->DSMOpen());
    EXPECT_EQ(twain->AcquireMode(), 0);
}

TEST_F(TwainComponent, AcquireWithoutAWayToDeliverImagesClosesAndThrows) {
    // Built without Make, so no image handler is assigned.
    TzalTWAIN twain(&window_, Manager());
    // The failure happens after opening, so both the source and the manager are closed again
    // before the throw.
    EXPECT_THROW(twain.Acquire(kFlatbed), EImageReadyError);
    EXPECT_FALSE(twain.DSOpen());
    EXPECT_FALSE(twain.DSMOpen());
    try {
        // Constructing the exception directly pins its message text, including the "\r" inside it.
        throw EImageReadyError();
    } catch (const EImageReadyError& e) {
        EXPECT_EQ(std::string(e.what()),
                  "Event \"OnImageReady\" or \"OnMemXferBuffer\" must be assigned, \r"
                  "before an image acquisition can commence.");
    }
}

TEST_F(TwainComponent, AnUnknownNameOpensTheSourceThatWasCurrent) {
    // Set in the manager's stored settings before the component exists.
    dsm::SetDefaultSource(kFeeder);
    auto twain = Make();
    twain->SetShowUI(false);
    // Nothing chosen yet: the manager's default.
    ASSERT_TRUE(twain->Acquire("Nobody's Scanner"));
    EXPECT_EQ(twain->GetSourceInfo().ProductName(), kFeeder);
    EXPECT_TRUE(twain->CloseSource());
    // Chosen before: that one.
    ASSERT_EQ(twain->SetDefaultSource(kFlatbed), TWRC_SUCCESS);
    ASSERT_TRUE(twain->Acquire("Nobody's Scanner"));
    EXPECT_EQ(twain->GetSourceInfo().ProductName(), kFlatbed);
    EXPECT_TRUE(twain->CloseSource());
    EXPECT_TRUE(twain->CloseSourceMgr());
    EXPECT_FALSE(twain->CloseSource());  // nothing left to close
}

// A default the user chose is named when it is gone, and an Acquire with no
// name opens nothing in its place.
TEST_F(TwainComponent, AChosenDefaultThatIsGoneIsNamedNotReplaced) {
    auto twain = Make();
    twain->SetShowUI(false);
    // With nothing stored, the first listed source counts as the default, so nothing is missing.
    EXPECT_EQ(twain->MissingDefaultSource(), "") << "none chosen: the first source is the default";
    dsm::SetDefaultSource(kFeeder);
    EXPECT_EQ(twain->MissingDefaultSource(), "");
    dsm::SetDefaultSource("Gone Scanner");
    // A stored name that no source carries is reported as missing.
    EXPECT_EQ(twain->MissingDefaultSource(), "Gone Scanner");
    EXPECT_FALSE(twain->DSMOpen()) << "the manager was opened for the question only";
    // With an empty name and a missing default, Acquire fails without opening any source, delivers
    // no image and leaves the stored default as it was.
    EXPECT_FALSE(twain->Acquire(QString()));
    EXPECT_FALSE(twain->DSOpen());
    EXPECT_EQ(images_, 0);
    EXPECT_EQ(dsm::DefaultSource(), "Gone Scanner");

    // A source the application named in this run opens by that name.
    ASSERT_TRUE(twain->OpenSourceMgr());
    ASSERT_EQ(twain->SetDefaultSource(kFlatbed), TWRC_SUCCESS);
    // A source named by SetDefaultSource in this run is not missing.
    EXPECT_EQ(twain->MissingDefaultSource(), "");
    EXPECT_TRUE(twain->DSMOpen()) << "a manager the caller opened stays open";
    // The empty name now opens the flatbed chosen above.
    ASSERT_TRUE(twain->Acquire(QString()));
    EXPECT_EQ(twain->GetSourceInfo().ProductName(), kFlatbed);
    EXPECT_TRUE(twain->CloseSource());
    EXPECT_TRUE(twain->CloseSourceMgr());
}

TEST_F(TwainComponent, AnOfflineDeviceIsWaitedForOrGivenUp) {
    // Both outcomes of OnDeviceNotReady run in one test, so state from the fixture is shared
    // between the two passes.
    for (const bool giveUp : {false, true}) {
        SCOPED_TRACE(giveUp);
        // With two offline reads queued, the waiting pass is asked twice before the open succeeds.
        virtual_scanner::Faults().offlineReads = 2;
        auto twain = Make();
        Watch(*twain);
        // Cleared because events_ outlives each pass of the loop.
        events_.clear();
        int asked = 0;
        twain->OnDeviceNotReady = [&](TzalTWAIN&, bool& doOpenSource) {
            ++asked;
            // Clearing doOpenSource at the first question makes OpenSource return false, and no
            // negotiation runs.
            if (giveUp) doOpenSource = false;
        };
        ASSERT_TRUE(twain->OpenSourceMgr());
        EXPECT_EQ(twain->OpenSource(kFeeder), !giveUp);
        EXPECT_EQ(asked, giveUp ? 1 : 2);
        const bool negotiated = std::find(events_.begin(), events_.end(), "Negotiation") != events_.end();
        EXPECT_EQ(negotiated, !giveUp);
    }
}

TEST_F(TwainComponent, UnlistedCapabilitiesAreNeitherReadNorSent) {
    // The source leaves the pixel type and the image file format out of its supported list.
    virtual_scanner::Faults().unlisted = {ICAP_PIXELTYPE, ICAP_IMAGEFILEFORMAT};
    auto twain = Make();
    // File transfer in TIFF is requested before the source opens, so negotiation on opening must
    // deal with the unlisted format capability.
    twain->SetXferMech(TWFX_FILES);
    twain->SetFileFormats({TTwnFileFmt::TWFF_TIFF});
    twain->SetFileFormat(TTwnFileFmt::TWFF_TIFF);
    ASSERT_TRUE(twain->OpenSourceMgr());
    ASSERT_TRUE(twain->OpenSource(kFlatbed));
    // No file format can be agreed: images come natively.
    EXPECT_EQ(twain->XferMech(), TWFX_NATIVE);

    // Cleared so that any capability call made below would show in the log.
    log_->calls.clear();
    // An unlisted capability is not read, giving -1, and setting it sends nothing; the listed bit
    // depth still reads 24.
    EXPECT_EQ(twain->GetPixelType(), -1);
    twain->SetPixelType(TWPT_GRAY);
    EXPECT_TRUE(log_->calls.empty());
    EXPECT_EQ(twain->GetBitDepth(), 24);

    // In lenient mode unlisted capabilities are tried anyway, so the source's RGB is read and GRAY
    // is set.
    twain->SetLenientOnCaps(true);
    EXPECT_EQ(twain->GetPixelType(), TWPT_RGB);
    twain->SetPixelType(TWPT_GRAY);
    EXPECT_EQ(twain->GetPixelType(), TWPT_GRAY);
}

TEST_F(TwainComponent, TypedAccessorsReadAndSet) {
    auto twain = Make();
    ASSERT_TRUE(twain->OpenSourceMgr());
    ASSERT_TRUE(twain->OpenSource(kFlatbed));
    // Resolutions read as doubles; 300 is written and read back.
    EXPECT_EQ(twain->GetXResolution(), 100.0);
    twain->SetXResolution(300);
    EXPECT_EQ(twain->GetXResolution(), 300.0);
    EXPECT_DOUBLE_EQ(twain->GetPhysicalWidth(), 8.5);
    EXPECT_TRUE(twain->GetDeviceOnline());
    EXPECT_FALSE(twain->GetPaperDetectable());
    // A flatbed reads 0 for duplex, and -1.0 for rotation.
    EXPECT_EQ(twain->GetDuplex(), 0);  // not a capability of a flatbed
    EXPECT_EQ(twain->GetRotation(), -1.0);
    EXPECT_TRUE(twain->SetXferCount(3));
    // The count is checked on the virtual source itself, not only in the component's copy.
    EXPECT_EQ(virtual_scanner::OpenSource(twain->AppIdentity().Id, kFlatbed)->Caps().Current(CAP_XFERCOUNT), 3);
    // A flatbed has no feeder.
    EXPECT_FALSE(twain->SetFeederEnabled(true));
    EXPECT_FALSE(twain->FeederEnabled());
    EXPECT_FALSE(twain->SetAutoFeed(true));
    EXPECT_FALSE(twain->SetAutoScan(true));
}

TEST_F(TwainComponent, TheFeederIsSetAndReadBack) {
    auto twain = Make();
    ASSERT_TRUE(twain->OpenSourceMgr());
    ASSERT_TRUE(twain->OpenSource(kFeeder));
    // The feeder source reads 1 for duplex.
    EXPECT_EQ(twain->GetDuplex(), 1);
    // Before the feeder's state is known, the loaded flag reads false without a capability call,
    // as the zero count shows.
    EXPECT_FALSE(twain->GetFeederLoaded());  // the feeder state is not known yet: not asked
    EXPECT_EQ(log_->CountCap(CAP_FEEDERLOADED), 0);
    // Enabling an already enabled feeder succeeds, and after that the loaded state is read from
    // the source as true.
    EXPECT_TRUE(twain->SetFeederEnabled(true));  // already so
    EXPECT_TRUE(twain->FeederEnabled());
    EXPECT_TRUE(twain->GetFeederLoaded());
    EXPECT_TRUE(twain->SetAutoFeed(false));
    auto* source = virtual_scanner::OpenSource(twain->AppIdentity().Id, kFeeder);
    // Turning automatic feeding off reaches the source as 0.
    EXPECT_EQ(source->Caps().Current(CAP_AUTOFEED), 0);
    // Disabling the feeder reaches the source as 0, and automatic feeding is then refused.
    EXPECT_TRUE(twain->SetFeederEnabled(false));
    EXPECT_FALSE(twain->FeederEnabled());
    EXPECT_EQ(source->Caps().Current(CAP_FEEDERENABLED), 0);
    EXPECT_FALSE(twain->SetAutoFeed(true));  // no feeder, no feeding
    twain->SetDuplexEnabled(true);
    // Enabling duplex reads back as enabled.
    EXPECT_TRUE(twain->GetDuplexEnabled());
}

TEST_F(TwainComponent, SourcesAreListedAndSelected) {
    auto twain = Make();
    QStringList names;
    // The list comes in source order, and the manager opened for it is closed again afterwards.
    twain->GetSourceList(names);
    EXPECT_EQ(names, (QStringList{kFlatbed, kFeeder}));
    EXPECT_FALSE(twain->DSMOpen());  // opened for the list only

    platform::TRegistry registry(platform::HKEY_CURRENT_USER);
    // The SelectAnswer value written under the manager's key decides what source selection returns
    // here: the feeder name makes it the stored default, and an empty value makes SelectSource
    // fail.
    ASSERT_TRUE(registry.OpenKey(dsm::kManagerKey, true));
    registry.WriteString("SelectAnswer", kFeeder);
    EXPECT_TRUE(twain->SelectSource());
    EXPECT_EQ(dsm::DefaultSource(), kFeeder);
    registry.WriteString("SelectAnswer", "");
    EXPECT_FALSE(twain->SelectSource());

    // While a source is open the list cannot be read.
    ASSERT_TRUE(twain->OpenSourceMgr());
    ASSERT_TRUE(twain->OpenSource(kFlatbed));
    twain->GetSourceList(names);
    EXPECT_TRUE(names.isEmpty());
    EXPECT_EQ(twain->GetSourceInfo().ProductName(), kFlatbed);
}

TEST_F(TwainComponent, ImageInformationAndLayout) {
    // A source with eight samples of different depths.
    log_->intercept = [](TW_UINT16 dat, TW_UINT16, TW_MEMREF data) -> std::optional<TW_UINT16> {
        if (dat != DAT_IMAGEINFO) return std::nullopt;
        auto* info = static_cast<TW_IMAGEINFO*>(data);
        *info = {};
        info->ImageWidth = 850;
        // The resolution is stored as FIX32 and must come back as the double 100.
        info->XResolution = FloatToFIX32(100);
        info->SamplesPerPixel = 8;
        for (int i = 0; i < 8; ++i) info->BitsPerSample[i] = TW_INT16(i + 1);
        info->Planar = 1;
        return TWRC_SUCCESS;
    };
    auto twain = Make();
    TTwnImageInfo info;
    twain->OnXferReady = [&](TzalTWAINKernel&) { info = twain->GetImageInfo(); };
    ASSERT_TRUE(twain->OpenSourceMgr());
    ASSERT_TRUE(twain->OpenSource(kFlatbed));
    // The default layout's right edge is 8.5, the same as the physical width.
    const TTwnImageLayout layout = twain->GetImageLayout();
    EXPECT_DOUBLE_EQ(layout.Right, 8.5);
    TTwnImageLayout smaller = layout;
    smaller.Right = 4;
    EXPECT_EQ(twain->SetImageLayout(smaller), TWRC_SUCCESS);
    EXPECT_DOUBLE_EQ(twain->GetImageLayout().Right, 4);
    // ResetImageLayout returns the source's default again, undoing the right edge of 4.
    EXPECT_DOUBLE_EQ(twain->ResetImageLayout().Right, 8.5);
    // Enabled without a user interface; Pump then delivers the ready notification, where
    // GetImageInfo runs.
    ASSERT_TRUE(twain->EnableSource(false));
    Pump();
    EXPECT_EQ(info.SamplesPerPixel, 8);
    EXPECT_EQ(info.ImageWidth, 850);
    EXPECT_DOUBLE_EQ(info.XResolution, 100);
    // All eight sample depths come through, not only the first.
    EXPECT_EQ(info.BitsPerSample, (std::array<int16_t, 8>{1, 2, 3, 4, 5, 6, 7, 8}));
    EXPECT_TRUE(info.Planar);
    // With the intercept gone and no image pending, GetImageInfo returns a zero width.
    log_->intercept = nullptr;
    // Without an image there is nothing to tell.
    EXPECT_EQ(twain->GetImageInfo().ImageWidth, 0);
}

TEST_F(TwainComponent, DialogHooksStandInForTheDialogs) {
    auto twain = Make();
    int negotiations = 0, abouts = 0;
    twain->OnNegotiation = [&](TzalTWAIN&) { ++negotiations; };
    twain->SetShowUI(false);
    // The hooks are reached through the class, not an instance, so they are reset below before the
    // test ends.
    auto& hooks = TzalTWAIN::DialogHooks();
    hooks.about = [&](TzalTWAIN&) { ++abouts; };
    // While the preferences dialog runs, OnNegotiation is cleared and disableAfterAcquire starts
    // as true; the hook turns that and the indicators off and picks the feeder.
    hooks.preferences = [&](TzalTWAIN& t, TTwnPreferenceChoice& choice) {
        EXPECT_FALSE(t.OnNegotiation);
        EXPECT_TRUE(choice.disableAfterAcquire);
        choice.disableAfterAcquire = false;
        choice.showIndicators = false;
        choice.source = kFeeder;
        return true;
    };
    twain->ShowAbout();
    twain->ShowPreferences();
    hooks = {};
    EXPECT_EQ(abouts, 1);
    // The application's negotiation handler was not called, and it is assigned again afterwards.
    EXPECT_EQ(negotiations, 0);  // the dialog's acquisition negotiates for itself
    EXPECT_TRUE(twain->OnNegotiation);
    EXPECT_TRUE(twain->DSEnabled());
    EXPECT_EQ(twain->GetSourceInfo().ProductName(), kFeeder);
    // Mode 3 comes from the choice to stay enabled after acquiring; the feeder opened and the
    // indicators went out as false.
    EXPECT_EQ(twain->AcquireMode(), 3);  // stays enabled after the images
    EXPECT_EQ(log_->LastSet(CAP_INDICATORS)->CurrentValue(), TTwnValue(false));
}

}  // namespace
}  // namespace intftest
