#pragma once
// YCbCr <-> RGB for the JPEG coder, centred on 128 at both ends as JFIF
// defines it, so a neutral grey stays neutral through a write and a read.
#include <array>
#include <cstdint>
#include <cstddef>

// Reader: integer tables built in single precision, x = i - 128:
// CbToB = round(1.771 x), CbToG = round(0.3456 x), CrToR = round(1.4022 x),
// CrToG = round(0.7145 x).
struct JpegColorTables {
    std::array<int32_t, 256> CbToB, CbToG, CrToR, CrToG;
    JpegColorTables();
};
const JpegColorTables& ColorTables();

// One output row: y at full resolution, cb and cr at 1/hFactor of it
// (hFactor 1..4); bgr receives width pixels, blue first.
void YccRowToBgr(const uint8_t* y, const uint8_t* cb, const uint8_t* cr, int hFactor, uint8_t* bgr, int width);

// The same in two steps, so that a chroma line serving several rows (4:2:0)
// is worked out once: the table entries of count chroma samples
// (b = CbToB, g = CbToG + CrToG, r = CrToR), then rows from them.
void ChromaTerms(const uint8_t* cb, const uint8_t* cr, int count, int16_t* b, int16_t* g, int16_t* r);
void TermsRowToBgr(const uint8_t* y, const int16_t* b, const int16_t* g, const int16_t* r, int hFactor, uint8_t* bgr,
                   int width);

// Writer: one row of blue-green-red pixels (stride 3 or 4) to Y, Cb, Cr:
// Y = round(0.2989 R + 0.5867 G + 0.1144 B),
// Cb = round(-0.1687 R - 0.3312 G + 0.5 B + 128),
// Cr = round(0.5 R - 0.4183 G - 0.0816 B + 128), clamped to 0..255.
void BgrRowToYcc(const uint8_t* bgr, int pixelBytes, int width, uint8_t* y, uint8_t* cb, uint8_t* cr);
// The same for one colour.
void BgrToYcc(uint8_t b, uint8_t g, uint8_t r, uint8_t& y, uint8_t& cb, uint8_t& cr);
