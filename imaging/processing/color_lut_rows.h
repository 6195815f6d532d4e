#pragma once
// Lookup tables applied to rows of bytes.
#include <cstddef>
#include <cstdint>

namespace processing::color {

// out[i] = table[in[i]] for n bytes; simd takes 32 bytes a step with AVX2
// (call it so only where the processor has it). Same bytes either way.
void LookupBytes(const uint8_t* in, uint8_t* out, size_t n, const uint8_t table[256], bool simd);

// Blue, green and red bytes of width 24-bit pixels through their tables.
void LookupPixels24(const uint8_t* in, uint8_t* out, int32_t width, const uint8_t blue[256],
                    const uint8_t green[256], const uint8_t red[256]);

}  // namespace processing::color
