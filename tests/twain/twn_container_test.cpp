/*
 * Checks TTwnContainer, the in-memory form of a TWAIN capability container, and the functions that
 * turn one into a global-memory block and back. The helpers build containers through the public
 * setters and write source blocks byte by byte, so the parsing tests can give lengths and counts
 * that disagree with each other. The tests cover range snapping, enumeration indices, array
 * growth, default item types per capability, per-type conversion, frames, round trips through
 * blocks and the refusal of short blocks. The block tests compare platform::LiveGlobalCount before
 * and after, so each block they allocate is freed before that check.
 */
#include "platform/global_memory.h"
#include "twain/data/twn_container.h"
#include "twain/data/twn_container_block.h"
#include "twain/protocol/fix32.h"

#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// A container of kind conType with the given items (a range takes min, max,
// step, default, current).
TTwnContainer MakeContainer(TW_UINT16 itemType, TW_UINT16 conType, const std::vector<TTwnValue>& items) {
    TTwnContainer c;
    c.SetContainerType(conType);
    c.SetItemType(itemType);
    // A range needs its step before current and default can be placed, so its raw fields are
    // rebuilt below and stored in one SetData call.
    if (conType == TWON_RANGE) {
        c.SetMinValue(items.at(0));
        c.SetMaxValue(items.at(1));
        c.SetCurrentValue(items.at(4));  // snapped before the step is known: set again below
        // raw starts as a copy of the range, so it already holds the min and max set above.
        TTwnRangeValues raw = *c.Range();
        // The scratch one-item range turns each given value into the stored form for itemType,
        // read back from its current field, so step, default and current reach raw without passing
        // through this container's setters.
        TTwnContainer scratch;
        scratch.SetContainerType(TWON_RANGE);
        scratch.SetItemType(itemType);
        scratch.SetItem(0, items.at(2));
        raw.stepSize = scratch.Range()->currentValue;
        scratch.SetItem(0, items.at(3));
        raw.defaultValue = scratch.Range()->currentValue;
        scratch.SetItem(0, items.at(4));
        raw.currentValue = scratch.Range()->currentValue;
        c.SetData(0, TWON_RANGE, itemType, std::nullopt, raw, nullptr);
        return c;
    }
    if (conType == TWON_ONEVALUE) {
        c.SetCurrentValue(items.at(0));
        return c;
    }
    // A new container already has items (an array starts with ten), so the count is zeroed first
    // and AddItem appends each given value in order.
    c.SetNumItems(0);
    for (const TTwnValue& v : items) c.AddItem(v);
    return c;
}

// A block holding bytes, as a source would hand it over.
platform::HGLOBAL BlockOf(const std::vector<uint8_t>& bytes) {
    // The bytes are copied in while the block is locked, and the handle is returned unlocked; the
    // caller frees it with GlobalFree.
    platform::HGLOBAL block = platform::GlobalAlloc(platform::GHND, bytes.size());
    std::memcpy(platform::GlobalLock(block), bytes.data(), bytes.size());
    platform::GlobalUnlock(block);
    return block;
}

template <typename T>
void Put(std::vector<uint8_t>& bytes, T v) {
    // Appends v's bytes in host order, so a uint16_t 0xffff becomes two 0xff bytes and a uint32_t
    // count takes four.
    const auto* p = reinterpret_cast<const uint8_t*>(&v);
    bytes.insert(bytes.end(), p, p + sizeof v);
}

// A source's array or enumeration block: header then the given item bytes.
std::vector<uint8_t> ListBlock(TW_UINT16 itemType, uint32_t count, const std::vector<uint8_t>& items,
                               bool enumeration = false, uint32_t current = 0) {
    // Layout: a two-byte item type, a four-byte count and, for an enumeration, a four-byte current
    // index and a zero default index, all back to back with no padding; the item bytes follow as
    // given, so count and items may disagree on purpose.
    std::vector<uint8_t> bytes;
    Put<uint16_t>(bytes, itemType);
    Put<uint32_t>(bytes, count);
    if (enumeration) {
        Put<uint32_t>(bytes, current);
        Put<uint32_t>(bytes, 0);
    }
    bytes.insert(bytes.end(), items.begin(), items.end());
    return bytes;
}

}  // namespace

TEST(TwnContainer, RangeSnapsToItsStepsAndClampsToItsEnds) {
    struct Case {
        double asked;
        int64_t stored;
    };
    // With min 50 and step 25 these cases match 50 + 25 × round((v − 50) / 25), then clamped: 70
    // is 0.8 steps, giving 75; 62.5 is 0.5, giving 0 steps and 50; 587.5 is 21.5, giving 22 steps
    // and 600; 612 and 10 clamp to 600 and 50.
    const Case cases[] = {{612, 600}, {70, 75}, {62.5, 50} /* a half rounds to even */, {10, 50}, {587.5, 600}, {600, 600}};
    for (const Case& k : cases) {
        // Each case gets a fresh range, so one case's value cannot carry into the next; the
        // default is snapped the same way as the current value.
        TTwnContainer range = MakeContainer(TWTY_INT32, TWON_RANGE, {50, 600, 25, 100, 100});
        range.SetCurrentValue(k.asked);
        EXPECT_EQ(range.CurrentValue().ToInteger(), k.stored) << "asked " << k.asked;
        range.SetDefaultValue(k.asked);
        EXPECT_EQ(range.DefaultValue().ToInteger(), k.stored) << "default, asked " << k.asked;
    }

    // Fixed-point ranges snap in reals; a step that does not divide the range
    // never lands past its end.
    TTwnContainer bright = MakeContainer(TWTY_FIX32, TWON_RANGE, {-1.0, 1.0, 0.3, 0.0, 0.0});
    // From min −1 with step 0.3, 0.4 is 4.67 steps, rounded to 5, giving 0.5; 0.97 is 6.57 steps,
    // rounded to 7, giving 1.1, which is clamped to the maximum 1.0.
    bright.SetCurrentValue(0.4);
    EXPECT_NEAR(bright.CurrentValue().ToReal(), 0.5, 1e-4);
    bright.SetCurrentValue(0.97);
    EXPECT_NEAR(bright.CurrentValue().ToReal(), 1.0, 1e-4) << "the step beyond the end is clamped back";
    EXPECT_NEAR(bright.MinValue().ToReal(), -1.0, 1e-4);
    // Min and step read back as they were set, so snapping changed only the current value.
    EXPECT_NEAR(bright.StepSize().ToReal(), 0.3, 1e-4);
}

TEST(TwnContainer, EnumerationMovesItsIndexOnlyToValuesItHolds) {
    TTwnContainer e = MakeContainer(TWTY_UINT16, TWON_ENUMERATION, {100, 200, 300});
    e.SetCurrentIndex(1);
    // 250 is not among the items, so the index stays at 1 rather than moving to the nearest value.
    e.SetCurrentValue(250);
    EXPECT_EQ(e.CurrentIndex(), 1);
    e.SetCurrentValue(300);
    EXPECT_EQ(e.CurrentIndex(), 2);
    EXPECT_EQ(e.CurrentValue().ToInteger(), 300);
    e.SetCurrentIndex(3);
    EXPECT_EQ(e.CurrentIndex(), 2) << "an index past the items is ignored";
    // SetDefaultValue also works by value lookup: 100 is item 0.
    e.SetDefaultValue(100);
    EXPECT_EQ(e.DefaultIndex(), 0);
    // The items are in ascending order, so here the first and last items are also the smallest and
    // largest.
    EXPECT_EQ(e.MinValue().ToInteger(), 100);
    EXPECT_EQ(e.MaxValue().ToInteger(), 300);
    EXPECT_EQ(e.IndexOfValue(200), 1);
    // -1 means that no item equals the value.
    EXPECT_EQ(e.IndexOfValue(201), -1);
}

TEST(TwnContainer, NewArrayHasTenItemsAndGrowsByAddItem) {
    TTwnContainer a;
    a.SetContainerType(TWON_ARRAY);
    // A fresh array starts with ten items, so code that wants only its own values sets the count
    // to zero first.
    EXPECT_EQ(a.NumItems(), 10);
    a.SetNumItems(0);
    for (int v : {7, 8, 9}) a.AddItem(v);
    ASSERT_EQ(a.NumItems(), 3);
    EXPECT_EQ(a.Item(2).ToInteger(), 9);

    // Index 5 of three items: nothing read, nothing written.
    EXPECT_TRUE(a.Item(5).IsEmpty());
    a.SetItem(5, 42);
    EXPECT_EQ(a.NumItems(), 3);
    EXPECT_EQ(a.IndexOfValue(42), -1);

    a.SetNumItems(-1);
    EXPECT_EQ(a.NumItems(), 3) << "a negative count is ignored";
    // Shrinking to 2 and growing back to 3 shows the old third item again, so the count moves over
    // storage that keeps its contents.
    a.SetNumItems(2);
    a.SetNumItems(3);
    EXPECT_EQ(a.Item(2).ToInteger(), 9) << "storage never shrinks";

    TTwnContainer one;
    // A default-constructed container is a one value.
    EXPECT_EQ(one.NumItems(), 1);
    one.AddItem(5);
    EXPECT_EQ(one.NumItems(), 1) << "a one value holds one item";
    EXPECT_EQ(one.CurrentValue().ToInteger(), 0) << "a new container holds 0";
}

TEST(TwnContainer, CapabilityGivesItsDefaultItemType) {
    struct Case {
        TW_UINT16 cap;
        TW_UINT16 itemType;
    };
    const Case cases[] = {{ICAP_XRESOLUTION, TWTY_FIX32},   {CAP_XFERCOUNT, TWTY_INT16},
                          {ICAP_XFERMECH, TWTY_UINT16},      {CAP_INDICATORS, TWTY_BOOL},
                          {CAP_ENDORSER, TWTY_UINT32},       {CAP_BATTERYMINUTES, TWTY_INT32},
                          {CAP_AUTHOR, TWTY_STR128},         {CAP_CAPTION, TWTY_STR255},
                          {CAP_TIMEDATE, TWTY_STR32},        {ICAP_CUSTHALFTONE, TWTY_UINT8},
                          {ICAP_FRAMES, TWTY_FRAME},         {ICAP_JPEGQUALITY, TWTY_INT16},
                          {ACAP_XFERMECH, TWTY_UINT16},      {ICAP_PATCHCODETIMEOUT, TWTY_UINT32}};
    for (const Case& k : cases) {
        TTwnContainer c;
        // SetCapability takes the item type from the capability's default, where one exists.
        c.SetCapability(k.cap);
        EXPECT_EQ(c.ItemType(), k.itemType) << "capability " << k.cap;
    }

    TTwnContainer custom;
    custom.SetItemType(TWTY_INT32);
    custom.SetCapability(CAP_CUSTOMBASE + 5);
    EXPECT_EQ(custom.ItemType(), TWTY_INT32) << "a capability without a default keeps the type";
    // Setting the unknown marker is ignored, so the type stays TWTY_INT32.
    custom.SetItemType(TTwnContainer::kUnknownItemType);
    EXPECT_EQ(custom.ItemType(), TWTY_INT32);

    int known = 0;
    // A uint32_t counter lets the loop reach 0xffff and then stop; a 16-bit counter would wrap to
    // 0 and never end. Each of the 65536 ids is asked once.
    for (uint32_t cap = 0; cap <= 0xffff; ++cap)
        if (TTwnContainer::DefaultItemType(TW_UINT16(cap)) != TTwnContainer::kUnknownItemType) ++known;
    EXPECT_EQ(known, 123) << "every capability of the table, each once";
}

TEST(TwnContainer, ItemsKeepTheirValueThroughTheirType) {
    struct Case {
        TW_UINT16 itemType;
        TTwnValue written;
        TTwnValue read;
    };
    // TWTY_BOOL turns 0 into false; TW_STR32 is a 34-byte field, so 40 characters keep 33; a
    // TWTY_STR1024 item reads back as -1.
    const Case cases[] = {
        {TWTY_INT32, 100000, 100000},
        {TWTY_INT8, -5, -5},
        {TWTY_UINT32, TTwnValue(uint32_t(4000000000u)), TTwnValue(uint32_t(4000000000u))},
        {TWTY_BOOL, true, true},
        {TWTY_BOOL, 0, false},
        {TWTY_FIX32, 1.5, 1.5},
        {TWTY_FIX32, -0.25, -0.25},
        {TWTY_UINT16, 2.5, 2} /* reals round to even */,
        {TWTY_STR32, std::string(40, 'x'), std::string(33, 'x')} /* cut to the field less its zero */,
        {TWTY_STR255, "caption", "caption"},
        {TWTY_STR1024, "wide", -1} /* not kept */,
    };
    for (const Case& k : cases) {
        // The same conversion is expected whether item 0 lives in a one value or in an array.
        for (TW_UINT16 conType : {TWON_ONEVALUE, TWON_ARRAY}) {
            TTwnContainer c;
            c.SetContainerType(conType);
            c.SetItemType(k.itemType);
            c.SetItem(0, k.written);
            EXPECT_EQ(c.Item(0), k.read) << "type " << k.itemType << " in container " << conType;
        }
    }
}

TEST(TwnContainer, ClearLeavesTheOneValueEmptyOfItsType) {
    TTwnContainer c = MakeContainer(TWTY_UINT16, TWON_ENUMERATION, {1, 2});
    // Clear drops the items and leaves both the count and the current value at -1.
    c.Clear();
    EXPECT_EQ(c.NumItems(), -1);
    EXPECT_EQ(c.CurrentValue().ToInteger(), -1);
    c.AddItem(3);
    EXPECT_EQ(c.NumItems(), 0) << "no storage: the item goes nowhere";

    TTwnContainer text;
    text.SetCapability(CAP_CAPTION);
    text.SetCurrentValue("x");
    // For a text item type, a cleared container reads as an empty string rather than -1.
    text.Clear();
    EXPECT_EQ(text.CurrentValue(), TTwnValue(""));
}

TEST(TwnContainer, ChangingToAWiderItemTypeKeepsReadsInsideTheStorage) {
    TTwnContainer a = MakeContainer(TWTY_UINT16, TWON_ARRAY, {1, 2, 3});
    // Item 2 is now read as a 256-byte TW_STR255 field, which has to lie inside storage first
    // sized for three UINT16 items; the 300-character text is cut to 255.
    a.SetItemType(TWTY_STR255);
    a.SetItem(2, std::string(300, 'y'));
    EXPECT_EQ(a.Item(2).ToText(), std::string(255, 'y'));
    // Going back to UINT16 keeps the count at 3.
    a.SetItemType(TWTY_UINT16);
    EXPECT_EQ(a.NumItems(), 3);
}

TEST(TwnContainer, FramesFollowTheItemsOfAnEnumeration) {
    TTwnContainer c;
    c.SetCapability(ICAP_FRAMES);
    // With ICAP_FRAMES the item type is TWTY_FRAME, so the one value holds a single frame reached
    // through Frame(0).
    ASSERT_NE(c.Frame(0), nullptr) << "a one value has its frame";
    c.Frame(0)->SetRight(8.5);
    EXPECT_DOUBLE_EQ(c.Frame(0)->Right(), 8.5);

    c.SetContainerType(TWON_ENUMERATION);
    c.SetNumItems(2);
    ASSERT_EQ(c.FrameCount(), 2);
    c.Frame(1)->SetBottom(11.0);
    c.SetNumItems(40);  // the storage grows and may move
    ASSERT_EQ(c.FrameCount(), 40);
    // Frame(1) is looked up again after the growth, and the bottom set earlier must survive the
    // move.
    EXPECT_DOUBLE_EQ(c.Frame(1)->Bottom(), 11.0);
    c.Frame(39)->SetLeft(0.25);
    EXPECT_DOUBLE_EQ(c.Frame(39)->Left(), 0.25);
    c.SetNumItems(1);
    EXPECT_EQ(c.FrameCount(), 1);
    // After shrinking to one item, index 1 is past the count and gives nullptr.
    EXPECT_EQ(c.Frame(1), nullptr);

    TTwnContainer copy;
    // Assign copies kind, type and items from c, so copy has one frame as well.
    copy.Assign(c);
    copy.Frame(0)->SetTop(3.0);
    EXPECT_DOUBLE_EQ(copy.Frame(0)->Top(), 3.0);
    EXPECT_DOUBLE_EQ(c.Frame(0)->Top(), 0.0) << "a copy owns its items";

    TTwnContainer other;
    other.SetCapability(ICAP_XRESOLUTION);
    // A non-frame item type gives no frame at all.
    EXPECT_EQ(other.Frame(0), nullptr);
}

TEST(TwnContainer, BlocksCarryEveryKindBothWaysAndAreFreed) {
    // Counts live global blocks so the end of the test can show that every block made below was
    // freed.
    const size_t before = platform::LiveGlobalCount();
    const TTwnContainer originals[] = {
        MakeContainer(TWTY_INT16, TWON_ARRAY, {-3, 0, 7}),
        MakeContainer(TWTY_FIX32, TWON_ENUMERATION, {75.0, 150.5, 300.0}),
        MakeContainer(TWTY_STR255, TWON_ONEVALUE, {"A caption"}),
        MakeContainer(TWTY_UINT32, TWON_RANGE, {50, 600, 25, 100, 150}),
        MakeContainer(TWTY_BOOL, TWON_ONEVALUE, {true}),
    };
    for (const TTwnContainer& original : originals) {
        TW_UINT16 conType = 0;
        // Mode 0 writes the container as its own kind and reports that kind through conType.
        platform::HGLOBAL block = TwnContainerToBlock(original, 0, conType);
        ASSERT_NE(block, nullptr);
        EXPECT_EQ(conType, original.ContainerType());
        TTwnContainer back;
        // Reading back stamps the capability id passed in, whatever the original had.
        ASSERT_TRUE(TwnContainerFromBlock(back, ICAP_XRESOLUTION, conType, block));
        EXPECT_TRUE(platform::GlobalFree(block));
        EXPECT_EQ(back.Capability(), ICAP_XRESOLUTION);
        EXPECT_EQ(back.ItemType(), original.ItemType());
        EXPECT_EQ(back.NumItems(), original.NumItems());
        for (int i = 0; i < original.NumItems(); ++i) EXPECT_EQ(back.Item(i), original.Item(i)) << i;
        EXPECT_EQ(back.CurrentValue(), original.CurrentValue());
        // MaxValue is compared too, which also covers the range's upper bound.
        EXPECT_EQ(back.MaxValue(), original.MaxValue());

        // Sent with a mode, an enumeration or range goes as its current value.
        block = TwnContainerToBlock(original, 1, conType);
        ASSERT_NE(block, nullptr);
        // In mode 1 an array stays an array, and every other kind comes back as TWON_ONEVALUE.
        EXPECT_EQ(conType, original.ContainerType() == TWON_ARRAY ? TWON_ARRAY : TWON_ONEVALUE);
        // back is reused from the first read; only the one-value case is checked further.
        ASSERT_TRUE(TwnContainerFromBlock(back, 0, conType, block));
        EXPECT_TRUE(platform::GlobalFree(block));
        if (conType == TWON_ONEVALUE) {
            EXPECT_EQ(back.CurrentValue(), original.CurrentValue());
        }
    }
    EXPECT_EQ(platform::LiveGlobalCount(), before);
}

TEST(TwnContainer, SourceItemsAreWidenedByTheirSign) {
    std::vector<uint8_t> items;
    // The first item is 0xffff, whose value depends on the sign of the item type; the second item
    // is 2.
    Put<uint16_t>(items, 0xffff);
    Put<uint16_t>(items, 2);
    struct Case {
        TW_UINT16 itemType;
        int64_t first;
    };
    for (const Case& k : {Case{TWTY_INT16, -1}, Case{TWTY_UINT16, 65535}}) {
        // An enumeration of two items with current index 1, so for both types the current value is
        // the second item, 2.
        platform::HGLOBAL block = BlockOf(ListBlock(k.itemType, 2, items, true, 1));
        TTwnContainer c;
        ASSERT_TRUE(TwnContainerFromBlock(c, ICAP_PIXELTYPE, TWON_ENUMERATION, block));
        platform::GlobalFree(block);
        EXPECT_EQ(c.Item(0).ToInteger(), k.first);
        EXPECT_EQ(c.CurrentValue().ToInteger(), 2);
    }
}

TEST(TwnContainer, BlocksShorterThanTheirContentsAreRefused) {
    const size_t before = platform::LiveGlobalCount();
    // One byte less than a TW_RANGE, so every range field except its last byte is present.
    std::vector<uint8_t> range(sizeof(TW_RANGE) - 1, 0);
    std::vector<uint8_t> caption;
    // A text one value that has only a four-byte item field: six bytes, far fewer than a TW_STR255
    // needs.
    Put<uint16_t>(caption, TWTY_STR255);
    Put<uint32_t>(caption, 0);
    struct Case {
        const char* what;
        TW_UINT16 conType;
        std::vector<uint8_t> bytes;
    };
    // A count of 0xffffffff times four bytes would wrap to 0xfffffffc if multiplied in 32 bits;
    // item type 200 has no known size, but 1000 items still need at least 1000 bytes against the 2
    // given; the cut enumeration stops two bytes into its current index; a single byte cannot hold
    // the two-byte item type.
    const Case cases[] = {
        {"array counting more items than it holds", TWON_ARRAY, ListBlock(TWTY_UINT16, 3, {1, 0, 2, 0})},
        {"count near the 32-bit end", TWON_ARRAY, ListBlock(TWTY_UINT32, 0xffffffffu, {1, 0, 0, 0})},
        {"items of unknown size still take a byte", TWON_ARRAY, ListBlock(200, 1000, {0, 0})},
        {"enumeration cut in its header", TWON_ENUMERATION, {4, 0, 1, 0, 0, 0, 0, 0}},
        {"text one value in a short block", TWON_ONEVALUE, caption},
        {"range one byte short", TWON_RANGE, range},
        {"no item type", TWON_ONEVALUE, {4}},
        {"not a container type", 7, ListBlock(TWTY_UINT16, 0, {})},
    };
    for (const Case& k : cases) {
        // Each case starts from a filled array, so a failed read can be seen to leave it
        // unchanged.
        TTwnContainer c = MakeContainer(TWTY_UINT16, TWON_ARRAY, {11, 12});
        platform::HGLOBAL block = BlockOf(k.bytes);
        EXPECT_FALSE(TwnContainerFromBlock(c, ICAP_XFERMECH, k.conType, block)) << k.what;
        platform::GlobalFree(block);
        EXPECT_EQ(c.NumItems(), 2) << k.what << ": the container is untouched";
        EXPECT_EQ(c.Item(1).ToInteger(), 12) << k.what;
    }
    TTwnContainer c;
    EXPECT_FALSE(TwnContainerFromBlock(c, 0, TWON_ONEVALUE, nullptr)) << "no block";
    EXPECT_EQ(platform::LiveGlobalCount(), before);
}

TEST(TwnContainer, SourceTextsAreReadWithinTheirFieldAndWideTextsAreNotKept) {
    // A text filling its whole field leaves no terminator.
    std::vector<uint8_t> items(2 * sizeof(TW_STR32), 'A');
    platform::HGLOBAL block = BlockOf(ListBlock(TWTY_STR32, 2, items));
    TTwnContainer c;
    // Two 34-byte fields of 'A' with no zero byte: each item reads 33 characters, so the read
    // stays inside its own field rather than running into the next one.
    ASSERT_TRUE(TwnContainerFromBlock(c, ICAP_HALFTONES, TWON_ARRAY, block));
    platform::GlobalFree(block);
    EXPECT_EQ(c.Item(0).ToText(), std::string(33, 'A'));
    EXPECT_EQ(c.Item(1).ToText(), std::string(33, 'A'));

    std::vector<uint8_t> wide;
    Put<uint16_t>(wide, TWTY_STR1024);
    // The item type plus a full TW_STR1024 field of 'B' is accepted, but the text is not kept and
    // the current value reads as -1.
    wide.resize(2 + sizeof(TW_STR1024), 'B');
    block = BlockOf(wide);
    ASSERT_TRUE(TwnContainerFromBlock(c, CAP_CAPTION, TWON_ONEVALUE, block));
    platform::GlobalFree(block);
    EXPECT_EQ(c.CurrentValue(), TTwnValue(-1));

    TW_UINT16 conType = 0;
    block = TwnContainerToBlock(c, 0, conType);
    ASSERT_NE(block, nullptr);
    // Six bytes are the two-byte item type and the four-byte item field of a one value, with no
    // text added.
    EXPECT_EQ(platform::GlobalSize(block), 6u) << "a wide text item is written as nothing";
    platform::GlobalFree(block);
}

TEST(TwnContainerList, KeepsOneContainerPerCapability) {
    TTwnContainerList list;
    // AddNew makes a container for the id with that capability's default item type.
    TTwnContainer* x = list.AddNew(ICAP_XRESOLUTION);
    ASSERT_NE(x, nullptr);
    EXPECT_EQ(x->ItemType(), TWTY_FIX32);
    EXPECT_EQ(list.Find(ICAP_XRESOLUTION), x);
    EXPECT_EQ(list.Find(ICAP_YRESOLUTION), nullptr);

    auto replacement = std::make_unique<TTwnContainer>();
    // Adding an id that is already present replaces the old container, and the returned pointer is
    // the one now stored.
    TTwnContainer* y = list.Add(ICAP_XRESOLUTION, std::move(replacement));
    EXPECT_EQ(list.Count(), 1) << "the older container of that id went";
    EXPECT_EQ(list.Find(ICAP_XRESOLUTION), y);

    list.AddNew(CAP_INDICATORS);
    // Remove by id leaves the other entry in place.
    list.Remove(ICAP_XRESOLUTION);
    EXPECT_EQ(list.Count(), 1);
    EXPECT_NE(list.Find(CAP_INDICATORS), nullptr);
    list.Clear();
    EXPECT_EQ(list.Count(), 0);
}
