/*
 * Copies a TzalImage's rows one by one into a QImage of the matching format and draws it stretched
 * into a rectangle at the image's origin. Palette images get a colour table built from the image's
 * bitmap info. Qt has no 4-bit format, so 4-bit rows are unpacked to one index per byte in an
 * 8-bit indexed image. Bit counts other than 1, 4, 8, 15, 16, 24 and 32 give a null image, which
 * DrawImageScaled skips.
 */
#include "imaging/components/image_painting.h"

#include "imaging/model/image.h"
#include "platform/rounding.h"

#include <QPainter>
#include <cstring>

namespace components {

QImage ToQImage(const TzalImage& image) {
    const int w = image.Width(), h = image.Height();
    if (image.Empty() || w <= 0 || h <= 0) return {};
    const int bits = image.BitCount();
    const platform::BITMAPINFO* info = image.BitmapInfo();
    QImage::Format format;
    switch (bits) {
    case 1: format = QImage::Format_Mono; break;
    case 4:
    case 8: format = QImage::Format_Indexed8; break;
    case 15:
    case 16: format = QImage::Format_RGB555; break;
    case 24: format = QImage::Format_BGR888; break;
    case 32: format = QImage::Format_RGB32; break;
    default: return {};
    }
    QImage out(w, h, format);
    if (out.isNull()) return {};
    if (bits <= 8) {
        // A 4-bit image gets a 16-entry table, even though it is stored as 8-bit indices.
        const int colours = 1 << bits;
        QList<QRgb> table(colours);
        for (int i = 0; i < colours; ++i) {
            const platform::RGBQUAD& q = info->bmiColors[i];
            table[i] = qRgb(q.rgbRed, q.rgbGreen, q.rgbBlue);
        }
        out.setColorTable(table);
    }
    // 15-bit rows are stored as 16 bits per pixel. Each copy is limited to the shorter of the
    // source row and the QImage row.
    const size_t rowBytes = size_t(platform::DibRowBytes(w, bits == 15 ? 16 : bits));
    for (int y = 0; y < h; ++y) {
        const uint8_t* src = image.ScanLine(y);
        uchar* dst = out.scanLine(y);
        if (bits == 4) {
            // The high nibble comes first: a byte 0x3C gives index 3 at even x and index 12 at the
            // following odd x.
            for (int x = 0; x < w; ++x) dst[x] = (src[x / 2] >> ((x & 1) ? 0 : 4)) & 0x0F;
        } else {
            std::memcpy(dst, src, std::min<size_t>(rowBytes, size_t(out.bytesPerLine())));
        }
    }
    return out;
}

void DrawImageScaled(QPainter& painter, const TzalImage& image, double scale) {
    const QImage picture = ToQImage(image);
    if (picture.isNull()) return;
    const platform::TPoint origin = image.Origin();
    const QRect target(int(origin.X), int(origin.Y), int(platform::Round(scale * image.Width())),
                       int(platform::Round(scale * image.Height())));
    painter.drawImage(target, picture);
}

}  // namespace components
