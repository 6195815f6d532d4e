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

// The device pixels a raster painter can change, in its logical plane: a
// widget paints into its window's buffer, only inside the region being
// repainted (the system clip), however large the widget itself is.
std::optional<QRectF> EngineArea(const QPainter& painter) {
    const QPaintEngine* engine = painter.paintEngine();
    if (!engine || engine->type() != QPaintEngine::Raster || !engine->paintDevice()) return std::nullopt;
    const QPaintDevice* buffer = engine->paintDevice();
    QRectF pixels(0, 0, buffer->width(), buffer->height());
    const QRegion system = engine->systemClip();
    if (!system.isEmpty()) pixels &= QRectF(system.boundingRect());
    bool invertible = false;
    const QTransform back = painter.deviceTransform().inverted(&invertible);
    if (!invertible) return std::nullopt;
    return back.mapRect(pixels);
}

// The part of the painter's logical plane that can show anything; nullopt
// when it cannot be told.
std::optional<QRectF> VisibleArea(const QPainter& painter) {
    const QPaintDevice* device = painter.device();
    if (!device) return std::nullopt;
    bool invertible = false;
    const QTransform back = painter.combinedTransform().inverted(&invertible);
    if (!invertible) return std::nullopt;
    QRectF area = back.mapRect(QRectF(0, 0, device->width(), device->height()));
    if (const std::optional<QRectF> engineArea = EngineArea(painter)) area &= *engineArea;
    if (painter.hasClipping()) area &= painter.clipBoundingRect();
    return area;
}

// The picture columns and rows (top row 0) behind the shown part of dest,
// where dest holds the whole picture of width x height, and the part of
// dest they cover. Smooth scaling reads a pixel of margin around them.
struct SourceCut {
    int32_t left = 0, top = 0, right = 0, bottom = 0;  // right and bottom exclusive
    QRectF target;
    int32_t Columns() const { return right - left; }
    int32_t Rows() const { return bottom - top; }
};

SourceCut CutBehind(const QRectF& dest, int32_t width, int32_t height, const QRectF& shown, int32_t margin) {
    const double columnWidth = dest.width() / width, rowHeight = dest.height() / height;
    auto first = [](double offset, double step, int32_t margin, int32_t count) {
        return int32_t(std::clamp(std::floor(offset / step) - margin, 0.0, double(count - 1)));
    };
    auto last = [](double offset, double step, int32_t margin, int32_t from, int32_t count) {
        return int32_t(std::clamp(std::ceil(offset / step) + margin, double(from + 1), double(count)));
    };
    SourceCut cut;
    cut.left = first(shown.left() - dest.left(), columnWidth, margin, width);
    cut.right = last(shown.right() - dest.left(), columnWidth, margin, cut.left, width);
    cut.top = first(shown.top() - dest.top(), rowHeight, margin, height);
    cut.bottom = last(shown.bottom() - dest.top(), rowHeight, margin, cut.top, height);
    cut.target = QRectF(dest.left() + cut.left * columnWidth, dest.top() + cut.top * rowHeight,
                        cut.Columns() * columnWidth, cut.Rows() * rowHeight);
    return cut;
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
    const int width = image.width(), height = image.height();  // out of line in Qt: read once
    for (int y = 0; y < height; ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < width; ++x) line[x] |= 0xFF000000u;
    }
}

// A copy of the block's pixels with the fourth byte set.
QImage Opaque(const image_qt::MemoryBlock& block) {
    QImage copy = block.rows.copy(block.source);
    ForceOpaque(copy);
    return copy;
}

// Paints the source part of memory-order rows into target, picture top
// row at the top.
void DrawFlipped(QPainter& painter, const QRectF& target, const QImage& rows, const QRectF& source) {
    const QTransform base = painter.transform();
    painter.translate(target.left(), target.top() + target.height());
    painter.scale(1, -1);
    painter.drawImage(QRectF(0, 0, target.width(), target.height()), rows, source);
    painter.setTransform(base);
}

void DrawFlipped(QPainter& painter, const QRectF& target, const image_qt::MemoryBlock& block) {
    DrawFlipped(painter, target, block.rows, QRectF(block.source));
}

// Zoomed this far in, picture pixels are filled as squares one by one. Qt's
// scaler steps through the source in 16.16 fixed point, so at zooms like
// 1000 its pixel edges drift by device pixels across a window; squares
// land exactly, and there are few of them.
constexpr double kSquaresFrom = 32;

// Only on screens and memory images: a printer or PDF file keeps the
// picture as an image, at its own resolution.
bool FillsSquares(const QPainter& painter, const SourceCut& cut, bool smooth) {
    const QPaintEngine* engine = painter.paintEngine();
    return !smooth && engine && engine->type() == QPaintEngine::Raster &&
           cut.target.width() >= kSquaresFrom * cut.Columns() && cut.target.height() >= kSquaresFrom * cut.Rows();
}

// Fills every pixel of the block as a square of cut's target (opaque, the
// fourth byte of 32-bit pixels ignored); pixels whose bit is set in mask
// (memory-order rows of the cut, when given) are left out.
void FillSquares(QPainter& painter, const SourceCut& cut, const image_qt::MemoryBlock& block,
                 const QImage* mask = nullptr) {
    const double columnWidth = cut.target.width() / cut.Columns(), rowHeight = cut.target.height() / cut.Rows();
    for (int32_t r = 0; r < cut.Rows(); ++r) {
        const int32_t top = RoundCoordinate(cut.target.top() + r * rowHeight);
        const int32_t bottom = RoundCoordinate(cut.target.top() + (r + 1) * rowHeight);
        const int32_t memoryRow = cut.Rows() - 1 - r;
        for (int32_t c = 0; c < cut.Columns(); ++c) {
            if (mask && mask->pixelIndex(cut.left + c, memoryRow)) continue;
            const int32_t left = RoundCoordinate(cut.target.left() + c * columnWidth);
            const int32_t right = RoundCoordinate(cut.target.left() + (c + 1) * columnWidth);
            const QRgb colour = block.rows.pixel(block.source.left() + c, block.source.top() + memoryRow);
            painter.fillRect(QRect(left, top, right - left, bottom - top), QColor::fromRgb(colour | 0xFF000000u));
        }
    }
}

// The rows and columns of cut, in memory order.
image_qt::MemoryBlock CutRows(const TzalImage& image, const SourceCut& cut) {
    return image_qt::MemoryCut(image, image.Height() - cut.bottom, cut.Rows(), cut.left, cut.Columns());
}

// Widened 4-bit pixels per strip of rows drawn: a picture shown reduced is
// never widened whole, and one strip serves them all.
constexpr int64_t kWidenedStripPixels = int64_t(1) << 20;

void DrawWidenedCut(QPainter& painter, const TzalImage& image, const SourceCut& cut) {
    const int32_t strip = int32_t(std::clamp<int64_t>(kWidenedStripPixels / cut.Columns(), 1, cut.Rows()));
    QImage rows(cut.Columns(), strip, QImage::Format_Indexed8);
    if (rows.isNull()) return;
    rows.setColorTable(image_qt::ColorTable(image));
    const double rowHeight = cut.target.height() / cut.Rows();
    for (int32_t top = cut.top; top < cut.bottom; top += strip) {
        const int32_t bottom = std::min(cut.bottom, top + strip);
        image_qt::WidenNibbles(image, image.Height() - bottom, bottom - top, cut.left, rows);
        const QRectF target(cut.target.left(), cut.target.top() + (top - cut.top) * rowHeight, cut.target.width(),
                            (bottom - top) * rowHeight);
        DrawFlipped(painter, target, rows, QRectF(0, 0, cut.Columns(), bottom - top));
    }
}

// Draws the cut's pixels into its target.
void DrawCut(QPainter& painter, const TzalImage& image, const SourceCut& cut) {
    if (image.BitCount() == 4) {
        DrawWidenedCut(painter, image, cut);
        return;
    }
    const image_qt::MemoryBlock block = CutRows(image, cut);
    if (!block.rows.isNull()) DrawFlipped(painter, cut.target, block);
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
    const int32_t margin = stretchMode_ == 4 ? 1 : 0;
    for (const TzalDrawBand& band : PlanDrawBands(Width(), Height(), longWidth_, scale, origin_, BandTarget(*dc))) {
        const QRectF target(band.dest.Left, band.dest.Top, band.dest.Width(), band.dest.Height());
        if (target.isEmpty() || (visible && !visible->intersects(target))) continue;
        // Only the pixels of the band that show are read (and copied).
        const SourceCut cut = CutBehind(target, Width(), band.rows, visible ? (target & *visible) : target, margin);
        const image_qt::MemoryBlock block =
            image_qt::MemoryCut(*this, band.memoryRow + band.rows - cut.bottom, cut.Rows(), cut.left, cut.Columns());
        if (block.rows.isNull()) continue;
        if (FillsSquares(*dc, cut, margin != 0))
            FillSquares(*dc, cut, block);
        else if (copyBands)
            DrawFlipped(*dc, cut.target, Opaque(block), QRectF(0, 0, cut.Columns(), cut.Rows()));
        else
            DrawFlipped(*dc, cut.target, block);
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
    // source and destination, so zooming in never makes a huge layer. Only
    // the pixels behind the visible part are read.
    const SourceCut cut = CutBehind(dest, w, h, shown, stretchMode_ == 4 ? 1 : 0);
    const double kx = dest.width() / w, ky = dest.height() / h;
    QRectF part = shown;
    QSize layerSize = shown.toAlignedRect().size();
    if (kx > 1 || ky > 1) {
        part = cut.target;
        layerSize = QSize(cut.Columns(), cut.Rows());
    }
    if (layerSize.isEmpty()) return;
    const int64_t maskFirst = int64_t(h - cut.bottom) * mask.dsBm.bmWidthBytes;
    QImage maskView(static_cast<uchar*>(mask.dsBm.bmBits) + maskFirst, w, cut.Rows(), mask.dsBm.bmWidthBytes,
                    QImage::Format_Mono);
    maskView.setColorTable({qRgba(255, 255, 255, 255), qRgba(0, 0, 0, 0)});  // set bit: transparent
    if (FillsSquares(*dc, cut, stretchMode_ == 4)) {
        const image_qt::MemoryBlock block = CutRows(*this, cut);
        if (!block.rows.isNull()) FillSquares(*dc, cut, block, &maskView);
        return;
    }
    QImage layer(layerSize, QImage::Format_ARGB32_Premultiplied);
    if (layer.isNull()) return;
    layer.fill(Qt::transparent);
    QPainter lp;
    auto begin = [&] {
        lp.begin(&layer);
        lp.scale(layerSize.width() / part.width(), layerSize.height() / part.height());
        lp.translate(-part.left(), -part.top());
    };
    begin();
    lp.setRenderHint(QPainter::SmoothPixmapTransform, stretchMode_ == 4);
    lp.setCompositionMode(QPainter::CompositionMode_Source);  // pixels as they are
    DrawCut(lp, *this, cut);
    lp.end();
    ForceOpaque(layer);  // see IgnoresFourthByte
    begin();
    lp.setCompositionMode(QPainter::CompositionMode_DestinationIn);
    DrawFlipped(lp, cut.target, maskView, QRectF(cut.left, 0, cut.Columns(), cut.Rows()));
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

    // The picture pixels behind the area, and where they go.
    const bool smooth = image.StretchMode() == 4;
    const SourceCut cut = CutBehind(QRectF(dest), w, h, QRectF(area), smooth ? 1 : 0);

    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform, smooth);
    if (FillsSquares(painter, cut, smooth)) {
        const image_qt::MemoryBlock block = CutRows(image, cut);
        if (!block.rows.isNull()) FillSquares(painter, cut, block);
    } else if (image.BitCount() != 32 || IgnoresFourthByte(painter)) {
        DrawCut(painter, image, cut);
    } else if (int64_t(cut.Columns()) * cut.Rows() <= int64_t(area.width()) * area.height()) {
        // Enlarged or at scale 1: the pixels behind the area are the
        // smaller copy to make opaque.
        const image_qt::MemoryBlock block = CutRows(image, cut);
        if (!block.rows.isNull())
            DrawFlipped(painter, cut.target, Opaque(block), QRectF(0, 0, cut.Columns(), cut.Rows()));
    } else {
        // Reduced: the area is the smaller copy.
        QImage frame(area.size(), QImage::Format_RGB32);
        if (!frame.isNull()) {
            QPainter framePainter(&frame);
            framePainter.setRenderHint(QPainter::SmoothPixmapTransform, smooth);
            framePainter.translate(-area.left(), -area.top());
            DrawCut(framePainter, image, cut);
            framePainter.end();
            ForceOpaque(frame);
            painter.drawImage(area.topLeft(), frame);
        }
    }
    painter.restore();
}
