/*
 * Draws the print preview's tool-bar icons on a 20 x 20 grid through DrawnIcon, the same renderer
 * the main tool bar's icons use. PreviewIcon hands the print and close entries to ToolBarIcon
 * unchanged and wraps every other value in a lambda that calls Draw, which picks the shapes for
 * each value. Step and Sheet hold the two shapes that several entries share.
 */
#include "apps/pixwright/preview_icons.h"

#include "apps/pixwright/toolbar_icons.h"

#include <QPainter>
#include <QPolygonF>

namespace {

const QColor kOutline(48, 48, 48);
const QColor kPaper(255, 255, 255);
const QColor kBlue(40, 88, 168);
const QColor kRed(200, 40, 40);

// A triangle pointing left or right with its tip at x, optionally with a
// bar before the tip (first and last page).
void Step(QPainter& p, qreal tipX, bool right, bool bar) {
    p.setPen(QPen(kBlue, 1));
    p.setBrush(kBlue);
    // The triangle's base lies 8 units behind the tip and spans y 4 to 16, with the tip at y 10.
    // For piFirstPage (tip 7, pointing left) the base is at x 15 and the bar covers x 4 to 6, just
    // before the tip.
    const qreal back = right ? tipX - 8 : tipX + 8;
    p.drawPolygon(QPolygonF() << QPointF(tipX, 10) << QPointF(back, 4) << QPointF(back, 16));
    if (bar) p.drawRect(QRectF(right ? tipX + 1 : tipX - 3, 4, 2, 12));
}

void Sheet(QPainter& p) {
    p.setPen(QPen(kOutline, 1));
    p.setBrush(kPaper);
    // Half-unit edges put the 1-unit outline on pixel centres, so at scale 1 it stays one pixel
    // wide.
    p.drawRect(QRectF(3.5, 1.5, 13, 17));
}

void Draw(QPainter& p, TPreviewIcon which) {
    switch (which) {
    case piFirstPage: Step(p, 7, false, true); break;
    case piPreviousPage: Step(p, 6, false, false); break;
    case piNextPage: Step(p, 14, true, false); break;
    case piLastPage: Step(p, 13, true, true); break;
    case piPageMargin:
        Sheet(p);
        p.setPen(QPen(kRed, 1, Qt::DotLine));
        p.setBrush(Qt::NoBrush);
        p.drawRect(QRectF(6.5, 4.5, 7, 11));
        break;
    case piCentre:
        Sheet(p);
        p.setPen(QPen(kBlue, 1));
        p.setBrush(QColor(150, 200, 245));
        p.drawRect(QRectF(7.5, 7.5, 5, 5));
        p.drawLine(QPointF(10, 3), QPointF(10, 6));
        p.drawLine(QPointF(10, 14), QPointF(10, 17));
        p.drawLine(QPointF(5, 10), QPointF(7, 10));
        p.drawLine(QPointF(13, 10), QPointF(15, 10));
        break;
    case piFitToPage:
        Sheet(p);
        p.setPen(QPen(kBlue, 1));
        p.setBrush(QColor(150, 200, 245));
        p.drawRect(QRectF(5.5, 3.5, 9, 13));
        break;
    case piSetupPrinter: {
        // The printer with a knob for its settings.
        ToolBarIcon(tiPrint).paint(&p, QRect(0, 0, 20, 20));
        p.setPen(QPen(kOutline, 1));
        p.setBrush(kBlue);
        // The knob is drawn after the printer picture so that it covers the printer's lower right
        // corner.
        p.drawEllipse(QPointF(15, 15), 4, 4);
        p.setBrush(kPaper);
        p.drawEllipse(QPointF(15, 15), 1.5, 1.5);
        break;
    }
    // Values without a case, piPrint and piClose, draw nothing here. PreviewIcon returns before
    // calling Draw for both.
    default: break;
    }
}

}  // namespace

QIcon PreviewIcon(TPreviewIcon which) {
    // The pictures the main tool bar has already serve here too.
    switch (which) {
    case piPrint: return ToolBarIcon(tiPrint);
    case piClose: return ToolBarIcon(tiExit);
    default: break;
    }
    return DrawnIcon([which](QPainter& p) { Draw(p, which); });
}
