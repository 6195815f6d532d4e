#pragma once
// What the tests of the capability layer and the component share: a source
// manager in the process with the virtual scanner added to it, which
// records what the application sends and can be told to change a call on
// its way to the source (for misbehaviour the scanner has no switch for),
// and a fixture that gives each test a fresh settings home, an empty
// source folder and a window, and checks that every global block was freed.
#include "common/scratch_home.h"
#include "platform/global_memory.h"
#include "platform/message_hook.h"
#include "tests/twain/dsm_test_support.h"
#include "twain/app/source_manager_library.h"
#include "twain/data/twn_container.h"
#include "twain/data/twn_container_block.h"
#include "twain/dsm/source_manager.h"
#include "twain/sources/virtual/fault_switches.h"
#include "twain/sources/virtual/forget_settings.h"
#include "twain/sources/virtual/virtual_entry.h"
#include "twain/sources/virtual/virtual_source.h"

#include <QCoreApplication>
#include <QObject>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <vector>

namespace intftest {

inline constexpr char kFlatbed[] = "Virtual Flatbed";  // protocol 1.9
inline constexpr char kFeeder[] = "Virtual Sheet Feeder";  // protocol 1.8

struct SentCall {
    TW_UINT16 dat;
    TW_UINT16 msg;
    TW_UINT16 cap;  // for DAT_CAPABILITY
    std::optional<TTwnContainer> container;  // what a MSG_SET carried
};

// The record a test reads after the component has let go of its manager.
struct ManagerLog {
    std::vector<SentCall> calls;
    // Called before a call goes on; returning a code answers it instead.
    std::function<std::optional<TW_UINT16>(TW_UINT16 dat, TW_UINT16 msg, TW_MEMREF data)> intercept;

    int Count(TW_UINT16 dat, TW_UINT16 msg) const {
        int n = 0;
        for (const SentCall& c : calls) n += c.dat == dat && c.msg == msg;
        return n;
    }
    int CountCap(TW_UINT16 cap) const {
        int n = 0;
        for (const SentCall& c : calls) n += c.dat == DAT_CAPABILITY && c.cap == cap;
        return n;
    }
    // The last container set for cap; nullptr when none was sent.
    const TTwnContainer* LastSet(TW_UINT16 cap) const {
        for (auto it = calls.rbegin(); it != calls.rend(); ++it)
            if (it->dat == DAT_CAPABILITY && it->msg == MSG_SET && it->cap == cap && it->container)
                return &*it->container;
        return nullptr;
    }
};

class VirtualManager final : public TSourceManagerLibrary {
public:
    // Without the virtual scanner the manager lists the source folder's
    // modules alone, as on a machine where that scanner is gone. other: the
    // entry of a further module the program adds, when given.
    explicit VirtualManager(std::shared_ptr<ManagerLog> log, bool withVirtualScanner = true,
                            DSENTRYTOPROC other = nullptr)
        : log_(std::move(log)), other_(other) {
        if (withVirtualScanner) manager_.AddSource(nullptr, &virtual_scanner::EntryTo, "builtin:virtual");
        if (other_) manager_.AddSource(nullptr, other_, "builtin:other");
    }
    ~VirtualManager() override {
        if (other_) manager_.RemoveSource(nullptr, other_);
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
        SentCall call{dat, msg, 0, std::nullopt};
        if (dat == DAT_CAPABILITY && data) {
            const auto* cap = static_cast<const TW_CAPABILITY*>(data);
            call.cap = cap->Cap;
            TTwnContainer sent;
            if (msg == MSG_SET && TwnContainerFromBlock(sent, cap->Cap, cap->ConType, cap->hContainer))
                call.container = sent;
        }
        log_->calls.push_back(std::move(call));
        if (log_->intercept)
            if (const auto answer = log_->intercept(dat, msg, data)) return *answer;
        return manager_.Entry(origin, dest, dg, dat, msg, data);
    }

private:
    std::shared_ptr<ManagerLog> log_;
    DSENTRYTOPROC other_;
    dsm::SourceManager manager_;
    bool loaded_ = false;
};

// A fresh home, no source modules but the virtual scanner at its defaults
// (nothing kept from an earlier test's opening in the same process), the
// fault switches off, the message hook put back and no global block left
// over.
class VirtualScannerTest : public ::testing::Test {
protected:
    void SetUp() override {
        virtual_scanner::ForgetKeptSettings();
        virtual_scanner::Faults() = virtual_scanner::FaultSwitches{};
        hook_ = platform::ApplicationOnMessage();
        blocks_ = platform::LiveGlobalCount();
    }
    void TearDown() override {
        virtual_scanner::Faults() = virtual_scanner::FaultSwitches{};
        platform::SetApplicationOnMessage(hook_);
        EXPECT_EQ(platform::LiveGlobalCount(), blocks_) << "a global block was left behind";
    }
    std::unique_ptr<TSourceManagerLibrary> Manager(DSENTRYTOPROC other = nullptr) {
        return std::make_unique<VirtualManager>(log_, withVirtualScanner_, other);
    }
    // Delivers what sources posted to the window, through the message hook.
    static void Pump() { QCoreApplication::sendPostedEvents(); }

    testsupport::ScratchHome home_;
    dsmtest::SourceFolder folder_;
    QObject window_;
    std::shared_ptr<ManagerLog> log_ = std::make_shared<ManagerLog>();
    // Whether the managers made from here on list the virtual scanner.
    bool withVirtualScanner_ = true;

private:
    platform::TMessageEvent hook_;
    size_t blocks_ = 0;
};

// Rewrites the one value a MSG_SET of cap carries, as a source that takes
// every request for something else would.
inline std::function<std::optional<TW_UINT16>(TW_UINT16, TW_UINT16, TW_MEMREF)> AnswerSetWith(TW_UINT16 cap,
                                                                                             TW_UINT16 value) {
    return [cap, value](TW_UINT16 dat, TW_UINT16 msg, TW_MEMREF data) -> std::optional<TW_UINT16> {
        auto* capability = static_cast<TW_CAPABILITY*>(data);
        if (dat != DAT_CAPABILITY || msg != MSG_SET || capability->Cap != cap ||
            capability->ConType != TWON_ONEVALUE)
            return std::nullopt;
        auto* one = static_cast<TW_ONEVALUE*>(platform::GlobalLock(capability->hContainer));
        if (one) {
            std::memcpy(&one->Item, &value, sizeof value);
            platform::GlobalUnlock(capability->hContainer);
        }
        return std::nullopt;
    };
}

}  // namespace intftest
