#include "imaging/model/bit_rows.h"

#include <algorithm>
#include <cstring>

namespace {

// n (1..8) bits starting at bit p, left-aligned in a byte; the bits below
// them are unspecified.
inline unsigned FetchBits(const uint8_t* src, int64_t p, int n) {
    const int64_t byte = p >> 3;
    const int offset = int(p & 7);
    unsigned v = unsigned(src[byte]) << 8;
    if (offset + n > 8) v |= src[byte + 1];  // the next byte only when it holds wanted bits
    return ((v << offset) >> 8) & 0xFFu;
}

inline void StoreBits(uint8_t* dst, int64_t p, int n, unsigned bits) {
    const int offset = int(p & 7);
    const unsigned mask = (0xFFu >> offset) & (0xFFu << (8 - offset - n)) & 0xFFu;
    uint8_t& b = dst[p >> 3];
    b = uint8_t((b & ~mask) | ((bits >> offset) & mask));
}

}  // namespace

void CopyRowBits(const uint8_t* src, int64_t srcBit, uint8_t* dst, int64_t dstBit, int64_t count) {
    if (count <= 0) return;
    if (dstBit & 7) {  // leading part of a destination byte
        const int n = int(std::min<int64_t>(8 - (dstBit & 7), count));
        StoreBits(dst, dstBit, n, FetchBits(src, srcBit, n));
        srcBit += n;
        dstBit += n;
        count -= n;
    }
    const int64_t whole = count / 8;
    uint8_t* out = dst + (dstBit >> 3);
    if ((srcBit & 7) == 0) {
        std::memcpy(out, src + (srcBit >> 3), size_t(whole));
    } else {
        for (int64_t k = 0; k < whole; ++k) out[k] = uint8_t(FetchBits(src, srcBit + 8 * k, 8));
    }
    srcBit += 8 * whole;
    dstBit += 8 * whole;
    count -= 8 * whole;
    if (count > 0) StoreBits(dst, dstBit, int(count), FetchBits(src, srcBit, int(count)));
}
