/*
 * Converts rows between YCbCr and blue-green-red pixels for the JPEG coder. On the reading side,
 * ChromaTerms turns chroma samples into per-sample terms equal to the JpegColorTables entries, and
 * TermsRowToBgr adds them to luma with clamping, repeating each term over hFactor pixels;
 * YccRowToBgr chains the two in fixed pieces. Each vector routine handles a whole multiple of its
 * width and returns the count it did, and a scalar loop finishes the rest with the same values, so
 * the output does not depend on which path ran. On the writing side, BgrRowToYcc runs AVX2, then
 * SSE, then BgrToYcc, with the float operations in the same order in every path.
 */
#include "imaging/formats/jpeg_color.h"

#include "imaging/formats/dct.h"
#include "imaging/formats/jpeg_color_avx2.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#include <immintrin.h>
#include <tmmintrin.h>
// Set only when the compiler targets SSE2; every intrinsic path below is gated by it, leaving the
// scalar loops otherwise (the AVX2 writer call is not gated: jpeg_color_avx2 returns 0 on other
// targets).
#define VELTRANE_COLOR_SSE 1
#endif

namespace {

// The sums it clamps stay small: y is 0..255 and no table entry exceeds about ±227, so they lie
// roughly in -227..480.
inline uint8_t Clamp(int32_t v) { return v < 0 ? 0 : (v > 255 ? 255 : uint8_t(v)); }

inline uint8_t RoundClamp(float v) {
    // Written as !(v > 0) so that NaN, zero and negatives all give 0.
    if (!(v > 0.0f)) return 0;
    if (v > 255.0f) return 255;
    // lrintf uses the current rounding mode, round-to-nearest-even by default, so 2.5 becomes 2
    // and 3.5 becomes 4.
    return uint8_t(std::lrintf(v));
}

}  // namespace

// x runs from -128 to 127. For example, i = 255 gives CbToB = lrintf(1.771 * 127) =
// lrintf(224.917) = 225, and i = 0 gives CrToR = lrintf(-179.48) = -179.
JpegColorTables::JpegColorTables() {
    for (int i = 0; i < 256; ++i) {
        const float x = float(i) - 128.0f;
        CbToB[i] = int32_t(std::lrintf(1.771f * x));
        CbToG[i] = int32_t(std::lrintf(0.3456f * x));
        CrToR[i] = int32_t(std::lrintf(1.4022f * x));
        CrToG[i] = int32_t(std::lrintf(0.7145f * x));
    }
}

const JpegColorTables& ColorTables() {
    // Function-local static: built on the first call, with initialisation that C++11 makes
    // thread-safe, then shared read-only.
    static const JpegColorTables tables;
    return tables;
}

namespace {

#ifdef VELTRANE_COLOR_SSE
// The four table entries of four chroma samples, computed exactly as the
// tables are built (single-precision product, rounded to nearest even), as
// 16-bit lanes 0..3.
struct ChromaTerms4 {
    // Each holds its four values twice, in the low and the high 64 bits, because Terms4 packs a
    // register with itself.
    __m128i b, g, r;  // CbToB, CbToG + CrToG, CrToR
};

// _mm_cvtps_epi32 rounds by the MXCSR mode, nearest even by default, so the single-precision
// product rounds exactly as lrintf does in the table constructor.
inline __m128i RoundProduct(__m128 x, float k) { return _mm_cvtps_epi32(_mm_mul_ps(x, _mm_set1_ps(k))); }

// Reads exactly four bytes, zero-extends them to 32-bit lanes and subtracts 128 before the float
// conversion, as the tables do with float(i) - 128.
inline __m128 Centred4(const uint8_t* p) {
    int32_t four;
    std::memcpy(&four, p, 4);
    const __m128i zero = _mm_setzero_si128();
    const __m128i v = _mm_unpacklo_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128(four), zero), zero);
    return _mm_cvtepi32_ps(_mm_sub_epi32(v, _mm_set1_epi32(128)));
}

inline ChromaTerms4 Terms4(const uint8_t* cb, const uint8_t* cr) {
    const __m128 x = Centred4(cb), z = Centred4(cr);
    const __m128i b = RoundProduct(x, 1.771f);
    // g is the sum of two separately rounded products, matching CbToG + CrToG rather than rounding
    // the sum once.
    const __m128i g = _mm_add_epi32(RoundProduct(x, 0.3456f), RoundProduct(z, 0.7145f));
    const __m128i r = RoundProduct(z, 1.4022f);
    // The signed pack to 16 bits never saturates here, since every term lies within about ±227.
    return {_mm_packs_epi32(b, b), _mm_packs_epi32(g, g), _mm_packs_epi32(r, r)};
}

inline __m128i Load8Words(const int16_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
// Only the low 64 bits (four terms) are loaded, for the doubled chroma of hFactor 2.
inline __m128i Load4Words(const int16_t* p) { return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)); }

// Eight pixels from eight Y samples and eight chroma terms (16-bit lanes).
inline void Store8(const uint8_t* y, __m128i tb, __m128i tg, __m128i tr, uint8_t* bgr) {
    // Eight luma bytes, zero-extended to 16 bits; the 16-bit add and subtract below cannot
    // overflow at these ranges.
    const __m128i yy = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(y)), _mm_setzero_si128());
    // Saturating packs clamp to 0..255 as the clamp table does.
    const __m128i b = _mm_packus_epi16(_mm_add_epi16(yy, tb), _mm_setzero_si128());
    // Green is Y minus the combined term, which is why g holds CbToG + CrToG.
    const __m128i g = _mm_packus_epi16(_mm_sub_epi16(yy, tg), _mm_setzero_si128());
    const __m128i r = _mm_packus_epi16(_mm_add_epi16(yy, tr), _mm_setzero_si128());
    // The packed bytes go to aligned scratch first and are then scattered as B, G, R triples, 24
    // output bytes per call.
    alignas(16) uint8_t pb[16], pg[16], pr[16];
    _mm_store_si128(reinterpret_cast<__m128i*>(pb), b);
    _mm_store_si128(reinterpret_cast<__m128i*>(pg), g);
    _mm_store_si128(reinterpret_cast<__m128i*>(pr), r);
    for (int i = 0; i < 8; ++i) {
        bgr[3 * i] = pb[i];
        bgr[3 * i + 1] = pg[i];
        bgr[3 * i + 2] = pr[i];
    }
}

// Pixels [0, n) of a row from chroma terms, n a multiple of 8; returns n.
int TermsRowSse2(const uint8_t* y, const int16_t* tb, const int16_t* tg, const int16_t* tr, int hFactor,
                 uint8_t* bgr, int width) {
    // Width rounded down to a multiple of 8; for width 21 this gives 16, and the caller's scalar
    // loop does pixels 16..20.
    const int n = width & ~7;
    if (hFactor == 1) {
        for (int x = 0; x < n; x += 8)
            Store8(y + x, Load8Words(tb + x), Load8Words(tg + x), Load8Words(tr + x), bgr + 3 * x);
        return n;
    }
    if (hFactor == 2) {
        for (int x = 0; x < n; x += 8) {
            // Eight pixels share four terms starting at x / 2; unpacking a register with itself
            // doubles each word, t0 t0 t1 t1 and so on.
            const __m128i b = Load4Words(tb + x / 2), g = Load4Words(tg + x / 2), r = Load4Words(tr + x / 2);
            Store8(y + x, _mm_unpacklo_epi16(b, b), _mm_unpacklo_epi16(g, g), _mm_unpacklo_epi16(r, r), bgr + 3 * x);
        }
        return n;
    }
    // Factors 3 and 4 have no vector path: returning 0 leaves the whole row to the scalar loop.
    return 0;
}

// Sixteen pixels at a time with byte shuffles for the interleaving (SSSE3,
// present wherever AVX2 is).
#define VELTRANE_SSSE3 __attribute__((target("ssse3")))

VELTRANE_SSSE3 inline void Interleave16(__m128i b, __m128i g, __m128i r, uint8_t* out) {
    // A shuffle index with the top bit set yields a zero byte, so the three shuffles of each
    // output register never overlap and can be ORed together.
    constexpr char z = char(0x80);
    const __m128i b0 = _mm_setr_epi8(0, z, z, 1, z, z, 2, z, z, 3, z, z, 4, z, z, 5);
    const __m128i g0 = _mm_setr_epi8(z, 0, z, z, 1, z, z, 2, z, z, 3, z, z, 4, z, z);
    const __m128i r0 = _mm_setr_epi8(z, z, 0, z, z, 1, z, z, 2, z, z, 3, z, z, 4, z);
    const __m128i b1 = _mm_setr_epi8(z, z, 6, z, z, 7, z, z, 8, z, z, 9, z, z, 10, z);
    const __m128i g1 = _mm_setr_epi8(5, z, z, 6, z, z, 7, z, z, 8, z, z, 9, z, z, 10);
    const __m128i r1 = _mm_setr_epi8(z, 5, z, z, 6, z, z, 7, z, z, 8, z, z, 9, z, z);
    const __m128i b2 = _mm_setr_epi8(z, 11, z, z, 12, z, z, 13, z, z, 14, z, z, 15, z, z);
    const __m128i g2 = _mm_setr_epi8(z, z, 11, z, z, 12, z, z, 13, z, z, 14, z, z, 15, z);
    const __m128i r2 = _mm_setr_epi8(10, z, z, 11, z, z, 12, z, z, 13, z, z, 14, z, z, 15);
    // o0 carries pixels 0..4 and the blue of pixel 5, o1 continues from pixel 5's green, and o2
    // ends with pixel 15, 48 bytes in all.
    const __m128i o0 = _mm_or_si128(_mm_or_si128(_mm_shuffle_epi8(b, b0), _mm_shuffle_epi8(g, g0)), _mm_shuffle_epi8(r, r0));
    const __m128i o1 = _mm_or_si128(_mm_or_si128(_mm_shuffle_epi8(b, b1), _mm_shuffle_epi8(g, g1)), _mm_shuffle_epi8(r, r1));
    const __m128i o2 = _mm_or_si128(_mm_or_si128(_mm_shuffle_epi8(b, b2), _mm_shuffle_epi8(g, g2)), _mm_shuffle_epi8(r, r2));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), o0);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 16), o1);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 32), o2);
}

VELTRANE_SSSE3 int TermsRowSsse3(const uint8_t* y, const int16_t* tb, const int16_t* tg, const int16_t* tr,
                                 int hFactor, uint8_t* bgr, int width) {
    // Other factors return 0 for the scalar loop, as in the SSE2 version.
    if (hFactor != 1 && hFactor != 2) return 0;
    const int n = width & ~15;
    const __m128i zero = _mm_setzero_si128();
    for (int x = 0; x < n; x += 16) {
        __m128i b0, b1, g0, g1, r0, r1;
        if (hFactor == 1) {
            b0 = Load8Words(tb + x), b1 = Load8Words(tb + x + 8);
            g0 = Load8Words(tg + x), g1 = Load8Words(tg + x + 8);
            r0 = Load8Words(tr + x), r1 = Load8Words(tr + x + 8);
        } else {
            // Sixteen pixels use eight terms: the low unpack doubles terms 0..3 for pixels 0..7,
            // the high unpack terms 4..7 for pixels 8..15.
            const __m128i b = Load8Words(tb + x / 2), g = Load8Words(tg + x / 2), r = Load8Words(tr + x / 2);
            b0 = _mm_unpacklo_epi16(b, b), b1 = _mm_unpackhi_epi16(b, b);
            g0 = _mm_unpacklo_epi16(g, g), g1 = _mm_unpackhi_epi16(g, g);
            r0 = _mm_unpacklo_epi16(r, r), r1 = _mm_unpackhi_epi16(r, r);
        }
        const __m128i yy = _mm_loadu_si128(reinterpret_cast<const __m128i*>(y + x));
        const __m128i ylo = _mm_unpacklo_epi8(yy, zero), yhi = _mm_unpackhi_epi8(yy, zero);
        // Saturating packs clamp to 0..255 as the scalar clamp does.
        Interleave16(_mm_packus_epi16(_mm_add_epi16(ylo, b0), _mm_add_epi16(yhi, b1)),
                     _mm_packus_epi16(_mm_sub_epi16(ylo, g0), _mm_sub_epi16(yhi, g1)),
                     _mm_packus_epi16(_mm_add_epi16(ylo, r0), _mm_add_epi16(yhi, r1)), bgr + 3 * x);
    }
    return n;
}

// Thirty-two pixels at a time in 256-bit registers (where the CPU has
// AVX2). The 16-bit sums hold pixels [0, 8) and [16, 24) in one register
// and [8, 16), [24, 32) in the other, which is the order in which the
// saturating pack gives pixels [0, 16) in the low half and [16, 32) in the
// high half; the byte shuffles then interleave each half on its own.
#define VELTRANE_AVX2 __attribute__((target("avx2")))

VELTRANE_AVX2 inline __m256i LoadHalves(const int16_t* lo, const int16_t* hi) {
    return _mm256_inserti128_si256(_mm256_castsi128_si256(Load8Words(lo)), Load8Words(hi), 1);
}

VELTRANE_AVX2 int TermsRowAvx2(const uint8_t* y, const int16_t* tb, const int16_t* tg, const int16_t* tr,
                               int hFactor, uint8_t* bgr, int width) {
    if (hFactor != 1 && hFactor != 2) return 0;
    const int n = width & ~31;
    constexpr char z = char(0x80);
    const __m256i b0 = _mm256_setr_epi8(0, z, z, 1, z, z, 2, z, z, 3, z, z, 4, z, z, 5,  //
                                        0, z, z, 1, z, z, 2, z, z, 3, z, z, 4, z, z, 5);
    const __m256i g0 = _mm256_setr_epi8(z, 0, z, z, 1, z, z, 2, z, z, 3, z, z, 4, z, z,  //
                                        z, 0, z, z, 1, z, z, 2, z, z, 3, z, z, 4, z, z);
    const __m256i r0 = _mm256_setr_epi8(z, z, 0, z, z, 1, z, z, 2, z, z, 3, z, z, 4, z,  //
                                        z, z, 0, z, z, 1, z, z, 2, z, z, 3, z, z, 4, z);
    const __m256i b1 = _mm256_setr_epi8(z, z, 6, z, z, 7, z, z, 8, z, z, 9, z, z, 10, z,  //
                                        z, z, 6, z, z, 7, z, z, 8, z, z, 9, z, z, 10, z);
    const __m256i g1 = _mm256_setr_epi8(5, z, z, 6, z, z, 7, z, z, 8, z, z, 9, z, z, 10,  //
                                        5, z, z, 6, z, z, 7, z, z, 8, z, z, 9, z, z, 10);
    const __m256i r1 = _mm256_setr_epi8(z, 5, z, z, 6, z, z, 7, z, z, 8, z, z, 9, z, z,  //
                                        z, 5, z, z, 6, z, z, 7, z, z, 8, z, z, 9, z, z);
    const __m256i b2 = _mm256_setr_epi8(z, 11, z, z, 12, z, z, 13, z, z, 14, z, z, 15, z, z,  //
                                        z, 11, z, z, 12, z, z, 13, z, z, 14, z, z, 15, z, z);
    const __m256i g2 = _mm256_setr_epi8(z, z, 11, z, z, 12, z, z, 13, z, z, 14, z, z, 15, z,  //
                                        z, z, 11, z, z, 12, z, z, 13, z, z, 14, z, z, 15, z);
    const __m256i r2 = _mm256_setr_epi8(10, z, z, 11, z, z, 12, z, z, 13, z, z, 14, z, z, 15,  //
                                        10, z, z, 11, z, z, 12, z, z, 13, z, z, 14, z, z, 15);
    const __m256i zero = _mm256_setzero_si256();
    for (int x = 0; x < n; x += 32) {
        __m256i bA, bC, gA, gC, rA, rC;  // terms of pixels [0,8)+[16,24) and [8,16)+[24,32)
        if (hFactor == 1) {
            // Each register pairs two groups of eight terms, in the pixel order the header comment
            // describes for the pack below.
            bA = LoadHalves(tb + x, tb + x + 16), bC = LoadHalves(tb + x + 8, tb + x + 24);
            gA = LoadHalves(tg + x, tg + x + 16), gC = LoadHalves(tg + x + 8, tg + x + 24);
            rA = LoadHalves(tr + x, tr + x + 16), rC = LoadHalves(tr + x + 8, tr + x + 24);
        } else {
            // Terms t0..t15 as [t0..t7 | t8..t15]: doubling the low words of
            // each half gives pixels [0,8) and [16,24), the high words the rest.
            const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(tb + x / 2));
            const __m256i g = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(tg + x / 2));
            const __m256i r = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(tr + x / 2));
            // The 256-bit unpacks work within each 128-bit half, so the low words of both halves
            // give pixels [0,8) and [16,24), as the comment above states.
            bA = _mm256_unpacklo_epi16(b, b), bC = _mm256_unpackhi_epi16(b, b);
            gA = _mm256_unpacklo_epi16(g, g), gC = _mm256_unpackhi_epi16(g, g);
            rA = _mm256_unpacklo_epi16(r, r), rC = _mm256_unpackhi_epi16(r, r);
        }
        const __m256i yy = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(y + x));
        // Byte unpacks also stay within halves, so yA holds Y of pixels [0,8) and [16,24) and yC
        // the rest, in the same lanes as the terms.
        const __m256i yA = _mm256_unpacklo_epi8(yy, zero), yC = _mm256_unpackhi_epi8(yy, zero);
        // Saturating packs clamp to 0..255 as the scalar clamp does.
        const __m256i b = _mm256_packus_epi16(_mm256_add_epi16(yA, bA), _mm256_add_epi16(yC, bC));
        const __m256i g = _mm256_packus_epi16(_mm256_sub_epi16(yA, gA), _mm256_sub_epi16(yC, gC));
        const __m256i r = _mm256_packus_epi16(_mm256_add_epi16(yA, rA), _mm256_add_epi16(yC, rC));
        // Per half: bytes [0,16), [16,32), [32,48) of its sixteen pixels.
        const __m256i o0 = _mm256_or_si256(_mm256_or_si256(_mm256_shuffle_epi8(b, b0), _mm256_shuffle_epi8(g, g0)),
                                           _mm256_shuffle_epi8(r, r0));
        const __m256i o1 = _mm256_or_si256(_mm256_or_si256(_mm256_shuffle_epi8(b, b1), _mm256_shuffle_epi8(g, g1)),
                                           _mm256_shuffle_epi8(r, r1));
        const __m256i o2 = _mm256_or_si256(_mm256_or_si256(_mm256_shuffle_epi8(b, b2), _mm256_shuffle_epi8(g, g2)),
                                           _mm256_shuffle_epi8(r, r2));
        __m256i* out = reinterpret_cast<__m256i*>(bgr + 3 * x);
        // 0x20 joins the low halves of o0 and o1: bytes 0..31 of the 96-byte output.
        _mm256_storeu_si256(out, _mm256_permute2x128_si256(o0, o1, 0x20));
        // 0x30 takes the low half of o2 (bytes 32..47 of pixels 0..15) and the high half of o0
        // (the first 16 bytes of pixels 16..31): output bytes 32..63.
        _mm256_storeu_si256(out + 1, _mm256_permute2x128_si256(o2, o0, 0x30));
        // 0x31 takes the high halves of o1 and o2: output bytes 64..95, completing 32 pixels.
        _mm256_storeu_si256(out + 2, _mm256_permute2x128_si256(o1, o2, 0x31));
    }
    return n;
}

// Sixteen chroma samples' terms at a time, computed as Terms4 computes
// them.
VELTRANE_AVX2 inline __m256i Centred8(const uint8_t* p) {
    // Reads eight bytes and zero-extends each to a 32-bit lane before centring.
    const __m256i v = _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)));
    return _mm256_sub_epi32(v, _mm256_set1_epi32(128));
}

VELTRANE_AVX2 inline __m256i RoundProduct8(__m256i x, float k) {
    return _mm256_cvtps_epi32(_mm256_mul_ps(_mm256_cvtepi32_ps(x), _mm256_set1_ps(k)));
}

// Two sets of eight 32-bit lanes to sixteen 16-bit values in order.
VELTRANE_AVX2 inline void Store16Words(__m256i lo, __m256i hi, int16_t* out) {
    // The 256-bit pack interleaves its halves as lo0..3, hi0..3, lo4..7, hi4..7; the 0xD8 permute
    // (qwords 0, 2, 1, 3) restores lo0..7 then hi0..7.
    const __m256i packed = _mm256_permute4x64_epi64(_mm256_packs_epi32(lo, hi), 0xD8);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), packed);
}

VELTRANE_AVX2 int ChromaTermsAvx2(const uint8_t* cb, const uint8_t* cr, int count, int16_t* b, int16_t* g,
                                  int16_t* r) {
    int i = 0;
    for (; i + 16 <= count; i += 16) {
        const __m256i x0 = Centred8(cb + i), x1 = Centred8(cb + i + 8);
        const __m256i z0 = Centred8(cr + i), z1 = Centred8(cr + i + 8);
        Store16Words(RoundProduct8(x0, 1.771f), RoundProduct8(x1, 1.771f), b + i);
        Store16Words(_mm256_add_epi32(RoundProduct8(x0, 0.3456f), RoundProduct8(z0, 0.7145f)),
                     _mm256_add_epi32(RoundProduct8(x1, 0.3456f), RoundProduct8(z1, 0.7145f)), g + i);
        Store16Words(RoundProduct8(z0, 1.4022f), RoundProduct8(z1, 1.4022f), r + i);
    }
    // The count handled, rounded down to a multiple of 16; the caller continues from here.
    return i;
}
#endif

}  // namespace

void ChromaTerms(const uint8_t* cb, const uint8_t* cr, int count, int16_t* b, int16_t* g, int16_t* r) {
    int i = 0;
#ifdef VELTRANE_COLOR_SSE
    // AVX2 first in 16-sample steps, then SSE in steps of 8 from wherever it stopped, then the
    // scalar loop for the last few.
    if (TzalDCT::UseAVX2()) i = ChromaTermsAvx2(cb, cr, count, b, g, r);
    if (TzalDCT::UseSIMD())
        for (; i + 8 <= count; i += 8) {
            const ChromaTerms4 lo = Terms4(cb + i, cr + i), hi = Terms4(cb + i + 4, cr + i + 4);
            // Each Terms4 result holds its four words in the low 64 bits; joining two low halves
            // gives eight consecutive terms.
            _mm_storeu_si128(reinterpret_cast<__m128i*>(b + i), _mm_unpacklo_epi64(lo.b, hi.b));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(g + i), _mm_unpacklo_epi64(lo.g, hi.g));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(r + i), _mm_unpacklo_epi64(lo.r, hi.r));
        }
#endif
    const JpegColorTables& t = ColorTables();
    // The scalar tail reads the tables the vector lanes reproduce, so a sample gets the same terms
    // on every path.
    for (; i < count; ++i) {
        b[i] = int16_t(t.CbToB[cb[i]]);
        g[i] = int16_t(t.CbToG[cb[i]] + t.CrToG[cr[i]]);
        r[i] = int16_t(t.CrToR[cr[i]]);
    }
}

void TermsRowToBgr(const uint8_t* y, const int16_t* tb, const int16_t* tg, const int16_t* tr, int hFactor,
                   uint8_t* bgr, int width) {
    int done = 0;
#ifdef VELTRANE_COLOR_SSE
    if (TzalDCT::UseAVX2()) {
        // done is a multiple of 32, or 0 for factors 3 and 4, so done / hFactor is an exact term
        // offset; the SSSE3 pass then takes what remains in 16-pixel steps.
        done = TermsRowAvx2(y, tb, tg, tr, hFactor, bgr, width);
        done += TermsRowSsse3(y + done, tb + done / hFactor, tg + done / hFactor, tr + done / hFactor, hFactor,
                              bgr + 3 * done, width - done);
    } else if (TzalDCT::UseSIMD()) done = TermsRowSse2(y, tb, tg, tr, hFactor, bgr, width);
#endif
    // The output pointer must skip the pixels the vector paths wrote before the scalar loop starts
    // at done.
    bgr += 3 * done;
    // Each chroma sample serves hFactor neighbouring pixels.
    for (int x0 = done, c = done / hFactor; x0 < width; x0 += hFactor, ++c) {
        const int32_t b = tb[c], g = tg[c], r = tr[c];
        // The last term may serve fewer than hFactor pixels: with width 5 and hFactor 2, term 2
        // serves only pixel 4.
        const int end = x0 + hFactor < width ? x0 + hFactor : width;
        for (int x = x0; x < end; ++x) {
            const int32_t yy = y[x];
            bgr[0] = Clamp(yy + b);
            bgr[1] = Clamp(yy - g);
            bgr[2] = Clamp(yy + r);
            bgr += 3;
        }
    }
}

void YccRowToBgr(const uint8_t* y, const uint8_t* cb, const uint8_t* cr, int hFactor, uint8_t* bgr, int width) {
    // In pieces of 768 pixels (a multiple of every factor 1..4).
    constexpr int kPiece = 768;
    // Fixed stack scratch of 768 terms per channel, 4608 bytes in all, reused for each piece.
    int16_t b[kPiece], g[kPiece], r[kPiece];
    for (int x = 0; x < width; x += kPiece) {
        const int n = std::min(kPiece, width - x);
        // Since x is a multiple of 768 and 768 divides by 1, 2, 3 and 4, the first chroma sample
        // of the piece lies exactly at x / hFactor.
        const int c = x / hFactor;
        // The chroma count rounds up so a partial last group has its term: n = 10 with hFactor 4
        // needs 3 samples.
        ChromaTerms(cb + c, cr + c, (n + hFactor - 1) / hFactor, b, g, r);
        TermsRowToBgr(y + x, b, g, r, hFactor, bgr + 3 * size_t(x), n);
    }
}

void BgrToYcc(uint8_t b, uint8_t g, uint8_t r, uint8_t& y, uint8_t& cb, uint8_t& cr) {
    const float R = float(r), G = float(g), B = float(b);
    // For grey R = G = B = 128, Cb and Cr both come to about 128.013 and round to 128.
    y = RoundClamp(0.2989f * R + 0.5867f * G + 0.1144f * B);
    cb = RoundClamp(-0.1687f * R - 0.3312f * G + 0.5f * B + 128.0f);
    cr = RoundClamp(0.5f * R - 0.4183f * G - 0.0816f * B + 128.0f);
}

void BgrRowToYcc(const uint8_t* bgr, int pixelBytes, int width, uint8_t* y, uint8_t* cb, uint8_t* cr) {
    int x = 0;
    if (TzalDCT::UseAVX2()) {
        // The helper converts whole groups of eight and returns the count; the pointer moves past
        // their bytes, while y, cb and cr stay indexed by x.
        x = jpeg_color_avx2::BgrRowToYcc(bgr, pixelBytes, width, y, cb, cr);
        bgr += size_t(x) * pixelBytes;
    }
#ifdef VELTRANE_COLOR_SSE
    // Four pixels at a time with the scalar formula's operations in the
    // scalar order: identical results.
    const __m128 zero = _mm_setzero_ps(), top = _mm_set1_ps(255.0f), centre = _mm_set1_ps(128.0f);
    const int pb = pixelBytes;
    for (; x + 4 <= width; x += 4, bgr += 4 * pb) {
        // Each channel is gathered byte by byte at stride pixelBytes, so rows of 3 or 4 bytes per
        // pixel both work and a fourth byte is ignored.
        const __m128 B = _mm_cvtepi32_ps(_mm_setr_epi32(bgr[0], bgr[pb], bgr[2 * pb], bgr[3 * pb]));
        const __m128 G = _mm_cvtepi32_ps(_mm_setr_epi32(bgr[1], bgr[pb + 1], bgr[2 * pb + 1], bgr[3 * pb + 1]));
        const __m128 R = _mm_cvtepi32_ps(_mm_setr_epi32(bgr[2], bgr[pb + 2], bgr[2 * pb + 2], bgr[3 * pb + 2]));
        const __m128 vy = _mm_add_ps(_mm_add_ps(_mm_mul_ps(_mm_set1_ps(0.2989f), R), _mm_mul_ps(_mm_set1_ps(0.5867f), G)),
                                     _mm_mul_ps(_mm_set1_ps(0.1144f), B));
        const __m128 vcb = _mm_add_ps(
            _mm_add_ps(_mm_sub_ps(_mm_mul_ps(_mm_set1_ps(-0.1687f), R), _mm_mul_ps(_mm_set1_ps(0.3312f), G)),
                       _mm_mul_ps(_mm_set1_ps(0.5f), B)),
            centre);
        const __m128 vcr = _mm_add_ps(
            _mm_sub_ps(_mm_sub_ps(_mm_mul_ps(_mm_set1_ps(0.5f), R), _mm_mul_ps(_mm_set1_ps(0.4183f), G)),
                       _mm_mul_ps(_mm_set1_ps(0.0816f), B)),
            centre);
        // Clamping in float before rounding keeps every lane in 0..255, so the narrowing packs
        // below never saturate, and the result matches RoundClamp.
        auto bytes = [&](__m128 v, uint8_t* out) {
            const __m128i i = _mm_cvtps_epi32(_mm_min_ps(_mm_max_ps(v, zero), top));
            const __m128i w = _mm_packs_epi32(i, i);
            // Two packs narrow four 32-bit lanes to four bytes in the low 32 bits, which are
            // copied out without an alignment requirement.
            const int32_t packed = _mm_cvtsi128_si32(_mm_packus_epi16(w, w));
            std::memcpy(out, &packed, 4);
        };
        bytes(vy, y + x);
        bytes(vcb, cb + x);
        bytes(vcr, cr + x);
    }
#endif
    // The scalar tail converts the last 0..3 pixels, or the whole row when no vector path was
    // compiled or chosen.
    for (; x < width; ++x, bgr += pixelBytes) BgrToYcc(bgr[0], bgr[1], bgr[2], y[x], cb[x], cr[x]);
}
