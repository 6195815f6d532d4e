/*
 * Detects the widest vector level the processor supports and lets an environment variable lower
 * that level but never raise it. ProcessorSimd and ActiveSimd each compute their result once into
 * a function-local static, so the variable affects dispatch only as read on the first call.
 */
#include "platform/simd_level.h"

#include <cstdlib>
#include <cstring>

namespace platform {
namespace {

SimdLevel Detect() {
#if defined(__x86_64__) || defined(__i386__)
    // __builtin_cpu_init must run before the __builtin_cpu_supports queries.
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
        __builtin_cpu_supports("avx512dq") && __builtin_cpu_supports("avx512vl"))
        return SimdLevel::Avx512;
    if (__builtin_cpu_supports("avx2")) return SimdLevel::Avx2;
#endif
    // Builds for other architectures always report Sse2.
    return SimdLevel::Sse2;
}

// The level a name stands for; false for none or an unknown name.
bool Named(const char* name, SimdLevel& level) {
    if (!name) return false;
    for (SimdLevel l : {SimdLevel::Sse2, SimdLevel::Avx2, SimdLevel::Avx512})
        if (std::strcmp(name, SimdName(l)) == 0) {
            level = l;
            return true;
        }
    return false;
}

}  // namespace

SimdLevel ProcessorSimd() {
    static const SimdLevel level = Detect();
    return level;
}

SimdLevel SimdLevelFor(SimdLevel processor, const char* request) {
    SimdLevel asked = processor;
    // With an Avx2 processor, "avx512" gives Avx2, "sse2" gives Sse2, and an unknown or null
    // request gives Avx2.
    return Named(request, asked) && asked < processor ? asked : processor;
}

SimdLevel ActiveSimd() {
    static const SimdLevel level = SimdLevelFor(ProcessorSimd(), std::getenv("VELTRANE_SIMD"));
    return level;
}

const char* SimdName(SimdLevel level) {
    switch (level) {
    case SimdLevel::Sse2: return "sse2";
    case SimdLevel::Avx2: return "avx2";
    case SimdLevel::Avx512: return "avx512";
    }
    return "?";
}

// Reads the variable afresh on each call, unlike ActiveSimd.
std::string SimdRequest() {
    const char* value = std::getenv("VELTRANE_SIMD");
    if (!value) return {};
    SimdLevel level;
    return Named(value, level) ? value : std::string(value) + " (unknown, ignored)";
}

}  // namespace platform
