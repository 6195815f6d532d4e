#pragma once
// Why a call of one of this kit's sources failed, beyond its condition code.
// TWAIN 1.9 has no condition code for an open cover, a busy scanner, an
// empty glass, a scan cancelled at the scanner or one that stopped answering, and a general failure says nothing of why. The kit's sources
// put the reason in the second field of TW_STATUS, which other sources leave
// zero; it is tagged in its high byte, so that no stray value of another
// source reads as a reason. The condition code stays what it is.
#include "twain/protocol/twain_types.h"

enum class TwStatusReason : TW_UINT16 {
    None = 0,
    CoverOpen,
    DeviceBusy,
    AccessDenied,
    SettingsRefused,
    NoPaperInFeeder,
    NoDocument,
    ConnectionFailed,
    CancelledAtScanner,
    NotAnswering,
};

inline constexpr TW_UINT16 kStatusReasonTag = 0x5200;
inline constexpr TW_UINT16 kLastStatusReason = TW_UINT16(TwStatusReason::NotAnswering);

// TW_STATUS's second field for a reason, and the reason a field holds.
constexpr TW_UINT16 StatusReasonField(TwStatusReason reason) {
    return reason == TwStatusReason::None ? TW_UINT16(0) : TW_UINT16(kStatusReasonTag | TW_UINT16(reason));
}
constexpr TwStatusReason StatusReasonOf(TW_UINT16 field) {
    const TW_UINT16 value = field & 0xff;
    if ((field & 0xff00) != kStatusReasonTag || value == 0 || value > kLastStatusReason) return TwStatusReason::None;
    return TwStatusReason(value);
}
