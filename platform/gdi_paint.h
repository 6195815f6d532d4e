#pragma once
// GDI's pixel rules over QPainter. GDI rectangles exclude their right and
// bottom edge and GDI lines omit their last point, while Qt draws both; the
// controls and the image canvas draw through these helpers so that their
// coordinates mean what they meant on the original platform.
#include "platform/gdi_types.h"

#include <QBrush>
#include <QColor>
#include <QPen>
#include <QString>

class QPainter;

namespace platform {

// System colours (clBtnFace, ...) come from the application's palette.
QColor ToQColor(TColor color);
TColor FromQColor(const QColor& color);

// A pen as GDI makes it: width 0 or 1 gives a cosmetic one-pixel pen,
// wider pens have round ends and mitred joins.
QPen GdiPen(const QColor& color, int width = 0, Qt::PenStyle style = Qt::SolidLine);

// A line from (x1, y1) towards (x2, y2) without its last point, in the
// painter's pen. (Qt's flat caps are no substitute: they drop whichever
// end lies further right or down.)
void GdiLine(QPainter& painter, int x1, int y1, int x2, int y2);
// Connected lines through the points; only the very last point is left out.
void GdiPolyline(QPainter& painter, const TPoint* points, int count);

// Rectangle with the painter's pen and brush: the outline runs along
// Left..Right-1 and Top..Bottom-1; without a pen the fill covers
// (Right-Left-1) x (Bottom-Top-1) pixels, as GDI does.
void GdiRectangle(QPainter& painter, const TRect& rect);
// Ellipse and rounded rectangle in the bounding rectangle, with the
// painter's pen and brush; like GdiRectangle they keep off the right column
// and bottom row. The corners of the rounded rectangle are quarters of a
// cornerWidth x cornerHeight ellipse.
void GdiEllipse(QPainter& painter, const TRect& rect);
void GdiRoundRect(QPainter& painter, const TRect& rect, int cornerWidth, int cornerHeight);
// A closed polygon through the points, filled with the painter's brush and
// outlined with its pen (every vertex is drawn).
void GdiPolygon(QPainter& painter, const TPoint* points, int count);
// Fills Left..Right-1 x Top..Bottom-1 with the brush (nothing when empty).
void GdiFillRect(QPainter& painter, const TRect& rect, const QBrush& brush);
// A one-pixel frame along the rectangle's inner edge in the brush's colour.
void GdiFrameRect(QPainter& painter, const TRect& rect, const QBrush& brush);

// True when the painter can combine pixels by XOR (raster targets only).
bool SupportsRasterOps(const QPainter& painter);
// A one-pixel frame inverted by XOR with the colour, so that drawing it a
// second time restores the pixels (selection rubber bands). Targets
// without raster operations (printers, PDF) get a plain dotted frame.
void GdiXorFrame(QPainter& painter, const TRect& rect, const QColor& color = Qt::white);

// Text with its cell's top-left corner at (x, y). A brush other than
// Qt::NoBrush fills the text's cell first (GDI's opaque background mode).
void GdiTextOut(QPainter& painter, int x, int y, const QString& text,
                const QBrush& background = Qt::NoBrush);

}  // namespace platform
