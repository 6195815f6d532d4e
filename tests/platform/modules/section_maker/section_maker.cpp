// A module of its own, loaded by the platform tests with dlopen, that makes
// and frees sections and large blocks on the program's behalf. Each call
// reaches platform/ through the module's own link, as a scanning source's
// would.
#include "platform/dib_section.h"
#include "platform/large_memory.h"

#include <cstddef>

#define SECTION_MAKER_EXPORT extern "C" __attribute__((visibility("default")))

using namespace platform;

SECTION_MAKER_EXPORT uint32_t SectionMakerCreateSection(int width, int height, int bits) {
    BITMAPINFO info{};
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = height;
    info.bmiHeader.biBitCount = uint16_t(bits);
    void* pixels = nullptr;
    return CreateDIBSection(&info, &pixels).id;
}

SECTION_MAKER_EXPORT bool SectionMakerDeleteSection(uint32_t id) { return DeleteObject(HBITMAP{id}); }

SECTION_MAKER_EXPORT void* SectionMakerAllocateLarge(size_t bytes) { return AllocateLarge(bytes); }

SECTION_MAKER_EXPORT void SectionMakerFreeLarge(void* block) { FreeLarge(block); }

// The counters as the module sees them: with one platform per process they
// are the program's.
SECTION_MAKER_EXPORT size_t SectionMakerLiveSections() { return LiveSectionCount(); }

SECTION_MAKER_EXPORT size_t SectionMakerLargeMemoryInUse() { return LargeMemoryInUse(); }
