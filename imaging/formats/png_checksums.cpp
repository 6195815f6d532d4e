#include "imaging/formats/png_checksums.h"

#include <array>

namespace png {
namespace {

// Eight tables let the CRC take eight bytes per step.
struct CrcTables {
    std::array<std::array<uint32_t, 256>, 8> t{};
    CrcTables() {
        for (uint32_t n = 0; n < 256; ++n) {
            uint32_t c = n;
            for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[0][n] = c;
        }
        for (int k = 1; k < 8; ++k)
            for (uint32_t n = 0; n < 256; ++n) t[k][n] = (t[k - 1][n] >> 8) ^ t[0][t[k - 1][n] & 0xFF];
    }
};

const CrcTables& Tables() {
    static const CrcTables tables;
    return tables;
}

constexpr uint32_t kAdlerBase = 65521;
// The most bytes whose sums cannot overflow 32 bits before the modulo.
constexpr size_t kAdlerRun = 5552;

}  // namespace

uint32_t UpdateCRC(uint32_t crc, const uint8_t* data, size_t size) {
    const auto& t = Tables().t;
    uint32_t c = ~crc;
    while (size >= 8) {
        const uint32_t lo = c ^ (uint32_t(data[0]) | uint32_t(data[1]) << 8 | uint32_t(data[2]) << 16 |
                                 uint32_t(data[3]) << 24);
        c = t[7][lo & 0xFF] ^ t[6][(lo >> 8) & 0xFF] ^ t[5][(lo >> 16) & 0xFF] ^ t[4][lo >> 24] ^ t[3][data[4]] ^
            t[2][data[5]] ^ t[1][data[6]] ^ t[0][data[7]];
        data += 8;
        size -= 8;
    }
    while (size--) c = t[0][(c ^ *data++) & 0xFF] ^ (c >> 8);
    return ~c;
}

uint32_t UpdateAdler(uint32_t adler, const uint8_t* data, size_t size) {
    uint32_t s1 = adler & 0xFFFF, s2 = adler >> 16;
    while (size > 0) {
        size_t n = size < kAdlerRun ? size : kAdlerRun;
        size -= n;
        while (n >= 8) {
            s1 += data[0]; s2 += s1;
            s1 += data[1]; s2 += s1;
            s1 += data[2]; s2 += s1;
            s1 += data[3]; s2 += s1;
            s1 += data[4]; s2 += s1;
            s1 += data[5]; s2 += s1;
            s1 += data[6]; s2 += s1;
            s1 += data[7]; s2 += s1;
            data += 8;
            n -= 8;
        }
        while (n--) {
            s1 += *data++;
            s2 += s1;
        }
        s1 %= kAdlerBase;
        s2 %= kAdlerBase;
    }
    return (s2 << 16) | s1;
}

}  // namespace png
