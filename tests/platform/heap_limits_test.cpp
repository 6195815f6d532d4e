// The heap limits for pictures are the programs' own: loading the platform
// library, as every program that loads a scanning source does, sets none;
// a program sets both as it starts.
#include "platform/large_memory.h"

#include <gtest/gtest.h>

#include <atomic>
#include <dlfcn.h>
#include <malloc.h>

namespace {

// The limits set in this program since it started, before main too (the
// libraries it links run their initialisers first).
std::atomic<int> g_limitCalls{0};
std::atomic<int> g_mmapThreshold{0};
std::atomic<int> g_trimThreshold{0};

}  // namespace

// This program stands in for the heap's setting call, to see who sets what;
// the call itself goes on to the real one.
extern "C" int mallopt(int param, int value) noexcept {
    if (param == M_MMAP_THRESHOLD || param == M_TRIM_THRESHOLD) {
        ++g_limitCalls;
        (param == M_MMAP_THRESHOLD ? g_mmapThreshold : g_trimThreshold).store(value);
    }
    using Set = int (*)(int, int);
    static const Set real = reinterpret_cast<Set>(dlsym(RTLD_NEXT, "mallopt"));
    return real ? real(param, value) : 0;
}

namespace {

TEST(HeapLimits, AreSetByTheProgramNotByLoadingTheLibrary) {
    EXPECT_EQ(g_limitCalls.load(), 0) << "the library set the heap's limits as it was loaded";
    platform::SetHeapLimitsForPictures();
    EXPECT_EQ(g_mmapThreshold.load(), 32 << 20);
    EXPECT_EQ(g_trimThreshold.load(), 64 << 20);
}

}  // namespace
