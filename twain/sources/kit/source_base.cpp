/*
 * Holds the state each open source shares: the last failure's condition and reason for DAT_STATUS,
 * the application's window from ENABLEDS, and a cookie that pairs posted messages with this
 * source. Post and Claim are the two ends of one message, with the cookie travelling in wParam and
 * the protocol message in lParam.
 */
#include "twain/sources/kit/source_base.h"

#include "twain/sources/kit/capability_store.h"
#include "twain/sources/kit/source_window.h"

namespace source_kit {

SourceBase::SourceBase(uint32_t message) : message_(message), cookie_(NextSourceCookie()) {}

TW_UINT16 SourceBase::AnswerStatus(TW_MEMREF data) {
    if (!data) return TWRC_FAILURE;
    *static_cast<TW_STATUS*>(data) = TW_STATUS{condition_, StatusReasonField(reason_)};
    // The status is cleared after it is reported, so a second DAT_STATUS in a row reads success.
    condition_ = TWCC_SUCCESS;
    reason_ = TwStatusReason::None;
    return TWRC_SUCCESS;
}

void SourceBase::SetParent(const TW_USERINTERFACE& ui) {
    parent_ = platform::HWND(reinterpret_cast<uintptr_t>(ui.hParent));
}

bool SourceBase::Post(TW_UINT16 twMessage) const {
    return platform::PostMessage(parent_, message_, cookie_, twMessage);
}

TW_UINT16 SourceBase::Claim(TW_EVENT& event) const {
    const auto* msg = static_cast<const platform::MSG*>(event.pEvent);
    event.TWMessage = MSG_NULL;
    // Both the window message and the cookie must match, so another source's post of the same
    // message is left alone.
    if (!msg || msg->message != message_ || msg->wParam != cookie_) return TWRC_NOTDSEVENT;
    event.TWMessage = TW_UINT16(msg->lParam);
    return TWRC_DSEVENT;
}

TW_UINT16 SourceBase::StoreCall(CapabilityStore& caps, TW_UINT16 msg, TW_CAPABILITY& cap) {
    TW_UINT16 condition = TWCC_SUCCESS;
    const TW_UINT16 rc = caps.Handle(msg, cap, condition);
    // Only failures are recorded; other codes pass through and leave the last condition untouched.
    return rc == TWRC_FAILURE ? Fail(condition) : rc;
}

}  // namespace source_kit
