#pragma once
// Lookup tables applied to rows of bytes.
#include <cstddef>
#include <cstdint>

namespace processing::color {

// A table of 256 bytes made ready for many rows: out[i] = table[in[i]].
// simd takes 32 bytes a step with AVX2 (ask for it only where the
// processor has it); the plain path keeps each answer at the four places
// of a 32-bit word, so that four lookups OR into one word and a store
// writes four bytes. Same bytes either way; in == out works too.
class ByteLookup {
public:
    ByteLookup(const uint8_t table[256], bool simd);
    void operator()(const uint8_t* in, uint8_t* out, size_t n) const;

private:
    uint32_t Word(uint32_t bytes) const;
    void Plain(const uint8_t* in, uint8_t* out, size_t n) const;

    const uint8_t* table_;
    bool simd_;
    uint32_t placed_[4][256];  // table << 8 * place; filled for the plain path only
};

// Blue, green and red bytes of width 24-bit pixels through their tables.
void LookupPixels24(const uint8_t* in, uint8_t* out, int32_t width, const uint8_t blue[256],
                    const uint8_t green[256], const uint8_t red[256]);

}  // namespace processing::color
