/*
 * Lazily gives out a QPainter on a private copy of the image's pixels and later merges the strokes
 * back. Handle makes the context through CreateHandle on first use. FreeContext ends the painter,
 * then WriteBack compares the painted surface with the untouched original and stores each
 * differing pixel in the image's rows. Drawing state (font, pen, brush) is kept between contexts
 * and is reapplied to each new painter.
 */
#include "imaging/model/image_canvas.h"

#include "imaging/model/image.h"
#include "imaging/model/image_qimage.h"
#include "platform/gdi_paint.h"

#include <QGuiApplication>
#include <QPainter>

#include <cstring>
#include <unordered_map>

using namespace platform;

TzalImageCanvas::TzalImageCanvas(TzalImage* image) : image_(image), pen_(GdiPen(Qt::black)) {
    font_.setPixelSize(11);
}

TzalImageCanvas::~TzalImageCanvas() { TzalImageCanvas::FreeContext(); }

QPainter* TzalImageCanvas::Handle() {
    // If CreateHandle fails (no pixels, a null picture, or begin refusing), hasContext_ stays
    // false, so each later call tries again.
    if (!hasContext_) CreateHandle();
    return hasContext_ ? painter_.get() : nullptr;
}

void TzalImageCanvas::SetFont(const QFont& font) {
    font_ = font;
    if (painter_) painter_->setFont(font_);
}

void TzalImageCanvas::SetPen(const QPen& pen) {
    pen_ = pen;
    if (painter_) painter_->setPen(pen_);
}

void TzalImageCanvas::SetBrush(const QBrush& brush) {
    brush_ = brush;
    if (painter_) painter_->setBrush(brush_);
}

void TzalImageCanvas::TextOut(int x, int y, const QString& text) {
    QPainter* painter = Handle();
    if (!painter) return;
    // save and restore keep the font colour from replacing the canvas pen for later strokes.
    painter->save();
    painter->setPen(fontColor_);
    GdiTextOut(*painter, x, y, text, brush_);
    painter->restore();
}

void TzalImageCanvas::CreateHandle() {
    if (!image_ || !image_->Bits()) return;
    QImage picture = image_qt::PictureCopy(*image_);
    if (picture.isNull()) return;
    // Palette pictures are painted in true colour; the others in their own
    // layout, which Qt paints into directly.
    if (picture.format() == QImage::Format_Mono || picture.format() == QImage::Format_Indexed8)
        picture = picture.convertToFormat(QImage::Format_RGB32);
    original_ = picture;
    // copy() makes a separate buffer: QImage shares data implicitly, so without it painting would
    // also change original_ and WriteBack would find no difference.
    surface_ = picture.copy();
    painter_ = std::make_unique<QPainter>();
    if (!painter_->begin(&surface_)) {
        painter_.reset();
        surface_ = QImage();
        original_ = QImage();
        return;
    }
    painter_->setFont(font_);
    painter_->setPen(pen_);
    painter_->setBrush(brush_);
    hasContext_ = true;
}

void TzalImageCanvas::FreeContext() {
    if (!hasContext_) return;
    hasContext_ = false;
    // The painter is ended before WriteBack so every pending stroke is in surface_ when it is
    // compared.
    painter_->end();
    painter_.reset();
    WriteBack();
    surface_ = QImage();
    original_ = QImage();
}

void TzalImageCanvas::WriteBack() {
    // The image may have lost or changed its section without asking.
    if (!image_ || !image_->Bits() || surface_.width() != image_->Width() ||
        surface_.height() != image_->Height())
        return;
    const int bits = image_->BitCount();
    const int bytes = surface_.depth() / 8;
    // Maps each painted colour to its colour-table index, so GetNearestColorIndex runs once per
    // distinct colour rather than once per pixel.
    std::unordered_map<QRgb, int> nearest;
    bool changed = false;
    for (int y = 0; y < surface_.height(); ++y) {
        const uchar* now = surface_.constScanLine(y);
        const uchar* was = original_.constScanLine(y);
        uint8_t* row = image_->ScanLine(y);
        for (int x = 0; x < surface_.width(); ++x) {
            const uchar* p = now + x * bytes;
            if (std::memcmp(p, was + x * bytes, size_t(bytes)) == 0) continue;
            changed = true;
            if (bits > 8) {
                // 32-bit pixels keep their fourth byte.
                std::memcpy(row + x * (bits / 8), p, bits == 32 ? 3 : size_t(bytes));
                continue;
            }
            // Palette pictures were converted to RGB32, so each pixel is one QRgb; the mask drops
            // its alpha byte.
            const QRgb color = reinterpret_cast<const QRgb*>(now)[x] & 0xFFFFFF;
            auto it = nearest.find(color);
            if (it == nearest.end())
                it = nearest.emplace(color, image_->GetNearestColorIndex(RGB(qRed(color), qGreen(color),
                                                                              qBlue(color)))).first;
            const int index = it->second;
            switch (bits) {
            case 1: {
                const uint8_t bit = uint8_t(0x80 >> (x & 7));
                // Example: x = 10 gives byte 1 and bit 0x80 >> 2 = 0x20; any nonzero index sets
                // the bit.
                row[x >> 3] = uint8_t(index ? (row[x >> 3] | bit) : (row[x >> 3] & ~bit));
                break;
            }
            case 4: {
                uint8_t& b = row[x >> 1];
                // Even x uses the high nibble and odd x the low one; for example, x = 3 gives the
                // low nibble of byte 1.
                b = (x & 1) ? uint8_t((b & 0xF0) | index) : uint8_t((b & 0x0F) | (index << 4));
                break;
            }
            default: row[x] = uint8_t(index); break;
            }
        }
    }
    if (changed) image_->SetMaskHandle({});  // the transparency mask no longer matches
}
