#include "imaging/formats/jpeg_color.h"

#include <cmath>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#define VELTRANE_COLOR_SSE 1
#endif

namespace {

inline uint8_t Clamp(int32_t v) { return v < 0 ? 0 : (v > 255 ? 255 : uint8_t(v)); }

inline uint8_t RoundClamp(float v) {
    if (!(v > 0.0f)) return 0;
    if (v > 255.0f) return 255;
    return uint8_t(std::lrintf(v));
}

}  // namespace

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
    static const JpegColorTables tables;
    return tables;
}

namespace {

#ifdef VELTRANE_COLOR_SSE
// The four table entries of four chroma samples, computed exactly as the
// tables are built (single-precision product, rounded to nearest even), as
// 16-bit lanes 0..3.
struct ChromaTerms {
    __m128i b, g, r;  // CbToB, CbToG + CrToG, CrToR
};

inline __m128i RoundProduct(__m128 x, float k) { return _mm_cvtps_epi32(_mm_mul_ps(x, _mm_set1_ps(k))); }

inline ChromaTerms Terms4(const uint8_t* cb, const uint8_t* cr) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i k128 = _mm_set1_epi32(128);
    const __m128i cbi = _mm_sub_epi32(
        _mm_unpacklo_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128(*reinterpret_cast<const int32_t*>(cb)), zero), zero),
        k128);
    const __m128i cri = _mm_sub_epi32(
        _mm_unpacklo_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128(*reinterpret_cast<const int32_t*>(cr)), zero), zero),
        k128);
    const __m128 x = _mm_cvtepi32_ps(cbi), z = _mm_cvtepi32_ps(cri);
    const __m128i b = RoundProduct(x, 1.771f);
    const __m128i g = _mm_add_epi32(RoundProduct(x, 0.3456f), RoundProduct(z, 0.7145f));
    const __m128i r = RoundProduct(z, 1.4022f);
    return {_mm_packs_epi32(b, b), _mm_packs_epi32(g, g), _mm_packs_epi32(r, r)};
}

// Eight pixels from eight Y samples and eight chroma terms (16-bit lanes).
inline void Store8(const uint8_t* y, __m128i tb, __m128i tg, __m128i tr, uint8_t* bgr) {
    const __m128i yy = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(y)), _mm_setzero_si128());
    // Saturating packs clamp to 0..255 as the clamp table does.
    const __m128i b = _mm_packus_epi16(_mm_add_epi16(yy, tb), _mm_setzero_si128());
    const __m128i g = _mm_packus_epi16(_mm_sub_epi16(yy, tg), _mm_setzero_si128());
    const __m128i r = _mm_packus_epi16(_mm_add_epi16(yy, tr), _mm_setzero_si128());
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

// Pixels [0, n) of a row, n a multiple of 8; returns n.
int YccRowSimd(const uint8_t* y, const uint8_t* cb, const uint8_t* cr, int hFactor, uint8_t* bgr, int width) {
    const int n = width & ~7;
    if (hFactor == 1) {
        for (int x = 0; x < n; x += 8) {
            const ChromaTerms lo = Terms4(cb + x, cr + x), hi = Terms4(cb + x + 4, cr + x + 4);
            Store8(y + x, _mm_unpacklo_epi64(lo.b, hi.b), _mm_unpacklo_epi64(lo.g, hi.g),
                   _mm_unpacklo_epi64(lo.r, hi.r), bgr + 3 * x);
        }
        return n;
    }
    if (hFactor == 2) {
        for (int x = 0; x < n; x += 8) {
            const ChromaTerms t = Terms4(cb + x / 2, cr + x / 2);
            Store8(y + x, _mm_unpacklo_epi16(t.b, t.b), _mm_unpacklo_epi16(t.g, t.g), _mm_unpacklo_epi16(t.r, t.r),
                   bgr + 3 * x);
        }
        return n;
    }
    return 0;
}
#endif

}  // namespace

void YccRowToBgr(const uint8_t* y, const uint8_t* cb, const uint8_t* cr, int hFactor, uint8_t* bgr, int width) {
    const JpegColorTables& t = ColorTables();
    int done = 0;
#ifdef VELTRANE_COLOR_SSE
    // The planes are padded to whole blocks, so chroma reads past the
    // row's end stay inside them.
    done = YccRowSimd(y, cb, cr, hFactor, bgr, width);
    bgr += 3 * done;
#endif
    if (hFactor == 1) {
        for (int x = done; x < width; ++x) {
            const int32_t yy = y[x];
            bgr[0] = Clamp(yy + t.CbToB[cb[x]]);
            bgr[1] = Clamp(yy - t.CbToG[cb[x]] - t.CrToG[cr[x]]);
            bgr[2] = Clamp(yy + t.CrToR[cr[x]]);
            bgr += 3;
        }
        return;
    }
    // Each chroma sample serves hFactor neighbouring pixels.
    for (int x0 = done, c = done / hFactor; x0 < width; x0 += hFactor, ++c) {
        const int32_t b = t.CbToB[cb[c]], g = t.CbToG[cb[c]] + t.CrToG[cr[c]], r = t.CrToR[cr[c]];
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

void BgrToYcc(uint8_t b, uint8_t g, uint8_t r, uint8_t& y, uint8_t& cb, uint8_t& cr) {
    const float R = float(r), G = float(g), B = float(b);
    y = RoundClamp(0.2989f * R + 0.5867f * G + 0.1144f * B);
    cb = RoundClamp(-0.1687f * R - 0.3312f * G + 0.5f * B + 128.0f);
    cr = RoundClamp(0.5f * R - 0.4183f * G - 0.0816f * B + 128.0f);
}

void BgrRowToYcc(const uint8_t* bgr, int pixelBytes, int width, uint8_t* y, uint8_t* cb, uint8_t* cr) {
    int x = 0;
#ifdef VELTRANE_COLOR_SSE
    // Four pixels at a time with the scalar formula's operations in the
    // scalar order: identical results.
    const __m128 zero = _mm_setzero_ps(), top = _mm_set1_ps(255.0f), centre = _mm_set1_ps(128.0f);
    const int pb = pixelBytes;
    for (; x + 4 <= width; x += 4, bgr += 4 * pb) {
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
        auto bytes = [&](__m128 v, uint8_t* out) {
            const __m128i i = _mm_cvtps_epi32(_mm_min_ps(_mm_max_ps(v, zero), top));
            const __m128i w = _mm_packs_epi32(i, i);
            const int32_t packed = _mm_cvtsi128_si32(_mm_packus_epi16(w, w));
            std::memcpy(out, &packed, 4);
        };
        bytes(vy, y + x);
        bytes(vcb, cb + x);
        bytes(vcr, cr + x);
    }
#endif
    for (; x < width; ++x, bgr += pixelBytes) BgrToYcc(bgr[0], bgr[1], bgr[2], y[x], cb[x], cr[x]);
}
