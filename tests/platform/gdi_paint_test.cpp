/*
 * Paints into small black RGB32 images with the Gdi helpers and compares the white pixels against
 * expected pictures. Together the tests fix the conventions the helpers keep: rectangles and
 * frames stop one pixel before their right and bottom edges, and lines leave out their last point.
 * An XOR frame drawn twice restores the image, and system colours come from the application
 * palette. Picture turns an image into rows of '#' and '.', so a wrong pixel shows up as one
 * differing row in the failure message.
 */
#include "platform/gdi_paint.h"

#include <QGuiApplication>
#include <QImage>
#include <QPalette>
#include <QPainter>
#include <gtest/gtest.h>

#include <string>

using namespace platform;

namespace {

// The set pixels of a small canvas as text rows ('#' set, '.' clear).
std::string Picture(const QImage& image) {
    std::string out;
    for (int y = 0; y < image.height(); ++y) {
        // Only opaque white (0xFFFFFFFF) counts as set, so a pixel painted in any other colour
        // reads as clear.
        for (int x = 0; x < image.width(); ++x) out += image.pixel(x, y) == 0xFFFFFFFF ? '#' : '.';
        out += '\n';
    }
    return out;
}

QImage Blank(int w, int h) {
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(Qt::black);
    return image;
}

}  // namespace

TEST(GdiPaint, RectangleExcludesRightAndBottom) {
    QImage image = Blank(7, 6);
    {
        QPainter p(&image);
        p.setPen(GdiPen(Qt::white));
        p.setBrush(Qt::NoBrush);
        // With a pen, TRect{1, 1, 5, 4} outlines columns 1..4 and rows 1..3. Column 5 and row 4
        // are excluded.
        GdiRectangle(p, TRect{1, 1, 5, 4});
    }
    EXPECT_EQ(Picture(image), ".......\n"
                              ".####..\n"
                              ".#..#..\n"
                              ".####..\n"
                              ".......\n"
                              ".......\n");
    image = Blank(7, 6);
    {
        QPainter p(&image);
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::white);
        // With no pen only the fill is painted, and it ends one pixel sooner on each side: columns
        // 1..3, rows 1..2.
        GdiRectangle(p, TRect{1, 1, 5, 4});  // no pen: one less again
        // {5, 4, 7, 6} fills columns 5..6 and rows 4..5, which reach the canvas edge.
        GdiFillRect(p, TRect{5, 4, 7, 6}, Qt::white);
        GdiFillRect(p, TRect{3, 5, 3, 6}, Qt::white);  // empty
    }
    EXPECT_EQ(Picture(image), ".......\n"
                              ".###...\n"
                              ".###...\n"
                              ".......\n"
                              ".....##\n"
                              ".....##\n");
}

TEST(GdiPaint, LinesOmitTheirLastPoint) {
    QImage image = Blank(6, 5);
    {
        QPainter p(&image);
        // A width of 0 gives a one-pixel pen.
        p.setPen(QPen(Qt::white, 0));  // GdiLine sets the flat ends itself
        GdiLine(p, 0, 0, 4, 0);
        GdiLine(p, 5, 4, 5, 1);
        GdiLine(p, 2, 2, 2, 2);  // no length: nothing
        // From (1,4) to (4,1) this sets (1,4), (2,3) and (3,2). It does not set (4,1).
        GdiLine(p, 1, 4, 4, 1);  // diagonal, right to left in y
        GdiLine(p, 4, 4, 3, 4);  // one pixel long
        const TPoint corner[] = {{3, 2}, {0, 2}, {0, 4}};
        // Each segment also leaves out its end. (3,2)→(0,2) sets columns 3..1, and (0,2)→(0,4)
        // sets (0,2) and (0,3), so (0,4) stays clear.
        GdiPolyline(p, corner, 3);
    }
    EXPECT_EQ(Picture(image), "####..\n"
                              "......\n"
                              "####.#\n"
                              "#.#..#\n"
                              ".#..##\n");
}

TEST(GdiPaint, XorFrameTwiceRestores) {
    QImage image(8, 6, QImage::Format_RGB32);
    // Every pixel gets a different colour, so an XOR that hit the wrong pixel or left it unchanged
    // shows in the comparisons.
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 8; ++x) image.setPixel(x, y, qRgb(x * 30, y * 40, 77));
    const QImage before = image.copy();
    {
        QPainter p(&image);
        EXPECT_TRUE(SupportsRasterOps(p));
        GdiXorFrame(p, TRect{1, 1, 6, 5});
    }
    // The XOR inverts the red, green and blue bits and leaves alpha as it was.
    EXPECT_EQ(image.pixel(1, 1), before.pixel(1, 1) ^ 0x00FFFFFF);
    EXPECT_EQ(image.pixel(5, 4), before.pixel(5, 4) ^ 0x00FFFFFF);
    EXPECT_EQ(image.pixel(6, 4), before.pixel(6, 4));  // right edge excluded
    EXPECT_EQ(image.pixel(3, 2), before.pixel(3, 2));  // inside untouched
    {
        QPainter p(&image);
        GdiXorFrame(p, TRect{1, 1, 6, 5});
    }
    EXPECT_EQ(image, before);
}

TEST(GdiPaint, ColourConversions) {
    EXPECT_EQ(ToQColor(RGB(1, 2, 3)), QColor(1, 2, 3));
    EXPECT_EQ(FromQColor(QColor(200, 100, 50)), RGB(200, 100, 50));
}

TEST(GdiPaint, SystemColoursFollowTheApplicationPalette) {
    const QPalette palette = QGuiApplication::palette();
    EXPECT_EQ(ToQColor(clBtnFace), palette.color(QPalette::Window));
    EXPECT_EQ(ToQColor(clBtnShadow), palette.color(QPalette::Dark));
    EXPECT_EQ(ToQColor(clWindow), palette.color(QPalette::Base));
    EXPECT_TRUE(IsSystemColor(clBtnHighlight));
    EXPECT_FALSE(IsSystemColor(clNone));
    EXPECT_FALSE(IsSystemColor(RGB(255, 255, 255)));
}

TEST(GdiPaint, EllipseAndPolygonKeepInsideTheirBox) {
    QImage image = Blank(8, 7);
    {
        QPainter p(&image);
        p.setPen(GdiPen(Qt::white));
        p.setBrush(Qt::NoBrush);
        // The box {0, 0, 7, 7} keeps the ellipse inside columns 0..6 and rows 0..6. The checks
        // below need its four edge midpoints set and its corners and centre clear.
        GdiEllipse(p, TRect{0, 0, 7, 7});  // columns 0..6, rows 0..6
    }
    for (int i = 0; i < 7; ++i) EXPECT_EQ(image.pixel(7, i), 0xFF000000u) << "column 7, row " << i;
    for (QPoint p : {QPoint(3, 0), QPoint(0, 3), QPoint(6, 3), QPoint(3, 6)})
        EXPECT_EQ(image.pixel(p), 0xFFFFFFFFu) << p.x() << "," << p.y();
    for (QPoint p : {QPoint(0, 0), QPoint(6, 6), QPoint(3, 3)})
        EXPECT_EQ(image.pixel(p), 0xFF000000u) << p.x() << "," << p.y();
    image = Blank(6, 5);
    {
        QPainter p(&image);
        p.setPen(GdiPen(Qt::white));
        p.setBrush(Qt::white);
        const TPoint triangle[] = {{0, 0}, {4, 0}, {0, 4}};
        // Unlike GdiLine and GdiPolyline, the polygon's outline closes and includes every vertex,
        // so (4,0) and (0,4) are both set.
        GdiPolygon(p, triangle, 3);  // closed and filled: every vertex drawn
    }
    EXPECT_EQ(Picture(image), "#####.\n"
                              "####..\n"
                              "###...\n"
                              "##....\n"
                              "#.....\n");
}
