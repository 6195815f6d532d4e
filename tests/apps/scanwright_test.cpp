// Scanwright's main window against the virtual scanner, added to a source
// manager in the process that records every call: the menus through the
// scanning states, the capability negotiation, the questions and messages,
// a start by a device, the picture's layout and JPEG transfer files.
#include "tests/apps/scanwright_test_support.h"

#include "apps/scanwright/form_src_info.h"
#include "apps/scanwright/picture_view.h"
#include "imaging/model/image.h"
#include "twain/app/about_box.h"
#include "twain/app/twain_component.h"
#include "twain/app/url_label.h"
#include "twain/sources/virtual/forget_settings.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTimer>
#include <deque>

namespace scanwrighttest {
namespace {

// Checks the state a new window starts from: its title and size, the component's identity and
// settings, the RGB item checked, the first transfer file and a stretched picture.
TEST_F(ScanwrightForm, StartsWithItsSettings) {
    auto form = Make();
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Scanorion for Delphi"));
    EXPECT_EQ(form->size(), QSize(444, 365));
    TzalTWAIN& twain = form->zalTWAIN();
    EXPECT_EQ(twain.ProductName(), QStringLiteral("Scanorion for Delphi"));
    EXPECT_EQ(twain.Manufacturer(), QStringLiteral("Veltrane"));
    EXPECT_EQ(twain.Country(), TzalCountry::UNITEDKINGDOM);
    // The component starts at ML_INFO, yet the None1 item stays checked until the error-level menu
    // is opened, as the File menu test shows.
    EXPECT_EQ(twain.MessageLevel(), ML_INFO);
    EXPECT_EQ(twain.DIBHandleType(), THDT_DIBSEC);
    EXPECT_TRUE(twain.FileFormats().Contains(TTwnFileFmt::TWFF_JFIF));
    EXPECT_TRUE(twain.DeviceEventTypes().Contains(TTwnDeviceEvent::TWDE_DEVICEREMOVED));
    EXPECT_TRUE(twain.LogToFile());
    EXPECT_FALSE(twain.ShowIndicators());
    EXPECT_FALSE(twain.ReturnHandle());
    EXPECT_EQ(form->ColorFormat(), TWPT_RGB);
    EXPECT_TRUE(form->Item("RGB1")->isChecked());
    // This name is where file transfers begin; zalTWAINXferNext moves it on to c:\image2.bmp when
    // another image is taken.
    EXPECT_EQ(form->TransferFiles().Name(), QStringLiteral("c:\\image1.bmp"));
    EXPECT_TRUE(form->Item("StretchImageItem")->isChecked());
    EXPECT_FALSE(form->Item("SourceIconItem")->isVisible());
    // The status line stays empty until an image is received or the source is closed.
    EXPECT_EQ(form->StatusText(), QString());
    // The source list fills only when FormActivate runs. The two entries are the ones the virtual
    // scanner offers, with kFlatbed first.
    form->FormActivate();
    EXPECT_EQ(form->SourceList()->count(), 2);
    EXPECT_EQ(form->SourceList()->itemText(0), QString::fromLatin1(kFlatbed));
}

// SpecialState reads the enabled state of the eight Special items in the order OpenSM, OpenS,
// Send, Enable, EnableTransfer, Disable, CloseS, CloseSM. At each stage only the next steps are
// enabled. CloseSMItem is enabled in every stage checked here.
TEST_F(ScanwrightForm, TheSpecialMenuStepsThroughTheStates) {
    auto form = Make();
    TzalTWAIN& twain = form->zalTWAIN();
    // Negotiation is switched on here, yet opening the source from this menu sets no resolution.
    // Only the handler is shown to be installed.
    form->Item("EnableNegotiatItem")->trigger();
    using S = std::vector<bool>;
    EXPECT_EQ(SpecialState(*form), (S{true, false, false, false, false, false, false, true}));
    form->Item("OpenSMItem")->trigger();
    EXPECT_TRUE(twain.DSMOpen());
    EXPECT_EQ(SpecialState(*form), (S{false, true, false, false, false, false, false, true}));
    form->Item("OpenSItem")->trigger();
    ASSERT_TRUE(twain.DSOpen());
    EXPECT_EQ(SpecialState(*form), (S{false, false, true, true, true, true, true, true}));
    for (const char* name : {"AcquireItem", "SourceItem"}) EXPECT_FALSE(form->Item(name)->isEnabled()) << name;
    // Opened by hand, the source keeps its own settings.
    EXPECT_EQ(log_->CountCap(ICAP_XRESOLUTION), 0);
    EXPECT_TRUE(twain.OnNegotiation);
    form->Item("EnableItem")->trigger();
    // Enabling from the menu shows no scanner window, because Make has already unchecked
    // ShowUIItem.
    EXPECT_TRUE(twain.DSEnabled());
    EXPECT_FALSE(form->Item("ShowUIItem")->isChecked());
    form->Item("DisableItem")->trigger();
    EXPECT_FALSE(twain.DSEnabled());
    form->Item("CloseSItem")->trigger();
    EXPECT_FALSE(twain.DSOpen());
    EXPECT_EQ(SpecialState(*form), (S{false, true, false, false, false, false, false, true}));
    for (const char* name : {"AcquireItem", "SourceItem"}) EXPECT_TRUE(form->Item(name)->isEnabled()) << name;
    form->Item("CloseSMItem")->trigger();
    EXPECT_FALSE(twain.DSMOpen());
    EXPECT_EQ(SpecialState(*form), (S{true, false, false, false, false, false, false, true}));
    // No step of the walk reached the error prompt.
    EXPECT_TRUE(errors.empty());
}

// Checks that the check marks in the File menu and its submenus are read from the component when a
// menu is about to show. Open emits aboutToShow, as Qt does before showing a menu.
TEST_F(ScanwrightForm, FileMenuChecksFollowTheComponent) {
    auto form = Make();
    TzalTWAIN& twain = form->zalTWAIN();
    // Triggering the item turns the setting off. The component is then set back on directly, so
    // the check can come only from reading it when the menu opens.
    form->Item("DisableAfterItem")->trigger();
    EXPECT_FALSE(twain.DisableAfterAcquire());
    twain.SetDisableAfterAcquire(true);
    twain.SetShowUI(true);
    Open(Menu(*form, "File1"));
    EXPECT_TRUE(form->Item("DisableAfterItem")->isChecked());
    EXPECT_TRUE(form->Item("ShowUIItem")->isChecked());

    // The stored level shows, not the item checked when the form was made.
    EXPECT_TRUE(form->Item("None1")->isChecked());
    Open(Menu(*form, "ErrorLevel1"));
    EXPECT_TRUE(form->Item("Information1")->isChecked());
    EXPECT_FALSE(form->Item("None1")->isChecked());
    // Each error-level item sets exactly one message level on the component when triggered.
    const struct {
        const char* item;
        TTwnErrorLevel level;
    } levels[] = {{"None1", ML_NONE}, {"Error1", ML_ERROR}, {"Information1", ML_INFO}, {"Full1", ML_FULL}};
    for (const auto& l : levels) {
        form->Item(l.item)->trigger();
        EXPECT_EQ(twain.MessageLevel(), l.level) << l.item;
    }
    // Likewise File2, Memory1 and Native1 select file, memory and native transfers.
    const struct {
        const char* item;
        TTwnXferType mech;
    } modes[] = {{"File2", TWFX_FILES}, {"Memory1", TWFX_MEMORY}, {"Native1", TWFX_NATIVE}};
    for (const auto& m : modes) {
        form->Item(m.item)->trigger();
        EXPECT_EQ(twain.XferMech(), m.mech) << m.item;
    }
    // The mechanism is set behind the menu's back and must show when TransferMode1 opens.
    twain.SetXferMech(TWFX_MEMORY);
    Open(Menu(*form, "TransferMode1"));
    EXPECT_TRUE(form->Item("Memory1")->isChecked());
    EXPECT_FALSE(form->Item("Native1")->isChecked());

    // The colour items act as a radio group. After each trigger exactly one item is checked, the
    // one whose format equals the form's ColorFormat.
    const struct {
        const char* item;
        int format;
    } colors[] = {{"BW1", TWPT_BW}, {"Gray1", TWPT_GRAY}, {"Palette1", TWPT_PALETTE}, {"RGB1", TWPT_RGB}};
    for (const auto& c : colors) {
        form->Item(c.item)->trigger();
        EXPECT_EQ(form->ColorFormat(), c.format);
        for (const auto& other : colors)
            EXPECT_EQ(form->Item(other.item)->isChecked(), other.format == c.format) << c.item << " " << other.item;
    }
}


// The capability calls of the negotiation: from the component's own last
// setting (CAP_INDICATORS) to enabling the source.
std::vector<std::pair<TW_UINT16, TW_UINT16>> NegotiationCalls(const intftest::ManagerLog& log) {
    // NegotiationCalls returns (message, capability) pairs in log order, with 0 standing in the
    // capability place for an image layout call.
    std::vector<std::pair<TW_UINT16, TW_UINT16>> calls;
    bool started = false;
    for (const auto& c : log.calls) {
        // Enabling the source ends the negotiation. A log with no DAT_USERINTERFACE call is read
        // to its end.
        if (c.dat == DAT_USERINTERFACE) break;
        // Layout calls carry no capability. Their 0 is why the frame appears as {R,0}, {G,0},
        // {S,0} in the expected lists.
        if (started && (c.dat == DAT_CAPABILITY || c.dat == DAT_IMAGELAYOUT)) calls.emplace_back(c.msg, c.dat == DAT_CAPABILITY ? c.cap : 0);
        // The flag is raised after the push, so the CAP_INDICATORS set itself is left out and only
        // the calls after it are kept. A log without that set gives an empty result.
        if (c.dat == DAT_CAPABILITY && c.msg == MSG_SET && c.cap == CAP_INDICATORS) started = true;
    }
    return calls;
}

// Checks, case by case, the exact order of the negotiation calls: the feeder calls first, then the
// shared list, then CAP_XFERCOUNT set only when the feeder and auto feed items were triggered.
TEST_F(ScanwrightForm, NegotiatesItsCapabilitiesInOrder) {
    // Short names for the message codes used in the expected lists.
    constexpr TW_UINT16 G = MSG_GET, S = MSG_SET, R = MSG_RESET;
    using Calls = std::vector<std::pair<TW_UINT16, TW_UINT16>>;
    // What both profiles share after the feeder: units and bed size, bit
    // order, pixels, 150 dpi, the page size, the frame and the orientation
    // (what the scanner does not list is neither read nor set).
    const Calls common = {{G, ICAP_UNITS},        {G, ICAP_PHYSICALWIDTH}, {G, ICAP_PHYSICALHEIGHT},
                          {G, ICAP_BITORDER},     {G, ICAP_PIXELTYPE},     {G, ICAP_BITDEPTH},
                          {G, ICAP_PIXELFLAVOR},  {G, ICAP_PLANARCHUNKY},  {G, ICAP_XRESOLUTION},
                          {S, ICAP_XRESOLUTION},  {G, ICAP_XRESOLUTION},   {G, ICAP_YRESOLUTION},
                          {S, ICAP_YRESOLUTION},  {G, ICAP_YRESOLUTION},   {G, ICAP_SUPPORTEDSIZES},
                          {S, ICAP_SUPPORTEDSIZES}, {R, 0},                {G, 0},
                          {S, 0},                 {G, ICAP_ORIENTATION}};
    // A feeder source without the ADF item: the feeder state is read, set and read back.
    const Calls feederOff = {{G, CAP_FEEDERENABLED}, {S, CAP_FEEDERENABLED}, {G, CAP_FEEDERENABLED}};
    // With ADF and auto feed on, the feeder's paper and duplex capabilities are read, and duplex
    // is set.
    const Calls feederOn = {{G, CAP_FEEDERENABLED}, {G, CAP_PAPERDETECTABLE}, {G, CAP_FEEDERLOADED},
                            {G, CAP_AUTOFEED},      {G, CAP_DUPLEX},          {G, CAP_DUPLEXENABLED},
                            {S, CAP_DUPLEXENABLED}};
    // The flatbed lists no feeder, so it gets no feeder calls before or after the shared list.
    const struct {
        const char* source;
        bool adf;
        Calls before, after;
    } cases[] = {
        {kFlatbed, false, {}, {}},
        {kFeeder, false, feederOff, {}},
        {kFeeder, true, feederOn, {{S, CAP_XFERCOUNT}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.source << (c.adf ? " with the feeder" : ""));
        // The fixture's log outlives each form, so it is emptied before each case.
        log_->calls.clear();
        // Each case starts from the scanner's defaults, not what the last one set.
        virtual_scanner::ForgetKeptSettings();
        auto form = Make();
        form->Item("EnableNegotiatItem")->trigger();
        if (c.adf) {
            form->Item("EnableADFItem")->trigger();
            form->Item("EnableAutoFeedItem")->trigger();
        }
        form->FormActivate();
        // The source is picked by name before Acquire, so each case negotiates with its own
        // device.
        form->SourceList()->setCurrentText(QString::fromLatin1(c.source));
        form->AcquireClick();
        TzalTWAIN& twain = form->zalTWAIN();
        ASSERT_TRUE(twain.DSEnabled());
        // Expected order: before, then common, then after. For the ADF case that is 7 + 20 + 1 =
        // 28 pairs.
        Calls expected = c.before;
        expected.insert(expected.end(), common.begin(), common.end());
        expected.insert(expected.end(), c.after.begin(), c.after.end());
        EXPECT_EQ(NegotiationCalls(*log_), expected);
        EXPECT_EQ(form->Item("EnableADFItem")->isChecked(), c.adf);
        // Reads the virtual scanner's own capability values to confirm that the negotiated
        // settings reached the source, not only that calls were made.
        auto* source = virtual_scanner::OpenSource(twain.AppIdentity().Id, c.source);
        ASSERT_NE(source, nullptr);
        EXPECT_EQ(source->Caps().Current(ICAP_XRESOLUTION), 150);
        EXPECT_EQ(source->Caps().Current(ICAP_YRESOLUTION), 150);
        EXPECT_EQ(source->Caps().Current(ICAP_PIXELTYPE), TWPT_RGB);
        if (c.adf) {
            // With the feeder, the transfer count set is 3, and duplex ends up enabled on the
            // source.
            EXPECT_EQ(log_->LastSet(CAP_XFERCOUNT)->CurrentValue(), TTwnValue(3));
            EXPECT_EQ(source->Caps().Current(CAP_DUPLEXENABLED), 1);
        }
        // An A4 frame, within the bed.
        const TTwnImageLayout layout = twain.GetImageLayout();
        // A4 is 210 by 297 mm, which is 8.2677 by 11.6929 inches. On a smaller bed, each edge is
        // limited to the physical width or height.
        EXPECT_EQ(layout.Left, 0);
        EXPECT_EQ(layout.Top, 0);
        EXPECT_NEAR(layout.Right, std::min(8.2677, twain.GetPhysicalWidth()), 1e-4);
        EXPECT_NEAR(layout.Bottom, std::min(11.6929, twain.GetPhysicalHeight()), 1e-4);
        // No case may produce a message or an error.
        EXPECT_TRUE(told.empty());
        EXPECT_TRUE(errors.empty());
    }
}

// Without EnableNegotiatItem, Acquire still enables the source, but no capability or layout call
// follows the CAP_INDICATORS set.
TEST_F(ScanwrightForm, WithoutTheCheckNothingIsNegotiated) {
    auto form = Make();
    form->AcquireClick();
    ASSERT_TRUE(form->zalTWAIN().DSEnabled());
    EXPECT_EQ(NegotiationCalls(*log_), (std::vector<std::pair<TW_UINT16, TW_UINT16>>{}));
}

// With refuseRgb, the source does not offer colour. The form then switches to grey, checks Gray1
// instead of RGB1 and ends with a bit depth of 8.
TEST_F(ScanwrightForm, ASourceWithoutColourFallsBackToGrey) {
    virtual_scanner::Faults().refuseRgb = true;
    auto form = Make();
    form->Item("EnableNegotiatItem")->trigger();
    form->AcquireClick();
    TzalTWAIN& twain = form->zalTWAIN();
    ASSERT_TRUE(twain.DSEnabled());
    EXPECT_EQ(form->ColorFormat(), TWPT_GRAY);
    EXPECT_TRUE(form->Item("Gray1")->isChecked());
    EXPECT_FALSE(form->Item("RGB1")->isChecked());
    EXPECT_EQ(twain.GetBitDepth(), 8);
    // Colour was asked for; the source's list has no such item.
    EXPECT_NE(log_->LastSet(ICAP_PIXELTYPE), nullptr);
}

// zalTWAINXferNext runs between images. With images pending it asks once: Yes continues, No sets
// skip, and Abort sets pending to 0. With none pending it asks nothing. The file name moves on
// unless the answer was Abort or nothing was pending.
TEST_F(ScanwrightForm, BetweenImagesTheUserIsAsked) {
    const struct {
        int pending;
        std::optional<QMessageBox::StandardButton> answer;  // none: not asked
        int pendingAfter;
        bool skip;
        QString nextFile;  // in a file transfer
        QString count;     // as the question says it
    } cases[] = {
        {2, QMessageBox::Yes, 2, false, QStringLiteral("c:\\image2.bmp"), QStringLiteral("2")},
        {2, QMessageBox::No, 2, true, QStringLiteral("c:\\image2.bmp"), QStringLiteral("2")},
        {2, QMessageBox::Abort, 0, false, QStringLiteral("c:\\image1.bmp"), QStringLiteral("2")},
        // A source that cannot count: the count is told in words, and the
        // next image still gets a file of its own.
        {-1, QMessageBox::Yes, -1, false, QStringLiteral("c:\\image2.bmp"), QStringLiteral("not known")},
        {0, std::nullopt, 0, false, QStringLiteral("c:\\image1.bmp"), {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pending);
        auto form = Make();
        // The file name can move on only in a file transfer, so each case sets that mechanism
        // first.
        form->zalTWAIN().SetXferMech(TWFX_FILES);
        asked.clear();
        // One answer is queued per case that asks. With an empty queue, the fixture's confirm
        // answers Yes.
        if (c.answer) answers.push_back(*c.answer);
        int pending = c.pending;
        bool skip = false;
        // pending and skip are passed by reference, and the handler's changes to them are checked
        // below.
        form->zalTWAINXferNext(pending, skip);
        if (c.answer) {
            ASSERT_EQ(asked.size(), 1u);
            EXPECT_EQ(asked[0], QStringLiteral("Number of images: %1\nGet next image ?").arg(c.count));
        } else {
            EXPECT_TRUE(asked.empty());
        }
        EXPECT_EQ(pending, c.pendingAfter);
        EXPECT_EQ(skip, c.skip);
        EXPECT_EQ(form->TransferFiles().Name(), c.nextFile);
    }
    // A TWAIN 1.9 source's files come through the second set-up record:
    // the next page still gets a file of its own.
    auto form = Make();
    // TWFX_FILES2 is the second file mechanism, and it too must move the file name on.
    form->zalTWAIN().SetXferMech(TWFX_FILES2);
    int pending = 2;
    bool skip = false;
    // Assignment replaces the queue, so no answer left over from the loop can be used here.
    answers = {QMessageBox::Yes};
    form->zalTWAINXferNext(pending, skip);
    EXPECT_EQ(form->TransferFiles().Name(), QStringLiteral("c:\\image2.bmp"));
}

// Checks what the failure, device event, close and not-ready handlers tell the user. Five handler
// calls yield four messages, so the two TWCC_BADVALUE capability failures produce one message
// between them.
TEST_F(ScanwrightForm, FailuresDeviceEventsAndClosingAreTold) {
    auto form = Make();
    form->AcquireClick();
    ASSERT_TRUE(form->zalTWAIN().DSOpen());
    // A failed MSG_OPENDS with result 10 is told as a driver exception naming the open source.
    form->zalTWAINFailure(DG_CONTROL, DAT_IDENTITY, 0, MSG_OPENDS, 10, 0);
    form->zalTWAINFailure(DG_IMAGE, DAT_CAPABILITY, ICAP_PIXELTYPE, MSG_SET, TWRC_FAILURE, TWCC_BADVALUE);
    form->zalTWAINFailure(DG_CONTROL, DAT_CAPABILITY, ICAP_BITDEPTH, MSG_SET, TWRC_FAILURE, TWCC_BADVALUE);
    form->zalTWAINDeviceEvent(TTwnDeviceEvent::TWDE_PAPERJAM, QStringLiteral("Feeder 1"), {}, {}, {});
    form->zalTWAINDeviceEvent(TTwnDeviceEvent::TWDE_CHECKDEVICEONLINE, QStringLiteral("Feeder 1"), {}, {}, {});
    EXPECT_EQ(told, (std::vector<QString>{
                        QStringLiteral("An exception occured in the driver: Virtual Flatbed"),
                        QStringLiteral("Something went wrong!"),
                        QStringLiteral("Feeder 1\nfired the following event:\nPaper jam."),
                        QStringLiteral("Feeder 1\nfired the following event:\nDevice has been turned ON"),
                    }));
    // Closing the source before any image arrived is reported on the status line, not in a
    // message.
    form->zalTWAINCloseSource();
    EXPECT_EQ(form->StatusText(), QStringLiteral("Data Source was closed. An image was not transferred."));

    // open is passed by reference. Yes keeps it true so the device is retried, and No clears it.
    bool open = true;
    answers = {QMessageBox::Yes, QMessageBox::No};
    form->zalTWAINDeviceNotReady(open);
    EXPECT_TRUE(open);
    form->zalTWAINDeviceNotReady(open);
    EXPECT_FALSE(open);
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_EQ(asked[0], QStringLiteral("Device is not attached, powered on or communicating! \nWould you like to retry ?"));
}

// With the scanner made to report offline, the first question is answered Yes and retried. The
// second, answered No, gives up: two questions, no open source and one message.
TEST_F(ScanwrightForm, AnOfflineDeviceIsRetriedUntilTheUserGivesUp) {
    virtual_scanner::Faults().offlineReads = 5;
    auto form = Make();
    answers = {QMessageBox::Yes, QMessageBox::No};
    form->AcquireClick();
    EXPECT_EQ(asked.size(), 2u);
    EXPECT_FALSE(form->zalTWAIN().DSOpen());
    EXPECT_EQ(told, (std::vector<QString>{QStringLiteral("Could not open data source!")}));
}

TEST_F(ScanwrightForm, ASourceThatDoesNotOpenIsTold) {
    // Only MSG_OPENDS is made to fail. std::nullopt lets every other call reach the manager.
    log_->intercept = [](TW_UINT16 dat, TW_UINT16 msg, TW_MEMREF) -> std::optional<TW_UINT16> {
        if (dat == DAT_IDENTITY && msg == MSG_OPENDS) return TWRC_FAILURE;
        return std::nullopt;
    };
    auto form = Make();
    form->AcquireClick();
    EXPECT_EQ(told, (std::vector<QString>{QStringLiteral("Could not open data source!")}));
    // After the failed open, the manager is closed again and Acquire is enabled, so the user can
    // try once more.
    EXPECT_FALSE(form->zalTWAIN().DSMOpen());
    EXPECT_TRUE(form->Item("AcquireItem")->isEnabled());
}

TEST_F(ScanwrightForm, ADeviceButtonStartsAnAcquisitionWhileTheFormIsMade) {
    // These arguments start an acquisition while the form is being made. The status names the
    // device type and source, the source ends enabled, the window stays hidden, and RGB stays
    // checked.
    auto form = Make({QStringLiteral("scanwright"), QStringLiteral("--device-name=Flatbed 1"),
                      QStringLiteral("--device-type=scanner"), QStringLiteral("--twain-source=") + kFlatbed});
    EXPECT_EQ(form->StatusText(), QStringLiteral("[Scanner] Launched by STI: Virtual Flatbed"));
    EXPECT_TRUE(form->zalTWAIN().DSEnabled());
    EXPECT_EQ(form->zalTWAIN().GetSourceInfo().ProductName(), QString::fromLatin1(kFlatbed));
    EXPECT_FALSE(form->isVisible());
    EXPECT_TRUE(form->Item("RGB1")->isChecked());
}

TEST_F(ScanwrightForm, TheSourceInformationShowsTheOpenSource) {
    auto form = Make();
    form->Item("OpenSMItem")->trigger();
    form->Item("OpenSItem")->trigger();
    // The reader is queued before the trigger because the modal form blocks until it is closed.
    // The zero timer then fires inside its event loop.
    QString name, groups;
    ReadSourceInfoWhenShown([&](TFormSrcInfo& info) {
        name = info.Value("lValProductName")->text();
        groups = info.Value("lValGroups")->text();
    });
    form->Item("SourceInfoItem")->trigger();
    EXPECT_EQ(name, QString::fromLatin1(kFlatbed));
    EXPECT_EQ(groups, QStringLiteral("DG_CONTROL, DG_IMAGE"));
}

TEST_F(ScanwrightForm, AboutShowsTheComponentsBox) {
    // For the life of the test, URL labels get a callback that answers false and one that ignores
    // the URL.
    TqoURLLabelDesktopScope desktop([](TqoLinkType) { return false; }, [](const QUrl&) {});
    auto form = Make();
    bool shown = false;
    // As with the source information, the check and the OK click must be queued before the trigger
    // that opens the modal box.
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<TzalAboutBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        shown = true;
        box->OkButton()->click();
    });
    form->Item("AboutItem")->trigger();
    EXPECT_TRUE(shown);
}

// A picture wide or tall for the window fills its width or height, centred;
// unstretched it sits at the top left at its own size.
TEST_F(ScanwrightForm, ThePictureIsLaidOutByTheWindow) {
    auto form = Make();
    // The window is shown and events processed so that the central widget has its real size.
    form->show();
    QApplication::processEvents();
    const QWidget* central = form->centralWidget();
    // The picture's area is the central widget less 41 pixels of height. Requiring more than 100
    // keeps the four-to-one shapes below distinct.
    const int w = central->width(), h = central->height() - 41;
    ASSERT_GT(h, 100);
    // Gives the viewer a blank 24-bit picture of the given size, lays it out and returns where it
    // was placed.
    auto show = [&](int width, int height) {
        auto picture = std::make_unique<TzalImage>();
        picture->SetWidth(width);
        picture->SetHeight(height);
        picture->SetBitCount(24);
        form->Image1()->SetPicture(std::move(picture));
        form->LayoutImage();
        return form->Image1()->geometry();
    };
    // Four times too wide, the picture fills the width and is centred vertically. Its top is (h -
    // height) / 2, rounded down by integer division.
    const QRect wide = show(4 * w, h);
    EXPECT_EQ(wide.width(), w);
    EXPECT_EQ(wide.left(), 0);
    EXPECT_EQ(wide.top(), (h - wide.height()) / 2);
    const QRect tall = show(w, 4 * h);
    EXPECT_EQ(tall.height(), h);
    EXPECT_EQ(tall.top(), 0);
    EXPECT_EQ(tall.left(), (w - tall.width()) / 2);
    EXPECT_TRUE(form->Image1()->Stretch());
    // Turning stretch off puts the tall picture at the top left at its own size, w by 4h, beyond
    // the window's height.
    form->Item("StretchImageItem")->trigger();
    EXPECT_EQ(form->Image1()->geometry(), QRect(0, 0, w, 4 * h));
    EXPECT_FALSE(form->Image1()->Stretch());
}

// A JPEG transfer file is decoded and shown; a broken one leaves the picture.
TEST_F(ScanwrightForm, JpegFilesAreShownAndBrokenOnesIgnored) {
    REQUIRE_TOOL("cjpeg");
    auto form = Make();
    testsupport::TempDir dir;
    const std::string ppm = dir.file("page.ppm"), jpg = dir.file("image1.jpg"), bad = dir.file("image2.jpg");
    // A 64 by 48 gradient is written as PPM and encoded with cjpeg, so the decoded size can be
    // checked.
    ASSERT_EQ(testsupport::Run("convert-im6.q16 -size 64x48 gradient:red-blue " + ppm), 0);
    ASSERT_EQ(testsupport::Run("cjpeg -outfile " + jpg + " " + ppm), 0);
    // Only the file name is given. The bitmap arguments are null, as in a file transfer.
    form->zalTWAINImageReady(nullptr, nullptr, platform::kNullBitmap, nullptr, QString::fromStdString(jpg));
    EXPECT_EQ(form->StatusText(), QStringLiteral("Image was received in file: ") + QString::fromStdString(jpg));
    ASSERT_FALSE(form->Image1()->Picture().Empty());
    EXPECT_EQ(form->Image1()->Picture().Width(), 64);
    EXPECT_EQ(form->Image1()->Picture().Height(), 48);
    // Three bytes are a JPEG start marker with nothing after it. Decoding fails, and the earlier
    // 64-pixel picture stays.
    testsupport::WriteFileBytes(bad, {0xFF, 0xD8, 0xFF});
    form->zalTWAINImageReady(nullptr, nullptr, platform::kNullBitmap, nullptr, QString::fromStdString(bad));
    EXPECT_EQ(form->Image1()->Picture().Width(), 64);
    // Files of other kinds are named but not shown.
    const std::string tif = dir.file("image3.tif");
    // 'I', 'I', 42, 0 is the start of a little-endian TIFF header. The status names the file, but
    // the picture is unchanged.
    testsupport::WriteFileBytes(tif, {'I', 'I', 42, 0});
    form->zalTWAINImageReady(nullptr, nullptr, platform::kNullBitmap, nullptr, QString::fromStdString(tif));
    EXPECT_TRUE(form->StatusText().endsWith(QStringLiteral("image3.tif")));
    EXPECT_EQ(form->Image1()->Picture().Width(), 64);
}

}  // namespace
}  // namespace scanwrighttest
