#pragma once
// How wide the vector code may go: the widest instruction set the
// processor has, unless the VELTRANE_SIMD environment variable holds it
// to a narrower one (avx512, avx2 or sse2), so that a machine with the
// wider units can show how the code runs on a processor without them.
// Every dispatch of the processing code between vector paths asks here,
// read once per process.
#include <cstdint>
#include <string>

namespace platform {

// Ordered: each level includes the ones below it. Sse2 is the x86-64
// baseline, where the processing components take their plain paths.
enum class SimdLevel : uint8_t { Sse2, Avx2, Avx512 };

// The widest level the processor has (AVX-512 counts with its F, BW, DQ
// and VL parts, the ones wide integer code needs).
SimdLevel ProcessorSimd();

// The level the code dispatches to: ProcessorSimd(), or lower when
// VELTRANE_SIMD asks for a narrower one (never higher).
SimdLevel ActiveSimd();

// The level for a processor that has `processor` when VELTRANE_SIMD holds
// `request` (null when unset): the level named, when it is known and not
// wider than the processor's; the processor's otherwise.
SimdLevel SimdLevelFor(SimdLevel processor, const char* request);

inline bool SimdAllows(SimdLevel level) { return ActiveSimd() >= level; }

// "sse2", "avx2", "avx512".
const char* SimdName(SimdLevel level);

// What VELTRANE_SIMD held, or an empty string when it was not set; an
// unknown value is named here and otherwise ignored.
std::string SimdRequest();

}  // namespace platform
