#pragma once
// Rows of 24-bit pixels between the two byte orders: red first (as
// scanners and most files send them) and blue first (as DIBs keep them).
// The same swap turns either into the other.
#include "platform/simd_level.h"

#include <cstdint>

namespace platform {

// Writes width pixels of in to out with the first and third byte of every
// pixel exchanged; in and out may be the same row, but must not overlap
// otherwise.
void SwapRedBlueRow(const uint8_t* in, uint8_t* out, int32_t width);

// The same on the path of the level named (Avx2: a byte shuffle, but for
// a row swapped in place; Sse2: shifts and masks), for comparing the
// paths; the level must be one the processor has.
void SwapRedBlueRow(const uint8_t* in, uint8_t* out, int32_t width, SimdLevel level);

}  // namespace platform
