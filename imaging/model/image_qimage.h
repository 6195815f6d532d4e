#pragma once
// QImage views of an image's pixels. Views share the section's memory (no
// copy) except for 4-bit rows, which Qt cannot read and which are expanded
// to 8 bits. Views keep the memory order: row 0 of a view is the lowest
// picture row it covers, so drawing them needs a vertical flip.
#include <QImage>
#include <QList>
#include <QRect>

#include <cstdint>

class TzalImage;

namespace image_qt {

// The image's 2^bits colour-table entries as opaque QRgb values (empty
// above 8 bits).
QList<QRgb> ColorTable(const TzalImage& image);

// The memory rows first .. first + rows - 1 (memory order, 0 = bottom row
// of the picture). A null QImage for an image without pixels, an
// unsupported bit count or rows outside the image.
QImage MemoryRows(const TzalImage& image, int32_t first, int32_t rows);

// The memory rows first .. first + rows - 1 cut to the columns left ..
// left + columns - 1: an image holding them and where they lie in it.
// Views of whole rows (no copy) except for 4-bit rows, of which only the
// columns asked for are expanded. A null image for anything outside.
struct MemoryBlock {
    QImage rows;
    QRect source;
};
MemoryBlock MemoryCut(const TzalImage& image, int32_t first, int32_t rows, int32_t left, int32_t columns);

// Widens the 4-bit memory rows first .. first + rows - 1, from column left
// on, into the first rows of an Indexed8 image as wide as the columns
// wanted (the caller checks the ranges).
void WidenNibbles(const TzalImage& image, int32_t first, int32_t rows, int32_t left, QImage& into);

// A top-down copy of the picture: Mono, Indexed8 (also for 4 bits),
// RGB555, BGR888 or RGB32.
QImage PictureCopy(const TzalImage& image);

}  // namespace image_qt
