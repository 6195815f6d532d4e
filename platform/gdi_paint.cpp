#include "platform/gdi_paint.h"

#include <QFontMetrics>
#include <QGuiApplication>
#include <QPalette>
#include <QPaintEngine>
#include <QPainter>
#include <QPolygon>

#include <algorithm>
#include <cstdlib>

namespace platform {

namespace {

QPalette::ColorRole SystemColorRole(uint8_t index) {
    switch (index) {
    case 5: return QPalette::Base;               // window background
    case 8: return QPalette::WindowText;
    case 12: return QPalette::Mid;               // application work space
    case 13: return QPalette::Highlight;
    case 14: return QPalette::HighlightedText;
    case 16: return QPalette::Dark;              // button shadow
    case 18: return QPalette::ButtonText;
    case 20: return QPalette::Light;             // button highlight
    default: return QPalette::Window;            // button face and the rest
    }
}

}  // namespace

QColor ToQColor(TColor color) {
    if (IsSystemColor(color)) return QGuiApplication::palette().color(SystemColorRole(uint8_t(color)));
    return QColor(GetRValue(color), GetGValue(color), GetBValue(color));
}

TColor FromQColor(const QColor& color) {
    return RGB(uint8_t(color.red()), uint8_t(color.green()), uint8_t(color.blue()));
}

QPen GdiPen(const QColor& color, int width, Qt::PenStyle style) {
    QPen pen(color, width <= 1 ? 0 : width, style);
    pen.setCapStyle(width <= 1 ? Qt::SquareCap : Qt::RoundCap);
    pen.setJoinStyle(Qt::MiterJoin);
    return pen;
}

namespace {

// a + (b - a) * num / den rounded to the nearest integer (den > 0).
int Interpolate(int a, int b, int64_t num, int64_t den) {
    const int64_t d = int64_t(b - a) * num;
    const int64_t q = (d >= 0 ? d + den / 2 : d - den / 2) / den;
    return int(a + q);
}

// The last point of the line before (x2, y2): one step back along the
// major axis, the other coordinate taken from the line.
QPoint BeforeEnd(int x1, int y1, int x2, int y2) {
    const int64_t dx = std::abs(int64_t(x2) - x1), dy = std::abs(int64_t(y2) - y1);
    if (dx >= dy) {
        const int x = x2 - (x2 > x1 ? 1 : -1);
        return QPoint(x, Interpolate(y1, y2, dx - 1, dx));
    }
    const int y = y2 - (y2 > y1 ? 1 : -1);
    return QPoint(Interpolate(x1, x2, dy - 1, dy), y);
}

}  // namespace

void GdiLine(QPainter& painter, int x1, int y1, int x2, int y2) {
    if (x1 == x2 && y1 == y2) return;  // a GDI line of length 0 sets no pixel
    const QPoint last = BeforeEnd(x1, y1, x2, y2);
    QPen pen = painter.pen();
    if (pen.capStyle() == Qt::FlatCap) {  // flat caps would drop one more point
        pen.setCapStyle(Qt::SquareCap);
        painter.setPen(pen);
    }
    if (last == QPoint(x1, y1))
        painter.drawPoint(last);
    else
        painter.drawLine(QPoint(x1, y1), last);
}

void GdiPolyline(QPainter& painter, const TPoint* points, int count) {
    if (!points || count < 2) return;
    // Each segment leaves out its end, which the next one starts on.
    for (int i = 1; i < count; ++i)
        GdiLine(painter, points[i - 1].X, points[i - 1].Y, points[i].X, points[i].Y);
}

void GdiRectangle(QPainter& painter, const TRect& rect) {
    const int w = rect.Right - rect.Left, h = rect.Bottom - rect.Top;
    if (w <= 0 || h <= 0) return;
    if (painter.pen().style() == Qt::NoPen) {
        // GDI leaves out the right column and bottom row once more when no
        // pen draws the outline.
        if (w > 1 && h > 1) painter.fillRect(QRect(rect.Left, rect.Top, w - 1, h - 1), painter.brush());
        return;
    }
    // Qt's one-pixel outline of QRect(x, y, w, h) covers x..x+w: one less
    // than the GDI width gives GDI's Left..Right-1.
    painter.drawRect(QRect(rect.Left, rect.Top, w - 1, h - 1));
}

void GdiEllipse(QPainter& painter, const TRect& rect) {
    const int w = rect.Right - rect.Left, h = rect.Bottom - rect.Top;
    if (w <= 0 || h <= 0) return;
    // As for rectangles, Qt's outline of (x, y, w, h) reaches x + w.
    painter.drawEllipse(QRect(rect.Left, rect.Top, w - 1, h - 1));
}

void GdiRoundRect(QPainter& painter, const TRect& rect, int cornerWidth, int cornerHeight) {
    const int w = rect.Right - rect.Left, h = rect.Bottom - rect.Top;
    if (w <= 0 || h <= 0) return;
    painter.drawRoundedRect(QRect(rect.Left, rect.Top, w - 1, h - 1), std::max(cornerWidth, 0) / 2.0,
                            std::max(cornerHeight, 0) / 2.0, Qt::AbsoluteSize);
}

void GdiPolygon(QPainter& painter, const TPoint* points, int count) {
    if (!points || count < 1) return;
    QPolygon polygon(count);
    for (int i = 0; i < count; ++i) polygon.setPoint(i, points[i].X, points[i].Y);
    painter.drawPolygon(polygon);
}

void GdiFillRect(QPainter& painter, const TRect& rect, const QBrush& brush) {
    const int w = rect.Right - rect.Left, h = rect.Bottom - rect.Top;
    if (w <= 0 || h <= 0) return;
    painter.fillRect(QRect(rect.Left, rect.Top, w, h), brush);
}

void GdiFrameRect(QPainter& painter, const TRect& rect, const QBrush& brush) {
    const int w = rect.Right - rect.Left, h = rect.Bottom - rect.Top;
    if (w <= 0 || h <= 0) return;
    painter.fillRect(QRect(rect.Left, rect.Top, w, 1), brush);
    if (h > 1) painter.fillRect(QRect(rect.Left, rect.Bottom - 1, w, 1), brush);
    if (h > 2) {
        painter.fillRect(QRect(rect.Left, rect.Top + 1, 1, h - 2), brush);
        if (w > 1) painter.fillRect(QRect(rect.Right - 1, rect.Top + 1, 1, h - 2), brush);
    }
}

bool SupportsRasterOps(const QPainter& painter) {
    const QPaintEngine* engine = painter.paintEngine();
    return engine && engine->type() == QPaintEngine::Raster;
}

void GdiXorFrame(QPainter& painter, const TRect& rect, const QColor& color) {
    painter.save();
    if (SupportsRasterOps(painter)) {
        painter.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
        // Each pixel is touched exactly once, so a second call undoes the first.
        GdiFrameRect(painter, rect, QBrush(color));
    } else {
        painter.setPen(GdiPen(color, 0, Qt::DotLine));
        painter.setBrush(Qt::NoBrush);
        GdiRectangle(painter, rect);
    }
    painter.restore();
}

void GdiTextOut(QPainter& painter, int x, int y, const QString& text, const QBrush& background) {
    const QFontMetrics metrics(painter.font());
    const QRect cell(x, y, metrics.horizontalAdvance(text), metrics.height());
    if (background.style() != Qt::NoBrush) painter.fillRect(cell, background);
    painter.drawText(QPoint(x, y + metrics.ascent()), text);
}

}  // namespace platform
