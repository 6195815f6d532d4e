#pragma once
// Bit-exact copies inside pixel rows whose pixels fill each byte from its
// most significant bit (1-bit and 4-bit rows).
#include <cstdint>

// Copies count bits from src, starting at bit srcBit, to dst, starting at
// bit dstBit. Destination bits outside the span keep their values; only
// source bytes that hold copied bits are read.
void CopyRowBits(const uint8_t* src, int64_t srcBit, uint8_t* dst, int64_t dstBit, int64_t count);
