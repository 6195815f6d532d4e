/*
 * A table of calls, each with the states 4 to 7 that allow it, and a checker that runs every entry
 * in each of those states on a freshly prepared source. StateSteps builds the table for one source
 * type; each step drives its call through a SourceDriver. CheckEachTripletInEachState calls
 * bringTo before each call and drop after it, so no call sees what an earlier one changed. A call
 * counts as refused only when it fails and the condition is TWCC_SEQERROR; any other result counts
 * as allowed, even a failure.
 */
#pragma once
// The protocol's order, the same for every source: each triplet is tried in
// each of the states 4 to 7, and those not allowed there fail with
// TWCC_SEQERROR and change nothing.
#include "platform/global_memory.h"
#include "tests/twain/source_driver.h"

#include <functional>
#include <gtest/gtest.h>
#include <set>
#include <string>
#include <vector>

namespace sourcetest {

template <typename Source>
struct StateStep {
    std::string name;
    // States in which the call must not be refused; outside them it must fail with TWCC_SEQERROR.
    std::set<int> allowed;
    std::function<TW_UINT16(SourceDriver<Source>&)> call;
};

template <typename Source>
std::vector<StateStep<Source>> StateSteps() {
    using Driver = SourceDriver<Source>;
    // If the source handed back a DIB handle it is freed here, so allowed runs do not leak blocks.
    auto nativeTransfer = [](Driver& t) {
        TW_HANDLE dib = nullptr;
        const TW_UINT16 rc = t.Call(DG_IMAGE, DAT_IMAGENATIVEXFER, MSG_GET, &dib);
        if (dib) platform::GlobalFree(dib);
        return rc;
    };
    auto memoryTransfer = [](Driver& t) {
        // A 64 KiB buffer that the application owns; the vector lives until the call returns.
        std::vector<uint8_t> buffer(1 << 16);
        TW_IMAGEMEMXFER strip{};
        strip.Memory = TW_MEMORY{TWMF_APPOWNS | TWMF_POINTER, TW_UINT32(buffer.size()), buffer.data()};
        return t.Call(DG_IMAGE, DAT_IMAGEMEMXFER, MSG_GET, &strip);
    };
    // Returns one step per PENDINGXFERS message, each with its own empty TW_PENDINGXFERS.
    auto pending = [](TW_UINT16 msg) {
        return [msg](Driver& t) {
            TW_PENDINGXFERS p{};
            return t.Call(DG_CONTROL, DAT_PENDINGXFERS, msg, &p);
        };
    };
    auto resetCapability = [](TW_UINT16 msg) {
        return [msg](Driver& t) {
            // Sent with no container; if the source fills one in, the step frees it.
            TW_CAPABILITY cap{ICAP_PIXELTYPE, 0, nullptr};
            const TW_UINT16 rc = t.Cap(msg, cap);
            if (cap.hContainer) platform::GlobalFree(cap.hContainer);
            return rc;
        };
    };
    return {
        {"SET a capability", {4}, [](Driver& t) { return t.SetOne(CAP_XFERCOUNT, TWTY_INT16, 1); }},
        {"RESET a capability", {4}, resetCapability(MSG_RESET)},
        {"RESETALL", {4}, resetCapability(MSG_RESETALL)},
        {"SET the image layout", {4}, [](Driver& t) {
             TW_IMAGELAYOUT layout{};
             layout.Frame.Right.Whole = 1;
             layout.Frame.Bottom.Whole = 1;
             return t.Call(DG_IMAGE, DAT_IMAGELAYOUT, MSG_SET, &layout);
         }},
        {"ENABLEDS", {4}, [](Driver& t) { return t.Enable(false); }},
        {"DISABLEDS", {5}, [](Driver& t) { return t.Disable(); }},
        {"CLOSEDS", {4}, [](Driver& t) { return t.Target().Close(); }},
        {"IMAGEINFO", {6, 7}, [](Driver& t) {
             TW_IMAGEINFO info{};
             return t.Call(DG_IMAGE, DAT_IMAGEINFO, MSG_GET, &info);
         }},
        {"native transfer", {6}, nativeTransfer},
        {"memory transfer", {6}, memoryTransfer},
        {"ENDXFER", {6, 7}, pending(MSG_ENDXFER)},
        {"RESET pending transfers", {6}, pending(MSG_RESET)},
        {"GET pending transfers", {4, 5, 6, 7}, pending(MSG_GET)},
    };
}

// bringTo(state) opens a fresh source and brings it to state; drop()
// closes it whatever its state.
template <typename Source>
void CheckEachTripletInEachState(SourceDriver<Source>& driver, const std::function<void(int)>& bringTo,
                                 const std::function<void()>& drop) {
    for (const StateStep<Source>& step : StateSteps<Source>()) {
        for (int state = 4; state <= 7; ++state) {
            SCOPED_TRACE(step.name + " in state " + std::to_string(state));
            bringTo(state);
            // Stops when bringTo hit an ASSERT failure, so no step runs on a source in the wrong
            // state.
            if (::testing::Test::HasFatalFailure()) return;
            const TW_UINT16 rc = step.call(driver);
            // A failure with any other condition counts as allowed, since the call got past the
            // state check.
            const bool refused = rc == TWRC_FAILURE && driver.Condition() == TWCC_SEQERROR;
            EXPECT_EQ(refused, !step.allowed.count(state)) << "rc " << rc;
            if (refused) {
                // A refused call must leave the source in the state it was in.
                EXPECT_EQ(driver.Target().State(), state);
            }
            // Runs whether or not the expectations held, so the next state starts from a closed
            // source.
            drop();
        }
    }
}

}  // namespace sourcetest
