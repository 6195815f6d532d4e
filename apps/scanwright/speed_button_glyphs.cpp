/*
 * Draws the two 18 x 18 speed button glyphs at run time with QPainter. Each glyph starts from a
 * transparent Blank pixmap, and its shapes are painted in order, so later shapes cover earlier
 * ones.
 */
#include "apps/scanwright/speed_button_glyphs.h"

#include <QPainter>

namespace scanwright {
namespace {

QPixmap Blank() {
    QPixmap glyph(18, 18);
    glyph.fill(Qt::transparent);
    return glyph;
}

}  // namespace

QPixmap SelectSourceGlyph() {
    QPixmap glyph = Blank();
    QPainter p(&glyph);
    p.setPen(QColor(0, 0, 128));
    p.setBrush(Qt::white);
    p.drawRect(1, 1, 11, 14);
    // Ruled lines at y 4, 8 and 12 inside the page rectangle.
    for (int y = 4; y <= 12; y += 4) p.drawLine(3, y, 10, y);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 128, 0));
    const QPoint arrow[] = {{9, 8}, {17, 12}, {13, 13}, {15, 17}, {13, 17}, {11, 14}, {9, 16}};
    p.drawPolygon(arrow, 7);
    return glyph;
}

QPixmap AcquireGlyph() {
    QPixmap glyph = Blank();
    QPainter p(&glyph);
    p.setPen(QColor(0, 0, 128));
    p.setBrush(QColor(160, 170, 210));
    p.drawRect(1, 9, 15, 6);
    p.setBrush(QColor(200, 210, 240));
    const QPoint lid[] = {{2, 8}, {5, 2}, {16, 3}, {15, 8}};
    p.drawPolygon(lid, 4);
    // The green line is drawn last, over the scanner body.
    p.setPen(QColor(0, 200, 60));
    p.drawLine(3, 11, 14, 11);
    return glyph;
}

}  // namespace scanwright
