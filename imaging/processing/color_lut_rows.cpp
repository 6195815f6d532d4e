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

ByteLookup::ByteLookup(const uint8_t table[256], bool simd) : table_(table), simd_(simd) {
    if (simd) return;
    for (int place = 0; place < 4; ++place)
        for (int v = 0; v < 256; ++v) placed_[place][v] = uint32_t(table[v]) << (8 * place);
}

void ByteLookup::operator()(const uint8_t* in, uint8_t* out, size_t n) const {
    if (simd_) LookupBytesAvx2(in, out, n, table_);
    else Plain(in, out, n);
}

// The four bytes of a little-endian word looked up, in their places.
inline uint32_t ByteLookup::Word(uint32_t bytes) const {
    return placed_[0][bytes & 0xFF] | placed_[1][(bytes >> 8) & 0xFF] | placed_[2][(bytes >> 16) & 0xFF] |
           placed_[3][bytes >> 24];
}

// Sixteen bytes read as two words and taken out of them by shifts, and
// written as four words: a byte's own load and store each would make the
// memory operations, three a byte, what the loop waits for; here a byte
// costs one load, most of them folded into the OR. Both words are read
// before anything is written, so rows looked up in place come out the same.
void ByteLookup::Plain(const uint8_t* in, uint8_t* out, size_t n) const {
    size_t i = 0;
    for (; i + 16 <= n; i += 16) {
        uint64_t first, second;
        std::memcpy(&first, in + i, 8);
        std::memcpy(&second, in + i + 8, 8);
        const uint32_t words[4] = {Word(uint32_t(first)), Word(uint32_t(first >> 32)), Word(uint32_t(second)),
                                   Word(uint32_t(second >> 32))};
        std::memcpy(out + i, words, 16);
    }
    for (; i < n; ++i) out[i] = table_[in[i]];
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
