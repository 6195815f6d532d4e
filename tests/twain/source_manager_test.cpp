/*
 * Tests a TWAIN source manager by driving its Entry function as an application would, against
 * three in-process fake sources plus module sources placed in a source folder. Each FakeEntry<N>
 * forwards to Handle with g_fakes[N], so a test shapes what one source answers by changing that
 * fake's fields, and sees what reached it through capabilityCalls and lastOrigin. SetUp resets
 * every fake and registers the built-ins before each test. TearDown closes every source whose
 * identity got an Id, then closes the manager. The default source and a scripted select answer are
 * set through the registry key the manager reads.
 */
#include "twain/dsm/source_manager.h"

#include "common/scratch_home.h"
#include "dsm_test_support.h"
#include "platform/registry.h"
#include "qt_print.h"
#include "twain/dsm/dsm_settings.h"
#include "twain/dsm/select_source_dialog.h"
#include "twain/protocol/twain_constants.h"
#include "twain/protocol/twain_strings.h"

#include <QApplication>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>
#include <gtest/gtest.h>
#include <stdexcept>
#include <string>

using namespace dsmtest;

namespace {

// Sources that live in the test program; what each does is set per test.
struct FakeSource {
    // Copied into ProductName on DAT_IDENTITY MSG_GET; SetUp names the first three and leaves
    // g_fakes[3] empty until a test names it.
    std::string name;
    // Any value but TWRC_SUCCESS is returned from MSG_OPENDS as is, before the identity is
    // touched, so one source can be made to refuse opening.
    TW_UINT16 openResult = TWRC_SUCCESS;
    // Written into ConditionCode for DAT_STATUS whatever the message.
    TW_UINT16 condition = TWCC_SUCCESS;  // what DAT_STATUS answers
    // Makes DAT_CAPABILITY throw std::runtime_error after counting the call, to see how the
    // manager turns a thrown exception into a return code.
    bool throwOnCapability = false;
    TW_UINT16 capabilityResult = TWRC_SUCCESS;
    // Counts every DAT_CAPABILITY call that reaches this fake, throwing ones included, so routing
    // tests can prove which source got a call.
    int capabilityCalls = 0;
    // Origin pointer of the latest call of any kind, compared with &app_ to check that sources get
    // the application's own identity.
    pTW_IDENTITY lastOrigin = nullptr;
    // After the name is set, fills the whole ProductName field with 'n', leaving no terminating
    // zero in it.
    bool unterminatedName = false;
};
// Kept at namespace scope because an entry point is a plain function pointer with no user data;
// the index N in FakeEntry<N> picks the fake.
FakeSource g_fakes[4];

// Answers identity GET, OPENDS and CLOSEDS, DAT_STATUS and DAT_CAPABILITY; any other triplet gets
// TWRC_FAILURE, so an unexpected route shows up as a failed call.
TW_UINT16 Handle(FakeSource& fake, pTW_IDENTITY origin, TW_UINT32 dg, TW_UINT16 dat, TW_UINT16 msg,
                 TW_MEMREF data) {
    fake.lastOrigin = origin;
    if (dg == DG_CONTROL && dat == DAT_IDENTITY && msg == MSG_GET) {
        auto& id = *static_cast<TW_IDENTITY*>(data);
        // Cleared first so that fields the fake does not set carry nothing from the caller's
        // identity.
        id = TW_IDENTITY{};
        id.ProtocolMajor = 1;
        id.ProtocolMinor = 9;
        SetFieldText(id.ProductName, fake.name);
        // sizeof covers every byte of the array, the last one included, so nothing in the field
        // ends the name.
        if (fake.unterminatedName) std::memset(id.ProductName, 'n', sizeof id.ProductName);
        return TWRC_SUCCESS;
    }
    if (dg == DG_CONTROL && dat == DAT_IDENTITY && msg == MSG_OPENDS) {
        if (fake.openResult != TWRC_SUCCESS) return fake.openResult;
        // A source may fill in what it likes; the manager keeps its own Id.
        static_cast<TW_IDENTITY*>(data)->Id = 0xdead;
        return TWRC_SUCCESS;
    }
    if (dg == DG_CONTROL && dat == DAT_IDENTITY && msg == MSG_CLOSEDS) return TWRC_SUCCESS;
    if (dg == DG_CONTROL && dat == DAT_STATUS) {
        // Answered for any message and in any state, so a test only needs to set condition.
        static_cast<TW_STATUS*>(data)->ConditionCode = fake.condition;
        return TWRC_SUCCESS;
    }
    if (dg == DG_CONTROL && dat == DAT_CAPABILITY) {
        ++fake.capabilityCalls;
        // The counter has already risen, so a call that throws still shows in capabilityCalls.
        if (fake.throwOnCapability) throw std::runtime_error("source fault");
        return fake.capabilityResult;
    }
    return TWRC_FAILURE;
}

// Each N yields its own function and so its own entry address, while all of them share Handle.
template <int N>
TW_UINT16 FakeEntry(pTW_IDENTITY origin, TW_UINT32 dg, TW_UINT16 dat, TW_UINT16 msg, TW_MEMREF data) {
    return Handle(g_fakes[N], origin, dg, dat, msg, data);
}

class SourceManagerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // All four fakes are reset, the fourth included, because some tests name and register it.
        for (FakeSource& f : g_fakes) f = FakeSource{};
        const char* names[] = {"Alpha", "Beta", "Gamma"};
        for (int i = 0; i < 3; ++i) g_fakes[i].name = names[i];
        // Registration order is the listing order: Alpha, Beta, Gamma, then module sources from
        // the folder.
        dsm_.AddSource(FakeEntry<0>, nullptr, "builtin:alpha");
        dsm_.AddSource(FakeEntry<1>, nullptr, "builtin:beta");
        dsm_.AddSource(FakeEntry<2>, nullptr, "builtin:gamma");
        app_ = AppIdentity();
    }
    // Sources are closed before MSG_CLOSEDSM because the manager refuses to close while one is
    // open. An identity still at Id 0 was never listed and is skipped. Calls made when nothing is
    // open just fail and are ignored.
    void TearDown() override {
        // Leave no application open: the manager keeps nothing of it then.
        TW_UINT32 window = 0;
        for (TW_IDENTITY* s : {&alpha_, &beta_, &gamma_})
            if (s->Id) dsm_.Entry(&app_, nullptr, DG_CONTROL, DAT_IDENTITY, MSG_CLOSEDS, s);
        dsm_.Entry(&app_, nullptr, DG_CONTROL, DAT_PARENT, MSG_CLOSEDSM, &window);
    }

    TW_UINT16 Manager(TW_UINT16 dat, TW_UINT16 msg, TW_MEMREF data) {
        // A null destination addresses the manager itself.
        return dsm_.Entry(&app_, nullptr, DG_CONTROL, dat, msg, data);
    }
    TW_UINT16 Open() {
        TW_UINT32 window = 0x101;
        return Manager(DAT_PARENT, MSG_OPENDSM, &window);
    }
    TW_UINT16 OpenSource(TW_IDENTITY& identity) { return Manager(DAT_IDENTITY, MSG_OPENDS, &identity); }
    // The condition code as the kernel asks it: of dest (the manager for nullptr).
    TW_UINT16 Condition(TW_IDENTITY* dest = nullptr) {
        // Preset to a value no test expects, so a call that leaves ConditionCode unwritten cannot
        // pass as a real answer. The EXPECT also requires DAT_STATUS to succeed in every state,
        // before MSG_OPENDSM too.
        TW_STATUS status{0xffff, 0};
        EXPECT_EQ(dsm_.Entry(&app_, dest, DG_CONTROL, DAT_STATUS, MSG_GET, &status), TWRC_SUCCESS);
        return status.ConditionCode;
    }
    QStringList List() {
        QStringList names;
        TW_IDENTITY id{};
        // Stops at the first result other than success, so TWRC_ENDOFLIST and a refusal (manager
        // not open) both end the list. The same id is passed to every call.
        for (TW_UINT16 msg = MSG_GETFIRST; Manager(DAT_IDENTITY, msg, &id) == TWRC_SUCCESS; msg = MSG_GETNEXT)
            names << Name(id);
        return names;
    }
    // The listed identity of a product name.
    TW_IDENTITY Listed(const QString& name) {
        TW_IDENTITY id{};
        // A name not in the list gives a zeroed identity with Id 0, which TearDown does not close.
        for (TW_UINT16 msg = MSG_GETFIRST; Manager(DAT_IDENTITY, msg, &id) == TWRC_SUCCESS; msg = MSG_GETNEXT)
            if (Name(id) == name) return id;
        return TW_IDENTITY{};
    }

    // Members are built in declaration order, so home_ and folder_ exist before dsm_ is
    // constructed.
    testsupport::ScratchHome home_;
    SourceFolder folder_;
    dsm::SourceManager dsm_;
    TW_IDENTITY app_{};
    TW_IDENTITY alpha_{}, beta_{}, gamma_{};  // closed in TearDown when opened
};

}  // namespace

TEST_F(SourceManagerTest, CallsBeforeOpeningAreRefusedAndOpeningTwiceToo) {
    TW_IDENTITY id{};
    // Before MSG_OPENDSM, listing fails with TWCC_SEQERROR, and the condition can still be read.
    EXPECT_EQ(Manager(DAT_IDENTITY, MSG_GETFIRST, &id), TWRC_FAILURE);
    EXPECT_EQ(Condition(), TWCC_SEQERROR);
    TW_UINT32 window = 0;
    EXPECT_EQ(Manager(DAT_PARENT, MSG_CLOSEDSM, &window), TWRC_FAILURE);
    EXPECT_EQ(Condition(), TWCC_SEQERROR);

    // The Id that AppIdentity gave app_; a successful open must replace it with one the manager
    // assigns.
    const TW_UINT32 before = app_.Id;
    ASSERT_EQ(Open(), TWRC_SUCCESS);
    EXPECT_NE(Id(app_), 0u);
    EXPECT_NE(Id(app_), before) << "the manager gives the application its Id";
    EXPECT_EQ(Condition(), TWCC_SUCCESS);
    // A second MSG_OPENDSM from the same application fails, and the session stays open.
    EXPECT_EQ(Open(), TWRC_FAILURE);
    EXPECT_EQ(Condition(), TWCC_SEQERROR);

    // Triplets the manager does not take: a wrong group, DAT or message gives TWCC_BADPROTOCOL,
    // while a listing call with no identity to fill gives TWCC_BADVALUE.
    const struct {
        TW_UINT32 dg;
        TW_UINT16 dat, msg;
        bool data;
        TW_UINT16 condition;
    } refused[] = {
        {DG_IMAGE, DAT_IMAGEINFO, MSG_GET, true, TWCC_BADPROTOCOL},
        {DG_CONTROL, DAT_CAPABILITY, MSG_GET, true, TWCC_BADPROTOCOL},
        {DG_CONTROL, DAT_IDENTITY, MSG_SET, true, TWCC_BADPROTOCOL},
        {DG_CONTROL, DAT_IDENTITY, MSG_GETFIRST, false, TWCC_BADVALUE},
    };
    for (const auto& c : refused) {
        TW_IDENTITY data{};
        EXPECT_EQ(dsm_.Entry(&app_, nullptr, c.dg, c.dat, c.msg, c.data ? &data : nullptr), TWRC_FAILURE);
        EXPECT_EQ(Condition(), c.condition) << c.dat << "/" << c.msg;
    }

    EXPECT_EQ(Manager(DAT_PARENT, MSG_CLOSEDSM, &window), TWRC_SUCCESS);
    // After MSG_CLOSEDSM the manager refuses listing again, as it did before opening.
    EXPECT_EQ(Manager(DAT_IDENTITY, MSG_GETFIRST, &id), TWRC_FAILURE) << "closed again: state 2";
}

TEST_F(SourceManagerTest, ListsBuiltInSourcesThenModulesAndEndsTheList) {
    folder_.Add(kFakeScannerModule, "fake_scanner.so");
    // A second source named Alpha is left out of the list: four names are expected, not five.
    g_fakes[3].name = "Alpha";  // a second source of that name is left out
    dsm_.AddSource(FakeEntry<3>, nullptr, "builtin:alpha-again");
    ASSERT_EQ(Open(), TWRC_SUCCESS);
    EXPECT_EQ(List(), QStringList({"Alpha", "Beta", "Gamma", "Fake Scanner"}));
    TW_IDENTITY id{};
    EXPECT_EQ(Manager(DAT_IDENTITY, MSG_GETNEXT, &id), TWRC_ENDOFLIST);
    // Past the end, GETNEXT keeps answering TWRC_ENDOFLIST rather than wrapping round or failing.
    EXPECT_EQ(Manager(DAT_IDENTITY, MSG_GETNEXT, &id), TWRC_ENDOFLIST) << "and stays at the end";
    ASSERT_EQ(Manager(DAT_IDENTITY, MSG_GETFIRST, &id), TWRC_SUCCESS);
    EXPECT_EQ(Name(id), "Alpha") << "GETFIRST starts again";
    const TW_UINT32 alphaId = id.Id;
    ASSERT_EQ(Manager(DAT_IDENTITY, MSG_GETNEXT, &id), TWRC_SUCCESS);
    // Each source gets an Id of its own, none equal to the application's.
    EXPECT_NE(Id(id), alphaId);
    EXPECT_NE(Id(id), Id(app_));

    TW_UINT32 window = 0;
    ASSERT_EQ(Manager(DAT_PARENT, MSG_CLOSEDSM, &window), TWRC_SUCCESS);
    ASSERT_EQ(Open(), TWRC_SUCCESS);
    // Closing and reopening the same manager keeps a source's Id.
    EXPECT_EQ(Id(Listed("Alpha")), alphaId) << "a source keeps its Id";
}

TEST_F(SourceManagerTest, OpensASourceByNameByIdOrTheDefault) {
    ASSERT_EQ(Open(), TWRC_SUCCESS);
    const TW_UINT32 betaId = Listed("Beta").Id;
    auto openAndClose = [&](TW_IDENTITY request) {
        EXPECT_EQ(OpenSource(request), TWRC_SUCCESS);
        const QString name = Name(request);
        // The source wrote its own Id (0xdead) into the identity on open; the application still
        // holds the Id that the listing gave.
        EXPECT_EQ(Id(request), Id(Listed(name))) << "the application keeps the manager's Id";
        EXPECT_EQ(Manager(DAT_IDENTITY, MSG_CLOSEDS, &request), TWRC_SUCCESS);
        return name;
    };
    TW_IDENTITY byName{};
    SetFieldText(byName.ProductName, "Gamma");
    // A name and an Id that point at different sources: the name wins and Gamma opens.
    byName.Id = betaId;  // the name decides
    EXPECT_EQ(openAndClose(byName), "Gamma");
    EXPECT_EQ(g_fakes[2].lastOrigin, &app_) << "the source sees the application's identity";
    TW_IDENTITY byId{};
    byId.Id = betaId;
    // With an empty name, the Id alone picks the source.
    EXPECT_EQ(openAndClose(byId), "Beta");
    // With neither a name nor an Id, and no DefaultSource set, the first listed source opens.
    EXPECT_EQ(openAndClose(TW_IDENTITY{}), "Alpha") << "without a default: the first source";

    platform::TRegistry registry(platform::HKEY_CURRENT_USER);
    ASSERT_TRUE(registry.OpenKey(dsm::kManagerKey, true));
    // Written while the manager is open; the next default open already picks Gamma.
    registry.WriteString("DefaultSource", "Gamma");
    EXPECT_EQ(openAndClose(TW_IDENTITY{}), "Gamma");
    TW_IDENTITY def{};
    ASSERT_EQ(Manager(DAT_IDENTITY, MSG_GETDEFAULT, &def), TWRC_SUCCESS);
    EXPECT_EQ(Name(def), "Gamma");
}

// A source the user chose and that is gone is named, never replaced by
// another; the choice is kept for when the source is back.
TEST_F(SourceManagerTest, ADefaultThatIsGoneIsNamedNotReplaced) {
    platform::TRegistry registry(platform::HKEY_CURRENT_USER);
    ASSERT_TRUE(registry.OpenKey(dsm::kManagerKey, true));
    registry.WriteString("DefaultSource", "Gone");
    ASSERT_EQ(Open(), TWRC_SUCCESS);
    TW_IDENTITY def{};
    SetFieldText(def.ProductName, "Alpha");
    // Filled with another source's name and an Id, to show that a failed GETDEFAULT overwrites
    // both.
    def.Id = 77;
    EXPECT_EQ(Manager(DAT_IDENTITY, MSG_GETDEFAULT, &def), TWRC_FAILURE);
    EXPECT_EQ(Condition(), TWCC_NODS);
    EXPECT_EQ(Name(def), "Gone") << "the identity names the source that is gone";
    EXPECT_EQ(Id(def), 0u);
    TW_IDENTITY byDefault{};
    // An empty identity would open the default; since the default is gone the call fails rather
    // than falling back to Alpha.
    EXPECT_EQ(OpenSource(byDefault), TWRC_FAILURE) << "no other source opens in its place";
    EXPECT_EQ(Condition(), TWCC_NODS);
    EXPECT_EQ(Name(byDefault), "");
    TW_IDENTITY beta{};
    SetFieldText(beta.ProductName, "Beta");
    EXPECT_EQ(OpenSource(beta), TWRC_SUCCESS) << "a source asked for by name still opens";
    EXPECT_EQ(Manager(DAT_IDENTITY, MSG_CLOSEDS, &beta), TWRC_SUCCESS);
    // Opening Beta by name does not change the stored default.
    EXPECT_EQ(dsm::DefaultSource(), "Gone") << "the choice is kept";

    // Changed while the same session stays open; GETDEFAULT answers from the new value at once.
    registry.WriteString("DefaultSource", "Gamma");
    TW_IDENTITY back{};
    ASSERT_EQ(Manager(DAT_IDENTITY, MSG_GETDEFAULT, &back), TWRC_SUCCESS);
    EXPECT_EQ(Name(back), "Gamma") << "a chosen source that is there is the default";
}

TEST_F(SourceManagerTest, AFailedOpenLeavesItsReasonWithTheManager) {
    ASSERT_EQ(Open(), TWRC_SUCCESS);
    TW_IDENTITY nobody{};
    SetFieldText(nobody.ProductName, "Nobody");
    // An unknown name fails with TWCC_NODS, which is readable both through Id 0 and through a null
    // destination.
    EXPECT_EQ(OpenSource(nobody), TWRC_FAILURE);
    TW_IDENTITY idZero{};
    EXPECT_EQ(Condition(&idZero), TWCC_NODS) << "DAT_STATUS to Id 0 is the manager's";
    EXPECT_EQ(Condition(), TWCC_NODS);

    // Beta now refuses to open and reports TWCC_LOWMEMORY as its condition.
    g_fakes[1].openResult = TWRC_FAILURE;
    g_fakes[1].condition = TWCC_LOWMEMORY;
    TW_IDENTITY beta = Listed("Beta");
    EXPECT_EQ(OpenSource(beta), TWRC_FAILURE);
    // Asked at once, as the kernel does after every failed call.
    EXPECT_EQ(Condition(&beta), TWCC_LOWMEMORY) << "an unopened source's status is the manager's";
}

TEST_F(SourceManagerTest, RoutesCallsToTheOpenSourceOfTheDestinationId) {
    ASSERT_EQ(Open(), TWRC_SUCCESS);
    alpha_ = Listed("Alpha");
    beta_ = Listed("Beta");
    TW_IDENTITY gammaListed = Listed("Gamma");
    // Two sources are held open at once under one application.
    ASSERT_EQ(OpenSource(alpha_), TWRC_SUCCESS);
    ASSERT_EQ(OpenSource(beta_), TWRC_SUCCESS);
    // A copy, so that whatever the refused open writes into it cannot change beta_, which TearDown
    // closes.
    TW_IDENTITY twice = beta_;
    EXPECT_EQ(OpenSource(twice), TWRC_FAILURE) << "one application opens a source once";
    EXPECT_EQ(Condition(), TWCC_SEQERROR);

    TW_CAPABILITY cap{CAP_XFERCOUNT, TWON_DONTCARE16, nullptr};
    // The destination Id picks Beta: only Beta's counter rises, and the source sees app_ as
    // origin.
    EXPECT_EQ(dsm_.Entry(&app_, &beta_, DG_CONTROL, DAT_CAPABILITY, MSG_GET, &cap), TWRC_SUCCESS);
    EXPECT_EQ(g_fakes[1].capabilityCalls, 1);
    EXPECT_EQ(g_fakes[1].lastOrigin, &app_);
    EXPECT_EQ(g_fakes[0].capabilityCalls, 0);

    TW_IDENTITY madeUp{};
    madeUp.Id = 0x7777;
    // Gamma is listed but not open, and 0x7777 matches no source; both give TWCC_BADDEST, and
    // Gamma's fake never sees the call.
    for (TW_IDENTITY* dest : {&gammaListed, &madeUp}) {
        EXPECT_EQ(dsm_.Entry(&app_, dest, DG_CONTROL, DAT_CAPABILITY, MSG_GET, &cap), TWRC_FAILURE);
        EXPECT_EQ(Condition(), TWCC_BADDEST);
    }
    EXPECT_EQ(g_fakes[2].capabilityCalls, 0);

    g_fakes[1].condition = TWCC_CAPUNSUPPORTED;
    // Status addressed to an open source comes from the source, so the changed condition shows up
    // at once.
    EXPECT_EQ(Condition(&beta_), TWCC_CAPUNSUPPORTED) << "an open source answers its own status";

    TW_UINT32 window = 0;
    // The manager refuses to close while Alpha and Beta are open; TearDown closes them first.
    EXPECT_EQ(Manager(DAT_PARENT, MSG_CLOSEDSM, &window), TWRC_FAILURE) << "not while a source is open";
    EXPECT_EQ(Condition(), TWCC_SEQERROR);
}

TEST_F(SourceManagerTest, ASourceThatThrowsGivesAFailureNeverAnException) {
    ASSERT_EQ(Open(), TWRC_SUCCESS);
    alpha_ = Listed("Alpha");
    ASSERT_EQ(OpenSource(alpha_), TWRC_SUCCESS);
    TW_CAPABILITY cap{CAP_XFERCOUNT, TWON_DONTCARE16, nullptr};
    g_fakes[0].throwOnCapability = true;
    // The exception does not leave Entry; the call returns TWRC_FAILURE.
    EXPECT_EQ(dsm_.Entry(&app_, &alpha_, DG_CONTROL, DAT_CAPABILITY, MSG_GET, &cap), TWRC_FAILURE);
    // The manager reports TWCC_BUMMER for the call that threw.
    EXPECT_EQ(Condition(&alpha_), TWCC_BUMMER);
    // That condition is reported once; the next status call reaches the source, whose own
    // condition is still TWCC_SUCCESS.
    EXPECT_EQ(Condition(&alpha_), TWCC_SUCCESS) << "then the source answers again";

    g_fakes[0].throwOnCapability = false;
    g_fakes[0].capabilityResult = TWRC_EXCEPTION;
    // A TWRC_EXCEPTION from the source is not passed through; the application gets TWRC_FAILURE.
    EXPECT_EQ(dsm_.Entry(&app_, &alpha_, DG_CONTROL, DAT_CAPABILITY, MSG_GET, &cap), TWRC_FAILURE)
        << "10 is the application side's own code";
}

TEST_F(SourceManagerTest, ReportsTheModulePathOfASource) {
    folder_.Add(kFakeScannerModule, "fake_scanner.so");
    ASSERT_EQ(Open(), TWRC_SUCCESS);
    const struct {
        const char* name;
        QString path;
    } cases[] = {
        {"Beta", "builtin:beta"},
        {"Fake Scanner", folder_.Path("fake_scanner.so")},
    };
    for (const auto& c : cases) {
        TW_TWUNKIDENTITY unknown{};
        SetFieldText(unknown.identity.ProductName, c.name);
        // Looked up by product name: dsPath is the path given at registration for a built-in
        // source and the module file's path for a module source, and the Id matches the listing.
        ASSERT_EQ(Manager(DAT_TWUNKIDENTITY, MSG_GET, &unknown), TWRC_SUCCESS);
        // The field text is converted with its explicit length.
        EXPECT_EQ(QString::fromUtf8(FieldText(unknown.dsPath).data(), qsizetype(FieldText(unknown.dsPath).size())),
                  c.path);
        EXPECT_EQ(Id(unknown.identity), Id(Listed(c.name)));
    }
}

TEST_F(SourceManagerTest, OneModuleMayOfferSeveralSources) {
    folder_.Add(kFakeCamerasModule, "fake_cameras.so");
    ASSERT_EQ(Open(), TWRC_SUCCESS);
    // Both sources of the one module are listed after the built-ins, in the order the module gives
    // them.
    EXPECT_EQ(List(), QStringList({"Alpha", "Beta", "Gamma", "Fake Camera A", "Fake Camera B"}));
    TW_IDENTITY camera = Listed("Fake Camera B");
    ASSERT_EQ(OpenSource(camera), TWRC_SUCCESS);
    // 502 is the Id the module uses for camera B; the application is given a different Id.
    EXPECT_NE(Id(camera), 502u) << "the application sees the manager's Id";
    // The protocol version comes from the module's own identity (the built-in fakes report 1.9).
    EXPECT_EQ(camera.ProtocolMinor, 8);
    // The module learns which of its sources a call is for: its own Id.
    EXPECT_EQ(Condition(&camera), 502);
    EXPECT_EQ(Manager(DAT_IDENTITY, MSG_CLOSEDS, &camera), TWRC_SUCCESS);
}

TEST_F(SourceManagerTest, IdentitiesFromSourcesAreCutAtTheirFieldsEnd) {
    g_fakes[3].name = "unused";
    g_fakes[3].unterminatedName = true;
    dsm_.AddSource(FakeEntry<3>, nullptr, "builtin:unterminated");
    ASSERT_EQ(Open(), TWRC_SUCCESS);
    const QStringList names = List();
    ASSERT_EQ(names.size(), 4);
    // The name read back is 33 'n' characters, so the manager stops at the field's end instead of
    // reading past the unterminated text.
    EXPECT_EQ(names.last(), QString(33, u'n'));
}

TEST_F(SourceManagerTest, UserSelectTakesTheAnswerSettingWithoutAList) {
    ASSERT_EQ(Open(), TWRC_SUCCESS);
    platform::TRegistry registry(platform::HKEY_CURRENT_USER);
    ASSERT_TRUE(registry.OpenKey(dsm::kManagerKey, true));
    const struct {
        const char* answer;
        TW_UINT16 rc;
        const char* chosen;
    } cases[] = {
        {"Beta", TWRC_SUCCESS, "Beta"},
        {"", TWRC_CANCEL, ""},
        {"Nobody", TWRC_FAILURE, ""},
    };
    for (const auto& c : cases) {
        // SelectAnswer stands in for the dialog: a listed name selects it, an empty value cancels,
        // an unknown name fails.
        registry.WriteString("SelectAnswer", c.answer);
        TW_IDENTITY id{};
        EXPECT_EQ(Manager(DAT_IDENTITY, MSG_USERSELECT, &id), c.rc) << c.answer;
        EXPECT_EQ(Name(id), c.chosen);
    }
    // The condition left by the last case, the unknown name.
    EXPECT_EQ(Condition(), TWCC_NODS);
    // Only the accepted answer was stored; the cancel and the failure left the default as Beta.
    EXPECT_EQ(dsm::DefaultSource(), "Beta") << "the user's choice becomes the default";
}

TEST_F(SourceManagerTest, UserSelectShowsTheListOfSources) {
    ASSERT_EQ(Open(), TWRC_SUCCESS);
    for (const bool accept : {true, false}) {
        QStringList shown;
        // MSG_USERSELECT blocks in the dialog's modal loop, and a zero-delay timer runs inside
        // that loop, where the dialog is the active modal widget. Row 2 is Gamma.
        QTimer::singleShot(0, [&] {
            auto* dialog = qobject_cast<dsm::TSelectSourceDialog*>(QApplication::activeModalWidget());
            ASSERT_NE(dialog, nullptr);
            auto* list = dialog->findChild<QListWidget*>("lbSources");
            for (int i = 0; i < list->count(); ++i) shown << list->item(i)->text();
            list->setCurrentRow(2);
            dialog->findChild<QPushButton*>(accept ? "btnSelect" : "btnCancel")->click();
        });
        TW_IDENTITY id{};
        EXPECT_EQ(Manager(DAT_IDENTITY, MSG_USERSELECT, &id), accept ? TWRC_SUCCESS : TWRC_CANCEL);
        EXPECT_EQ(shown, QStringList({"Alpha", "Beta", "Gamma"}));
        // A cancel returns TWRC_CANCEL and leaves the name empty.
        EXPECT_EQ(Name(id), accept ? "Gamma" : "");
    }
    // The cancelled second round kept Gamma, the choice from the first round.
    EXPECT_EQ(dsm::DefaultSource(), "Gamma");
}

TEST(SelectSourceDialog, StartsOnTheCurrentSourceAndReturnsTheChosenOne) {
    // The list starts on the current source named by the second argument.
    dsm::TSelectSourceDialog dialog({"Alpha", "Beta", "Gamma"}, "Beta");
    EXPECT_EQ(dialog.windowTitle(), "Select Source");
    auto* list = dialog.findChild<QListWidget*>("lbSources");
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(dialog.SelectedName(), "Beta");
    list->setCurrentRow(0);
    EXPECT_EQ(dialog.SelectedName(), "Alpha");
    // A double-click on an item accepts the dialog.
    emit list->itemDoubleClicked(list->item(2));
    EXPECT_EQ(dialog.result(), QDialog::Accepted);

    dsm::TSelectSourceDialog unknownCurrent({"Alpha", "Beta"}, "Gone");
    // A current name that is not in the list starts the dialog on the first entry.
    EXPECT_EQ(unknownCurrent.SelectedName(), "Alpha");
    dsm::TSelectSourceDialog empty({}, "");
    // With an empty list, Select is disabled and the selected name is empty.
    EXPECT_FALSE(empty.findChild<QPushButton*>("btnSelect")->isEnabled());
    EXPECT_EQ(empty.SelectedName(), "");
}
