/*
 * Draws the three 16 x 16 button glyphs on a transparent pixmap with antialiasing: dgSelectView
 * gives the framed landscape, and any other value a magnifier, with the plus sign only for
 * dgZoomIn.
 */
#include "imaging/components/dual_view_glyphs.h"

#include <QPainter>

namespace {

const QColor kOutline(40, 40, 40);
const QColor kGlass(200, 225, 250);
const QColor kHandle(120, 80, 40);
const QColor kSign(20, 60, 160);

// A magnifying glass with a plus or minus sign in its lens.
void Magnifier(QPainter& p, bool plus) {
    // The handle is drawn first so the filled lens covers its inner end.
    p.setPen(QPen(kHandle, 2.6, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(10.5, 10.5), QPointF(14.5, 14.5));
    p.setPen(QPen(kOutline, 1.2));
    p.setBrush(kGlass);
    p.drawEllipse(QPointF(6.5, 6.5), 5.2, 5.2);
    p.setPen(QPen(kSign, 1.6, Qt::SolidLine, Qt::FlatCap));
    p.drawLine(QPointF(3.8, 6.5), QPointF(9.2, 6.5));
    if (plus) p.drawLine(QPointF(6.5, 3.8), QPointF(6.5, 9.2));
}

// A small landscape with a frame over part of it.
void FramedPicture(QPainter& p) {
    p.setPen(QPen(kOutline, 1));
    p.setBrush(QColor(150, 200, 240));
    // Half-pixel coordinates put the 1-pixel outlines on pixel centres, so they stay sharp under
    // antialiasing.
    p.drawRect(QRectF(0.5, 2.5, 15, 11));
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(70, 150, 70));
    p.drawPolygon(QPolygonF() << QPointF(1, 13) << QPointF(6, 7) << QPointF(10, 11) << QPointF(12, 9)
                              << QPointF(15, 13));
    p.setBrush(QColor(250, 210, 60));
    p.drawEllipse(QPointF(12, 5.5), 1.5, 1.5);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QColor(200, 30, 30), 1.4));
    // The frame is drawn last, over the sky, hills and sun.
    p.drawRect(QRectF(3.5, 5.5, 7, 6));
}

}  // namespace

QPixmap DualViewGlyph(TDualViewGlyph which) {
    QPixmap glyph(16, 16);
    glyph.fill(Qt::transparent);
    QPainter p(&glyph);
    p.setRenderHint(QPainter::Antialiasing);
    if (which == dgSelectView)
        FramedPicture(p);
    else
        Magnifier(p, which == dgZoomIn);
    return glyph;
}
