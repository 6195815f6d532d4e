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

// The entropy in bits per literal of 256 literal counts.
double LiteralBits(const uint32_t* counts);

}  // namespace png
