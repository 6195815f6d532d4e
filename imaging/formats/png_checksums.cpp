#include "imaging/formats/png_checksums.h"

#include "platform/simd_level.h"

#include <array>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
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

uint32_t UpdateCRCPlain(uint32_t crc, const uint8_t* data, size_t size) {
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

#if defined(__x86_64__) || defined(__i386__)
namespace {

// Long data by carry-less multiplication (PCLMULQDQ). The CRC of data is
// the data as a polynomial times x^32, modulo the generator P, so 128-bit
// pieces can be folded into later ones: a piece moved forward by T bits is
// its high half times x^(T+64) plus its low half times x^T, both taken
// modulo P. In the reflected bit order of this CRC a product lands one bit
// lower than the operands' alignment implies, so the constants are
// x^(T+63) and x^(T-1) mod P, bit-reflected into the top of 64 bits. Four
// pieces travel side by side (T = 512) and are folded into one at the end
// (T = 128); what remains, sixteen bytes and a tail, goes through the
// tables.
constexpr uint64_t kHighBy512 = 0x653d982200000000ull, kLowBy512 = 0xcad38e8f00000000ull;
constexpr uint64_t kHighBy128 = 0x65673b4600000000ull, kLowBy128 = 0x9ba54c6f00000000ull;

__attribute__((target("pclmul"))) inline __m128i Fold(__m128i x, __m128i constants) {
    return _mm_xor_si128(_mm_clmulepi64_si128(x, constants, 0x00), _mm_clmulepi64_si128(x, constants, 0x11));
}

// At least 64 bytes.
__attribute__((target("pclmul"))) uint32_t UpdateCRCFolded(uint32_t crc, const uint8_t* data, size_t size) {
    const __m128i by512 = _mm_set_epi64x(int64_t(kLowBy512), int64_t(kHighBy512));
    const __m128i by128 = _mm_set_epi64x(int64_t(kLowBy128), int64_t(kHighBy128));
    const auto load = [data](size_t at) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + at)); };
    // The running value enters as the first four bytes of the data; the
    // folding itself starts from zero.
    __m128i a0 = _mm_xor_si128(load(0), _mm_cvtsi32_si128(int(~crc))), a1 = load(16), a2 = load(32), a3 = load(48);
    size_t at = 64;
    for (; at + 64 <= size; at += 64) {
        a0 = _mm_xor_si128(Fold(a0, by512), load(at));
        a1 = _mm_xor_si128(Fold(a1, by512), load(at + 16));
        a2 = _mm_xor_si128(Fold(a2, by512), load(at + 32));
        a3 = _mm_xor_si128(Fold(a3, by512), load(at + 48));
    }
    a1 = _mm_xor_si128(Fold(a0, by128), a1);
    a2 = _mm_xor_si128(Fold(a1, by128), a2);
    a3 = _mm_xor_si128(Fold(a2, by128), a3);
    for (; at + 16 <= size; at += 16) a3 = _mm_xor_si128(Fold(a3, by128), load(at));
    uint8_t folded[16];
    _mm_storeu_si128(reinterpret_cast<__m128i*>(folded), a3);
    return UpdateCRCPlain(UpdateCRCPlain(0xFFFFFFFFu, folded, 16), data + at, size - at);
}

}  // namespace
#endif

uint32_t UpdateCRC(uint32_t crc, const uint8_t* data, size_t size) {
#if defined(__x86_64__) || defined(__i386__)
    static const bool pclmul = __builtin_cpu_supports("pclmul");
    if (pclmul && size >= 64) return UpdateCRCFolded(crc, data, size);
#endif
    return UpdateCRCPlain(crc, data, size);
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

#if defined(__x86_64__) || defined(__i386__)
// The same thirty-two bytes a step: the weights 32, 31, .., 1 are applied
// by a multiply of unsigned bytes by signed ones (two products of at most
// 255 x 32 never saturate) and the pairs added into 32-bit lanes.
__attribute__((target("avx2"))) void AdlerPieces32(const uint8_t* p, size_t pieces, uint64_t& s1, uint64_t& s2) {
    const __m256i zero = _mm256_setzero_si256();
    const __m256i weights = _mm256_setr_epi8(32, 31, 30, 29, 28, 27, 26, 25, 24, 23, 22, 21, 20, 19, 18, 17, 16, 15,
                                             14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1);
    const __m256i ones = _mm256_set1_epi16(1);
    __m256i sums = zero, before = zero, weighted = zero;
    for (size_t k = 0; k < pieces; ++k) {
        const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32 * k));
        before = _mm256_add_epi64(before, sums);
        sums = _mm256_add_epi64(sums, _mm256_sad_epu8(v, zero));
        weighted = _mm256_add_epi32(weighted, _mm256_madd_epi16(_mm256_maddubs_epi16(v, weights), ones));
    }
    alignas(32) uint64_t b[4], t[4];
    alignas(32) uint32_t w[8];
    _mm256_store_si256(reinterpret_cast<__m256i*>(b), before);
    _mm256_store_si256(reinterpret_cast<__m256i*>(t), sums);
    _mm256_store_si256(reinterpret_cast<__m256i*>(w), weighted);
    uint64_t weightedSum = 0;
    for (const uint32_t x : w) weightedSum += x;
    s2 += 32 * uint64_t(pieces) * s1 + 32 * (b[0] + b[1] + b[2] + b[3]) + weightedSum;
    s1 += t[0] + t[1] + t[2] + t[3];
}
#endif

}  // namespace
#endif

uint32_t UpdateAdler(uint32_t adler, const uint8_t* data, size_t size) {
#if defined(__SSE2__)
#if defined(__x86_64__) || defined(__i386__)
    static const bool avx2 = platform::SimdAllows(platform::SimdLevel::Avx2);
#else
    constexpr bool avx2 = false;
#endif
    uint64_t s1 = adler & 0xFFFF, s2 = adler >> 16;
    while (size > 0) {
        const size_t n = size < kAdlerRun ? size : kAdlerRun;
        size_t done = 0;
#if defined(__x86_64__) || defined(__i386__)
        if (avx2) {
            AdlerPieces32(data, n / 32, s1, s2);
            done = n & ~size_t(31);
        }
#endif
        AdlerPieces(data + done, (n - done) / 16, s1, s2);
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
