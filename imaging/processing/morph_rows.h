#pragma once
// The building blocks of the morphology component. They work on the first
// width x height samples of 8-bit images seen as rows, row 0 the top of
// the picture; the rows of an input and of an output may be the same
// memory unless a function says otherwise. Allocation failures throw
// std::bad_alloc (through processing::NewBuffer).
#include "imaging/model/image.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace morph {

struct Rows {
    std::vector<uint8_t*> row;
    int32_t width = 0;
    int32_t height = 0;
    uint8_t* operator[](int32_t y) const { return row[size_t(y)]; }
};

// The top height rows of image, width samples each.
Rows RowsOf(const TzalImage& image, int32_t width, int32_t height);
// The rows bottom to top.
Rows Flipped(const Rows& rows);
// Copies the samples of from into to (nothing when they are the same rows).
void CopyRows(const Rows& from, const Rows& to);

// ---- Bit-packed dilation and erosion (morph_bits.cpp) ----------------------
// Runs passes over an image whose samples are all o or b, 64 pixels per
// word: pass p uses coef[p % 2]. Returns false, writing nothing, when a
// sample is neither o nor b.
bool BinaryPasses(const Rows& in, const Rows& out, uint8_t o, uint8_t b, bool erode, const uint8_t coef[2],
                  uint16_t passes);

// Coefficient 0 on every pass (at least one): a single pass straight on
// the bytes, two to four over a picture of up to a million pixels as
// one pass of the larger square on the bytes, more as such a pass on bits
// (a few passes over a narrow, very tall picture as single passes in
// turn); same pictures. When a sample is neither o nor b it returns false, and out
// (unless it is in) may have been written. BinaryPassesPlain works on the
// vectors every x86-64 processor has (the plain path), BinaryPassesSimd
// on AVX2 ones (morph_simd.cpp; call it only where the processor has
// them); both give the same bytes.
bool BinaryPassesPlain(const Rows& in, const Rows& out, uint8_t o, uint8_t b, bool erode, uint16_t passes);
bool BinaryPassesSimd(const Rows& in, const Rows& out, uint8_t o, uint8_t b, bool erode, uint16_t passes);

// Passes under coefficients (pass p under coef[p % 2], at least one pass):
// a single pass, and a few over a small enough picture, as neighbour
// counts straight on the bytes in turn, more as BinaryPasses does them;
// same pictures. Outcome and contract as BinaryPassesPlain and
// BinaryPassesSimd, and the same split between the two.
bool CountPassesPlain(const Rows& in, const Rows& out, uint8_t o, uint8_t b, bool erode, const uint8_t coef[2],
                      uint16_t passes);
bool CountPassesSimd(const Rows& in, const Rows& out, uint8_t o, uint8_t b, bool erode, const uint8_t coef[2],
                     uint16_t passes);

// ---- One pass on any sample values (morph_passes.cpp) ----------------------
// ring: three buffers of width + 2 samples.
// Dilation: a background pixel takes the value v of its non-background
// neighbours when there are more than c of them and no other value among
// them; object pixels stay. The image is surrounded by background.
void DilatePassBytes(const Rows& in, const Rows& out, uint8_t b, uint8_t c, uint8_t* const ring[3]);
// Erosion: an object pixel with more than c background neighbours becomes b,
// else o. The image is surrounded by objects, so borders do not erode.
void ErodePassBytes(const Rows& in, const Rows& out, uint8_t o, uint8_t b, uint8_t c, uint8_t* const ring[3]);

// ---- Dilation that keeps objects apart (morph_label.cpp) -------------------
// A width x height plane, row by row from the top: 0 background, 1, 2, ...
// one label per 8-connected object of samples equal to o, 0x80000000 | v
// for any other sample v (each such value one object of its own).
std::unique_ptr<uint32_t[]> LabelObjects(const Rows& in, uint8_t o, uint8_t b);
// A dilation pass in place on a label plane; a pixel only takes a label
// when no pixel written next to it already holds another one.
void DilatePassLabels(uint32_t* plane, int32_t width, int32_t height, uint8_t c, uint32_t* const ring[3]);

// ---- Outline and skeleton (morph_outline.cpp, morph_skeleton.cpp) ---------
// Objects: non-zero samples when o > b, zero samples otherwise.
// simd selects the vectorised row loops; both give the same bytes.
void OutlineRows(const Rows& in, const Rows& out, uint8_t o, uint8_t b, bool simd);
// Thins the objects of rows in place to lines one pixel wide, then writes
// o and b.
void SkeletonInPlace(const Rows& rows, uint8_t o, uint8_t b, bool simd);

// ---- Lookup-table cycle (morph_lut.cpp) ------------------------------------
// One mark pass into scratch and one keep pass back into image, over all
// but the outermost rows and columns. True when a sample changed.
bool LutCycle(const Rows& image, const Rows& scratch, const uint8_t mark[256], const uint8_t keep[256],
              uint8_t b);

}  // namespace morph
