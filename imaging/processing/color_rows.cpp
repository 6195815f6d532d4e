/*
 * Turns one row of any supported depth into blue-green-red bytes or into 15-bit colour cells for
 * the colour operations. DecodeRowBgr expands every depth to three bytes per pixel, while RowCells
 * gives each pixel its cell, through the colour table for 4 and 8 bits. For 24 and 32 bits an AVX2
 * routine handles as many 16-pixel blocks as fit and returns the pixel where it stopped; the plain
 * loop then finishes the row from there, so both paths yield the same cells. The vector code is
 * compiled only on x86, and with simd false the plain loop does the whole row.
 */
#include "imaging/processing/color_rows.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define VELTRANE_X86 1
#endif

namespace processing::color {

namespace {

// Two pixels share a byte, the high nibble first: pixel 5 is the low nibble of byte 2.
inline int Nibble(const uint8_t* row, int32_t x) {
    return (x & 1) ? (row[x >> 1] & 0x0F) : (row[x >> 1] >> 4);
}

// Stored blue first, the byte order of 24-bit rows.
inline void PutBgr(uint8_t* p, const platform::RGBQUAD& q) {
    p[0] = q.rgbBlue;
    p[1] = q.rgbGreen;
    p[2] = q.rgbRed;
}

inline uint16_t Cell32(uint32_t v) {  // v = blue | green << 8 | red << 16
    return uint16_t(((v >> 3) & 0x1F) | ((v >> 6) & 0x3E0) | ((v >> 9) & 0x7C00));
}

// Starts at pixel x so it can finish a row the vector loop began, and returns width.
int Cells24Plain(const uint8_t* row, int32_t width, uint16_t* cells, int32_t x) {
    for (; x < width; ++x) {
        const uint8_t* p = row + 3 * size_t(x);
        cells[x] = CellOf(p[2], p[1], p[0]);
    }
    return x;
}

int Cells32Plain(const uint8_t* row, int32_t width, uint16_t* cells, int32_t x) {
    for (; x < width; ++x) {
        const uint8_t* p = row + 4 * size_t(x);
        cells[x] = CellOf(p[2], p[1], p[0]);
    }
    return x;
}

#ifdef VELTRANE_X86
// Same bit picking as CellOf, for eight words at once. Each word holds blue, green and red in its
// low three bytes; shifts by 3, 6 and 9 drop the low three bits of each and move their top five
// bits to bits 0-4, 5-9 and 10-14.
__attribute__((target("avx2"))) inline __m256i CellsOfWords(__m256i v) {
    const __m256i b = _mm256_and_si256(_mm256_srli_epi32(v, 3), _mm256_set1_epi32(0x1F));
    const __m256i g = _mm256_and_si256(_mm256_srli_epi32(v, 6), _mm256_set1_epi32(0x3E0));
    const __m256i r = _mm256_and_si256(_mm256_srli_epi32(v, 9), _mm256_set1_epi32(0x7C00));
    return _mm256_or_si256(_mm256_or_si256(b, g), r);
}

// Two registers of eight 32-bit cells, stored as sixteen words in order.
__attribute__((target("avx2"))) inline void StoreCells(uint16_t* out, __m256i a, __m256i b) {
    // packus interleaves the lanes: a0-3, b0-3 | a4-7, b4-7.
    const __m256i packed = _mm256_packus_epi32(a, b);
    // Permuting the 64-bit quarters as 0, 2, 1, 3 undoes the interleave, giving a0-7 then b0-7.
    // Cells stay below 32768, so the unsigned 16-bit saturation of the pack never changes them.
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), _mm256_permute4x64_epi64(packed, 0xD8));
}

__attribute__((target("avx2"))) inline __m256i Load2x128(const uint8_t* lo, const uint8_t* hi) {
    const __m128i l = _mm_loadu_si128(reinterpret_cast<const __m128i*>(lo));
    const __m128i h = _mm_loadu_si128(reinterpret_cast<const __m128i*>(hi));
    return _mm256_inserti128_si256(_mm256_castsi128_si256(l), h, 1);
}

__attribute__((target("avx2"))) int Cells24Avx2(const uint8_t* row, int32_t width, uint16_t* cells) {
    // Each 16-byte load covers four pixels (12 bytes); the shuffle spreads
    // them into 32-bit words. The last load reads 4 bytes beyond its pixels,
    // so the loop stops early enough to stay inside the row.
    const __m256i spread = _mm256_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1,
                                            0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1);
    int32_t x = 0;
    // The last load ends at byte 3x + 52, four bytes past the 48 bytes of the sixteen pixels, so
    // more than 17 pixels must remain. A 20-pixel row therefore does 16 here and 4 in the plain
    // loop.
    for (; x + 18 <= width; x += 16) {
        const uint8_t* p = row + 3 * size_t(x);
        const __m256i a = _mm256_shuffle_epi8(Load2x128(p, p + 12), spread);
        const __m256i b = _mm256_shuffle_epi8(Load2x128(p + 24, p + 36), spread);
        StoreCells(cells + x, CellsOfWords(a), CellsOfWords(b));
    }
    return x;
}

__attribute__((target("avx2"))) int Cells32Avx2(const uint8_t* row, int32_t width, uint16_t* cells) {
    int32_t x = 0;
    // Two 32-byte loads cover sixteen 4-byte pixels; the fourth byte of each falls outside every
    // mask in CellsOfWords.
    for (; x + 16 <= width; x += 16) {
        const uint8_t* p = row + 4 * size_t(x);
        const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
        const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32));
        StoreCells(cells + x, CellsOfWords(a), CellsOfWords(b));
    }
    return x;
}
#endif

}  // namespace

void DecodeRowBgr(const RowFormat& format, const uint8_t* row, int32_t width, uint8_t* bgr) {
    switch (format.bitCount) {
    case 1: {
        // A set bit reads as the opposite of a clear one, so with a black clear bit a set bit
        // gives 255.
        const uint8_t clear = format.clearBitIsBlack ? 0 : 255;
        for (int32_t x = 0; x < width; ++x) {
            // Bits are read most significant first: pixel 9 is bit 6 of byte 1.
            const bool set = (row[x >> 3] >> (7 - (x & 7))) & 1;
            const uint8_t v = set ? uint8_t(255 - clear) : clear;
            bgr[3 * x] = bgr[3 * x + 1] = bgr[3 * x + 2] = v;
        }
        break;
    }
    case 4:
        for (int32_t x = 0; x < width; ++x) PutBgr(bgr + 3 * size_t(x), format.table[Nibble(row, x)]);
        break;
    case 8:
        for (int32_t x = 0; x < width; ++x) PutBgr(bgr + 3 * size_t(x), format.table[row[x]]);
        break;
    case 16:
        for (int32_t x = 0; x < width; ++x) {
            // Little-endian 5-5-5 word with blue in bits 0-4, green in 5-9 and red in 10-14.
            // Shifting left by 3 maps 31 to 248, not 255.
            const unsigned v = unsigned(row[2 * x]) | (unsigned(row[2 * x + 1]) << 8);
            bgr[3 * x] = uint8_t((v & 31) << 3);
            bgr[3 * x + 1] = uint8_t(((v >> 5) & 31) << 3);
            bgr[3 * x + 2] = uint8_t(((v >> 10) & 31) << 3);
        }
        break;
    case 24:
        // Already blue-green-red, so the bytes are copied straight.
        for (int32_t i = 0; i < 3 * width; ++i) bgr[i] = row[i];
        break;
    case 32:
        for (int32_t x = 0; x < width; ++x) {
            bgr[3 * x] = row[4 * x];
            bgr[3 * x + 1] = row[4 * x + 1];
            bgr[3 * x + 2] = row[4 * x + 2];
        }
        break;
    // Other depths leave bgr untouched.
    default: break;
    }
}

void RowCells(const RowFormat& format, const uint8_t* row, int32_t width, uint16_t* cells,
              bool simd) {
    auto tableCell = [&](int index) {
        const platform::RGBQUAD& q = format.table[index];
        return CellOf(q.rgbRed, q.rgbGreen, q.rgbBlue);
    };
    switch (format.bitCount) {
    case 4:
        for (int32_t x = 0; x < width; ++x) cells[x] = tableCell(Nibble(row, x));
        break;
    case 8:
        for (int32_t x = 0; x < width; ++x) cells[x] = tableCell(row[x]);
        break;
    case 16:
        // The 5-5-5 layout already matches the cell layout bit for bit, so dropping bit 15 gives
        // the cell; 0xFFFF gives cell 32767.
        for (int32_t x = 0; x < width; ++x)
            cells[x] = uint16_t((row[2 * x] | (row[2 * x + 1] << 8)) & 0x7FFF);
        break;
    case 24: {
        int32_t x = 0;
#ifdef VELTRANE_X86
        // The vector routine returns the first pixel it did not handle.
        if (simd) x = Cells24Avx2(row, width, cells);
#endif
        Cells24Plain(row, width, cells, x);
        break;
    }
    case 32: {
        int32_t x = 0;
#ifdef VELTRANE_X86
        if (simd) x = Cells32Avx2(row, width, cells);
#endif
        Cells32Plain(row, width, cells, x);
        break;
    }
    default:
        // Unknown depths put every pixel in cell 0.
        for (int32_t x = 0; x < width; ++x) cells[x] = 0;
        break;
    }
    (void)simd;
}

}  // namespace processing::color
