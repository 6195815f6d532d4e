#include "imaging/formats/png_checksums.h"

#include <array>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

uint32_t UpdateAdlerPlain(uint32_t adler, const uint8_t* data, size_t size) {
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

#if defined(__SSE2__)
namespace {

// A run of whole sixteen-byte pieces: s1 gains their bytes; s2 gains, for
// each piece, sixteen times s1 as it stood before the piece and its bytes
// weighted 16, 15, .., 1. Exact sums, so the result is the byte-by-byte one.
void AdlerPieces(const uint8_t* p, size_t pieces, uint64_t& s1, uint64_t& s2) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i weightsLow = _mm_setr_epi16(16, 15, 14, 13, 12, 11, 10, 9);
    const __m128i weightsHigh = _mm_setr_epi16(8, 7, 6, 5, 4, 3, 2, 1);
    __m128i sums = zero, before = zero, weighted = zero;
    for (size_t k = 0; k < pieces; ++k) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * k));
        before = _mm_add_epi64(before, sums);
        sums = _mm_add_epi64(sums, _mm_sad_epu8(v, zero));
        weighted = _mm_add_epi32(weighted, _mm_madd_epi16(_mm_unpacklo_epi8(v, zero), weightsLow));
        weighted = _mm_add_epi32(weighted, _mm_madd_epi16(_mm_unpackhi_epi8(v, zero), weightsHigh));
    }
    const auto lanes64 = [](__m128i x) {
        return uint64_t(_mm_cvtsi128_si64(x)) + uint64_t(_mm_cvtsi128_si64(_mm_unpackhi_epi64(x, x)));
    };
    alignas(16) uint32_t w[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(w), weighted);
    s2 += 16 * uint64_t(pieces) * s1 + 16 * lanes64(before) + uint64_t(w[0]) + w[1] + w[2] + w[3];
    s1 += lanes64(sums);
}

}  // namespace
#endif

uint32_t UpdateAdler(uint32_t adler, const uint8_t* data, size_t size) {
#if defined(__SSE2__)
    uint64_t s1 = adler & 0xFFFF, s2 = adler >> 16;
    while (size > 0) {
        const size_t n = size < kAdlerRun ? size : kAdlerRun;
        AdlerPieces(data, n / 16, s1, s2);
        for (size_t i = n & ~size_t(15); i < n; ++i) {
            s1 += data[i];
            s2 += s1;
        }
        s1 %= kAdlerBase;
        s2 %= kAdlerBase;
        data += n;
        size -= n;
    }
    return uint32_t(s2 << 16 | s1);
#else
    return UpdateAdlerPlain(adler, data, size);
#endif
}

}  // namespace png
