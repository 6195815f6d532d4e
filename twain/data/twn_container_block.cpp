/*
 * Converts between a container's local copies and the TWAIN memory blocks of its four container
 * layouts. Reading locks the block through a scoped view, checks the size against the header and
 * item count, widens each item into a slot and passes the result to the container through SetData.
 * Writing allocates a locked block, puts the header fields at their fixed offsets, narrows each
 * slot back to its published size, and unlocks the block before returning its handle.
 */
#include "twain/data/twn_container_block.h"

#include "twain/data/twn_items.h"

#include <algorithm>
#include <cstring>

namespace {

// The array header is a 2-byte item type and a 4-byte count (2 + 4 = 6); the enumeration adds two
// 4-byte indexes at offsets 6 and 10 (6 + 4 + 4 = 14).
constexpr uint32_t kListHeader = 6;         // ItemType, NumItems
constexpr uint32_t kEnumerationHeader = 14;  // ... CurrentIndex, DefaultIndex

// Block fields sit at offsets such as 2 and 6, which are not aligned for 32-bit access, so values
// are copied with memcpy rather than read through a cast pointer.
template <typename T>
T ReadAt(const uint8_t* p, size_t offset) {
    T v;
    std::memcpy(&v, p + offset, sizeof v);
    return v;
}

template <typename T>
void WriteAt(uint8_t* p, size_t offset, T v) {
    std::memcpy(p + offset, &v, sizeof v);
}

// Locks a block for the life of the view and unlocks it after.
class LockedBlock {
public:
    // The size is only asked for a block that locked. A dead block gives a null view of size 0,
    // which callers test before reading. Copying is deleted so each lock is undone exactly once.
    explicit LockedBlock(platform::HGLOBAL block)
        : block_(block), data_(static_cast<uint8_t*>(platform::GlobalLock(block))),
          size_(data_ ? platform::GlobalSize(block) : 0) {}
    ~LockedBlock() {
        if (data_) platform::GlobalUnlock(block_);
    }
    LockedBlock(const LockedBlock&) = delete;
    LockedBlock& operator=(const LockedBlock&) = delete;
    uint8_t* data() const { return data_; }
    uint64_t size() const { return size_; }

private:
    platform::HGLOBAL block_;
    uint8_t* data_;
    uint64_t size_;
};

// Items of unknown size are still bounded by one byte each, so a count can
// never point past the block.
uint32_t BoundingItemSize(TW_UINT16 itemType) { return std::max<uint32_t>(TwainItemSize(itemType), 1); }

// Gives nullopt when the block cannot hold the header, or when the count, at no less than one byte
// an item, would reach past the block's end.
std::optional<TTwnItemList> ReadItems(const LockedBlock& block, TW_UINT16 itemType, uint32_t header) {
    if (block.size() < header) return std::nullopt;
    TTwnItemList list;
    list.numItems = ReadAt<uint32_t>(block.data(), 2);
    if (header == kEnumerationHeader) {
        list.currentIndex = ReadAt<uint32_t>(block.data(), 6);
        list.defaultIndex = ReadAt<uint32_t>(block.data(), 10);
    }
    // The product is taken in 64 bits so a huge count cannot wrap. Example: a 20-byte enumeration
    // block of TWTY_UINT16 items leaves 20 - 14 = 6 bytes, so a count of 3 passes and a count of 4
    // (8 bytes) is rejected.
    if (uint64_t(list.numItems) * BoundingItemSize(itemType) > block.size() - header) return std::nullopt;
    // Items are read at their published stride and stored at slot stride. With TWTY_UINT16, item i
    // comes from offset header + 2i and lands at byte 4i of itemBytes.
    const uint32_t published = TwainItemSize(itemType);
    const uint32_t slot = TwnSlotSize(itemType);
    list.itemBytes.assign(size_t(list.numItems) * slot, 0);
    for (uint32_t i = 0; i < list.numItems; ++i)
        TwnWidenItem(itemType, block.data() + header + size_t(i) * published, &list.itemBytes[size_t(i) * slot]);
    return list;
}

// Types the copies do not keep are sent with a published size of 0, so their items take no bytes
// in an outgoing block.
uint32_t PublishedSize(TW_UINT16 itemType) { return TwnItemKept(itemType) ? TwainItemSize(itemType) : 0; }

// Returns the block locked, with data pointing into it; the caller writes into it and then unlocks
// it. A block that cannot be locked is freed here, so both kinds of failure reach the caller as
// nullptr.
platform::HGLOBAL NewBlock(uint64_t bytes, uint8_t*& data) {
    platform::HGLOBAL block = platform::GlobalAlloc(platform::GHND, bytes);
    data = block ? static_cast<uint8_t*>(platform::GlobalLock(block)) : nullptr;
    if (block && !data) {
        platform::GlobalFree(block);
        return nullptr;
    }
    return block;
}

platform::HGLOBAL ListToBlock(const TTwnContainer& container, bool enumeration) {
    const TTwnItemList& list = *container.List();
    const TW_UINT16 itemType = container.ItemType();
    const uint32_t published = PublishedSize(itemType);
    const uint32_t slot = TwnSlotSize(itemType);
    const uint32_t header = enumeration ? kEnumerationHeader : kListHeader;
    uint8_t* data = nullptr;
    // Four spare bytes keep a block of no items as long as the record.
    platform::HGLOBAL block = NewBlock(uint64_t(published) * list.numItems + header + 4, data);
    if (!block) return nullptr;
    WriteAt<uint16_t>(data, 0, itemType);
    WriteAt<uint32_t>(data, 2, list.numItems);
    if (enumeration) {
        WriteAt<uint32_t>(data, 6, list.currentIndex);
        WriteAt<uint32_t>(data, 10, list.defaultIndex);
    }
    for (uint32_t i = 0; i < list.numItems; ++i)
        TwnNarrowItem(itemType, &list.itemBytes[size_t(i) * slot], data + header + size_t(i) * published);
    platform::GlobalUnlock(block);
    return block;
}

platform::HGLOBAL OneValueToBlock(TW_UINT16 itemType, const uint8_t* slot) {
    uint8_t* data = nullptr;
    // Two bytes of item type plus four spare bytes, so even an item of published size 0 gives a
    // block as long as a one-value record with its 32-bit item field.
    platform::HGLOBAL block = NewBlock(uint64_t(PublishedSize(itemType)) + 6, data);
    if (!block) return nullptr;
    WriteAt<uint16_t>(data, 0, itemType);
    TwnNarrowItem(itemType, slot, data + 2);
    platform::GlobalUnlock(block);
    return block;
}

platform::HGLOBAL RangeToBlock(TW_UINT16 itemType, const TTwnRangeValues& range) {
    uint8_t* data = nullptr;
    // Range values are kept as raw 32-bit fields, so they go out unchanged at the five offsets of
    // TW_RANGE, with no narrowing.
    platform::HGLOBAL block = NewBlock(sizeof(TW_RANGE), data);
    if (!block) return nullptr;
    WriteAt<uint16_t>(data, 0, itemType);
    WriteAt<uint32_t>(data, 2, range.minValue);
    WriteAt<uint32_t>(data, 6, range.maxValue);
    WriteAt<uint32_t>(data, 10, range.stepSize);
    WriteAt<uint32_t>(data, 14, range.defaultValue);
    WriteAt<uint32_t>(data, 18, range.currentValue);
    platform::GlobalUnlock(block);
    return block;
}

// The current item as a slot, copied rather than converted so that frames
// and texts go unchanged. False when the container has no current item.
bool CurrentItemSlot(const TTwnContainer& container, std::array<uint8_t, 260>& slot) {
    const uint32_t size = TwnSlotSize(container.ItemType());
    switch (container.ContainerType()) {
    case TWON_ONEVALUE:
        std::memcpy(slot.data(), container.OneValueSlot(), size);
        return true;
    case TWON_ENUMERATION: {
        const auto& list = container.List();
        // An index at or past the count means there is no current item, so nothing is copied out
        // of itemBytes.
        if (!list || list->currentIndex >= list->numItems) return false;
        std::memcpy(slot.data(), &list->itemBytes[size_t(list->currentIndex) * size], size);
        return true;
    }
    case TWON_RANGE:
        if (!container.Range()) return false;
        // A range keeps its current value as 4 raw bytes, which fill the start of the slot the
        // same way a 32-bit item would.
        std::memcpy(slot.data(), &container.Range()->currentValue, 4);
        return true;
    default:
        return false;
    }
}

}  // namespace

// Each layout is checked against the locked size before it is read. The view unlocks the block on
// every return, including the failing ones.
bool TwnContainerFromBlock(TTwnContainer& container, TW_UINT16 cap, TW_UINT16 conType, platform::HGLOBAL block) {
    const LockedBlock view(block);
    if (!view.data() || view.size() < 2) return false;
    const TW_UINT16 itemType = ReadAt<uint16_t>(view.data(), 0);
    switch (conType) {
    case TWON_ARRAY:
    case TWON_ENUMERATION: {
        auto list = ReadItems(view, itemType, conType == TWON_ARRAY ? kListHeader : kEnumerationHeader);
        if (!list) return false;
        container.SetData(cap, conType, itemType, std::move(list), std::nullopt, nullptr);
        return true;
    }
    case TWON_ONEVALUE: {
        // A one value needs its 2-byte item type plus the item at its published size. The 260-byte
        // slot has room for the widest item the copies keep.
        if (view.size() < 2 + uint64_t(TwainItemSize(itemType))) return false;
        std::array<uint8_t, 260> slot{};
        TwnWidenItem(itemType, view.data() + 2, slot.data());
        container.SetData(cap, conType, itemType, std::nullopt, std::nullopt, slot.data());
        return true;
    }
    case TWON_RANGE: {
        if (view.size() < sizeof(TW_RANGE)) return false;
        const TTwnRangeValues range{ReadAt<uint32_t>(view.data(), 2), ReadAt<uint32_t>(view.data(), 6),
                                    ReadAt<uint32_t>(view.data(), 10), ReadAt<uint32_t>(view.data(), 14),
                                    ReadAt<uint32_t>(view.data(), 18)};
        container.SetData(cap, conType, itemType, std::nullopt, range, nullptr);
        return true;
    }
    default:
        return false;
    }
}

// conType is set first. A nullptr result therefore still leaves the container's own type in it,
// unless the one-value path was taken.
platform::HGLOBAL TwnContainerToBlock(const TTwnContainer& container, int mode, TW_UINT16& conType) {
    conType = container.ContainerType();
    const TW_UINT16 itemType = container.ItemType();
    // An array is always sent whole, whatever the mode.
    if (conType == TWON_ARRAY) return container.List() ? ListToBlock(container, false) : nullptr;
    // Example: an enumeration whose current index is 2, sent with mode 1, goes out as a one value
    // holding item 2, and conType becomes TWON_ONEVALUE. With mode 0 the whole enumeration is
    // sent.
    if (mode != 0 || conType == TWON_ONEVALUE) {
        std::array<uint8_t, 260> slot{};
        // With no current item there is nothing to send, and conType keeps the container's type.
        if (!CurrentItemSlot(container, slot)) return nullptr;
        conType = TWON_ONEVALUE;
        return OneValueToBlock(itemType, slot.data());
    }
    if (conType == TWON_ENUMERATION) return container.List() ? ListToBlock(container, true) : nullptr;
    if (conType == TWON_RANGE) return container.Range() ? RangeToBlock(itemType, *container.Range()) : nullptr;
    return nullptr;
}
