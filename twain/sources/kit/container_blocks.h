#pragma once
// Capability containers as global blocks: made for the application's MSG_GET
// family, and read back from the blocks it hands to MSG_SET. A block from
// the application is checked against its size before any item is read.
#include "platform/global_memory.h"
#include "twain/protocol/twain_types.h"

#include <optional>
#include <vector>

namespace source_kit {

// Items are carried as doubles; FIX32 items convert, integer items truncate.
double ReadItem(TW_UINT16 itemType, const uint8_t* at);
void WriteItem(TW_UINT16 itemType, double value, uint8_t* at);

// nullptr when memory runs out.
platform::HGLOBAL NewOneValue(TW_UINT16 itemType, double value);
platform::HGLOBAL NewFrameOneValue(const TW_FRAME& frame);
platform::HGLOBAL NewEnumeration(TW_UINT16 itemType, const std::vector<double>& items, uint32_t current,
                                 uint32_t defaultIndex);
platform::HGLOBAL NewFrameEnumeration(const TW_FRAME& frame);
platform::HGLOBAL NewRange(TW_UINT16 itemType, double min, double max, double step, double defaultValue,
                           double current);
platform::HGLOBAL NewArray(TW_UINT16 itemType, const std::vector<double>& items);

// The value a MSG_SET container proposes: a one-value's item, an
// enumeration's current item, a range's current value. Empty for an
// unreadable block or kind.
struct ProposedValue {
    TW_UINT16 itemType = 0;
    double value = 0;
    TW_FRAME frame{};  // when itemType is TWTY_FRAME
};
std::optional<ProposedValue> ReadProposed(const TW_CAPABILITY& cap);
// The items of an array container; empty optional when unreadable.
std::optional<std::pair<TW_UINT16, std::vector<double>>> ReadArray(const TW_CAPABILITY& cap);

}  // namespace source_kit
