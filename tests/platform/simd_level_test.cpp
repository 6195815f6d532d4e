/*
 * Checks how the active SIMD level is chosen. SimdLevelFor takes the processor's level and a
 * requested name and returns a level no wider than the processor's. The live ActiveSimd and
 * ProcessorSimd pair is checked against the same bound.
 */
#include "platform/simd_level.h"

#include <gtest/gtest.h>

using platform::SimdLevel;

// VELTRANE_SIMD only ever narrows what the processor has, and a name it
// does not know changes nothing.
TEST(SimdLevel, RequestNarrowsButNeverWidens) {
    // Each case is the processor's level, the request (null meaning unset) and the expected level;
    // for example an Avx2 processor asked "avx512" stays at Avx2, and "AVX2x" or "" leave the
    // processor's level.
    struct Case {
        SimdLevel processor;
        const char* request;
        SimdLevel expected;
    } cases[] = {
        {SimdLevel::Avx512, nullptr, SimdLevel::Avx512}, {SimdLevel::Avx512, "avx2", SimdLevel::Avx2},
        {SimdLevel::Avx512, "sse2", SimdLevel::Sse2},     {SimdLevel::Avx512, "avx512", SimdLevel::Avx512},
        {SimdLevel::Avx2, "avx512", SimdLevel::Avx2},     {SimdLevel::Sse2, "avx2", SimdLevel::Sse2},
        {SimdLevel::Avx2, "AVX2x", SimdLevel::Avx2},      {SimdLevel::Avx512, "", SimdLevel::Avx512},
        {SimdLevel::Avx2, "sse2", SimdLevel::Sse2},
    };
    for (const Case& c : cases)
        EXPECT_EQ(platform::SimdLevelFor(c.processor, c.request), c.expected)
            << platform::SimdName(c.processor) << " asked " << (c.request ? c.request : "(unset)");
}

TEST(SimdLevel, ActiveLevelIsNoWiderThanTheProcessors) {
    EXPECT_LE(platform::ActiveSimd(), platform::ProcessorSimd());
    // SSE2 is the lowest level, so it must be allowed whatever the processor has.
    EXPECT_EQ(platform::SimdAllows(platform::SimdLevel::Sse2), true);
}
