/*
 * Holds one capability's negotiation data in whichever container form it has. Array and
 * enumeration items are packed into slots of the item type's size, a range is four raw 32-bit
 * fields, and a single one-value slot also mirrors the shown item after SetData. Values reach
 * callers as TTwnValue through the slot converters. For ICAP_FRAMES, TTwnFrame objects reach back
 * into the container by index, and RebuildFrames runs after each change of shape to keep their
 * number right. TTwnContainerList owns containers and finds them by capability.
 */
#include "twain/data/twn_container.h"

#include "platform/global_memory.h"
#include "twain/data/twn_items.h"
#include "twain/protocol/fix32.h"

#include <cmath>
#include <cstring>

namespace {

bool IsListType(TW_UINT16 conType) { return conType == TWON_ARRAY || conType == TWON_ENUMERATION; }

// TWON_RANGE is the last container type. Any code outside TWON_ARRAY..TWON_RANGE is refused by
// SetContainerType and SetData.
bool IsContainerType(TW_UINT16 conType) { return conType >= TWON_ARRAY && conType <= TWON_RANGE; }

// Room for one item of any kept type, for range values read through a slot.
using ScratchSlot = std::array<uint8_t, 260>;

}  // namespace

// --- frames ------------------------------------------------------------------

double TTwnFrame::Edge(TW_FIX32 TW_FRAME::*edge) const {
    // Copying the slot into a local frame avoids reading a TW_FRAME from a byte buffer at an
    // unknown alignment. A frame with no slot reads as 0.
    const uint8_t* slot = owner_.FrameSlot(index_);
    if (!slot) return 0;
    TW_FRAME frame;
    std::memcpy(&frame, slot, sizeof frame);
    return FIX32ToFloat(frame.*edge);
}

void TTwnFrame::SetEdge(TW_FIX32 TW_FRAME::*edge, double v) {
    uint8_t* slot = owner_.FrameSlot(index_);
    if (!slot) return;
    TW_FRAME frame;
    // The whole frame is read, one edge changed and the frame written back, so the other three
    // edges keep their values.
    std::memcpy(&frame, slot, sizeof frame);
    frame.*edge = FloatToFIX32(v);
    std::memcpy(slot, &frame, sizeof frame);
}

// --- container ---------------------------------------------------------------

TTwnContainer::TTwnContainer() = default;

void TTwnContainer::Assign(const TTwnContainer& other) {
    cap_ = other.cap_;
    conType_ = other.conType_;
    itemType_ = other.itemType_;
    list_ = other.list_;
    range_ = other.range_;
    oneValue_ = other.oneValue_;
    querySupport_ = other.querySupport_;
    // Frames are made afresh, so a TTwnFrame pointer taken before Assign no longer points to a
    // live frame.
    frames_.clear();
    RebuildFrames();
}

void TTwnContainer::SetCapability(TW_UINT16 cap) {
    const bool changed = cap != cap_;
    cap_ = cap;
    // A capability with no known default type keeps the current item type, since SetItemType
    // ignores kUnknownItemType. Setting the same capability again keeps its data but resets its
    // item type.
    SetItemType(DefaultItemType(cap));
    // Cleared after the type is known, so an empty frame or text is zeros.
    if (changed) Clear();
    RebuildFrames();
}

void TTwnContainer::SetContainerType(TW_UINT16 conType) {
    if (conType == conType_ || !IsContainerType(conType)) return;
    // Changing the form discards all data; setting the same form, or an invalid one, keeps it.
    Clear();
    conType_ = conType;
    // A new list starts with room for a few items, so a caller can fill it
    // by index or start over with NumItems := 0 and AddItem.
    SetNumItems(10);
    RebuildFrames();
}

void TTwnContainer::SetItemType(TW_UINT16 itemType) {
    if (itemType == kUnknownItemType || itemType == itemType_) return;
    const uint32_t oldSlot = SlotSize();
    itemType_ = itemType;
    const uint32_t newSlot = SlotSize();
    // Items are not converted, but their slots must match the new type's
    // size, or a wider type would be read past the storage.
    if (list_ && oldSlot != newSlot) {
        // capacity counts every stored slot, not just numItems, so items kept past a lowered count
        // move too. A 2-byte slot widened to 4 keeps its two bytes and gains two zero bytes.
        const size_t capacity = list_->itemBytes.size() / oldSlot;
        std::vector<uint8_t> itemBytes(capacity * newSlot, 0);
        for (size_t i = 0; i < capacity; ++i)
            std::memcpy(&itemBytes[i * newSlot], &list_->itemBytes[i * oldSlot], std::min(oldSlot, newSlot));
        list_->itemBytes = std::move(itemBytes);
    }
}

uint32_t TTwnContainer::SlotSize() const { return TwnSlotSize(itemType_); }

// Precondition: list_ exists and index lies inside its storage; callers check it against numItems
// first.
uint8_t* TTwnContainer::ListSlot(uint32_t index) { return &list_->itemBytes[size_t(index) * SlotSize()]; }

const uint8_t* TTwnContainer::ListSlot(uint32_t index) const { return &list_->itemBytes[size_t(index) * SlotSize()]; }

int TTwnContainer::NumItems() const {
    // -1 means there is nothing to count: a list or range not made yet, or no container type.
    if (IsListType(conType_)) return list_ ? int(list_->numItems) : -1;
    if (conType_ == TWON_ONEVALUE) return 1;
    if (conType_ == TWON_RANGE) return range_ ? 1 : -1;
    return -1;
}

void TTwnContainer::SetNumItems(int count) {
    if (count < 0) return;
    if (IsListType(conType_)) {
        const uint64_t bytes = uint64_t(count) * SlotSize();
        // A count no block could carry is refused rather than allocated.
        if (bytes > platform::GlobalByteCap()) return;
        if (!list_) list_.emplace();
        // Storage only grows. Lowering the count keeps the bytes, so a later larger count shows
        // the old items again rather than zeros.
        if (list_->itemBytes.size() < bytes) list_->itemBytes.resize(bytes, 0);
        list_->numItems = uint32_t(count);
    } else if (conType_ == TWON_RANGE) {
        if (!range_) range_.emplace();
    }
    RebuildFrames();
}

int TTwnContainer::CurrentIndex() const {
    // An array has no current or default, so only an enumeration or a one-value gives an index.
    if (conType_ == TWON_ENUMERATION) return list_ ? int(list_->currentIndex) : -1;
    return conType_ == TWON_ONEVALUE ? 0 : -1;
}

int TTwnContainer::DefaultIndex() const {
    if (conType_ == TWON_ENUMERATION) return list_ ? int(list_->defaultIndex) : -1;
    return conType_ == TWON_ONEVALUE ? 0 : -1;
}

void TTwnContainer::SetCurrentIndex(int index) {
    if (conType_ == TWON_ENUMERATION && list_ && index >= 0 && uint32_t(index) < list_->numItems)
        list_->currentIndex = uint32_t(index);
}

void TTwnContainer::SetDefaultIndex(int index) {
    if (conType_ == TWON_ENUMERATION && list_ && index >= 0 && uint32_t(index) < list_->numItems)
        list_->defaultIndex = uint32_t(index);
}

TTwnValue TTwnContainer::RangeItem(uint32_t raw) const {
    // Range values are 32 bits; wider item types have no meaningful range.
    if (SlotSize() > 4) return TTwnValue(-1);
    // The raw value fills the first four bytes of a zeroed slot, which the converter then reads as
    // a slot of the item type.
    ScratchSlot slot{};
    std::memcpy(slot.data(), &raw, 4);
    return TwnSlotToValue(itemType_, slot.data());
}

uint32_t TTwnContainer::RangeRaw(const TTwnValue& v) const {
    ScratchSlot slot{};
    TwnValueToSlot(itemType_, v, slot.data());
    uint32_t raw;
    std::memcpy(&raw, slot.data(), 4);
    return raw;
}

// The current or default value: both read the same way through their own
// index or range field.
TTwnValue TTwnContainer::ChosenValue(bool current) const {
    // With no value the answer is an empty string for text types and -1 otherwise. An enumeration
    // index at or past numItems counts as no value.
    const bool text = itemType_ >= TWTY_STR32 && itemType_ <= TWTY_STR255;
    TTwnValue value = text ? TTwnValue(std::string()) : TTwnValue(-1);
    if (conType_ == TWON_ENUMERATION && list_) {
        const uint32_t index = current ? list_->currentIndex : list_->defaultIndex;
        if (index < list_->numItems) value = TwnSlotToValue(itemType_, ListSlot(index));
    } else if (conType_ == TWON_ONEVALUE) {
        value = TwnSlotToValue(itemType_, oneValue_.data());
    } else if (conType_ == TWON_RANGE && range_) {
        value = RangeItem(current ? range_->currentValue : range_->defaultValue);
    }
    return value;
}

// range_ must be set; ChooseValue checks it before calling.
TTwnValue TTwnContainer::SnapToRange(const TTwnValue& v) const {
    const double low = RangeItem(range_->minValue).ToReal();
    const double high = RangeItem(range_->maxValue).ToReal();
    const double step = RangeItem(range_->stepSize).ToReal();
    double x = v.ToReal();
    if (x < low) x = low;
    if (x > high) x = high;
    // Example: min 50, max 600, step 25 and v = 112 give 50 + round(2.48) * 25 = 100, while 700 is
    // first clamped to 600. The second clamp catches a step that does not divide the range evenly.
    if (step != 0) {
        x = low + std::nearbyint((x - low) / step) * step;
        if (x > high) x = high;
    }
    return TTwnValue(x);
}

void TTwnContainer::ChooseValue(bool current, const TTwnValue& v) {
    if (conType_ == TWON_ONEVALUE) {
        WriteOneValue(v);
    } else if (conType_ == TWON_ENUMERATION) {
        // A value not found in the list leaves both indices as they were.
        const int index = IndexOfValue(v);
        if (index >= 0) (current ? list_->currentIndex : list_->defaultIndex) = uint32_t(index);
    } else if (conType_ == TWON_RANGE && range_) {
        (current ? range_->currentValue : range_->defaultValue) = RangeRaw(SnapToRange(v));
    }
}

TTwnValue TTwnContainer::ListExtreme(bool largest) const {
    if (!list_ || list_->numItems == 0) return TTwnValue(-1);
    TTwnValue best = TwnSlotToValue(itemType_, ListSlot(0));
    for (uint32_t i = 1; i < list_->numItems; ++i) {
        const TTwnValue item = TwnSlotToValue(itemType_, ListSlot(i));
        // The strict comparison keeps the first of several equal extremes.
        if (largest ? best < item : item < best) best = item;
    }
    return best;
}

TTwnValue TTwnContainer::MinValue() const {
    // Item types numbered above TWTY_FIX32, frames and strings among them, have no order and give
    // -1.
    if (itemType_ > TWTY_FIX32) return TTwnValue(-1);
    if (IsListType(conType_)) return ListExtreme(false);
    if (conType_ == TWON_ONEVALUE) return TwnSlotToValue(itemType_, oneValue_.data());
    if (conType_ == TWON_RANGE && range_) return RangeItem(range_->minValue);
    return TTwnValue(-1);
}

TTwnValue TTwnContainer::MaxValue() const {
    if (itemType_ > TWTY_FIX32) return TTwnValue(-1);
    if (IsListType(conType_)) return ListExtreme(true);
    if (conType_ == TWON_ONEVALUE) return TwnSlotToValue(itemType_, oneValue_.data());
    if (conType_ == TWON_RANGE && range_) return RangeItem(range_->maxValue);
    return TTwnValue(-1);
}

void TTwnContainer::SetMinValue(const TTwnValue& v) {
    if (conType_ == TWON_RANGE && range_) range_->minValue = RangeRaw(v);
}

void TTwnContainer::SetMaxValue(const TTwnValue& v) {
    if (conType_ == TWON_RANGE && range_) range_->maxValue = RangeRaw(v);
}

TTwnValue TTwnContainer::StepSize() const {
    if (conType_ == TWON_RANGE && range_) return RangeItem(range_->stepSize);
    return TTwnValue(-1);
}

TTwnValue TTwnContainer::Item(int index) const {
    if (IsListType(conType_)) {
        if (list_ && index >= 0 && uint32_t(index) < list_->numItems)
            return TwnSlotToValue(itemType_, ListSlot(uint32_t(index)));
        // A list index out of range gives an empty TTwnValue, unlike the -1 returned for a missing
        // container.
        return TTwnValue();
    }
    if (conType_ == TWON_ONEVALUE) return TwnSlotToValue(itemType_, oneValue_.data());
    if (conType_ == TWON_RANGE && range_) return RangeItem(range_->currentValue);
    return TTwnValue(-1);
}

void TTwnContainer::SetItem(int index, const TTwnValue& v) {
    if (IsListType(conType_)) {
        if (list_ && index >= 0 && uint32_t(index) < list_->numItems)
            TwnValueToSlot(itemType_, v, ListSlot(uint32_t(index)));
    } else if (conType_ == TWON_ONEVALUE) {
        WriteOneValue(v);
    } else if (conType_ == TWON_RANGE && range_) {
        range_->currentValue = RangeRaw(v);
    }
}

void TTwnContainer::AddItem(const TTwnValue& v) {
    const int count = NumItems();
    // Growing first makes the slot at count exist before it is written. For a range this only
    // makes sure the values exist.
    SetNumItems(count + 1);
    if (count >= 0 && IsListType(conType_)) SetItem(count, v);
}

int TTwnContainer::IndexOfValue(const TTwnValue& v) const {
    if (!IsListType(conType_) || !list_) return -1;
    for (uint32_t i = 0; i < list_->numItems; ++i)
        if (TwnSlotToValue(itemType_, ListSlot(i)) == v) return int(i);
    return -1;
}

void TTwnContainer::Clear() {
    list_.reset();
    range_.reset();
    frames_.clear();
    ClearOneValue();
}

void TTwnContainer::ClearOneValue() {
    oneValue_.fill(0);
    const bool zeroed = itemType_ == TWTY_FRAME || (itemType_ >= TWTY_STR32 && itemType_ <= TWTY_STR255);
    if (!zeroed) {
        // Numeric types read -1 from an empty slot, the same marker the getters return for no
        // value. Frames and text stay all zeros.
        const int32_t none = -1;
        std::memcpy(oneValue_.data(), &none, 4);
    }
}

void TTwnContainer::WriteOneValue(const TTwnValue& v) { TwnValueToSlot(itemType_, v, oneValue_.data()); }

void TTwnContainer::SetData(TW_UINT16 cap, TW_UINT16 conType, TW_UINT16 itemType, std::optional<TTwnItemList> list,
                            std::optional<TTwnRangeValues> range, const uint8_t* oneValueSlot) {
    if (!IsContainerType(conType)) return;
    Clear();
    cap_ = cap;
    conType_ = conType;
    itemType_ = itemType;
    // Clear ran under the old item type, so the one-value slot is reset again for the new one.
    ClearOneValue();
    const uint32_t slot = SlotSize();
    if (IsListType(conType) && list) {
        list_ = std::move(list);
        // Storage shorter than its count would be read past its end.
        if (list_->itemBytes.size() < size_t(list_->numItems) * slot) list_->itemBytes.resize(size_t(list_->numItems) * slot, 0);
        // The one-value slot mirrors an enumeration's current item or an array's first item. A
        // current index out of range leaves the slot at its cleared value.
        const uint32_t shown = conType == TWON_ENUMERATION ? list_->currentIndex : 0;
        if (shown < list_->numItems) std::memcpy(oneValue_.data(), ListSlot(shown), slot);
    } else if (conType == TWON_RANGE && range) {
        range_ = range;
        // Only the current value's four raw bytes are copied into the slot.
        std::memcpy(oneValue_.data(), &range_->currentValue, 4);
    } else if (conType == TWON_ONEVALUE && oneValueSlot) {
        std::memcpy(oneValue_.data(), oneValueSlot, slot);
    }
    RebuildFrames();
}

uint8_t* TTwnContainer::FrameSlot(int index) {
    // Only ICAP_FRAMES holding TWTY_FRAME items has frame slots, and only as an enumeration or a
    // one-value; an array has none.
    if (cap_ != ICAP_FRAMES || itemType_ != TWTY_FRAME || index < 0) return nullptr;
    if (conType_ == TWON_ENUMERATION && list_ && uint32_t(index) < list_->numItems) return ListSlot(uint32_t(index));
    if (conType_ == TWON_ONEVALUE && index == 0) return oneValue_.data();
    return nullptr;
}

TTwnFrame* TTwnContainer::Frame(int index) const {
    if (index < 0 || index >= int(frames_.size())) return nullptr;
    return frames_[size_t(index)].get();
}

void TTwnContainer::RebuildFrames() {
    size_t count = 0;
    if (cap_ == ICAP_FRAMES) {
        if (conType_ == TWON_ENUMERATION) count = list_ ? list_->numItems : 0;
        else if (conType_ == TWON_ONEVALUE) count = 1;
    }
    // Surviving frames keep their objects, so pointers to them stay valid. Extra frames are
    // dropped and new ones are bound to their index.
    frames_.resize(std::min(frames_.size(), count));
    while (frames_.size() < count) frames_.push_back(std::make_unique<TTwnFrame>(*this, int(frames_.size())));
}

// --- list --------------------------------------------------------------------

TTwnContainer* TTwnContainerList::Find(TW_UINT16 cap) const {
    // The first container of that capability is returned.
    for (const auto& container : items_)
        if (container->Capability() == cap) return container.get();
    return nullptr;
}

TTwnContainer* TTwnContainerList::Add(TW_UINT16 cap, std::unique_ptr<TTwnContainer> container) {
    if (!container) return nullptr;
    // Removing first keeps one container per capability. SetCapability then clears the container's
    // data if it was made for another capability.
    Remove(cap);
    container->SetCapability(cap);
    items_.push_back(std::move(container));
    return items_.back().get();
}

void TTwnContainerList::Remove(TW_UINT16 cap) {
    // Every container of that capability is removed, not just the first.
    std::erase_if(items_, [cap](const auto& container) { return container->Capability() == cap; });
}
