#pragma once
// Container items in the component's local copies: every item sits in a slot
// of max(published size, 4) bytes, small integers widened to 32 bits, so one
// slot reads the same whatever the item type. Items of the two wide string
// types are not kept: their slot holds -1.
#include "twain/data/twn_value.h"
#include "twain/protocol/twain_types.h"

#include <cstdint>

// The slot size of an item type in a local copy.
uint32_t TwnSlotSize(TW_UINT16 itemType);

// True for the item types whose items a local copy holds in full.
bool TwnItemKept(TW_UINT16 itemType);

// The value of the item in slot: integers of their own sign, Booleans,
// fixed-point numbers as reals, texts up to the first zero (never past the
// slot); -1 for frames, the wide string types and unknown types.
TTwnValue TwnSlotToValue(TW_UINT16 itemType, const uint8_t* slot);

// Writes value into slot: the integer for integer types, 1 or 0 for
// Booleans, the fixed-point form of the real, the text cut to the type's
// capacity less the closing zero; 0 for any other type.
void TwnValueToSlot(TW_UINT16 itemType, const TTwnValue& value, uint8_t* slot);

// An item at its published size into a slot (sign or zero extended; frames
// and texts copied, texts always closed with a zero) and back.
void TwnWidenItem(TW_UINT16 itemType, const uint8_t* published, uint8_t* slot);
void TwnNarrowItem(TW_UINT16 itemType, const uint8_t* slot, uint8_t* published);
