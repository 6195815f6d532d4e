// Drawing an image on a QPainter: in bands straight from the section's
// memory, or through a cached mask when one colour is transparent.
#include "imaging/model/image_draw.h"

#include "imaging/model/image.h"
#include "imaging/model/image_canvas.h"
#include "imaging/model/image_qimage.h"
#include "platform/dib_section.h"
#include "platform/rounding.h"

#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <optional>

using namespace platform;

namespace {

constexpr int64_t kScreenBandBytes = 65520;
constexpr double kCoordinateLimit = double(1 << 30);

// Device coordinates stay far inside 32 bits whatever the scale.
int32_t RoundCoordinate(double v) {
    return int32_t(Round(std::clamp(v, -kCoordinateLimit, kCoordinateLimit)));
}

bool UsableScale(double scale) { return std::isfinite(scale) && scale > 0; }

// The part of the painter's logical plane that can show anything; nullopt
// when it cannot be told.
std::optional<QRectF> VisibleArea(const QPainter& painter) {
    const QPaintDevice* device = painter.device();
    if (!device) return std::nullopt;
    bool invertible = false;
    const QTransform back = painter.combinedTransform().inverted(&invertible);
    if (!invertible) return std::nullopt;
    QRectF area = back.mapRect(QRectF(0, 0, device->width(), device->height()));
    if (painter.hasClipping()) area &= painter.clipBoundingRect();
    return area;
}

// Qt reads Format_RGB32 as 0xffRRGGBB, but the fourth byte of our 32-bit
// pixels is free (often 0 or an alpha value). Targets without an alpha
// channel ignore it; for any other target the band is copied with the
// byte set, so that it cannot leak into the result.
bool IgnoresFourthByte(const QPainter& painter) {
    const QPaintEngine* engine = painter.paintEngine();
    if (!engine || engine->type() != QPaintEngine::Raster) return false;
    const QPaintDevice* device = engine->paintDevice();
    if (!device || device->devType() != QInternal::Image) return false;
    return !static_cast<const QImage*>(device)->hasAlphaChannel();
}

void ForceOpaque(QImage& image) {
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) line[x] |= 0xFF000000u;
    }
}

QImage Opaque(const QImage& rows) {
    QImage copy = rows.copy();
    ForceOpaque(copy);
    return copy;
}

// Paints memory-order rows into target, picture top row at the top.
void DrawFlipped(QPainter& painter, const QRectF& target, const QImage& rows) {
    const QTransform base = painter.transform();
    painter.translate(target.left(), target.top() + target.height());
    painter.scale(1, -1);
    painter.drawImage(QRectF(0, 0, target.width(), target.height()), rows);
    painter.setTransform(base);
}

// The source rows of one band. A printer keeps the image at its own
// resolution whatever the scale, so there only source bytes count.
int64_t BandRows(int32_t longWidth, double scale, TzalBandTarget target) {
    if (target == BT_PRINTER) return kPrinterBandBytes / longWidth;
    const double zoomedRow = std::min(scale * longWidth + 0.49, kCoordinateLimit);
    return scale > 1 ? kScreenBandBytes / Round(zoomedRow) : kScreenBandBytes / longWidth;
}

// Printers and PDF files record every drawn image; screens and memory
// images only show pixels.
TzalBandTarget BandTarget(const QPainter& painter) {
    const QPaintEngine* engine = painter.paintEngine();
    return engine && engine->type() == QPaintEngine::Raster ? BT_SCREEN : BT_PRINTER;
}

}  // namespace

std::vector<TzalDrawBand> PlanDrawBands(int32_t width, int32_t height, int32_t longWidth,
                                        double scale, TPoint origin, TzalBandTarget target) {
    std::vector<TzalDrawBand> bands;
    if (width <= 0 || height <= 0 || longWidth <= 0 || !UsableScale(scale)) return bands;
    int64_t band = BandRows(longWidth, scale, target);
    band = std::clamp<int64_t>(band, 1, height);
    int64_t offset = height - band, drawn = 0, remaining = height;
    while (remaining > 0) {
        TzalDrawBand b;
        b.memoryRow = int32_t(offset);
        b.rows = int32_t(band);
        if (scale == 1) {
            b.dest = TRect{origin.X, int32_t(origin.Y + drawn), int32_t(origin.X + width),
                           int32_t(origin.Y + drawn + band)};
        } else {
            const int32_t left = RoundCoordinate(origin.X);
            const int32_t top = RoundCoordinate(scale * double(drawn) + origin.Y);
            b.dest = TRect{left, top, left + RoundCoordinate(scale * width),
                           top + RoundCoordinate(scale * double(band) + 0.49)};
        }
        bands.push_back(b);
        drawn += band;
        remaining -= band;
        band = std::min(band, remaining);
        offset = std::max<int64_t>(offset - band, 0);
    }
    return bands;
}

void TzalImage::Draw(QPainter* dc, double scale) {
    if (!dc || !dibHandle_ || !bits_ || Width() <= 0 || Height() <= 0 || !UsableScale(scale)) return;
    FreeContext();  // pending canvas strokes reach the pixels first
    if (!dc->isActive()) return;
    dc->save();
    // HALFTONE averages; every other mode deletes rows and columns.
    dc->setRenderHint(QPainter::SmoothPixmapTransform, stretchMode_ == 4);
    if (transparent_)
        DrawTransparent(dc, scale);
    else
        DrawBands(dc, scale);
    dc->restore();
}

void TzalImage::DrawBands(QPainter* dc, double scale) {
    const std::optional<QRectF> visible = VisibleArea(*dc);
    const bool copyBands = bitCount_ == 32 && !IgnoresFourthByte(*dc);
    for (const TzalDrawBand& band : PlanDrawBands(Width(), Height(), longWidth_, scale, origin_, BandTarget(*dc))) {
        const QRectF target(band.dest.Left, band.dest.Top, band.dest.Width(), band.dest.Height());
        if (target.isEmpty() || (visible && !visible->intersects(target))) continue;
        const QImage rows = image_qt::MemoryRows(*this, band.memoryRow, band.rows);
        if (!rows.isNull()) DrawFlipped(*dc, target, copyBands ? Opaque(rows) : rows);
    }
}

bool TzalImage::MaskIsCurrent() const {
    DIBSECTION mask;
    if (!maskHandle_ || !GetDIBSection(maskHandle_, &mask)) return false;
    return mask.dsBm.bmWidth == Width() && mask.dsBm.bmHeight == Height() &&
           mask.dsBm.bmBitsPixel == 1 && maskColor_ == (transparentColor_ & 0xFFFFFF);
}

void TzalImage::BuildMask() {
    SetMaskHandle({});
    BITMAPINFO info;
    info.bmiHeader.biWidth = Width();
    info.bmiHeader.biHeight = Height();
    info.bmiHeader.biBitCount = 1;
    info.bmiColors[1] = RGBQUAD{255, 255, 255, 0};
    void* maskBits = nullptr;
    const HBITMAP mask = CreateDIBSection(&info, &maskBits);
    if (!mask) return;
    const TColor key = transparentColor_ & 0xFFFFFF;
    bool indexIsKey[256] = {};
    if (bitCount_ <= 8) {
        for (int i = 0; i < (1 << bitCount_); ++i) {
            const RGBQUAD& q = info_->bmiColors[i];
            indexIsKey[i] = RGB(q.rgbRed, q.rgbGreen, q.rgbBlue) == key;
        }
    }
    const int64_t maskRow = DibRowBytes(Width(), 1);
    for (int32_t r = 0; r < Height(); ++r) {
        const uint8_t* row = bits_ + int64_t(r) * longWidth_;
        uint8_t* out = static_cast<uint8_t*>(maskBits) + r * maskRow;
        for (int32_t x = 0; x < Width(); ++x) {
            bool hit;
            if (bitCount_ <= 8) {
                hit = indexIsKey[PixelIndex(row, bitCount_, x)];
            } else {
                // The same colour a pixel read reports (16 bits widened to 8 per channel).
                hit = Pixel(x, Height() - 1 - r) == key;
            }
            if (hit) out[x >> 3] |= uint8_t(0x80 >> (x & 7));
        }
    }
    SetMaskHandle(mask);
    maskColor_ = key;
}

void TzalImage::DrawTransparent(QPainter* dc, double scale) {
    if (!MaskIsCurrent()) BuildMask();
    DIBSECTION mask;
    if (!maskHandle_ || !GetDIBSection(maskHandle_, &mask)) return;
    const int32_t w = Width(), h = Height();
    const QRectF dest(RoundCoordinate(origin_.X), RoundCoordinate(origin_.Y),
                      RoundCoordinate(scale * w), RoundCoordinate(scale * h));
    QRectF shown = dest;
    if (const std::optional<QRectF> visible = VisibleArea(*dc)) shown &= *visible;
    if (shown.isEmpty() || dest.isEmpty()) return;

    // The visible part goes through a layer in which the mask clears the
    // transparent pixels; the layer has the resolution of the smaller of
    // source and destination, so zooming in never makes a huge layer.
    const double kx = dest.width() / w, ky = dest.height() / h;
    QRectF part = shown;
    QSize layerSize = shown.toAlignedRect().size();
    if (kx > 1 || ky > 1) {
        const double sx0 = std::floor((shown.left() - dest.left()) / kx);
        const double sy0 = std::floor((shown.top() - dest.top()) / ky);
        const double sx1 = std::min<double>(std::ceil((shown.right() - dest.left()) / kx), w);
        const double sy1 = std::min<double>(std::ceil((shown.bottom() - dest.top()) / ky), h);
        part = QRectF(dest.left() + sx0 * kx, dest.top() + sy0 * ky, (sx1 - sx0) * kx, (sy1 - sy0) * ky);
        layerSize = QSize(int(sx1 - sx0), int(sy1 - sy0));
    }
    if (layerSize.isEmpty()) return;
    QImage layer(layerSize, QImage::Format_ARGB32_Premultiplied);
    if (layer.isNull()) return;
    layer.fill(Qt::transparent);

    QImage maskView(static_cast<uchar*>(mask.dsBm.bmBits), w, h, mask.dsBm.bmWidthBytes,
                    QImage::Format_Mono);
    maskView.setColorTable({qRgba(255, 255, 255, 255), qRgba(0, 0, 0, 0)});  // set bit: transparent
    QPainter lp;
    auto begin = [&] {
        lp.begin(&layer);
        lp.scale(layerSize.width() / part.width(), layerSize.height() / part.height());
        lp.translate(-part.left(), -part.top());
    };
    begin();
    lp.setRenderHint(QPainter::SmoothPixmapTransform, stretchMode_ == 4);
    lp.setCompositionMode(QPainter::CompositionMode_Source);  // pixels as they are
    DrawFlipped(lp, dest, image_qt::MemoryRows(*this, 0, h));
    lp.end();
    ForceOpaque(layer);  // see IgnoresFourthByte
    begin();
    lp.setCompositionMode(QPainter::CompositionMode_DestinationIn);
    DrawFlipped(lp, dest, maskView);
    lp.end();
    dc->drawImage(part, layer);
}

void DrawVisible(TzalImage& image, QPainter& painter, double scale) {
    if (image.Transparent()) {
        image.Draw(&painter, scale);
        return;
    }
    const int32_t w = image.Width(), h = image.Height();
    if (!image.Bits() || w <= 0 || h <= 0 || !UsableScale(scale)) return;
    image.FreeContext();  // pending canvas strokes reach the pixels first
    if (!painter.isActive()) return;
    const TPoint origin = image.Origin();
    const QRect dest(RoundCoordinate(origin.X), RoundCoordinate(origin.Y), RoundCoordinate(scale * w),
                     RoundCoordinate(scale * h));
    QRectF shown = dest;
    if (const std::optional<QRectF> visible = VisibleArea(painter)) shown &= *visible;
    const QRect area = shown.toAlignedRect() & dest;
    if (area.isEmpty()) return;

    // The picture rows (top row 0) behind the area, and where they go.
    const double rowHeight = double(dest.height()) / h;
    const int32_t top = int32_t(std::clamp(std::floor((area.top() - dest.top()) / rowHeight), 0.0, double(h - 1)));
    const int32_t bottom = int32_t(
        std::clamp(std::ceil((area.top() + area.height() - dest.top()) / rowHeight), double(top + 1), double(h)));
    const QImage rows = image_qt::MemoryRows(image, h - bottom, bottom - top);
    if (rows.isNull()) return;
    const QRectF target(dest.left(), dest.top() + top * rowHeight, dest.width(), (bottom - top) * rowHeight);

    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform, image.StretchMode() == 4);
    if (image.BitCount() != 32 || IgnoresFourthByte(painter)) {
        DrawFlipped(painter, target, rows);
    } else {
        QImage frame(area.size(), QImage::Format_RGB32);
        if (!frame.isNull()) {
            QPainter framePainter(&frame);
            framePainter.setRenderHint(QPainter::SmoothPixmapTransform, image.StretchMode() == 4);
            framePainter.translate(-area.left(), -area.top());
            DrawFlipped(framePainter, target, rows);
            framePainter.end();
            ForceOpaque(frame);
            painter.drawImage(area.topLeft(), frame);
        }
    }
    painter.restore();
}
