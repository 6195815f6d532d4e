// A capability's container as a source answers it. Two bytes choose the
// container type (array, enumeration, one value, range or any other), two
// the capability; the rest is the global block the source handed over.
// The block goes into the component's local copy (then read back item by
// item, its current and default values chosen, its extremes found, and
// sent back as a block) and through the log's dump of the call, which
// names the items from the name table the project ships.
#include "scanner_fuzz.h"
#include "twain/data/name_table.h"
#include "twain/data/twain_log.h"
#include "twain/data/twn_container.h"
#include "twain/data/twn_container_block.h"
#include "twain/protocol/twain_constants.h"

#include <stdexcept>

namespace {

TzalTWAINLog* g_log = nullptr;

constexpr TW_UINT16 kContainerTypes[] = {TWON_ARRAY, TWON_ENUMERATION, TWON_ONEVALUE, TWON_RANGE};

void ReadBack(TTwnContainer& container) {
    const int count = container.NumItems();
    // A container of millions of tiny items is legal; reading a few of
    // them shows what reading all would.
    for (int i = -1; i <= std::min(count, 64); ++i) (void)container.Item(i).ToText();
    (void)container.CurrentValue().ToText();
    (void)container.DefaultValue().ToReal();
    (void)container.MinValue().ToInteger();
    (void)container.MaxValue().ToInteger();
    (void)container.StepSize().ToInteger();
    (void)container.IndexOfValue(container.CurrentValue());
    for (int i = 0; i < container.FrameCount() && i < 16; ++i)
        if (TTwnFrame* frame = container.Frame(i)) (void)(frame->Left() + frame->Bottom());
    // The copy goes back to the source as a block, whole and as one value.
    for (int mode : {0, 1}) {
        TW_UINT16 conType = 0;
        if (platform::HGLOBAL block = TwnContainerToBlock(container, mode, conType)) {
            TTwnContainer again;
            TwnContainerFromBlock(again, container.Capability(), conType, block);
            platform::GlobalFree(block);
        }
    }
    // What the negotiation dialog does with a value the user picks.
    TTwnContainer changed(container);
    changed.SetCurrentValue(container.DefaultValue());
    changed.SetDefaultIndex(count - 1);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    scanfuzz::SmallCaps();
    const std::string table = scanfuzz::ScratchFile(".INI");
    if (!twain::WriteNameTable(QString::fromStdString(table))) std::abort();
    g_log = new TzalTWAINLog;
    g_log->SetINIFile(QString::fromStdString(table));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const scanfuzz::LiveCheck live;
    scanfuzz::Input in(data, size);
    const uint16_t choice = in.Take<uint16_t>();
    const TW_UINT16 conType = choice < 4 ? kContainerTypes[choice] : choice;
    const TW_UINT16 cap = in.Take<uint16_t>();
    size_t n = 0;
    const uint8_t* bytes = in.Rest(n);
    platform::HGLOBAL block = scanfuzz::BlockOf(bytes, n);
    if (!block) return 0;

    TTwnContainer container;
    container.SetCapability(cap);
    if (TwnContainerFromBlock(container, cap, conType, block)) ReadBack(container);

    TW_CAPABILITY capability{cap, conType, block};
    try {
        (void)g_log->FormatCapability(capability);
    } catch (const std::runtime_error&) {
        // A container larger than its block: the log shows the exception.
    }
    platform::GlobalFree(block);
    return 0;
}
