/*
 * Checks how TzalShape paints: its default properties, the outline each shape type leaves in its
 * box, line ends and arrow widths, polylines and the pen's mix mode. Each test sets the shape up
 * first and then builds a Painted, whose constructor paints the shape onto a white image of the
 * shape's own size. The result is read back as one character per pixel or as the bounding
 * rectangle of everything painted. Because painting happens at construction, any change made to a
 * shape afterwards needs a new Painted to show up.
 */
#include "imaging/components/shape.h"

#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace platform;

namespace {

// Opaque white ground, so any pixel that differs from it counts as painted; a pixel painted pure
// white cannot be told apart from ground.
constexpr QRgb kGround = 0xFFFFFFFF;

// The shape painted on white; '#' marks the pen's black, 'o' any other
// colour, '.' the untouched ground.
struct Painted {
    QImage image;
    // The image has the shape's size, so pixel coordinates are the shape's own box coordinates;
    // the painter ends when the constructor returns, before any pixel is read.
    explicit Painted(TzalShape& shape) : image(shape.size(), QImage::Format_RGB32) {
        image.fill(kGround);
        QPainter painter(&image);
        shape.PaintTo(painter);
    }
    char At(int x, int y) const {
        const QRgb c = image.pixel(x, y);
        // 0xFF000000 is opaque black, the default pen colour that Defaults checks, so the brush
        // and any coloured pen come out as 'o'.
        return c == kGround ? '.' : c == 0xFF000000 ? '#' : 'o';
    }
    std::string Picture() const {
        std::string out;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) out += At(x, y);
            // Each row ends in a newline so that expected pictures can be written as one string
            // per row.
            out += '\n';
        }
        return out;
    }
    // The first and last column and row holding anything but ground.
    QRect Extent() const {
        // A null QRect united with another rectangle gives that rectangle, so r grows into the
        // bounding box and stays null when nothing was painted, which tests compare with QRect().
        QRect r;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (image.pixel(x, y) != kGround) r |= QRect(x, y, 1, 1);
        return r;
    }
};

}  // namespace

TEST(Shape, Defaults) {
    TzalShape shape;
    // The default box is 65x65, which puts the centre at (32, 32) in the line tests below.
    EXPECT_EQ(shape.size(), QSize(65, 65));
    EXPECT_EQ(shape.Shape(), ST_RECTANGLE);
    EXPECT_EQ(shape.Angle(), 90);
    EXPECT_EQ(shape.Length(), 65);
    EXPECT_EQ(shape.ArrowLength(), 6);
    EXPECT_FALSE(shape.ShowArrowStart() || shape.ShowArrowEnd() || shape.ShowLineCentre() ||
                 shape.ShowStartEndLine() || shape.ShowEndEndLine());
    EXPECT_EQ(shape.Pen().Color(), clBlack);
    EXPECT_EQ(shape.Pen().Width(), 1);
    EXPECT_EQ(shape.Brush().Color(), clWhite);
    EXPECT_EQ(shape.Brush().Style(), components::bsSolid);
    // The default points draw a wave across the 65x65 box; the count is asserted first so that
    // std::equal never reads past the end of Points().
    const std::vector<TPoint> wave = {{0, 32}, {10, 32}, {20, 64}, {40, 0}, {50, 32}, {65, 32}};
    ASSERT_EQ(shape.PointCount(), 6);
    EXPECT_TRUE(std::equal(wave.begin(), wave.end(), shape.Points().begin()));
}

// Expected extents centre the equal-sided shapes on the longer side: a square in 100x60 has side
// 60 and starts at (100 - 60) / 2 = 20, and a round square in 24x40 starts at y = (40 - 24) / 2 =
// 8.
TEST(Shape, OutlinesKeepOffTheRightAndBottomEdgeOfTheirBox) {
    struct Case {
        TzalShapeType type;
        int w, h, penWidth;
        QRect extent;  // inclusive, as QRect has it
    } cases[] = {
        {ST_RECTANGLE, 30, 20, 1, {0, 0, 30, 20}},
        {ST_RECTANGLE, 30, 20, 0, {0, 0, 30, 20}},   // width 0: the same one-pixel pen
        {ST_SQUARE, 100, 60, 1, {20, 0, 60, 60}},
        {ST_CIRCLE, 100, 60, 1, {20, 0, 60, 60}},
        {ST_ELLIPSE, 40, 24, 1, {0, 0, 40, 24}},
        {ST_ROUNDRECT, 40, 24, 1, {0, 0, 40, 24}},
        {ST_ROUNDSQUARE, 24, 40, 1, {0, 8, 24, 24}},
        {ST_RECTANGLE, 30, 20, 3, {0, 0, 30, 20}},   // a wide pen stays inside
        {ST_CIRCLE, 60, 100, 5, {0, 20, 60, 60}},
    };
    for (const Case& c : cases) {
        TzalShape shape;
        shape.resize(c.w, c.h);
        shape.SetShape(c.type);
        shape.Pen().SetWidth(c.penWidth);
        // A clear brush leaves the inside unpainted, so only the pen's outline makes up the extent
        // and the centre check below can expect ground.
        shape.Brush().SetStyle(components::bsClear);
        const Painted p(shape);
        const QRect extent = p.Extent();
        // Pens of width 0 and 1 are compared pixel for pixel; wider pens are only held to lie
        // inside the box and near the expected corners.
        if (c.penWidth <= 1) {
            EXPECT_EQ(extent, c.extent) << c.type << " " << c.w << "x" << c.h;
        } else {
            // Wide curves are Qt's to rasterise: inside the box, within a pixel.
            EXPECT_TRUE(QRect(0, 0, c.w, c.h).contains(extent)) << c.type << " pen " << c.penWidth;
            // The top-left may be off by at most one pixel in x plus y, and the bottom-right by at
            // most two.
            EXPECT_LE((extent.topLeft() - c.extent.topLeft()).manhattanLength(), 1) << c.type;
            EXPECT_LE((extent.bottomRight() - c.extent.bottomRight()).manhattanLength(), 2) << c.type;
        }
        // QRect::center rounds down: for {0, 0, 30, 20} it gives (14, 9), which must be ground
        // because the brush is clear.
        EXPECT_EQ(p.At(c.extent.center().x(), c.extent.center().y()), '.') << c.type;
    }
}

// The default brush is solid, so red fills the 4x3 inside while the one-pixel black pen covers
// every border pixel of the 6x5 box.
TEST(Shape, SmallRectangleAndBrush) {
    TzalShape shape;
    shape.resize(6, 5);
    shape.Brush().SetColor(RGB(255, 0, 0));
    EXPECT_EQ(Painted(shape).Picture(), "######\n"
                                        "#oooo#\n"
                                        "#oooo#\n"
                                        "#oooo#\n"
                                        "######\n");
    shape.Brush().SetStyle(components::bsClear);
    shape.Pen().SetStyle(components::psClear);
    // With both pen and brush clear nothing reaches the image, so the extent is the null
    // rectangle.
    EXPECT_EQ(Painted(shape).Extent(), QRect());
}

// A line of length L is centred on (32, 32) and reaches L / 2 each way: angle 0 starts at the
// right, 90 at the top, 180 at the left and 270 at the bottom; at 45 the start is (32 + 14, 32 -
// 14), as 20 * cos 45 is about 14.1.
TEST(Shape, LinesThroughTheCentreWithoutTheirLastPixel) {
    struct Case {
        int angle, length;
        QPoint first, last, omitted;
    } cases[] = {
        {0, 40, {52, 32}, {13, 32}, {12, 32}},
        {90, 40, {32, 12}, {32, 51}, {32, 52}},
        {180, 40, {12, 32}, {51, 32}, {52, 32}},
        {270, 20, {32, 42}, {32, 23}, {32, 22}},
        {45, 40, {46, 18}, {19, 45}, {18, 46}},
    };
    for (const Case& c : cases) {
        TzalShape shape;
        shape.SetShape(ST_LINE);
        shape.SetAngle(c.angle);
        shape.SetLength(c.length);
        const Painted p(shape);
        EXPECT_EQ(p.At(c.first.x(), c.first.y()), '#') << c.angle;
        EXPECT_EQ(p.At(c.last.x(), c.last.y()), '#') << c.angle;
        // The last pixel of the line, one past 'last', is never painted.
        EXPECT_EQ(p.At(c.omitted.x(), c.omitted.y()), '.') << c.angle;
        // The centre stays at the middle of the default box whatever the angle or length.
        EXPECT_EQ(shape.LineCentre(), (TPoint{32, 32}));
    }
}

TEST(Shape, ArrowWidths) {
    // Upright and level bases are ArrowLength / 2 wide before rounding,
    // oblique ones 2 * (ArrowLength div 4).
    struct Case {
        int angle, arrowLength, width;
    } cases[] = {
        {90, 6, 4},   // 30.5 .. 33.5 rounds to 30 .. 34
        {0, 6, 4},
        {45, 6, 3},   // half-width 1 each way: (52, 10) .. (54, 12)
        {90, 12, 6},
        {135, 12, 6}, // (11, 15) .. (15, 11)
        {30, 3, 0},   // 3 div 4 = 0: no base at all
    };
    for (const Case& c : cases) {
        TzalShape shape;
        shape.SetShape(ST_LINE);
        shape.SetAngle(c.angle);
        shape.SetArrowLength(c.arrowLength);
        shape.SetShowArrowStart(true);
        // ArrowWidth is read only after the shape has been painted once.
        Painted p(shape);
        EXPECT_EQ(shape.ArrowWidth(), c.width) << c.angle << "/" << c.arrowLength;
    }
    // Painted at the default angle of 90 and arrow length of 6, a line with only the end arrow
    // reports 0, where the start arrow case above reports 4.
    TzalShape endOnly;
    endOnly.SetShape(ST_LINE);
    endOnly.SetShowArrowEnd(true);
    Painted p(endOnly);
    EXPECT_EQ(endOnly.ArrowWidth(), 0) << "only the start arrow sets the width";
}

TEST(Shape, ArrowHeadsBarsAndCentreMark) {
    TzalShape shape;
    shape.SetShape(ST_LINE);
    // The default angle of 90 makes this line vertical, starting at the top.
    shape.SetLength(40);  // from (32, 12) down to (32, 52)
    shape.SetArrowLength(12);
    shape.Pen().SetColor(RGB(0, 0, 255));
    shape.Brush().SetColor(RGB(0, 255, 0));
    shape.SetShowArrowStart(true);
    shape.SetShowArrowEnd(true);
    shape.SetShowLineCentre(true);
    shape.SetShowStartEndLine(true);
    shape.SetShowEndEndLine(true);
    const Painted p(shape);
    const QRgb pen = qRgb(0, 0, 255), brush = qRgb(0, 255, 0);
    // Heads filled with the pen's colour, the tip at each end.
    EXPECT_EQ(p.image.pixel(32, 12), pen);
    EXPECT_EQ(p.image.pixel(31, 16), pen);  // inside the start head (base at y = 18)
    EXPECT_EQ(p.image.pixel(33, 48), pen);  // inside the end head (base at y = 46)
    // End bars across the ends: 32 - 3 .. 32 + 3, the last pixel left out.
    EXPECT_EQ(p.image.pixel(29, 12), pen);
    // The bar reaches from x = 29 to x = 35, and x = 35, its last pixel, is left as ground.
    EXPECT_EQ(p.image.pixel(35, 12), kGround);
    EXPECT_EQ(p.image.pixel(29, 52), pen);
    // The centre mark: an ellipse of radius 2 * pen + 2 filled with the brush.
    EXPECT_EQ(p.image.pixel(30, 31), brush);
    EXPECT_EQ(p.image.pixel(28, 32), pen);
    EXPECT_EQ(p.image.pixel(26, 32), kGround);
    EXPECT_EQ(shape.Brush().Color(), RGB(0, 255, 0)) << "the brush is the shape's own again";
}

TEST(Shape, PolylineAndItsCapacity) {
    TzalShape shape;
    shape.resize(6, 5);
    shape.SetShape(ST_POLYGON);
    const TPoint corner[] = {{0, 0}, {4, 0}, {4, 3}};
    shape.SetPoints(corner);
    // The three points give an open polyline: there is no segment back from (4, 3) to (0, 0), and
    // (4, 3) itself, the last pixel, is not painted.
    EXPECT_EQ(Painted(shape).Picture(), "#####.\n"
                                        "....#.\n"
                                        "....#.\n"
                                        "......\n"
                                        "......\n");
    // A longer list keeps what fits; nothing is written past the buffer.
    std::vector<TPoint> many(3000);
    // The 3000 points cycle inside the 6x5 box, so every kept point is a valid pixel.
    for (size_t i = 0; i < many.size(); ++i) many[i] = TPoint{int32_t(i % 6), int32_t(i % 5)};
    shape.SetPoints(many);
    // The list is cut to kMaxPoints, and the last one kept matches the input at the same index, so
    // it is the start of the list that survives.
    ASSERT_EQ(shape.PointCount(), TzalShape::kMaxPoints);
    EXPECT_EQ(shape.Points().back(), many[TzalShape::kMaxPoints - 1]);
    // A list filled to capacity must also paint.
    Painted painted(shape);
    shape.SetPoints({});
    EXPECT_EQ(shape.PointCount(), 0);
    // An empty list paints nothing at all, not even a single pixel.
    EXPECT_EQ(Painted(shape).Extent(), QRect());
}

TEST(Shape, PenModeCombinesWithWhatIsUnder) {
    TzalShape shape;
    shape.resize(4, 3);
    // With XOR mode and a white pen each outline pixel becomes the ground with every channel
    // inverted: 255 - 10, 255 - 200 and 255 - 30 give (245, 55, 225).
    shape.Pen().SetMode(components::pmXor);
    shape.Pen().SetColor(clWhite);
    shape.Brush().SetStyle(components::bsClear);
    QImage image(4, 3, QImage::Format_RGB32);
    image.fill(qRgb(10, 200, 30));
    {
        QPainter painter(&image);
        shape.PaintTo(painter);
    }
    // (0, 0) and (3, 2) are opposite corners of the 4x3 outline, so both lie on the pen's path.
    EXPECT_EQ(image.pixel(0, 0), qRgb(245, 55, 225));
    EXPECT_EQ(image.pixel(3, 2), qRgb(245, 55, 225));
}
