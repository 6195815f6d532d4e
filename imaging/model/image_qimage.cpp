/*
 * Gives Qt access to an image's pixel memory. MemoryRows wraps a run of memory rows in place,
 * MemoryCut adds a column window, and PictureCopy makes an owned, top-down copy. Depths Qt can
 * read are wrapped over the image's own bytes with LongWidth as stride, and indexed ones get the
 * colour table. 4-bit rows instead become new Indexed8 images filled by WidenNibbles. A wrapped
 * QImage does not own its buffer, so it is usable only while the image keeps that memory.
 */
#include "imaging/model/image_qimage.h"

#include "imaging/model/image.h"

#include <algorithm>
#include <cstring>

namespace image_qt {

QList<QRgb> ColorTable(const TzalImage& image) {
    QList<QRgb> table;
    const int bits = image.BitCount();
    if (bits != 1 && bits != 4 && bits != 8) return table;
    const int n = 1 << bits;
    table.reserve(n);
    const platform::RGBQUAD* colors = image.BitmapInfo()->bmiColors;
    // qRgb gives full alpha, so every entry is opaque.
    for (int i = 0; i < n; ++i) table << qRgb(colors[i].rgbRed, colors[i].rgbGreen, colors[i].rgbBlue);
    return table;
}

// Output byte x is the nibble at column left + x: with left = 3, the first output is the low
// nibble of byte 1. Nothing is bounds-checked here.
void WidenNibbles(const TzalImage& image, int32_t first, int32_t rows, int32_t left, QImage& into) {
    const int32_t columns = into.width();
    const uint8_t* base = image.Bits() + int64_t(first) * image.LongWidth();
    for (int32_t r = 0; r < rows; ++r) {
        const uint8_t* in = base + int64_t(r) * image.LongWidth();
        uint8_t* line = into.scanLine(r);
        for (int32_t x = 0; x < columns; ++x) line[x] = uint8_t(TzalImage::PixelIndex(in, 4, left + x));
    }
}

namespace {

QImage::Format WrapFormat(int bits) {
    switch (bits) {
    case 1: return QImage::Format_Mono;
    case 8: return QImage::Format_Indexed8;
    case 16: return QImage::Format_RGB555;
    case 24: return QImage::Format_BGR888;
    case 32: return QImage::Format_RGB32;
    // 15 bits and other depths have no format, so MemoryRows returns a null image for them.
    default: return QImage::Format_Invalid;
    }
}

QImage ExpandNibbles(const TzalImage& image, int32_t first, int32_t rows, int32_t left, int32_t columns) {
    QImage out(columns, rows, QImage::Format_Indexed8);
    // A failed allocation returns the null image as it is.
    if (out.isNull()) return out;
    out.setColorTable(ColorTable(image));
    WidenNibbles(image, first, rows, left, out);
    return out;
}

}  // namespace

QImage MemoryRows(const TzalImage& image, int32_t first, int32_t rows) {
    const int32_t height = image.Height();
    // The sum is taken in 64 bits so that first + rows cannot overflow.
    if (!image.Bits() || rows <= 0 || first < 0 || int64_t(first) + rows > height) return {};
    if (image.BitCount() == 4) return ExpandNibbles(image, first, rows, 0, image.Width());
    const QImage::Format format = WrapFormat(image.BitCount());
    if (format == QImage::Format_Invalid) return {};
    uchar* start = image.Bits() + int64_t(first) * image.LongWidth();
    // A writable view: setting the colour table then changes no pixel data.
    QImage view(start, image.Width(), rows, image.LongWidth(), format);
    if (format == QImage::Format_Mono || format == QImage::Format_Indexed8)
        view.setColorTable(ColorTable(image));
    return view;
}

MemoryBlock MemoryCut(const TzalImage& image, int32_t first, int32_t rows, int32_t left, int32_t columns) {
    // Columns are checked for every depth. The 4-bit branch also checks rows itself, because
    // ExpandNibbles does not.
    if (left < 0 || columns <= 0 || int64_t(left) + columns > image.Width()) return {};
    if (image.BitCount() == 4) {
        if (!image.Bits() || rows <= 0 || first < 0 || int64_t(first) + rows > image.Height()) return {};
        // Only the requested columns were expanded, so the source starts at column 0.
        return {ExpandNibbles(image, first, rows, left, columns), QRect(0, 0, columns, rows)};
    }
    // Other depths are views of whole rows: only the source rectangle cuts.
    QImage view = MemoryRows(image, first, rows);
    if (view.isNull()) return {};
    return {view, QRect(left, 0, columns, rows)};
}

QImage PictureCopy(const TzalImage& image) {
    const QImage rows = MemoryRows(image, 0, image.Height());
    if (rows.isNull()) return {};
    // Row by row (QImage::mirrored is far slower on large images).
    QImage copy(rows.width(), rows.height(), rows.format());
    // A failed allocation returns the null copy.
    if (copy.isNull()) return copy;
    copy.setColorTable(rows.colorTable());
    // The view's stride is LongWidth while the copy's is chosen by Qt, so only the bytes both rows
    // hold are copied.
    const size_t bytes = size_t(std::min(copy.bytesPerLine(), rows.bytesPerLine()));
    for (int y = 0; y < rows.height(); ++y)
        std::memcpy(copy.scanLine(y), rows.constScanLine(rows.height() - 1 - y), bytes);
    return copy;
}

}  // namespace image_qt
