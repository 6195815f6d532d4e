/*
 * Converts single items between their published TWAIN size, the widened slots of the local copies,
 * and TTwnValue. Widening and narrowing move raw bytes between a block and a slot. The
 * slot-to-value and value-to-slot functions read and write slots by item type, with text types
 * handled apart from the fixed-size ones.
 */
#include "twain/data/twn_items.h"

#include "twain/protocol/fix32.h"
#include "twain/protocol/twain_constants.h"

#include <algorithm>
#include <cstring>

namespace {

// Slots are read and written through memcpy, so a slot needs no alignment.
int32_t ReadSlot32(const uint8_t* slot) {
    int32_t v;
    std::memcpy(&v, slot, 4);
    return v;
}

void WriteSlot32(uint8_t* slot, int32_t v) { std::memcpy(slot, &v, 4); }

// Relies on the narrow text types being numbered in one run, from TWTY_STR32 to TWTY_STR255.
bool IsTextType(TW_UINT16 itemType) { return itemType >= TWTY_STR32 && itemType <= TWTY_STR255; }

}  // namespace

bool TwnItemKept(TW_UINT16 itemType) { return itemType <= TWTY_STR255; }

// Example: TWTY_UINT8 publishes 1 byte and gets a 4-byte slot. A type that is not kept also gets 4
// bytes, to hold its -1.
uint32_t TwnSlotSize(TW_UINT16 itemType) {
    if (!TwnItemKept(itemType)) return 4;
    return std::max<uint32_t>(TwainItemSize(itemType), 4);
}

TTwnValue TwnSlotToValue(TW_UINT16 itemType, const uint8_t* slot) {
    switch (itemType) {
    case TWTY_INT8: case TWTY_INT16: case TWTY_INT32: case TWTY_UINT8: case TWTY_UINT16:
        return TTwnValue(int64_t(ReadSlot32(slot)));
    case TWTY_UINT32:
        // Read as unsigned so that a slot holding 0xFFFFFFFF gives 4294967295, not -1. The smaller
        // unsigned types were zero extended when widened, so the signed read above already gives
        // their right value.
        return TTwnValue(uint32_t(ReadSlot32(slot)));
    case TWTY_BOOL:
        return TTwnValue(ReadSlot32(slot) != 0);
    case TWTY_FIX32: {
        TW_FIX32 fix;
        std::memcpy(&fix, slot, sizeof fix);
        return TTwnValue(FIX32ToFloat(fix));
    }
    default:
        break;
    }
    if (IsTextType(itemType)) {
        const char* text = reinterpret_cast<const char*>(slot);
        return TTwnValue(std::string(text, strnlen(text, TwnSlotSize(itemType))));
    }
    return TTwnValue(-1);
}

void TwnValueToSlot(TW_UINT16 itemType, const TTwnValue& value, uint8_t* slot) {
    const uint32_t size = TwnSlotSize(itemType);
    switch (itemType) {
    case TWTY_INT8: case TWTY_INT16: case TWTY_INT32: case TWTY_UINT8: case TWTY_UINT16: case TWTY_UINT32:
        WriteSlot32(slot, int32_t(uint32_t(value.ToInteger())));
        return;
    case TWTY_BOOL:
        WriteSlot32(slot, value.ToBool() ? 1 : 0);
        return;
    case TWTY_FIX32: {
        const TW_FIX32 fix = FloatToFIX32(value.ToReal());
        std::memcpy(slot, &fix, sizeof fix);
        return;
    }
    default:
        break;
    }
    if (IsTextType(itemType)) {
        const std::string text = value.ToText();
        // The slot is cleared first and the text cut to size - 1 bytes, so the last byte stays
        // zero and no part of an earlier, longer text shows through.
        const size_t length = std::min<size_t>(text.size(), size - 1);
        std::memset(slot, 0, size);
        std::memcpy(slot, text.data(), length);
        return;
    }
    // Frames are written through their frame view; other types hold 0.
    if (itemType != TWTY_FRAME) WriteSlot32(slot, 0);
}

void TwnWidenItem(TW_UINT16 itemType, const uint8_t* published, uint8_t* slot) {
    switch (itemType) {
    // The cast sign extends: byte 0xFF gives -1 here but 255 as TWTY_UINT8.
    case TWTY_INT8: WriteSlot32(slot, int8_t(published[0])); return;
    case TWTY_UINT8: WriteSlot32(slot, published[0]); return;
    // A Boolean is read as a 16-bit signed item and widened like TWTY_INT16.
    case TWTY_INT16: case TWTY_BOOL: {
        int16_t v;
        std::memcpy(&v, published, 2);
        WriteSlot32(slot, v);
        return;
    }
    case TWTY_UINT16: {
        uint16_t v;
        std::memcpy(&v, published, 2);
        WriteSlot32(slot, v);
        return;
    }
    case TWTY_INT32: case TWTY_UINT32: case TWTY_FIX32: std::memcpy(slot, published, 4); return;
    // A frame is copied whole, with no widening.
    case TWTY_FRAME: std::memcpy(slot, published, sizeof(TW_FRAME)); return;
    default: break;
    }
    if (IsTextType(itemType)) {
        const uint32_t size = TwainItemSize(itemType);
        std::memcpy(slot, published, size);
        // A source that fills the field to the end leaves no terminator.
        slot[size - 1] = 0;
        return;
    }
    WriteSlot32(slot, -1);
}

void TwnNarrowItem(TW_UINT16 itemType, const uint8_t* slot, uint8_t* published) {
    // Callers give types that are not kept a published size of 0, so nothing is written for them.
    if (!TwnItemKept(itemType)) return;
    const uint32_t size = TwainItemSize(itemType);
    // Slots are little-endian and widened, so the published item is the
    // slot's first bytes.
    std::memcpy(published, slot, size);
}
