// A table of 256 bytes is sixteen rows of sixteen, and a byte shuffle
// looks up sixteen bytes at once in one row by their low four bits: the
// vector path looks every byte up in all sixteen rows and keeps the
// answer of the row its high four bits name. That is three vector
// instructions a row for 32 bytes, where a plain loop costs a load of the
// byte, a load from the table and a store for each byte; the memory
// operations are what a plain loop waits for, and how many a processor
// runs at once differs from one to the next more than its vector units do.
#include "imaging/processing/color_lut_rows.h"

#include <immintrin.h>

#include <cstring>

namespace processing::color {
namespace {

#define AVX2 __attribute__((target("avx2")))

// The 32 bytes of v looked up in the table's sixteen rows.
AVX2 inline __attribute__((always_inline)) __m256i Lookup(__m256i v, const __m256i rows[16]) {
    const __m256i low = _mm256_set1_epi8(0x0F);
    const __m256i column = _mm256_and_si256(v, low);
    const __m256i row = _mm256_and_si256(_mm256_srli_epi16(v, 4), low);
    __m256i result = _mm256_shuffle_epi8(rows[0], column);
#pragma GCC unroll 16
    for (int r = 1; r < 16; ++r)
        result = _mm256_blendv_epi8(result, _mm256_shuffle_epi8(rows[r], column),
                                    _mm256_cmpeq_epi8(row, _mm256_set1_epi8(char(r))));
    return result;
}

AVX2 void LookupBytesAvx2(const uint8_t* in, uint8_t* out, size_t n, const uint8_t table[256]) {
    __m256i rows[16];
    for (int r = 0; r < 16; ++r)
        rows[r] = _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(table + 16 * r)));
    auto lookup = [&rows](__m256i v) __attribute__((target("avx2"))) { return Lookup(v, rows); };
    size_t i = 0;
    for (; i + 32 <= n; i += 32)
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i),
                            lookup(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + i))));
    if (i == n) return;
    // The last bytes through a copy, which also works in place.
    alignas(32) uint8_t block[32] = {};
    std::memcpy(block, in + i, n - i);
    _mm256_store_si256(reinterpret_cast<__m256i*>(block),
                       lookup(_mm256_load_si256(reinterpret_cast<const __m256i*>(block))));
    std::memcpy(out + i, block, n - i);
}

}  // namespace

void LookupBytes(const uint8_t* in, uint8_t* out, size_t n, const uint8_t table[256], bool simd) {
    if (simd) {
        LookupBytesAvx2(in, out, n, table);
        return;
    }
    // Sixteen bytes read as two words and taken out of them by shifts: a
    // load of its own for every byte would make loads, of which a byte
    // takes two, what the loop waits for. Both words are read before any
    // byte is written, so rows written in place come out the same.
    size_t i = 0;
    for (; i + 16 <= n; i += 16) {
        uint64_t first, second;
        std::memcpy(&first, in + i, 8);
        std::memcpy(&second, in + i + 8, 8);
#pragma GCC unroll 8
        for (int k = 0; k < 8; ++k) out[i + k] = table[(first >> (8 * k)) & 0xFF];
#pragma GCC unroll 8
        for (int k = 0; k < 8; ++k) out[i + 8 + k] = table[(second >> (8 * k)) & 0xFF];
    }
    for (; i < n; ++i) out[i] = table[in[i]];
}

void LookupPixels24(const uint8_t* in, uint8_t* out, int32_t width, const uint8_t blue[256],
                    const uint8_t green[256], const uint8_t red[256]) {
    for (int32_t x = 0; x < width; ++x, in += 3, out += 3) {
        const uint8_t b = blue[in[0]], g = green[in[1]], r = red[in[2]];
        out[0] = b;
        out[1] = g;
        out[2] = r;
    }
}

}  // namespace processing::color
