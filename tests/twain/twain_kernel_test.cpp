/*
 * Tests that run TzalTWAINKernel against a scripted source manager and check its states, its
 * failure handling and its message hook. ScriptedManager passes each load and entry call to a
 * Script shared with the test, which records the call and answers from a reply the test can swap
 * at any time, even after the kernel is built. The fixture keeps the application's message handler
 * and puts it back after each test, and KernelAt brings a kernel to a state through its own calls
 * and then clears the record, so each test counts only its own calls.
 */
#include "twain/app/twain_kernel.h"

#include "common/scratch_home.h"
#include "platform/message_hook.h"
#include "twain/protocol/twain_constants.h"

#include <QFile>
#include <QObject>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// One entry per manager call; toSource is true when a destination identity was given.
struct Call {
    TW_UINT16 dat;
    TW_UINT16 msg;
    bool toSource;
};

// A source manager that records every call and answers from a script:
// success unless a reply is set for the triplet; the reply may fill the
// call's data or throw.
struct Script {
    TSourceManagerLibrary::TLoad load = TSourceManagerLibrary::TLoad::Loaded;
    // True only between a successful Load and Unload; closing the manager is expected to clear it.
    bool loaded = false;
    std::vector<Call> calls;
    // Returned by every status query.
    TW_UINT16 conditionCode = TWCC_BADVALUE;
    // Null answers success; a test may fill the call's data or throw from it.
    std::function<TW_UINT16(TW_UINT16 dat, TW_UINT16 msg, TW_MEMREF data)> reply;

    int Count(TW_UINT16 dat, TW_UINT16 msg) const {
        int n = 0;
        for (const Call& c : calls) n += c.dat == dat && c.msg == msg;
        return n;
    }
};

class ScriptedManager final : public TSourceManagerLibrary {
public:
    explicit ScriptedManager(std::shared_ptr<Script> script) : script_(std::move(script)) {}
    TLoad Load() override {
        // NoEntry still loads, but HasEntry stays false, so loading succeeds and the entry point
        // is missing.
        script_->loaded = script_->load != TLoad::Missing && script_->load != TLoad::NotLoadable;
        return script_->load;
    }
    bool IsLoaded() const override { return script_->loaded; }
    bool HasEntry() const override { return script_->loaded && script_->load == TLoad::Loaded; }
    void Unload() override { script_->loaded = false; }
    TW_UINT16 Entry(pTW_IDENTITY, pTW_IDENTITY dest, TW_UINT32, TW_UINT16 dat, TW_UINT16 msg,
                    TW_MEMREF data) override {
        script_->calls.push_back({dat, msg, dest != nullptr});
        // Status queries are answered here and never reach reply, so a reply that fails everything
        // still yields a condition code.
        if (dat == DAT_STATUS) {
            static_cast<TW_STATUS*>(data)->ConditionCode = script_->conditionCode;
            return TWRC_SUCCESS;
        }
        if (dat == DAT_IDENTITY && msg == MSG_OPENDS) {
            auto* id = static_cast<TW_IDENTITY*>(data);
            // Protocol 1.9, which the kernel reports as 19.
            id->ProtocolMajor = 1;
            id->ProtocolMinor = 9;
        }
        return script_->reply ? script_->reply(dat, msg, data) : TW_UINT16(TWRC_SUCCESS);
    }

private:
    std::shared_ptr<Script> script_;
};

class TestKernel : public TzalTWAINKernel {
public:
    TestKernel(QObject* parent, std::shared_ptr<Script> script)
        : TzalTWAINKernel(parent, std::make_unique<ScriptedManager>(std::move(script))) {}
    int transfers = 0;
    int deviceEvents = 0;
    // Runs inside TransferImages, so a test can send a nested message while a transfer is under
    // way.
    std::function<void()> duringTransfer;

protected:
    void DoDeviceEvent() override { ++deviceEvents; }
    void TransferImages() override {
        ++transfers;
        if (duringTransfer) duringTransfer();
    }
};

class TwainKernel : public ::testing::Test {
protected:
    // Saves the application's handler before a kernel hooks in front of it.
    void SetUp() override { previous_ = platform::ApplicationOnMessage(); }
    void TearDown() override { platform::SetApplicationOnMessage(previous_); }

    // A kernel brought to state (1, 3, 4 or 5) by its own calls.
    std::unique_ptr<TestKernel> KernelAt(int state) {
        // Each kernel is parented to form_; script_ is shared, so replies set later still apply.
        auto kernel = std::make_unique<TestKernel>(&form_, script_);
        bool showUI = true;
        // State 2 is never reached on its own: OpenDSM loads and opens together.
        if (state >= 3) {
            EXPECT_EQ(kernel->OpenDSM(), TWRC_SUCCESS);
        }
        if (state >= 4) {
            EXPECT_EQ(kernel->OpenDS(), TWRC_SUCCESS);
        }
        if (state >= 5) {
            EXPECT_EQ(kernel->EnableDS(showUI), TWRC_SUCCESS);
        }
        EXPECT_EQ(kernel->TWAINState(), state);
        // Leaves only the test's own calls in the record.
        script_->calls.clear();
        return kernel;
    }

    testsupport::ScratchHome home_;
    QObject form_;
    std::shared_ptr<Script> script_ = std::make_shared<Script>();
    platform::TMessageEvent previous_;
};

struct AppHandler {
    int seen = 0;
    bool handles = false;
    // Counts every message and marks it handled as handles says.
    void OnMessage(platform::MSG&, bool& handled) {
        ++seen;
        handled = handles;
    }
};

}  // namespace

// Each call made in a state that does not allow it must fail, add no manager call and leave the
// state as it was.
TEST_F(TwainKernel, CallsInTheWrongStateAreRefusedWithoutReachingTheManager) {
    struct Case {
        int state;
        const char* call;
        std::function<TW_UINT16(TestKernel&)> run;
    };
    const Case cases[] = {
        {1, "OpenDS", [](TestKernel& k) { return k.OpenDS(); }},
        {1, "CloseDS", [](TestKernel& k) { return k.CloseDS(); }},
        {1, "CloseDSM", [](TestKernel& k) { return k.CloseDSM(); }},
        {1, "DisableDS", [](TestKernel& k) { return k.DisableDS(); }},
        {1, "EnableDS", [](TestKernel& k) { bool ui = true; return k.EnableDS(ui); }},
        {1, "UserSelectDS without a manager", [](TestKernel& k) { return k.UserSelectDS(); }},
        {3, "OpenDSM twice", [](TestKernel& k) { return k.OpenDSM(); }},
        {3, "CloseDS", [](TestKernel& k) { return k.CloseDS(); }},
        {4, "OpenDS twice", [](TestKernel& k) { return k.OpenDS(); }},
        {4, "CloseDSM with a source open", [](TestKernel& k) { return k.CloseDSM(); }},
        {4, "UserSelectDS with a source open", [](TestKernel& k) { return k.UserSelectDS(); }},
        {4, "DisableDS", [](TestKernel& k) { return k.DisableDS(); }},
        {5, "CloseDS while enabled", [](TestKernel& k) { return k.CloseDS(); }},
        {5, "EnableDS twice", [](TestKernel& k) { bool ui = true; return k.EnableDS(ui); }},
    };
    for (const Case& k : cases) {
        // A fresh kernel per case, so one refusal cannot affect the next.
        auto kernel = KernelAt(k.state);
        EXPECT_EQ(k.run(*kernel), TWRC_FAILURE) << k.call;
        EXPECT_TRUE(script_->calls.empty()) << k.call << " reached the manager";
        EXPECT_EQ(kernel->TWAINState(), k.state) << k.call;
    }
}

TEST_F(TwainKernel, RefusalTextsReachTheLogOnlyAtFullLevel) {
    for (TTwnErrorLevel level : {ML_NONE, ML_ERROR, ML_FULL}) {
        TestKernel kernel(&form_, script_);
        kernel.SetMessageLevel(level);
        // Refused, since no manager is open at state 1.
        kernel.OpenDS();
        QFile file(kernel.Log().LogFilePath());
        const QByteArray text = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        EXPECT_EQ(text.contains("#M DSM not open, cannot open DS\r\n"), level == ML_FULL) << int(level);
        kernel.ResetLog();
    }
}

// Each successful call makes exactly one manager call and moves one state; closing the manager
// goes back to 1.
TEST_F(TwainKernel, StatesFollowTheCallsThatSucceed) {
    auto kernel = KernelAt(1);
    struct Step {
        const char* call;
        std::function<TW_UINT16(TestKernel&)> run;
        int state;
        TW_UINT16 dat, msg;
    };
    // Each step names the expected state and the data argument and message of its single call.
    const Step steps[] = {
        {"OpenDSM", [](TestKernel& k) { return k.OpenDSM(); }, 3, DAT_PARENT, MSG_OPENDSM},
        {"OpenDS", [](TestKernel& k) { return k.OpenDS(); }, 4, DAT_IDENTITY, MSG_OPENDS},
        {"EnableDS", [](TestKernel& k) { bool ui = false; return k.EnableDS(ui); }, 5, DAT_USERINTERFACE, MSG_ENABLEDS},
        {"DisableDS", [](TestKernel& k) { return k.DisableDS(); }, 4, DAT_USERINTERFACE, MSG_DISABLEDS},
        {"CloseDS", [](TestKernel& k) { return k.CloseDS(); }, 3, DAT_IDENTITY, MSG_CLOSEDS},
        {"CloseDSM", [](TestKernel& k) { return k.CloseDSM(); }, 1, DAT_PARENT, MSG_CLOSEDSM},
    };
    for (const Step& s : steps) {
        script_->calls.clear();
        EXPECT_EQ(s.run(*kernel), TWRC_SUCCESS) << s.call;
        EXPECT_EQ(kernel->TWAINState(), s.state) << s.call;
        ASSERT_EQ(script_->calls.size(), 1u) << s.call;
        EXPECT_EQ(script_->calls[0].dat, s.dat) << s.call;
        EXPECT_EQ(script_->calls[0].msg, s.msg) << s.call;
        if (s.msg == MSG_OPENDS) {
            EXPECT_EQ(kernel->SourceProtocol(), 19);
        }
    }
    EXPECT_FALSE(script_->loaded) << "closing the manager unloads it";
    EXPECT_FALSE(kernel->DSMOpen());
}

TEST_F(TwainKernel, LoadFailuresStopBeforeTheFirstCall) {
    using TLoad = TSourceManagerLibrary::TLoad;
    // Each load failure: OpenDSM fails, nothing reaches the entry point, the state stays 1.
    for (TLoad load : {TLoad::Missing, TLoad::NotLoadable, TLoad::NoEntry}) {
        script_->load = load;
        TestKernel kernel(&form_, script_);
        EXPECT_EQ(kernel.OpenDSM(), TWRC_FAILURE);
        EXPECT_TRUE(script_->calls.empty());
        EXPECT_EQ(kernel.TWAINState(), 1);
    }
}

TEST_F(TwainKernel, AFailedCallKeepsTheStateAndReportsTheConditionCode) {
    auto kernel = KernelAt(3);
    struct Failure {
        int dg;
        TW_UINT16 dat, cap, msg, rc, cc;
    };
    std::vector<Failure> failures;
    kernel->OnFailure = [&](TzalTWAINKernel&, int dg, TW_UINT16 dat, TW_UINT16 cap, TW_UINT16 msg, TW_UINT16 rc,
                            TW_UINT16 cc) { failures.push_back({dg, dat, cap, msg, rc, cc}); };
    // Fails only identity calls; status queries bypass reply, so the condition code still comes
    // back.
    script_->reply = [](TW_UINT16 dat, TW_UINT16, TW_MEMREF) {
        return dat == DAT_IDENTITY ? TWRC_FAILURE : TWRC_SUCCESS;
    };
    EXPECT_EQ(kernel->OpenDS(), TWRC_FAILURE);
    EXPECT_EQ(kernel->TWAINState(), 3);
    EXPECT_FALSE(kernel->DSOpen());
    // A status query follows the failed call, yet ReturnCode still holds the failed call's code.
    EXPECT_EQ(kernel->ReturnCode(), TWRC_FAILURE) << "the status query does not replace the call's code";
    EXPECT_EQ(kernel->ConditionCode(), TWCC_BADVALUE);
    EXPECT_EQ(script_->Count(DAT_STATUS, MSG_GET), 1);
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_EQ(failures[0].dat, DAT_IDENTITY);
    EXPECT_EQ(failures[0].msg, MSG_OPENDS);
    EXPECT_EQ(failures[0].cc, TWCC_BADVALUE);

    // A capability call names its capability to the failure event.
    script_->reply = [](TW_UINT16, TW_UINT16, TW_MEMREF) { return TWRC_FAILURE; };
    // Capability, container type and a null container: the failure event must report ICAP_XFERMECH
    // as its capability.
    TW_CAPABILITY cap{ICAP_XFERMECH, TWON_ONEVALUE, nullptr};
    kernel->CallDSMEntry(&kernel->AppIdentity(), &kernel->SourceIdentity(), DG_CONTROL, DAT_CAPABILITY, MSG_SET, &cap);
    ASSERT_EQ(failures.size(), 2u);
    EXPECT_EQ(failures[1].cap, ICAP_XFERMECH);

    script_->reply = nullptr;
    kernel->OpenDS();
    // The condition code from the earlier failure is cleared by a call that succeeds.
    EXPECT_EQ(kernel->ConditionCode(), 0) << "a successful call clears it";
}

TEST_F(TwainKernel, CheckStatusStillEnablesAndReportsTheSourcesChoice) {
    auto kernel = KernelAt(4);
    // The source forces ShowUI on and answers TWRC_CHECKSTATUS.
    script_->reply = [](TW_UINT16 dat, TW_UINT16 msg, TW_MEMREF data) {
        if (dat == DAT_USERINTERFACE && msg == MSG_ENABLEDS) {
            static_cast<TW_USERINTERFACE*>(data)->ShowUI = 1;
            return TWRC_CHECKSTATUS;
        }
        return TWRC_SUCCESS;
    };
    bool showUI = false;
    // The code passes through, showUI is rewritten to the source's choice, and the source still
    // counts as enabled.
    EXPECT_EQ(kernel->EnableDS(showUI), TWRC_CHECKSTATUS);
    EXPECT_TRUE(showUI);
    EXPECT_TRUE(kernel->DSEnabled());
    EXPECT_EQ(kernel->TWAINState(), 5);
}

TEST_F(TwainKernel, AnExceptionInTheManagerClosesEverythingAndUnloads) {
    auto kernel = KernelAt(4);
    std::vector<TW_UINT16> codes;
    kernel->OnFailure = [&](TzalTWAINKernel&, int, TW_UINT16, TW_UINT16, TW_UINT16, TW_UINT16 rc, TW_UINT16) {
        codes.push_back(rc);
    };
    // The explicit return type lets one lambda both throw and return a code.
    script_->reply = [](TW_UINT16 dat, TW_UINT16, TW_MEMREF) -> TW_UINT16 {
        if (dat == DAT_USERINTERFACE) throw std::runtime_error("source crashed");
        return TWRC_SUCCESS;
    };
    bool showUI = true;
    // A throw from the manager becomes TWRC_EXCEPTION; the kernel then closes down to state 1,
    // unloads, and asks for no status.
    EXPECT_EQ(kernel->EnableDS(showUI), TWRC_EXCEPTION);
    EXPECT_FALSE(kernel->DSMOpen());
    EXPECT_FALSE(kernel->DSOpen());
    EXPECT_FALSE(kernel->DSEnabled());
    EXPECT_EQ(kernel->TWAINState(), 1);
    EXPECT_FALSE(script_->loaded);
    EXPECT_EQ(script_->Count(DAT_STATUS, MSG_GET), 0) << "nothing is asked of a failed manager";
    EXPECT_EQ(codes, std::vector<TW_UINT16>{TWRC_EXCEPTION});
    EXPECT_TRUE(platform::ApplicationOnMessage() == previous_) << "the hook is gone";
}

// The kernel's hook sits in front of the application's handler: messages the source does not take
// reach the application, messages it takes do not, and CloseAll puts the application's handler
// back.
TEST_F(TwainKernel, TheHookChainsToTheApplicationsHandlerAndPutsItBack) {
    AppHandler app;
    const auto appHook = platform::TMessageEvent::Bind<&AppHandler::OnMessage>(&app);
    platform::SetApplicationOnMessage(appHook);
    auto kernel = KernelAt(4);
    EXPECT_FALSE(platform::ApplicationOnMessage() == appHook) << "the kernel sits in front";

    // The source passes on the message: the application sees it.
    script_->reply = [](TW_UINT16, TW_UINT16, TW_MEMREF) { return TWRC_NOTDSEVENT; };
    platform::MSG msg{};
    bool handled = false;
    // Calls whatever handler is installed now, which is the kernel's.
    platform::ApplicationOnMessage()(msg, handled);
    EXPECT_EQ(app.seen, 1);
    EXPECT_EQ(script_->Count(DAT_EVENT, MSG_PROCESSEVENT), 1);

    // The source takes it: the application does not.
    script_->reply = [](TW_UINT16, TW_UINT16, TW_MEMREF) { return TWRC_DSEVENT; };
    handled = false;
    platform::ApplicationOnMessage()(msg, handled);
    EXPECT_TRUE(handled);
    // Still 1: the application was not called for a message the source took.
    EXPECT_EQ(app.seen, 1);

    script_->reply = nullptr;
    kernel->CloseAll();
    EXPECT_TRUE(platform::ApplicationOnMessage() == appHook) << "the application's handler is back";
}

// A handler installed after the kernel's hook stays installed when the manager closes.
TEST_F(TwainKernel, AHandlerInstalledOverTheHookKeepsItsPlace) {
    auto kernel = KernelAt(3);
    AppHandler later;
    const auto laterHook = platform::TMessageEvent::Bind<&AppHandler::OnMessage>(&later);
    platform::SetApplicationOnMessage(laterHook);
    kernel->CloseDSM();
    EXPECT_TRUE(platform::ApplicationOnMessage() == laterHook);
}

// A close request from the source during event processing makes the kernel disable, close the
// source and close the manager, one call each, with menu and close events in that order, and it
// unloads and removes the hook.
TEST_F(TwainKernel, ACloseRequestClosesEverythingInOrder) {
    auto kernel = KernelAt(5);
    std::vector<std::string> events;
    kernel->OnEnableMenus = [&](TzalTWAINKernel&) { events.push_back("EnableMenus"); };
    kernel->OnCloseSource = [&](TzalTWAINKernel&) { events.push_back("CloseSource"); };
    // Every call but the event one succeeds; event processing reports a close request.
    script_->reply = [](TW_UINT16 dat, TW_UINT16, TW_MEMREF data) {
        if (dat != DAT_EVENT) return TWRC_SUCCESS;
        static_cast<TW_EVENT*>(data)->TWMessage = MSG_CLOSEDSREQ;
        return TWRC_DSEVENT;
    };
    platform::MSG msg{};
    bool handled = false;
    kernel->AppMessageHook(msg, handled);
    EXPECT_TRUE(handled);
    EXPECT_EQ(events, (std::vector<std::string>{"EnableMenus", "CloseSource", "EnableMenus"}));
    EXPECT_EQ(kernel->TWAINState(), 1);
    EXPECT_FALSE(script_->loaded);
    EXPECT_TRUE(platform::ApplicationOnMessage() == previous_) << "the hook is removed";
    EXPECT_EQ(script_->Count(DAT_USERINTERFACE, MSG_DISABLEDS), 1);
    EXPECT_EQ(script_->Count(DAT_IDENTITY, MSG_CLOSEDS), 1);
    EXPECT_EQ(script_->Count(DAT_PARENT, MSG_CLOSEDSM), 1);
}

// A ready signal during a transfer must not start a second transfer; after one transfer the state
// is 6, and a device event then reaches DoDeviceEvent.
TEST_F(TwainKernel, AReadySignalDuringATransferWaitsForIt) {
    auto kernel = KernelAt(5);
    kernel->SetAcquireMode(1);
    int ready = 0;
    kernel->OnXferReady = [&](TzalTWAINKernel&) { ++ready; };
    script_->reply = [](TW_UINT16 dat, TW_UINT16, TW_MEMREF data) {
        if (dat != DAT_EVENT) return TWRC_SUCCESS;
        static_cast<TW_EVENT*>(data)->TWMessage = MSG_XFERREADY;
        return TWRC_DSEVENT;
    };
    QObject window;
    platform::MSG msg{platform::WindowHandle(&window), platform::WM_USER + 5, 0, 0};
    // Sends the same ready message again from inside TransferImages.
    kernel->duringTransfer = [&] {
        platform::MSG nested = msg;
        kernel->ProcessSourceMessage(nested);
    };
    EXPECT_TRUE(kernel->ProcessSourceMessage(msg));
    // One transfer and one ready event, though two ready signals arrived.
    EXPECT_EQ(kernel->transfers, 1) << "the nested signal did not start a second transfer";
    EXPECT_EQ(ready, 1);
    EXPECT_EQ(kernel->TWAINState(), 6);

    kernel->duringTransfer = nullptr;
    script_->reply = [](TW_UINT16 dat, TW_UINT16, TW_MEMREF data) {
        if (dat != DAT_EVENT) return TWRC_SUCCESS;
        static_cast<TW_EVENT*>(data)->TWMessage = MSG_DEVICEEVENT;
        return TWRC_DSEVENT;
    };
    kernel->ProcessSourceMessage(msg);
    EXPECT_EQ(kernel->deviceEvents, 1);
}
