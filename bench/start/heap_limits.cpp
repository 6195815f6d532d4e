// Every benchmark runs its work as the programs run it: with the heap
// limits they set as they start. Set here before main, in every benchmark
// program alike, as the library no longer sets them when it is loaded.
#include "platform/large_memory.h"

namespace {
[[maybe_unused]] const bool g_heapLimitsSet = (platform::SetHeapLimitsForPictures(), true);
}  // namespace
