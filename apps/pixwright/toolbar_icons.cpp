/*
 * Draws the main tool bar's icons in code and turns any drawing function into a QIcon. Each
 * drawing works in a 20 x 20 unit space. Render paints it onto a transparent pixmap scaled by 1 or
 * 2, and DrawnIcon puts both sizes into one icon. ToolBarIcon passes Draw for a given value, which
 * combines the shared Page, Scanner and Arrow shapes with shapes of its own. The preview icons
 * reuse both DrawnIcon and ToolBarIcon.
 */
#include "apps/pixwright/toolbar_icons.h"

#include <QPainter>
#include <cmath>
#include <QPainterPath>
#include <QPixmap>
#include <QPolygonF>

namespace {

const QColor kOutline(48, 48, 48);
const QColor kPaper(255, 255, 255);
const QColor kFolder(232, 184, 64);
const QColor kFolderDark(176, 128, 32);
const QColor kBlue(40, 88, 168);
const QColor kGrey(168, 168, 168);
const QColor kGreen(40, 150, 60);
const QColor kRed(200, 40, 40);

// A sheet of paper with a folded top-right corner.
void Page(QPainter& p, QRectF r) {
    // The corner is cut 5 units in along the top and 5 down the right side. For tiNew's sheet
    // (4.5, 1.5, 11 x 17) the cut runs from (10.5, 1.5) to (15.5, 6.5), and the polyline draws the
    // fold's inner edges.
    const qreal fold = 5;
    QPolygonF sheet;
    sheet << r.topLeft() << QPointF(r.right() - fold, r.top()) << QPointF(r.right(), r.top() + fold)
          << r.bottomRight() << r.bottomLeft();
    p.setPen(QPen(kOutline, 1));
    p.setBrush(kPaper);
    p.drawPolygon(sheet);
    p.drawPolyline(QPolygonF() << QPointF(r.right() - fold, r.top()) << QPointF(r.right() - fold, r.top() + fold)
                               << QPointF(r.right(), r.top() + fold));
}

// A flat-bed scanner seen from the front, lid closed.
void Scanner(QPainter& p) {
    p.setPen(QPen(kOutline, 1));
    p.setBrush(QColor(210, 210, 215));
    // The body is drawn first, then the darker lid strip over its top edge, then the green lamp
    // with no outline.
    p.drawRoundedRect(QRectF(1.5, 10.5, 17, 7), 1.5, 1.5);
    p.setBrush(QColor(120, 120, 130));
    p.drawRect(QRectF(1.5, 8.5, 17, 2));
    p.setPen(Qt::NoPen);
    p.setBrush(kGreen);
    p.drawEllipse(QPointF(15.5, 14.5), 1.2, 1.2);
}

void Arrow(QPainter& p, QPointF from, QPointF to, const QColor& color) {
    p.setPen(QPen(color, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawLine(from, to);
    const QPointF d = to - from;
    const qreal len = std::hypot(d.x(), d.y());
    // The shaft is drawn before this check; only the head, which needs a direction, is skipped for
    // a zero-length arrow.
    if (len <= 0) return;
    // u is the unit direction and n its normal; the head's two strokes start 3 units back and 3 to
    // either side of the tip. For tiExit's arrow from (9, 10) to (18, 10), u = (1, 0) and n = (0,
    // 1), so the strokes run from (15, 13) and (15, 7) to (18, 10).
    const QPointF u = d / len, n(-u.y(), u.x());
    p.drawPolyline(QPolygonF() << to - 3 * u + 3 * n << to << to - 3 * u - 3 * n);
}

void Draw(QPainter& p, TToolBarIcon which) {
    switch (which) {
    case tiExit:
        p.setPen(QPen(kOutline, 1));
        p.setBrush(QColor(150, 100, 60));
        p.drawRect(QRectF(2.5, 2.5, 9, 15));
        p.setBrush(QColor(240, 200, 120));
        p.drawEllipse(QPointF(9.5, 10.5), 0.9, 0.9);
        Arrow(p, QPointF(9, 10), QPointF(18, 10), kRed);
        break;
    case tiNew:
        Page(p, QRectF(4.5, 1.5, 11, 17));
        break;
    case tiOpen: {
        // The folder's back is drawn first, the sheet over it, then the front flap over the
        // sheet's lower part, so the sheet appears to stand inside the folder.
        p.setPen(QPen(kFolderDark, 1));
        p.setBrush(kFolderDark);
        p.drawPolygon(QPolygonF() << QPointF(1.5, 4.5) << QPointF(7.5, 4.5) << QPointF(9.5, 6.5)
                                  << QPointF(16.5, 6.5) << QPointF(16.5, 16.5) << QPointF(1.5, 16.5));
        p.setBrush(kPaper);
        p.setPen(QPen(kGrey, 1));
        p.drawRect(QRectF(4.5, 3.5, 10, 9));
        p.setPen(QPen(kFolderDark, 1));
        p.setBrush(kFolder);
        p.drawPolygon(QPolygonF() << QPointF(4.5, 9.5) << QPointF(19.0, 9.5) << QPointF(16.5, 16.5)
                                  << QPointF(1.5, 16.5));
        break;
    }
    case tiSave:
        p.setPen(QPen(kOutline, 1));
        p.setBrush(kBlue);
        p.drawPolygon(QPolygonF() << QPointF(2.5, 2.5) << QPointF(15.5, 2.5) << QPointF(17.5, 4.5)
                                  << QPointF(17.5, 17.5) << QPointF(2.5, 17.5));
        p.setBrush(kPaper);
        p.drawRect(QRectF(5.5, 2.5, 9, 6));
        p.setBrush(kGrey);
        p.drawRect(QRectF(5.5, 11.5, 9, 6));
        p.setBrush(kBlue);
        p.drawRect(QRectF(11.5, 12.5, 2, 4));
        break;
    case tiPrint:
        // The paper going in, the printer body over its lower part, then the paper coming out over
        // the body, in this order so that each covers the one before.
        p.setPen(QPen(kOutline, 1));
        p.setBrush(kPaper);
        p.drawRect(QRectF(5.5, 1.5, 9, 7));
        p.setBrush(QColor(200, 200, 205));
        p.drawRoundedRect(QRectF(1.5, 7.5, 17, 7), 1.5, 1.5);
        p.setBrush(kPaper);
        p.drawRect(QRectF(5.5, 12.5, 9, 6));
        p.setPen(QPen(kGrey, 1));
        p.drawLine(QPointF(7, 15.5), QPointF(13, 15.5));
        p.setPen(Qt::NoPen);
        p.setBrush(kGreen);
        p.drawEllipse(QPointF(16, 10), 1, 1);
        break;
    case tiPrintPreview:
        Page(p, QRectF(2.5, 1.5, 11, 15));
        p.setPen(QPen(kOutline, 2, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(14, 14), QPointF(18, 18));
        p.setPen(QPen(kOutline, 1.2));
        p.setBrush(QColor(190, 220, 250));
        p.drawEllipse(QPointF(11.5, 11.5), 3.6, 3.6);
        break;
    case tiSelectSource:
        Scanner(p);
        p.setPen(QPen(kOutline, 1));
        p.setBrush(kPaper);
        p.drawRect(QRectF(4.5, 0.5, 11, 7));
        p.setPen(QPen(kBlue, 1));
        for (qreal y : {2.5, 4.5}) p.drawLine(QPointF(6.5, y), QPointF(13.5, y));
        break;
    case tiScan:
        Scanner(p);
        Arrow(p, QPointF(10, 1), QPointF(10, 7.5), kGreen);
        break;
    case tiFitInWindow:
        p.setPen(QPen(kOutline, 1));
        p.setBrush(QColor(220, 235, 250));
        p.drawRect(QRectF(1.5, 1.5, 17, 17));
        // Each arrow starts 30% of the way from the centre to its corner: for corner (4, 4) it
        // runs from (8.2, 8.2) to (4, 4).
        for (const QPointF& corner : {QPointF(4, 4), QPointF(16, 4), QPointF(4, 16), QPointF(16, 16)})
            Arrow(p, QPointF(10, 10) + (corner - QPointF(10, 10)) * 0.3, corner, kBlue);
        break;
    case tiPick: {
        QPainterPath arrow;
        arrow.moveTo(5.5, 2.5);
        arrow.lineTo(5.5, 16.5);
        arrow.lineTo(8.8, 13.3);
        arrow.lineTo(11.2, 18.5);
        arrow.lineTo(13.3, 17.5);
        arrow.lineTo(10.9, 12.4);
        arrow.lineTo(15.5, 12.4);
        arrow.closeSubpath();
        p.setPen(QPen(Qt::black, 1, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
        p.setBrush(Qt::white);
        p.drawPath(arrow);
        break;
    }
    case tiSelectArea:
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(Qt::black, 1, Qt::DotLine));
        p.drawRect(QRectF(2.5, 3.5, 15, 13));
        break;
    case tiText: {
        p.setPen(QPen(kOutline, 2.2, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
        p.drawPolyline(QPolygonF() << QPointF(3.5, 17.5) << QPointF(10, 2.5) << QPointF(16.5, 17.5));
        p.drawLine(QPointF(6.2, 12), QPointF(13.8, 12));
        break;
    }
    case tiPicture: {
        p.setPen(QPen(kOutline, 1));
        p.setBrush(QColor(150, 200, 245));
        p.drawRect(QRectF(1.5, 3.5, 17, 13));
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(250, 200, 40));
        p.drawEllipse(QPointF(13.5, 7.5), 2, 2);
        p.setBrush(kGreen);
        p.drawPolygon(QPolygonF() << QPointF(2, 16) << QPointF(7, 9) << QPointF(11, 13) << QPointF(13, 11)
                                  << QPointF(18, 16));
        break;
    }
    }
}

// The transparent fill leaves the area outside the shapes see-through. The painter is scaled by
// the same factor, so each drawing uses the 20 x 20 unit space at either pixel size.
QPixmap Render(const std::function<void(QPainter&)>& draw, int scale) {
    QPixmap pixmap(20 * scale, 20 * scale);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(scale, scale);
    draw(p);
    return pixmap;
}

}  // namespace

// The 20 x 20 and 40 x 40 pixmaps both go into the icon, and Qt picks between them by the size and
// pixel density asked for.
QIcon DrawnIcon(const std::function<void(QPainter&)>& draw) {
    QIcon icon;
    icon.addPixmap(Render(draw, 1));
    icon.addPixmap(Render(draw, 2));
    return icon;
}

QIcon ToolBarIcon(TToolBarIcon which) {
    return DrawnIcon([which](QPainter& p) { Draw(p, which); });
}
