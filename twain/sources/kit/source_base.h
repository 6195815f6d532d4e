#pragma once
// What every open source keeps alike: the condition code of its last failed
// call and why it failed (what DAT_STATUS reports), the application's window
// it was enabled with, and its messages to that window, told apart from another open
// source's by a cookie.
#include "platform/window_handles.h"
#include "twain/protocol/status_reason.h"
#include "twain/protocol/twain_constants.h"
#include "twain/protocol/twain_types.h"

#include <cstdint>

namespace source_kit {

class CapabilityStore;

class SourceBase {
public:
    TW_UINT16 Condition() const { return condition_; }

protected:
    // message is the window message the module posts its news with.
    explicit SourceBase(uint32_t message);

    TW_UINT16 Fail(TW_UINT16 condition, TwStatusReason reason = TwStatusReason::None) {
        condition_ = condition;
        reason_ = reason;
        return TWRC_FAILURE;
    }
    TW_UINT16 SeqError() { return Fail(TWCC_SEQERROR); }
    // DAT_STATUS: the last condition and its reason, which are then cleared.
    TW_UINT16 AnswerStatus(TW_MEMREF data);
    // ENABLEDS names the window in the handle field.
    void SetParent(const TW_USERINTERFACE& ui);
    platform::HWND Parent() const { return parent_; }
    bool Post(TW_UINT16 twMessage) const;
    // DAT_EVENT: TWRC_DSEVENT with the posted protocol message in TWMessage
    // for a message of this source, TWRC_NOTDSEVENT (and MSG_NULL) for any
    // other.
    TW_UINT16 Claim(TW_EVENT& event) const;
    // A capability triplet answered by the store, its failure kept.
    TW_UINT16 StoreCall(CapabilityStore& caps, TW_UINT16 msg, TW_CAPABILITY& cap);

private:
    uint32_t message_;
    uintptr_t cookie_;
    TW_UINT16 condition_ = TWCC_SUCCESS;
    TwStatusReason reason_ = TwStatusReason::None;
    platform::HWND parent_ = platform::kNullWindow;
};

}  // namespace source_kit
