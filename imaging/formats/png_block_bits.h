#pragma once
// What a block of deflate codes takes, estimated from its symbol counts,
// for the compressor to decide where a block ends and which hash key the
// input asks for.
#include <cstdint>

namespace png {

// About the bits a dynamic block of these counts takes (286 literal and
// length codes, 30 distance codes; the arrays hold 288 and 32), its header
// included and the extra bits of lengths and distances left out.
double BlockBits(const uint32_t* lit, const uint32_t* dist);

// The bits each of n counts (a multiple of four) costs under their total,
// log2(total / count), a count of 0 taken as half a one.
void SymbolBits(const uint32_t* counts, int n, float* bits);

// The entropy in bits per literal of 256 literal counts.
double LiteralBits(const uint32_t* counts);

}  // namespace png
