#pragma once
// The component's local copy of one capability's container (one value,
// enumeration, range or array), read and changed through TTwnValue items.
// TTwnContainerList keeps one per capability; TTwnFrame is a view on one
// frame item of an ICAP_FRAMES container.
#include "twain/data/twn_value.h"
#include "twain/protocol/twain_constants.h"
#include "twain/protocol/twain_types.h"

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

class TTwnContainer;

// One frame item: edges in the capability's units.
class TTwnFrame {
public:
    TTwnFrame(TTwnContainer& owner, int index) : owner_(owner), index_(index) {}
    double Left() const { return Edge(&TW_FRAME::Left); }
    double Top() const { return Edge(&TW_FRAME::Top); }
    double Right() const { return Edge(&TW_FRAME::Right); }
    double Bottom() const { return Edge(&TW_FRAME::Bottom); }
    void SetLeft(double v) { SetEdge(&TW_FRAME::Left, v); }
    void SetTop(double v) { SetEdge(&TW_FRAME::Top, v); }
    void SetRight(double v) { SetEdge(&TW_FRAME::Right, v); }
    void SetBottom(double v) { SetEdge(&TW_FRAME::Bottom, v); }

private:
    // The frame finds its item through the container each time, so it stays
    // right when the container's storage grows.
    double Edge(TW_FIX32 TW_FRAME::*edge) const;
    void SetEdge(TW_FIX32 TW_FRAME::*edge, double v);

    TTwnContainer& owner_;
    int index_;
};

// Items of an array or enumeration in slots, with the enumeration's indexes.
struct TTwnItemList {
    uint32_t numItems = 0;
    uint32_t currentIndex = 0;
    uint32_t defaultIndex = 0;
    std::vector<uint8_t> itemBytes;
};

// A range's five values as 32-bit items of its item type.
struct TTwnRangeValues {
    uint32_t minValue = 0, maxValue = 0, stepSize = 0, defaultValue = 0, currentValue = 0;
};

class TTwnContainer {
public:
    // The item type TWAIN gives a capability; kUnknownItemType for others.
    static constexpr TW_UINT16 kUnknownItemType = 99;
    static TW_UINT16 DefaultItemType(TW_UINT16 cap);

    TTwnContainer();
    TTwnContainer(const TTwnContainer& other) { Assign(other); }
    TTwnContainer& operator=(const TTwnContainer& other) {
        if (this != &other) Assign(other);
        return *this;
    }
    // A deep copy: capability, types, every copy present; frames rebuilt.
    void Assign(const TTwnContainer& other);

    TW_UINT16 Capability() const { return cap_; }
    void SetCapability(TW_UINT16 cap);
    TW_UINT16 ContainerType() const { return conType_; }
    void SetContainerType(TW_UINT16 conType);
    TW_UINT16 ItemType() const { return itemType_; }
    void SetItemType(TW_UINT16 itemType);

    // Items of an array or enumeration, 1 for a one value or a range with
    // data, -1 otherwise. Setting makes or grows storage (never shrinks).
    int NumItems() const;
    void SetNumItems(int count);
    // Enumeration indexes; 0 for a one value, -1 otherwise.
    int CurrentIndex() const;
    int DefaultIndex() const;
    void SetCurrentIndex(int index);
    void SetDefaultIndex(int index);

    TTwnValue CurrentValue() const { return ChosenValue(true); }
    TTwnValue DefaultValue() const { return ChosenValue(false); }
    // An enumeration moves its index only to a value it holds; a range
    // clamps the value to its ends and snaps it to its steps.
    void SetCurrentValue(const TTwnValue& v) { ChooseValue(true, v); }
    void SetDefaultValue(const TTwnValue& v) { ChooseValue(false, v); }
    TTwnValue MinValue() const;
    TTwnValue MaxValue() const;
    void SetMinValue(const TTwnValue& v);
    void SetMaxValue(const TTwnValue& v);
    TTwnValue StepSize() const;
    // Item index; an empty value when there is no such item.
    TTwnValue Item(int index) const;
    void SetItem(int index, const TTwnValue& v);
    void AddItem(const TTwnValue& v);
    int IndexOfValue(const TTwnValue& v) const;
    // Frees every copy; the one value keeps its type and holds -1 (zeros for
    // frames and texts).
    void Clear();

    // nullptr outside 0..count-1 or for any capability but ICAP_FRAMES.
    TTwnFrame* Frame(int index) const;
    int FrameCount() const { return int(frames_.size()); }

    // TWQC_ flags the source last answered; -1 unknown.
    int QuerySupport() const { return querySupport_; }
    void SetQuerySupport(int flags) { querySupport_ = flags; }

    // Local copies, for the transport that moves them to and from a source.
    const std::optional<TTwnItemList>& List() const { return list_; }
    const std::optional<TTwnRangeValues>& Range() const { return range_; }
    const uint8_t* OneValueSlot() const { return oneValue_.data(); }
    // Takes over copies read from a source (for an array or enumeration the
    // list, for a range the values, for a one value its slot).
    void SetData(TW_UINT16 cap, TW_UINT16 conType, TW_UINT16 itemType, std::optional<TTwnItemList> list,
                 std::optional<TTwnRangeValues> range, const uint8_t* oneValueSlot);

    // The slot of a frame item for its view; nullptr when it has gone.
    uint8_t* FrameSlot(int index);

private:
    // Room for the largest item the copies keep.
    using OneValueBlock = std::array<uint8_t, 260>;

    uint32_t SlotSize() const;
    TTwnValue ChosenValue(bool current) const;
    void ChooseValue(bool current, const TTwnValue& v);
    uint8_t* ListSlot(uint32_t index);
    const uint8_t* ListSlot(uint32_t index) const;
    TTwnValue RangeItem(uint32_t raw) const;
    uint32_t RangeRaw(const TTwnValue& v) const;
    TTwnValue SnapToRange(const TTwnValue& v) const;
    TTwnValue ListExtreme(bool largest) const;
    void ClearOneValue();
    void WriteOneValue(const TTwnValue& v);
    void RebuildFrames();

    TW_UINT16 cap_ = 0;
    TW_UINT16 conType_ = TWON_ONEVALUE;
    TW_UINT16 itemType_ = TWTY_UINT16;
    std::optional<TTwnItemList> list_;
    std::optional<TTwnRangeValues> range_;
    OneValueBlock oneValue_{};
    std::vector<std::unique_ptr<TTwnFrame>> frames_;
    int querySupport_ = -1;
};

// One container per capability id.
class TTwnContainerList {
public:
    TTwnContainer* Find(TW_UINT16 cap) const;
    // Takes container for cap (setting its capability), replacing any other.
    TTwnContainer* Add(TW_UINT16 cap, std::unique_ptr<TTwnContainer> container);
    TTwnContainer* AddNew(TW_UINT16 cap) { return Add(cap, std::make_unique<TTwnContainer>()); }
    void Remove(TW_UINT16 cap);
    void Clear() { items_.clear(); }
    int Count() const { return int(items_.size()); }

private:
    std::vector<std::unique_ptr<TTwnContainer>> items_;
};
