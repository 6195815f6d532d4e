// The capability layer against the virtual scanner, through the source
// manager: containers read and sent, the supported list, the source list,
// the transfer mechanism and file format negotiation, transfer file names
// and device events.
#include "tests/twain/intf/intf_test_support.h"

#include "platform/path_mapper.h"
#include "platform/temp_folder.h"
#include "twain/app/twain_intf.h"
#include "twain/protocol/fix32.h"

#include <QFile>
#include <QFileInfo>
#include <fstream>

namespace intftest {
namespace {

// Fixture running the capability layer through the manager against the virtual scanner.
class TwainIntf : public VirtualScannerTest {
protected:
    // The manager open and the named source open with its supported list.
    std::unique_ptr<TzalTWAINIntf> Opened(const char* source) {
        auto intf = std::make_unique<TzalTWAINIntf>(&window_, Manager());
        // The steps go in this order: manager, source chosen by name, source opened, then the
        // supported list read, which the support checks in later tests use.
        EXPECT_EQ(intf->OpenDSM(), TWRC_SUCCESS);
        EXPECT_EQ(intf->SetDefaultSource(source), TWRC_SUCCESS);
        EXPECT_EQ(intf->OpenDS(), TWRC_SUCCESS);
        intf->ReadSupportedCaps();
        return intf;
    }
    // Reads the component's log file, or returns an empty array when it cannot be opened.
    static QByteArray LogText(const TzalTWAINIntf& intf) {
        QFile file(intf.Log().LogFilePath());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    // Looks up the virtual scanner's open instance for this application's identity, so a test can
    // check what actually arrived at the source.
    virtual_scanner::VirtualSource* Source(TzalTWAINIntf& intf, const char* name) {
        return virtual_scanner::OpenSource(intf.AppIdentity().Id, name);
    }
};

TEST_F(TwainIntf, CapabilityCallsAreRefusedWithoutAnOpenSource) {
    TzalTWAINIntf intf(&window_, Manager());
    // ML_FULL makes the refusals below appear in the log.
    intf.SetMessageLevel(ML_FULL);
    TTwnContainer container;
    container.SetCapability(ICAP_PIXELTYPE);
    TTwnContainer* target = &container;
    // Refused before the manager is open, and again after it opens but before any source, with no
    // capability call reaching the manager either time.
    EXPECT_EQ(intf.GetCapability(ICAP_PIXELTYPE, MSG_GET, target), TWRC_FAILURE);
    EXPECT_EQ(intf.SetCapability(MSG_SET, 0, &container), TWRC_FAILURE);
    ASSERT_EQ(intf.OpenDSM(), TWRC_SUCCESS);
    EXPECT_EQ(intf.GetCapability(ICAP_PIXELTYPE, MSG_GET, target), TWRC_FAILURE);
    EXPECT_EQ(log_->Count(DAT_CAPABILITY, MSG_GET), 0);
    EXPECT_EQ(log_->Count(DAT_CAPABILITY, MSG_SET), 0);
    const QByteArray text = LogText(intf);
    EXPECT_TRUE(text.contains("#M SendCapabilityMsg, DSM is not open.\r\n"));
    EXPECT_TRUE(text.contains("#M SendCapabilityMsg, DS is not open.\r\n"));
    // Nothing to send is not sent at all.
    EXPECT_EQ(intf.SetCapability(MSG_SET, 0, nullptr), -1);
    EXPECT_EQ(intf.SetCapability(MSG_GET, 0, &container), -1);
}

TEST_F(TwainIntf, ItemsAreWidenedOnTheWayInAndNarrowedOnTheWayOut) {
    auto intf = Opened(kFeeder);
    struct Case {
        TW_UINT16 cap;
        TW_UINT16 conType;
        TTwnValue current;
    };
    const Case cases[] = {
        {CAP_XFERCOUNT, TWON_ONEVALUE, TTwnValue(-1)},  // a 16-bit -1 stays -1
        {CAP_INDICATORS, TWON_ONEVALUE, TTwnValue(true)},
        {ICAP_PIXELTYPE, TWON_ENUMERATION, TTwnValue(int(TWPT_RGB))},
        {ICAP_XRESOLUTION, TWON_ENUMERATION, TTwnValue(100.0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cap);
        TTwnContainer* container = nullptr;
        // Given a null pointer, GetCapability points it at the container kept in Containers() for
        // that capability.
        ASSERT_EQ(intf->GetCapability(c.cap, MSG_GET, container), TWRC_SUCCESS);
        ASSERT_EQ(container, intf->Containers().Find(c.cap));
        EXPECT_EQ(container->ContainerType(), c.conType);
        EXPECT_EQ(container->CurrentValue(), c.current);
    }

    TTwnContainer* count = intf->Containers().Find(CAP_XFERCOUNT);
    count->SetCurrentValue(TTwnValue(3));
    // -1 is passed as the second argument for both sends.
    ASSERT_EQ(intf->SetCapability(MSG_SET, -1, count), TWRC_SUCCESS);
    TTwnContainer* resolution = intf->Containers().Find(ICAP_XRESOLUTION);
    resolution->SetCurrentValue(TTwnValue(150.0));
    ASSERT_EQ(intf->SetCapability(MSG_SET, -1, resolution), TWRC_SUCCESS);
    // The resolution was read as an enumeration but goes back to the source as a one-value
    // container.
    EXPECT_EQ(log_->LastSet(ICAP_XRESOLUTION)->ContainerType(), TWON_ONEVALUE);

    virtual_scanner::VirtualSource* source = Source(*intf, kFeeder);
    ASSERT_NE(source, nullptr);
    // Both values are checked on the virtual source itself.
    EXPECT_EQ(source->Caps().Current(CAP_XFERCOUNT), 3);
    EXPECT_EQ(source->Caps().Current(ICAP_XRESOLUTION), 150);

    // A failed read leaves the container as it was.
    TTwnContainer* pixelType = intf->Containers().Find(ICAP_PIXELTYPE);
    // The source fails the request for this capability number, and the pixel type container keeps
    // its capability and its RGB value.
    EXPECT_EQ(intf->GetCapability(0x7777, MSG_GET, pixelType), TWRC_FAILURE);
    EXPECT_EQ(pixelType->Capability(), ICAP_PIXELTYPE);
    EXPECT_EQ(pixelType->CurrentValue(), TTwnValue(int(TWPT_RGB)));
}

TEST_F(TwainIntf, QuerySupportLandsInTheGivenContainerOnly) {
    auto intf = Opened(kFlatbed);
    TTwnContainer mine;
    mine.SetCapability(ICAP_PIXELTYPE);
    TTwnContainer* target = &mine;
    // Given a container, the query fills its GET and SET support flags.
    ASSERT_EQ(intf->GetCapability(ICAP_PIXELTYPE, MSG_QUERYSUPPORT, target), TWRC_SUCCESS);
    EXPECT_TRUE(mine.QuerySupport() & TWQC_GET);
    EXPECT_TRUE(mine.QuerySupport() & TWQC_SET);
    const int before = intf->Containers().Count();
    TTwnContainer* none = nullptr;
    // Given a null pointer, the query still succeeds but creates no container: the pointer stays
    // null and the count is unchanged.
    ASSERT_EQ(intf->GetCapability(ICAP_PIXELTYPE, MSG_QUERYSUPPORT, none), TWRC_SUCCESS);
    EXPECT_EQ(none, nullptr);
    EXPECT_EQ(intf->Containers().Count(), before);
}

TEST_F(TwainIntf, TheTransferMechanismIsAlwaysSupported) {
    // The source leaves the transfer mechanism and contrast out of its supported list.
    virtual_scanner::Faults().unlisted = {ICAP_XFERMECH, ICAP_CONTRAST};
    auto intf = Opened(kFlatbed);
    // The transfer mechanism counts as supported even when unlisted; brightness is listed and
    // contrast is not.
    EXPECT_TRUE(intf->IsCapSupported(ICAP_XFERMECH));
    EXPECT_TRUE(intf->IsCapSupported(ICAP_BRIGHTNESS));
    EXPECT_FALSE(intf->IsCapSupported(ICAP_CONTRAST));
    // NumSupportedCaps matches the item count of the supported list container.
    EXPECT_EQ(intf->NumSupportedCaps(), intf->SupportedCaps()->NumItems());
    intf->SetLenientOnCaps(true);
    // Lenient mode accepts unlisted capabilities too.
    EXPECT_TRUE(intf->IsCapSupported(ICAP_CONTRAST));

    // Listed by the source: not added twice.
    intf.reset();
    virtual_scanner::Faults().unlisted.clear();
    intf = Opened(kFlatbed);
    const TTwnContainer& caps = *intf->SupportedCaps();
    int seen = 0;
    // When the source lists the transfer mechanism itself, it appears exactly once.
    for (int i = 0; i < caps.NumItems(); ++i) seen += caps.Item(i) == TTwnValue(int(ICAP_XFERMECH));
    EXPECT_EQ(seen, 1);

    EXPECT_FALSE(intf->IsCapExtended(ICAP_XFERMECH));
    // ClearCapabilities drops the supported list and every container, after which no capability is
    // refused.
    intf->ClearCapabilities();
    EXPECT_EQ(intf->SupportedCaps(), nullptr);
    EXPECT_EQ(intf->Containers().Count(), 0);
    EXPECT_TRUE(intf->IsCapSupported(ICAP_CONTRAST));  // nothing known: everything may be tried
}

TEST_F(TwainIntf, TheFileMechanismFollowsTheSourcesProtocol) {
    struct Case {
        const char* source;
        bool refuseFile2;
        TTwnXferType asked;
        TTwnXferType agreed;
    };
    // The flatbed is upgraded to the second file form unless it refuses it; the feeder reports
    // protocol 18 and gets only the first form; memory and native pass unchanged.
    const Case cases[] = {
        {kFlatbed, false, TWFX_FILES, TWFX_FILES2},
        {kFlatbed, true, TWFX_FILES, TWFX_FILES},  // refused: the first form
        {kFeeder, false, TWFX_FILES2, TWFX_FILES},  // 1.8 knows only the first
        {kFeeder, false, TWFX_FILES, TWFX_FILES},
        {kFlatbed, false, TWFX_MEMORY, TWFX_MEMORY},
        {kFeeder, false, TWFX_NATIVE, TWFX_NATIVE},
    };
    testsupport::TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.source) + " " + std::to_string(c.asked));
        // Set on every pass, so each case sees its own value.
        virtual_scanner::Faults().refuseFile2 = c.refuseFile2;
        auto intf = Opened(c.source);
        intf->SetFilename(QString::fromStdString(dir.file("Scan.BMP")));
        intf->SetXferMech(c.asked);
        EXPECT_EQ(intf->NegotiateXferMech(), TWRC_SUCCESS);
        EXPECT_EQ(intf->XferMech(), c.agreed);
        EXPECT_EQ(Source(*intf, c.source)->Caps().Current(ICAP_XFERMECH), c.agreed);
        const bool file = c.agreed == TWFX_FILES || c.agreed == TWFX_FILES2;
        // The file name is lower-cased only when a file mechanism is agreed; otherwise it keeps
        // its case.
        EXPECT_EQ(intf->Filename(), QString::fromStdString(dir.file(file ? "scan.bmp" : "Scan.BMP")));
    }
}

TEST_F(TwainIntf, TheFileFormatLoopSettlesOnWhatTheSourceAndApplicationShare) {
    struct Case {
        const char* what;
        TTwnFileFmts formats;
        TTwnFileFmt asked;
        bool sourceAnswersBmp;
        TTwnFileFmt agreed;
        TTwnXferType mech;
        const char* name;
    };
    using F = TTwnFileFmt;
    // Each row gives the allowed formats, the format asked for, whether the source answers a set
    // with BMP, and the expected format, mechanism and file name; without a format in common the
    // mechanism falls back to native and the name is left as "scan.png".
    const Case cases[] = {
        {"taken as asked", {F::TWFF_TIFF}, F::TWFF_TIFF, false, F::TWFF_TIFF, TWFX_FILES2, "scan.tif"},
        {"answered with an allowed one", {F::TWFF_TIFF, F::TWFF_BMP}, F::TWFF_JFIF, true, F::TWFF_BMP, TWFX_FILES2,
         "scan.bmp"},
        {"no format in common", {F::TWFF_PNG}, F::TWFF_PNG, false, kNoFileFormat, TWFX_NATIVE, "scan.png"},
        {"only formats above the common ones", {F::TWFF_EXIF}, F::TWFF_SPIFF, false, kNoFileFormat, TWFX_NATIVE,
         "scan.png"},
        {"refused, the lowest allowed next", {F::TWFF_PNG, F::TWFF_JFIF}, F::TWFF_PNG, false, F::TWFF_JFIF,
         TWFX_FILES2, "scan.jpg"},
    };
    testsupport::TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // AnswerSetWith makes the source answer a set of the file format with BMP, so the JFIF row
        // shows an answer that is in the allowed list being taken.
        log_->intercept = c.sourceAnswersBmp ? AnswerSetWith(ICAP_IMAGEFILEFORMAT, TWFF_BMP) : nullptr;
        auto intf = Opened(kFlatbed);
        intf->SetFileFormats(c.formats);
        intf->SetFileFormat(c.asked);
        intf->SetFilename(QString::fromStdString(dir.file("scan.png")));
        intf->SetXferMech(TWFX_FILES);
        intf->NegotiateXferMech();
        EXPECT_EQ(intf->FileFormat(), c.agreed);
        EXPECT_EQ(intf->XferMech(), c.mech);
        EXPECT_EQ(intf->Filename(), QString::fromStdString(dir.file(c.name)));
        // Cleared so nothing after the loop sees the intercept.
        log_->intercept = nullptr;
    }
}

TEST_F(TwainIntf, FileNamesAndFormats) {
    struct Ext {
        const char* name;
        int format;
    };
    // Extensions match without regard to case and only on the last path component; "jpeg" is not
    // recognised, and ".pct" gives PICT.
    for (const Ext& e : {Ext{"a.TIF", TWFF_TIFF}, Ext{"x/y.Jpg", TWFF_JFIF}, Ext{"a.jpeg", TWFF_NONE},
                         Ext{"dir.tif/name", TWFF_NONE}, Ext{"scan.png", TWFF_PNG}, Ext{"b.pct", TWFF_PICT}})
        EXPECT_EQ(TzalTWAINIntf::FileExtToFormat(e.name), e.format) << e.name;
    // Both TIFF forms use "tif", both JPEG forms "jpg", and no format gives no extension.
    EXPECT_EQ(TzalTWAINIntf::FormatToFileExt(TWFF_TIFFMULTI), "tif");
    EXPECT_EQ(TzalTWAINIntf::FormatToFileExt(TWFF_EXIF), "jpg");
    EXPECT_EQ(TzalTWAINIntf::FormatToFileExt(TWFF_NONE), "");
    // Only the name is lower-cased: folders are other folders in another case.
    EXPECT_EQ(TzalTWAINIntf::RemoveFileExt("/Home/Sub.Dir/Scan.TIF"), "/Home/Sub.Dir/scan");
    // A name with no extension is lower-cased and otherwise left as it is.
    EXPECT_EQ(TzalTWAINIntf::RemoveFileExt("/Home/Sub.Dir/README"), "/Home/Sub.Dir/readme");

    testsupport::TempDir dir;
    std::filesystem::create_directory(dir.file("Sub.Dir"));
    // In an existing folder the name is lower-cased and given the new extension.
    EXPECT_EQ(TzalTWAINIntf::MakeTransferFileName(QString::fromStdString(dir.file("Sub.Dir/Scan.TIF")), "png"),
              QString::fromStdString(dir.file("Sub.Dir/scan.png")));

    // Drive paths name files in the drive's own folder.
    EXPECT_EQ(TzalTWAINIntf::MakeTransferFileName("C:\\Page.TIF", "bmp"),
              platform::DriveRoot(u'C', false) + "/page.bmp");

    // A folder that is not there gives a fresh private temporary name.
    for (const QString& missing :
         {QString::fromStdString(dir.file("gone/Scan.TIF")), QString(), QString("C:\\Nowhere\\Page.TIF")}) {
        // A missing folder, an empty path or a drive folder that is not there each give a name in
        // the private temporary folder, beginning with "twn" and ending in the extension, and no
        // file is created.
        const QString made = TzalTWAINIntf::MakeTransferFileName(missing, "png");
        const QFileInfo info(made);
        EXPECT_EQ(info.absolutePath(), QString::fromStdString(platform::PrivateTempFolder()));
        EXPECT_TRUE(info.fileName().startsWith("twn")) << made.toStdString();
        EXPECT_TRUE(made.endsWith(".png"));
        EXPECT_FALSE(info.exists());
    }
}

TEST_F(TwainIntf, TheWritabilityCheckNeverHarmsAFile) {
    testsupport::TempDir dir;
    const std::string kept = dir.file("kept.bmp");
    std::ofstream(kept) << "last scan";
    // An existing file counts as writable and its content is left unchanged.
    EXPECT_TRUE(TzalTWAINIntf::CanWriteTransferFile(QString::fromStdString(kept)));
    std::ifstream in(kept);
    std::string content;
    std::getline(in, content);
    EXPECT_EQ(content, "last scan");

    const std::string fresh = dir.file("fresh.bmp");
    // A new name counts as writable and no file is left behind; a missing folder, an empty path
    // and a directory do not count.
    EXPECT_TRUE(TzalTWAINIntf::CanWriteTransferFile(QString::fromStdString(fresh)));
    EXPECT_FALSE(std::filesystem::exists(fresh));
    EXPECT_FALSE(TzalTWAINIntf::CanWriteTransferFile(QString::fromStdString(dir.file("gone/x.bmp"))));
    EXPECT_FALSE(TzalTWAINIntf::CanWriteTransferFile(QString()));
    EXPECT_FALSE(TzalTWAINIntf::CanWriteTransferFile(QString::fromStdString(dir.path().string())));
}

TEST_F(TwainIntf, SourcesAreListedAndChosenByName) {
    TzalTWAINIntf intf(&window_, Manager());
    ASSERT_EQ(intf.OpenDSM(), TWRC_SUCCESS);
    std::vector<QString> names;
    QString name;
    // Enumeration stops at the first result other than success, which leaves the name empty.
    for (TW_UINT16 rc = intf.GetFirstSource(name); rc == TWRC_SUCCESS; rc = intf.GetNextSource(name))
        names.push_back(name);
    EXPECT_TRUE(name.isEmpty());
    EXPECT_EQ(names, (std::vector<QString>{kFlatbed, kFeeder}));

    ASSERT_EQ(intf.SetDefaultSource(kFlatbed), TWRC_SUCCESS);
    const TW_UINT32 flatbedId = intf.SourceIdentity().Id;
    // A name nobody has leaves the current source where it was.
    EXPECT_EQ(intf.SetDefaultSource("Nobody's Scanner"), TWRC_ENDOFLIST);
    EXPECT_EQ(intf.SourceIdentity().Id, flatbedId);
    EXPECT_EQ(dsmtest::Name(intf.SourceIdentity()), kFlatbed);

    ASSERT_EQ(intf.SetDefaultSource(kFeeder), TWRC_SUCCESS);
    ASSERT_EQ(intf.OpenDS(), TWRC_SUCCESS);
    // The feeder reports protocol 18.
    EXPECT_EQ(intf.SourceProtocol(), 18);
    // While it is open the list and the choice are refused.
    intf.SetMessageLevel(ML_FULL);
    log_->calls.clear();
    EXPECT_EQ(intf.GetFirstSource(name), TWRC_FAILURE);
    EXPECT_EQ(intf.GetNextSource(name), TWRC_FAILURE);
    EXPECT_EQ(intf.GetDefaultSource(name), TWRC_FAILURE);
    EXPECT_EQ(intf.SetDefaultSource(kFlatbed), TWRC_FAILURE);
    EXPECT_TRUE(name.isEmpty());
    // All four calls are refused without any call reaching the manager, the name stays empty and
    // the feeder stays current.
    EXPECT_TRUE(log_->calls.empty());
    EXPECT_EQ(dsmtest::Name(intf.SourceIdentity()), kFeeder);
    const QByteArray text = LogText(intf);
    for (const char* refusal : {"#M Cannot get first source. Source already open",
                                "#M Cannot get next source. Source already open",
                                "#M Cannot set default source. A source is already open"})
        EXPECT_TRUE(text.contains(refusal)) << refusal;
}

TEST_F(TwainIntf, DeviceEventTypesAreSentAsAnArray) {
    auto intf = Opened(kFeeder);
    // The types are sent as an array of their codes, 8 and 16, in the order given.
    intf->SetDeviceEventTypes({TTwnDeviceEvent::TWDE_POWERSAVENOTIFY, TTwnDeviceEvent::TWDE_DEVICEREADY});
    const TTwnContainer* sent = log_->LastSet(CAP_DEVICEEVENT);
    ASSERT_NE(sent, nullptr);
    EXPECT_EQ(sent->ContainerType(), TWON_ARRAY);
    ASSERT_EQ(sent->NumItems(), 2);
    EXPECT_EQ(sent->Item(0), TTwnValue(8));
    EXPECT_EQ(sent->Item(1), TTwnValue(16));
    // Once told, the source hears of an empty set too.
    intf->SetDeviceEventTypes({});
    ASSERT_EQ(log_->LastSet(CAP_DEVICEEVENT)->NumItems(), 0);

    intf.reset();

    // Without a source the set is only kept; an empty set is never news.
    TzalTWAINIntf closed(&window_, Manager());
    log_->calls.clear();
    // Without a source the set is only stored, with no call made.
    closed.SetDeviceEventTypes({TTwnDeviceEvent::TWDE_PAPERJAM});
    EXPECT_TRUE(closed.DeviceEventTypes().Contains(TTwnDeviceEvent::TWDE_PAPERJAM));
    EXPECT_TRUE(log_->calls.empty());
    auto fresh = Opened(kFeeder);
    log_->calls.clear();
    // A source that was never sent a set is sent nothing for an empty one.
    fresh->SetDeviceEventTypes({});
    EXPECT_EQ(log_->Count(DAT_CAPABILITY, MSG_SET), 0);
}

TEST_F(TwainIntf, DeviceEventsReachTheApplicationOrAreTurnedOff) {
    auto intf = Opened(kFeeder);
    intf->SetDeviceEventTypes({TTwnDeviceEvent::TWDE_PAPERJAM, TTwnDeviceEvent::TWDE_DEVICEREADY});
    std::vector<std::pair<TTwnDeviceEvent, QString>> seen;
    // Each event is reported with the device name, and its first value is 0 here.
    intf->OnDeviceEvent = [&](TzalTWAINIntf&, TTwnDeviceEvent e, const QString& device, const TTwnValue& a,
                              const TTwnValue&, const TTwnValue&) {
        seen.emplace_back(e, device);
        EXPECT_EQ(a, TTwnValue(0));
    };
    virtual_scanner::VirtualSource* source = Source(*intf, kFeeder);
    // Events go to the window the source was enabled with.
    bool showUI = false;
    // Events are dispatched while the source is enabled, and Pump delivers them.
    ASSERT_EQ(intf->EnableDS(showUI), TWRC_SUCCESS);
    ASSERT_TRUE(source->QueueDeviceEvent(TWDE_PAPERJAM));
    Pump();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].first, TTwnDeviceEvent::TWDE_PAPERJAM);
    EXPECT_EQ(seen[0].second, kFeeder);

    // Nobody listening: the source is told to stop.
    intf->OnDeviceEvent = nullptr;
    ASSERT_TRUE(source->QueueDeviceEvent(TWDE_DEVICEREADY));
    Pump();
    EXPECT_TRUE(intf->DeviceEventTypes().Empty());
    EXPECT_EQ(log_->LastSet(CAP_DEVICEEVENT)->NumItems(), 0);

    // Going away with an image still announced closes the source all the same.
    const TW_UINT32 appId = intf->AppIdentity().Id;
    // State 6 means a transfer is announced; destroying the component still closes the source, so
    // no instance is left for this application.
    ASSERT_EQ(intf->TWAINState(), 6);
    intf.reset();
    EXPECT_EQ(virtual_scanner::OpenSource(appId, kFeeder), nullptr);
}

TEST_F(TwainIntf, SmallCallsReadAndSetThroughTheirContainers) {
    auto intf = Opened(kFlatbed);
    // Small getters read the flatbed's current values: chocolate flavor, inches and BMP.
    EXPECT_EQ(intf->GetPixelFlavor(), TWPF_CHOCOLATE);
    EXPECT_EQ(intf->GetUnits(), TWUN_INCHES);
    intf->SetUnits(TWUN_CENTIMETERS);
    // The change of units reaches the source itself.
    EXPECT_EQ(Source(*intf, kFlatbed)->Caps().Current(ICAP_UNITS), TWUN_CENTIMETERS);
    EXPECT_EQ(intf->GetImageFileFormat(), TWFF_BMP);

    TW_IMAGELAYOUT layout{};
    // A layout read straight into the protocol record has a positive right edge once the FIX32
    // value is converted.
    EXPECT_EQ(intf->ImageLayoutMsg(layout, MSG_GET), TWRC_SUCCESS);
    EXPECT_GT(FIX32ToFloat(layout.Frame.Right), 0);

    // Hand-over form and mechanism keep each other consistent.
    intf->SetDIBHandleType(THDT_MEMPTR);
    EXPECT_EQ(intf->XferMech(), TWFX_MEMORY);
    intf->SetXferMech(TWFX_NATIVE);
    EXPECT_EQ(intf->DIBHandleType(), THDT_DIBHANDLE);
    intf->SetDIBHandleType(THDT_DIBRAW);
    // Under file transfer the raw handle type chosen before is kept.
    intf->SetXferMech(TWFX_FILES);
    EXPECT_EQ(intf->DIBHandleType(), THDT_DIBRAW);
}

}  // namespace
}  // namespace intftest
