/*
 * Builds the global memory blocks that carry capability containers to the application, and reads
 * the blocks it sends back. Each New function sizes its block from the packed record layout, fills
 * it through NewBlock and returns the unlocked handle, or nullptr when allocation fails. ReadItem
 * and WriteItem convert between doubles and the item types. ReadProposed and ReadArray lock the
 * application's block through ReadLock, which refuses any read past the block's reported size, so
 * a short block yields no value instead of a read beyond its end.
 */
#include "twain/sources/kit/container_blocks.h"

#include "twain/protocol/fix32.h"
#include "twain/protocol/twain_constants.h"

#include <cstddef>
#include <cstring>

namespace source_kit {
namespace {

// Copies through memcpy because packed fields sit at 2-byte offsets, such as TW_ONEVALUE.Item at
// offset 2, where a direct 4-byte access could be misaligned.
template <typename T>
T Load(const uint8_t* at) {
    T value;
    std::memcpy(&value, at, sizeof value);
    return value;
}

template <typename T>
void Store(uint8_t* at, T value) {
    std::memcpy(at, &value, sizeof value);
}

// A block of bytes filled by fill, or nullptr.
template <typename Fill>
platform::HGLOBAL NewBlock(uint64_t bytes, Fill fill) {
    // The fill callback gets the locked bytes, and the block is unlocked again before its handle
    // is returned.
    platform::HGLOBAL block = platform::GlobalAlloc(platform::GHND, bytes);
    if (!block) return nullptr;
    fill(static_cast<uint8_t*>(platform::GlobalLock(block)));
    platform::GlobalUnlock(block);
    return block;
}

// Locks a block from the application for reading when it holds at least
// `need` bytes; unlocks on destruction.
class ReadLock {
public:
    // A block whose reported size is 0 is never locked, so Data always gives nullptr for it.
    explicit ReadLock(TW_HANDLE block) : block_(block), size_(platform::GlobalSize(block)) {
        if (size_) data_ = static_cast<const uint8_t*>(platform::GlobalLock(block));
    }
    ~ReadLock() {
        if (data_) platform::GlobalUnlock(block_);
    }
    ReadLock(const ReadLock&) = delete;
    ReadLock& operator=(const ReadLock&) = delete;
    // Gives the start of the block, not of the needed bytes, and only when the first `need` bytes
    // all lie inside it.
    const uint8_t* Data(uint64_t need) const { return data_ && need <= size_ ? data_ : nullptr; }

private:
    TW_HANDLE block_;
    uint64_t size_;
    const uint8_t* data_ = nullptr;
};

}  // namespace

// Item types without a case, TWTY_FRAME among them, read as 0; frames are read separately by the
// callers.
double ReadItem(TW_UINT16 itemType, const uint8_t* at) {
    switch (itemType) {
    case TWTY_INT8: return Load<int8_t>(at);
    case TWTY_UINT8: return Load<uint8_t>(at);
    case TWTY_INT16: return Load<int16_t>(at);
    case TWTY_UINT16: case TWTY_BOOL: return Load<uint16_t>(at);
    case TWTY_INT32: return Load<int32_t>(at);
    case TWTY_UINT32: return Load<uint32_t>(at);
    case TWTY_FIX32: return FIX32ToFloat(Load<TW_FIX32>(at));
    default: return 0;
    }
}

// Integer types drop fractions toward zero, so 118.1 written as TWTY_UINT16 becomes 118. Types
// without a case write nothing.
void WriteItem(TW_UINT16 itemType, double value, uint8_t* at) {
    switch (itemType) {
    case TWTY_INT8: Store(at, int8_t(value)); break;
    case TWTY_UINT8: Store(at, uint8_t(value)); break;
    case TWTY_INT16: Store(at, int16_t(value)); break;
    case TWTY_UINT16: case TWTY_BOOL: Store(at, uint16_t(value)); break;
    case TWTY_INT32: Store(at, int32_t(value)); break;
    case TWTY_UINT32: Store(at, uint32_t(value)); break;
    case TWTY_FIX32: Store(at, FloatToFIX32(value)); break;
    default: break;
    }
}

platform::HGLOBAL NewOneValue(TW_UINT16 itemType, double value) {
    // The item field holds four bytes; smaller items sit at its start.
    return NewBlock(sizeof(TW_ONEVALUE), [&](uint8_t* p) {
        Store(p, itemType);
        WriteItem(itemType, value, p + offsetof(TW_ONEVALUE, Item));
    });
}

platform::HGLOBAL NewFrameOneValue(const TW_FRAME& frame) {
    // A frame is 16 bytes, too wide for the 4-byte item field, so the block takes 2 + 16 = 18
    // bytes rather than sizeof(TW_ONEVALUE).
    return NewBlock(offsetof(TW_ONEVALUE, Item) + sizeof(TW_FRAME), [&](uint8_t* p) {
        Store(p, TWTY_FRAME);
        Store(p + offsetof(TW_ONEVALUE, Item), frame);
    });
}

platform::HGLOBAL NewEnumeration(TW_UINT16 itemType, const std::vector<double>& items, uint32_t current,
                                 uint32_t defaultIndex) {
    // The block is the 14-byte header plus one item size per item, computed in 64 bits; three
    // UINT16 items make 14 + 3 * 2 = 20 bytes.
    const uint32_t size = TwainItemSize(itemType);
    return NewBlock(offsetof(TW_ENUMERATION, ItemList) + uint64_t(size) * items.size(), [&](uint8_t* p) {
        Store(p, itemType);
        Store(p + offsetof(TW_ENUMERATION, NumItems), uint32_t(items.size()));
        Store(p + offsetof(TW_ENUMERATION, CurrentIndex), current);
        Store(p + offsetof(TW_ENUMERATION, DefaultIndex), defaultIndex);
        for (size_t i = 0; i < items.size(); ++i)
            WriteItem(itemType, items[i], p + offsetof(TW_ENUMERATION, ItemList) + i * size);
    });
}

platform::HGLOBAL NewFrameEnumeration(const TW_FRAME& frame) {
    // One frame follows the 14-byte header, so the block is 30 bytes with NumItems 1.
    return NewBlock(offsetof(TW_ENUMERATION, ItemList) + sizeof(TW_FRAME), [&](uint8_t* p) {
        Store(p, TWTY_FRAME);
        Store(p + offsetof(TW_ENUMERATION, NumItems), uint32_t(1));
        Store(p + offsetof(TW_ENUMERATION, ItemList), frame);
    });
}

platform::HGLOBAL NewRange(TW_UINT16 itemType, double min, double max, double step, double defaultValue,
                           double current) {
    // Range fields are four bytes wide whatever the item type.
    return NewBlock(sizeof(TW_RANGE), [&](uint8_t* p) {
        Store(p, itemType);
        WriteItem(itemType, min, p + offsetof(TW_RANGE, MinValue));
        WriteItem(itemType, max, p + offsetof(TW_RANGE, MaxValue));
        WriteItem(itemType, step, p + offsetof(TW_RANGE, StepSize));
        WriteItem(itemType, defaultValue, p + offsetof(TW_RANGE, DefaultValue));
        WriteItem(itemType, current, p + offsetof(TW_RANGE, CurrentValue));
    });
}

platform::HGLOBAL NewArray(TW_UINT16 itemType, const std::vector<double>& items) {
    const uint32_t size = TwainItemSize(itemType);
    // A 6-byte header precedes the items, so two UINT32 items need 6 + 8 = 14 bytes.
    return NewBlock(offsetof(TW_ARRAY, ItemList) + uint64_t(size) * items.size(), [&](uint8_t* p) {
        Store(p, itemType);
        Store(p + offsetof(TW_ARRAY, NumItems), uint32_t(items.size()));
        for (size_t i = 0; i < items.size(); ++i)
            WriteItem(itemType, items[i], p + offsetof(TW_ARRAY, ItemList) + i * size);
    });
}

std::optional<ProposedValue> ReadProposed(const TW_CAPABILITY& cap) {
    ReadLock lock(cap.hContainer);
    // The block must hold at least the 2-byte item type. A type with no known item size ends the
    // read.
    const uint8_t* p = lock.Data(2);
    if (!p) return std::nullopt;
    ProposedValue proposed;
    proposed.itemType = Load<TW_UINT16>(p);
    const uint32_t size = TwainItemSize(proposed.itemType);
    if (size == 0) return std::nullopt;
    // Reads one item at offset from the block's start after checking that the block reaches offset
    // + size bytes. A frame is copied whole; any other type is converted to double.
    auto item = [&](size_t offset) -> bool {
        const uint8_t* at = lock.Data(offset + size);
        if (!at) return false;
        if (proposed.itemType == TWTY_FRAME)
            proposed.frame = Load<TW_FRAME>(at + offset);
        else
            proposed.value = ReadItem(proposed.itemType, at + offset);
        return true;
    };
    switch (cap.ConType) {
    case TWON_ONEVALUE:
        if (item(offsetof(TW_ONEVALUE, Item))) return proposed;
        break;
    // Only the enumeration's current item is taken. With UINT16 items and CurrentIndex 2 it lies
    // at 14 + 2 * 2 = 18, so the block must hold 20 bytes. An index at or past NumItems fails.
    case TWON_ENUMERATION: {
        const uint8_t* head = lock.Data(offsetof(TW_ENUMERATION, ItemList));
        if (!head) break;
        const uint32_t count = Load<uint32_t>(head + offsetof(TW_ENUMERATION, NumItems));
        const uint32_t current = Load<uint32_t>(head + offsetof(TW_ENUMERATION, CurrentIndex));
        if (current < count && item(offsetof(TW_ENUMERATION, ItemList) + uint64_t(current) * size)) return proposed;
        break;
    }
    case TWON_RANGE:
        // Range fields are four bytes wide, so larger item types such as a frame are refused; only
        // CurrentValue is read.
        if (size <= 4 && item(offsetof(TW_RANGE, CurrentValue))) return proposed;
        break;
    // Arrays and any other container type give no proposed value.
    default: break;
    }
    return std::nullopt;
}

std::optional<std::pair<TW_UINT16, std::vector<double>>> ReadArray(const TW_CAPABILITY& cap) {
    // Only TWON_ARRAY containers are read, and only with items of 1 to 4 bytes.
    if (cap.ConType != TWON_ARRAY) return std::nullopt;
    ReadLock lock(cap.hContainer);
    const uint8_t* head = lock.Data(offsetof(TW_ARRAY, ItemList));
    if (!head) return std::nullopt;
    const TW_UINT16 type = Load<TW_UINT16>(head);
    const uint32_t size = TwainItemSize(type);
    // The count is widened to 64 bits so count * size cannot wrap, and the whole item list must
    // lie inside the block: three UINT16 items need 6 + 6 = 12 bytes.
    const uint64_t count = Load<uint32_t>(head + offsetof(TW_ARRAY, NumItems));
    if (size == 0 || size > 4) return std::nullopt;
    const uint8_t* p = lock.Data(offsetof(TW_ARRAY, ItemList) + count * size);
    if (!p) return std::nullopt;
    std::vector<double> items;
    for (uint64_t i = 0; i < count; ++i) items.push_back(ReadItem(type, p + offsetof(TW_ARRAY, ItemList) + i * size));
    return std::make_pair(type, items);
}

}  // namespace source_kit
