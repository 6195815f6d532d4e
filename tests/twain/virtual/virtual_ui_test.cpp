// How the virtual scanner tells the application when to transfer: once,
// after ENABLEDS returns, without a window; through its own window's Scan
// and Cancel otherwise, which DISABLEDS closes. And the whole path through
// the source manager, as an application meets it.
#include "tests/twain/virtual/virtual_test_support.h"

#include "tests/twain/dsm_test_support.h"
#include "twain/dsm/source_manager.h"
#include "twain/sources/virtual/scan_dialog.h"
#include "twain/sources/virtual/virtual_entry.h"

#include <QApplication>
#include <QComboBox>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <QWidget>

namespace virtualtest {
namespace {

using VirtualUiTest = VirtualSourceTest;

// Without a window, ENABLEDS returns with the source still in state 5. MSG_XFERREADY is posted to
// the application's window afterwards, and a second pump comes back empty, so the transfer is
// announced exactly once.
TEST_F(VirtualUiTest, WithoutWindowOneTransferIsAnnouncedAfterEnabling) {
    Open();
    ASSERT_EQ(Enable(false), TWRC_SUCCESS);
    EXPECT_EQ(Source().State(), 5);  // nothing is announced inside the call
    EXPECT_EQ(Pump(), std::vector<TW_UINT16>{MSG_XFERREADY});
    EXPECT_EQ(Pump(), std::vector<TW_UINT16>{});
    // Messages of other windows or sources are not the source's.
    platform::MSG foreign{platform::WindowHandle(&window_), kSourceMessage, 999999, MSG_XFERREADY};
    // A message that the source did not post is handed back as not the source's. TWMessage is
    // cleared to MSG_NULL, so the application cannot act on the MSG_XFERREADY the event was seeded
    // with.
    TW_EVENT event{&foreign, MSG_XFERREADY};
    EXPECT_EQ(Call(DG_CONTROL, DAT_EVENT, MSG_PROCESSEVENT, &event), TWRC_NOTDSEVENT);
    EXPECT_EQ(+event.TWMessage, MSG_NULL);
}

// With a window, nothing is announced until the user presses Scan. Cancel and closing the window
// each only ask the application to close the source with MSG_CLOSEDSREQ. DISABLEDS is what
// destroys the dialog.
TEST_F(VirtualUiTest, ScanAndCancelInItsOwnWindow) {
    // The dialog's owner is the application's window the message target
    // belongs to; the fixture keeps the target, so it leaves before the owner.
    QWidget appWindow;
    // window_ is the fixture's message target. Parenting it makes appWindow the top-level window
    // that the dialog takes as its owner.
    window_.setParent(&appWindow);
    // Locals are destroyed in reverse order, so Unparent runs before appWindow. It detaches
    // window_ before appWindow deletes its children, which would otherwise delete the fixture's
    // own member, which is then destroyed a second time.
    struct Unparent {
        QObject& target;
        ~Unparent() { target.setParent(nullptr); }
    } unparent{window_};
    Open(FeederProfile());
    ASSERT_EQ(Enable(true), TWRC_SUCCESS);
    ScanDialog* dialog = Source().Dialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->parentWidget(), &appWindow);
    EXPECT_TRUE(dialog->isVisible());
    // The dialog is modeless, so the test keeps driving the source and pumping messages while the
    // dialog stays open.
    EXPECT_FALSE(dialog->isModal());
    EXPECT_EQ(Pump(), std::vector<TW_UINT16>{});  // waits for the user

    // The controls are found by object name, so renaming them in ScanDialog breaks these lookups.
    auto* pixelType = dialog->findChild<QComboBox*>("PixelType");
    auto* pages = dialog->findChild<QSpinBox*>("Pages");
    ASSERT_TRUE(pixelType && pages);
    // findData picks the entry by the TWAIN code stored as its item data, not by its caption.
    pixelType->setCurrentIndex(pixelType->findData(TWPT_GRAY));
    pages->setValue(4);
    QTest::mouseClick(dialog->findChild<QPushButton*>("Scan"), Qt::LeftButton);
    // Scan writes the dialog's choices into the source before announcing, as the pixel type and
    // the pending count of 4 below show.
    EXPECT_EQ(Pump(), std::vector<TW_UINT16>{MSG_XFERREADY});
    EXPECT_EQ(Source().Caps().Current(ICAP_PIXELTYPE), TWPT_GRAY);
    TW_PENDINGXFERS pending{};
    ASSERT_EQ(Call(DG_CONTROL, DAT_PENDINGXFERS, MSG_GET, &pending), TWRC_SUCCESS);
    EXPECT_EQ(+pending.Count, 4);
    // RESET drops the pending transfers so that Cancel is tested from the enabled state.
    ASSERT_EQ(Call(DG_CONTROL, DAT_PENDINGXFERS, MSG_RESET, &pending), TWRC_SUCCESS);

    QTest::mouseClick(dialog->findChild<QPushButton*>("Cancel"), Qt::LeftButton);
    // The dialog stays visible because closing the source is left to the application through
    // DISABLEDS.
    EXPECT_EQ(Pump(), std::vector<TW_UINT16>{MSG_CLOSEDSREQ});
    EXPECT_TRUE(dialog->isVisible());  // the application decides
    dialog->close();
    // Closing the window itself sends the same request once more.
    EXPECT_EQ(Pump(), std::vector<TW_UINT16>{MSG_CLOSEDSREQ});

    // QPointer becomes null when the dialog is deleted, so the check after DISABLEDS never touches
    // a dangling pointer.
    QPointer<ScanDialog> watch(dialog);
    ASSERT_EQ(Disable(), TWRC_SUCCESS);
    EXPECT_TRUE(watch.isNull());
}

// The windowless session again, this time through dsm::SourceManager. The steps are: open the
// manager, open the source by product name, enable it, and receive MSG_XFERREADY through
// PROCESSEVENT. Then take one native image, end the transfer, and disable, close and unregister in
// reverse order.
TEST_F(VirtualUiTest, ThroughTheSourceManager) {
    dsmtest::SourceFolder folder;  // no modules: the program's own sources only
    dsm::SourceManager manager;
    // A null module with an entry function registers a source that lives in the program rather
    // than in a loaded module.
    ASSERT_EQ(manager.AddSource(nullptr, &virtual_scanner::EntryTo, "builtin:virtual"), TWRC_SUCCESS);
    TW_IDENTITY app = dsmtest::AppIdentity();
    TW_UINT32 parent = platform::WindowHandle(&window_);
    ASSERT_EQ(manager.Entry(&app, nullptr, DG_CONTROL, DAT_PARENT, MSG_OPENDSM, &parent), TWRC_SUCCESS);
    TW_IDENTITY source{};
    SetFieldText(source.ProductName, "Virtual Sheet Feeder");
    ASSERT_EQ(manager.Entry(&app, nullptr, DG_CONTROL, DAT_IDENTITY, MSG_OPENDS, &source), TWRC_SUCCESS);
    EXPECT_EQ(+source.ProtocolMinor, 8);
    ASSERT_NE(virtual_scanner::OpenSource(app.Id, "Virtual Sheet Feeder"), nullptr);
    // A frame of one unit by one unit keeps the native image small.
    virtual_scanner::OpenSource(app.Id, "Virtual Sheet Feeder")->Caps().SetFrame(Frame{0, 0, 1, 1});

    // ShowUI is 0, so ENABLEDS takes the windowless path. The parent window given to OPENDSM is
    // passed again as hParent.
    TW_USERINTERFACE ui{0, 0, reinterpret_cast<TW_HANDLE>(uintptr_t(parent))};
    ASSERT_EQ(manager.Entry(&app, &source, DG_CONTROL, DAT_USERINTERFACE, MSG_ENABLEDS, &ui), TWRC_SUCCESS);
    // Clearing first means only what ENABLEDS posted is counted when the posted events are
    // delivered.
    window_.messages.clear();
    QCoreApplication::sendPostedEvents(&window_);
    ASSERT_EQ(window_.messages.size(), 1u);
    TW_EVENT event{&window_.messages[0], MSG_NULL};
    // TWRC_DSEVENT shows that the manager routed the posted message to the source, which turned it
    // into MSG_XFERREADY.
    ASSERT_EQ(manager.Entry(&app, &source, DG_CONTROL, DAT_EVENT, MSG_PROCESSEVENT, &event), TWRC_DSEVENT);
    EXPECT_EQ(+event.TWMessage, MSG_XFERREADY);
    TW_HANDLE dib = nullptr;
    ASSERT_EQ(manager.Entry(&app, &source, DG_IMAGE, DAT_IMAGENATIVEXFER, MSG_GET, &dib), TWRC_XFERDONE);
    // A DIB's BITMAPINFOHEADER alone is 40 bytes, so a larger block also holds pixel data.
    EXPECT_GT(platform::GlobalSize(dib), 40u);
    platform::GlobalFree(dib);
    TW_PENDINGXFERS pending{};
    // After TWRC_XFERDONE the source is in state 7, where RESET is out of sequence. The failure's
    // condition is read back through DAT_STATUS.
    ASSERT_EQ(manager.Entry(&app, &source, DG_CONTROL, DAT_PENDINGXFERS, MSG_RESET, &pending), TWRC_FAILURE);
    TW_STATUS status{};
    manager.Entry(&app, &source, DG_CONTROL, DAT_STATUS, MSG_GET, &status);
    EXPECT_EQ(+status.ConditionCode, TWCC_SEQERROR);  // state 7: ENDXFER first
    // ENDXFER leaves state 7, and only after it does the RESET succeed.
    ASSERT_EQ(manager.Entry(&app, &source, DG_CONTROL, DAT_PENDINGXFERS, MSG_ENDXFER, &pending), TWRC_SUCCESS);
    ASSERT_EQ(manager.Entry(&app, &source, DG_CONTROL, DAT_PENDINGXFERS, MSG_RESET, &pending), TWRC_SUCCESS);
    ASSERT_EQ(manager.Entry(&app, &source, DG_CONTROL, DAT_USERINTERFACE, MSG_DISABLEDS, &ui), TWRC_SUCCESS);
    ASSERT_EQ(manager.Entry(&app, nullptr, DG_CONTROL, DAT_IDENTITY, MSG_CLOSEDS, &source), TWRC_SUCCESS);
    // CLOSEDS removes the source from the open ones, so looking it up by application id and name
    // now finds nothing.
    EXPECT_EQ(virtual_scanner::OpenSource(app.Id, "Virtual Sheet Feeder"), nullptr);
    ASSERT_EQ(manager.Entry(&app, nullptr, DG_CONTROL, DAT_PARENT, MSG_CLOSEDSM, &parent), TWRC_SUCCESS);
    // Removal names the same null module and entry function the source was added with.
    EXPECT_EQ(manager.RemoveSource(nullptr, &virtual_scanner::EntryTo), TWRC_SUCCESS);
}

}  // namespace
}  // namespace virtualtest
