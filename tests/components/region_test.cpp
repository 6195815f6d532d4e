/*
 * Tests for TzalRegion, a framed rectangle on a parent widget that the user can move and resize
 * with the mouse, and for the free function DrawFrame. The tests cover hit zones, edge and size
 * setters, clamping to MaxWidth, MaxHeight and the parent's scroll position, scaling, an optional
 * floating image that sizes the region, and the pixels of the drawn frame. Stage gives a shown 400
 * x 300 parent, Drag imitates a user's press, move and release, and Render paints the region onto
 * white so pixels can be compared. Coordinates given to SetBounds and returned by the OnMouseDown
 * and OnMouseMove events are in the parent's space.
 */
#include "imaging/components/region.h"
#include "imaging/model/image.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QScrollBar>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>

namespace {

// A shown parent of 400 x 300 with a region on it.
struct Stage {
    // Declared before region so the parent exists when the region is created on it; the parent
    // owns and deletes the region.
    QWidget parent;
    TzalRegion* region;
    Stage() {
        parent.resize(400, 300);
        region = new TzalRegion(&parent);
        parent.show();
    }
};

// The geometry is in the parent's coordinates.
QRect Bounds(const TzalRegion* r) { return r->geometry(); }

// Painted over white, so any pixel the region leaves undrawn stays white.
QImage Render(TzalRegion* region) {
    QImage image(region->size(), QImage::Format_RGB32);
    image.fill(Qt::white);
    region->render(&image, QPoint(), QRegion(), QWidget::RenderFlags());
    return image;
}

// Presses the left button at a point of the region, drags by delta (in
// steps, as a mouse does) and releases.
void Drag(TzalRegion* region, QPoint local, QPoint delta) {
    // Positions are taken in the parent and mapped into the region as it
    // moves, as the mouse stays where the user holds it.
    const QPoint start = region->mapToParent(local);
    QTest::mousePress(region, Qt::LeftButton, Qt::NoModifier, local);
    // Two moves, to half the delta and then the whole of it, each mapped from the parent using the
    // region's current position. For a delta of (-15, 7), the first move goes to start + (-7, 3).
    QTest::mouseMove(region, region->mapFromParent(start + delta / 2));
    QTest::mouseMove(region, region->mapFromParent(start + delta));
    QTest::mouseRelease(region, Qt::LeftButton, Qt::NoModifier, region->mapFromParent(start + delta));
}

}  // namespace

// A new region is 32 x 32 with its parent's size as its limits, and without a parent the limit is
// 100.
TEST(Region, StartsWithItsParentsSizeAsLimits) {
    Stage s;
    EXPECT_EQ(s.region->size(), QSize(32, 32));
    EXPECT_EQ(s.region->MaxWidth(), 400);
    EXPECT_EQ(s.region->MaxHeight(), 300);
    EXPECT_EQ(s.region->Scale(), 1.0);
    EXPECT_TRUE(s.region->AllowResize());
    EXPECT_EQ(s.region->LinePen().Color(), platform::RGB(255, 0, 0));
    EXPECT_EQ(s.region->LinePen().Style(), components::psDot);
    EXPECT_FALSE(s.region->HasImage());
    TzalRegion orphan;
    EXPECT_EQ(orphan.MaxWidth(), 100);
}

// On a 40 x 30 region, 5-pixel zones at the corners and edges resize. Most of the inside reports
// HTCAPTION, the column x = 35 and the row y = 25 report HTCLIENT, and points outside report
// HTNOWHERE.
TEST(Region, HitZones) {
    Stage s;
    s.region->SetBounds(10, 10, 40, 30);
    using R = TzalRegion;
    struct Case {
        int x, y;
        R::THitZone zone;
    } cases[] = {
        {20, 15, R::HTCAPTION}, {5, 5, R::HTCAPTION},      {34, 24, R::HTCAPTION},
        {0, 0, R::HTTOPLEFT},   {4, 4, R::HTTOPLEFT},      {39, 0, R::HTTOPRIGHT},
        {36, 4, R::HTTOPRIGHT}, {39, 29, R::HTBOTTOMRIGHT}, {36, 26, R::HTBOTTOMRIGHT},
        {0, 29, R::HTBOTTOMLEFT}, {4, 26, R::HTBOTTOMLEFT}, {4, 15, R::HTLEFT},
        {20, 4, R::HTTOP},      {36, 15, R::HTRIGHT},      {20, 26, R::HTBOTTOM},
        {35, 15, R::HTCLIENT},  {20, 25, R::HTCLIENT},  // the one-pixel seams before the far edges
        {40, 15, R::HTNOWHERE}, {-1, 0, R::HTNOWHERE},
    };
    for (const auto& c : cases)
        EXPECT_EQ(s.region->HitTest({c.x, c.y}), c.zone) << c.x << "," << c.y;
    // Without resizing, every inside point, corners included, is HTCAPTION.
    s.region->SetAllowResize(false);
    EXPECT_EQ(s.region->HitTest({0, 0}), R::HTCAPTION);
    EXPECT_EQ(s.region->HitTest({39, 29}), R::HTCAPTION);
    EXPECT_EQ(s.region->HitTest({40, 29}), R::HTNOWHERE);
    s.region->SetAllowResize(true);
    // At 6 x 6 the corner zones cover the middle, so no inside zone is left.
    s.region->SetBounds(10, 10, 6, 6);
    EXPECT_EQ(s.region->HitTest({3, 3}), R::HTTOPLEFT) << "a tiny region has no inside";
}

// A right edge written left of the left edge turns the region over: SetRight(5) on 20..50 gives
// left 5 and width 15, which reaches the old left edge of 20. SetBottom(5) is expected to give top
// 5 and height 25, so the bottom stays at 30.
TEST(Region, EdgeWritersTurnTheRegionOver) {
    Stage s;
    s.region->SetBounds(20, 20, 30, 10);
    s.region->SetRight(5);
    EXPECT_EQ(s.region->Left(), 5);
    EXPECT_EQ(s.region->Width(), 15);
    s.region->SetBottom(5);
    EXPECT_EQ(s.region->Top(), 5);
    EXPECT_EQ(s.region->Height(), 25);
    s.region->SetRight(1000);
    EXPECT_EQ(s.region->Right(), 400) << "clamped to MaxWidth";
    s.region->SetBottom(-7);
    EXPECT_EQ(s.region->Top(), 0);
    EXPECT_EQ(s.region->Bottom(), 30) << "the old bottom edge stays";
    EXPECT_TRUE(s.region->GeometryChanged());
}

// SetScale multiplies the bounds: (100, 50, 100, 100) at 0.5 becomes (50, 25, 50, 50). The move is
// reported, but the resize is not. Widths written afterwards are unscaled, so 60 at 0.5 shows as
// 120 at scale 1. Zero, negative and NaN scales are ignored.
TEST(Region, ScaleRescalesWithoutOnResized) {
    Stage s;
    int resized = 0, moved = 0;
    s.region->OnResized = [&](TzalRegion*) { ++resized; };
    s.region->OnMoved = [&](TzalRegion*) { ++moved; };
    s.region->SetBounds(100, 50, 100, 100);
    EXPECT_EQ(resized, 1);
    s.region->SetScale(0.5);
    EXPECT_EQ(Bounds(s.region), QRect(50, 25, 50, 50)) << "(50, 25, 100, 75)";
    EXPECT_EQ(resized, 1) << "no OnResized for a zoom";
    EXPECT_EQ(moved, 2);
    s.region->SetWidth(60);
    EXPECT_EQ(resized, 2) << "the next real resize is reported";
    for (double bad : {0.0, -1.0, std::nan("")}) {
        s.region->SetScale(bad);
        EXPECT_EQ(s.region->Scale(), 0.5) << bad;
    }
    s.region->SetScale(1.0);
    EXPECT_EQ(Bounds(s.region), QRect(100, 50, 120, 100));
}

// OnResized fires only while the region is visible.
TEST(Region, OnResizedOnlyWhileVisible) {
    Stage s;
    int resized = 0;
    s.region->OnResized = [&](TzalRegion*) { ++resized; };
    s.region->hide();
    s.region->SetWidth(50);
    EXPECT_EQ(resized, 0);
    s.region->show();
    s.region->SetHeight(50);
    EXPECT_EQ(resized, 1);
}

// Lowering MaxWidth to 100 moves the region from left 80 to left 50, keeping its width of 50.
// MaxHeight 15 shrinks the height from 20 to 15 and moves the top from 10 to 0.
TEST(Region, MaxSizeWritersPullTheRegionIn) {
    Stage s;
    s.region->SetBounds(80, 10, 50, 20);
    s.region->SetMaxWidth(100);
    EXPECT_EQ(Bounds(s.region), QRect(50, 10, 50, 20));
    s.region->SetMaxHeight(15);
    EXPECT_EQ(Bounds(s.region), QRect(50, 0, 50, 15));
    s.region->SetWidth(500);
    EXPECT_EQ(s.region->Width(), 100) << "never wider than MaxWidth";
    s.region->SetLeft(-30);
    EXPECT_EQ(s.region->Left(), 0);
}

// The region sizes itself to the image at its scale: 40 x 30 at scale 2 gives 80 x 60.
TEST(Region, ImageSizesTheRegionAtItsScale) {
    Stage s;
    s.region->SetScale(2);
    auto* image = new TzalImage;
    image->SetBitCount(24);
    image->SetWidth(40);
    image->SetHeight(30);
    s.region->SetImage(image);
    EXPECT_EQ(s.region->size(), QSize(80, 60));
    EXPECT_EQ(s.region->Image(), image);
    s.region->SetImage(image);  // its own image again: kept, not freed
    EXPECT_EQ(s.region->Image(), image);
    EXPECT_EQ(image->Width(), 40);
    // After nullptr, HasImage is false, but Image still returns an empty image instead of null.
    s.region->SetImage(nullptr);
    EXPECT_FALSE(s.region->HasImage());
    EXPECT_TRUE(s.region->Image()->Empty()) << "made empty on first read";

    auto owned = std::make_unique<TzalImage>();
    owned->SetBitCount(8);
    owned->SetWidth(5);
    owned->SetHeight(5);
    TzalImage* raw = owned.get();
    // The unique_ptr overload takes ownership, and the scale of 2 still applies: 5 x 5 becomes 10
    // x 10.
    s.region->SetImage(std::move(owned));
    EXPECT_EQ(s.region->Image(), raw);
    EXPECT_EQ(s.region->size(), QSize(10, 10));
}

// Dragging the inside by (-15, 7) moves (100, 100) to (85, 107). OnMouseDown reports the press in
// parent coordinates: (20, 15) + (100, 100) gives (120, 115). Far drags stop at 0 and at the limit
// minus the size, 300 - 40 and 200 - 30.
TEST(Region, DraggingTheInsideStaysWithinParentAndLimits) {
    Stage s;
    s.region->SetMaxWidth(300);
    s.region->SetMaxHeight(200);
    s.region->SetBounds(100, 100, 40, 30);
    int downs = 0, ups = 0;
    QPoint downAt;
    s.region->OnMouseDown = [&](TzalRegion*, Qt::MouseButton b, Qt::KeyboardModifiers, int x, int y) {
        EXPECT_EQ(b, Qt::LeftButton);
        downAt = {x, y};
        ++downs;
    };
    s.region->OnMouseUp = [&](TzalRegion*, Qt::MouseButton, Qt::KeyboardModifiers, int, int) { ++ups; };
    Drag(s.region, {20, 15}, {-15, 7});
    EXPECT_EQ(Bounds(s.region), QRect(85, 107, 40, 30));
    EXPECT_EQ(downAt, QPoint(120, 115)) << "in the parent's coordinates";
    EXPECT_EQ(downs, 1);
    EXPECT_EQ(ups, 1);
    EXPECT_FALSE(s.region->LeftDown());
    Drag(s.region, {20, 15}, {-500, -500});
    EXPECT_EQ(Bounds(s.region), QRect(0, 0, 40, 30)) << "not out of the parent";
    Drag(s.region, {20, 15}, {1000, 1000});
    EXPECT_EQ(Bounds(s.region), QRect(260, 170, 40, 30)) << "not past MaxWidth, MaxHeight";
}

// The scroll bars are hidden, but their ranges are set so the scroll values hold. The limits shift
// by the scroll position: the far drag stops at 280 - 50 - 40 and 200 - 20 - 30. The left and top
// edges can go to minus the scroll position.
TEST(Region, DraggingWithAScrolledParent) {
    QAbstractScrollArea area;
    area.resize(300, 250);
    area.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area.horizontalScrollBar()->setRange(0, 500);
    area.verticalScrollBar()->setRange(0, 500);
    area.horizontalScrollBar()->setValue(50);
    area.verticalScrollBar()->setValue(20);
    auto* region = new TzalRegion(area.viewport());
    area.show();
    region->SetMaxWidth(280);
    region->SetMaxHeight(200);
    region->SetBounds(100, 100, 40, 30);
    EXPECT_EQ(region->ParentScrollPosition(), QPoint(50, 20));
    Drag(region, {20, 15}, {1000, 1000});
    EXPECT_EQ(Bounds(region), QRect(280 - 50 - 40, 200 - 20 - 30, 40, 30));
    region->SetLeft(-100);
    region->SetTop(-100);
    EXPECT_EQ(region->pos(), QPoint(-50, -20)) << "the image's scrolled-away part is the limit";
}

// The edge drags change only the edges they grab. A far bottom-right drag is expected to end at
// 300 x 200 at (0, 0). A left edge dragged past the right edge stops there with width 0.
TEST(Region, ResizingByEdgesKeepsWithinTheLimits) {
    Stage s;
    s.region->SetMaxWidth(300);
    s.region->SetMaxHeight(200);
    s.region->SetBounds(100, 100, 40, 30);
    int resized = 0;
    s.region->OnResized = [&](TzalRegion*) { ++resized; };
    Drag(s.region, {39, 15}, {25, 0});  // right edge
    EXPECT_EQ(Bounds(s.region), QRect(100, 100, 65, 30));
    EXPECT_GT(resized, 0);
    // (QTest takes the point (0, 0) for the widget's centre.)
    Drag(s.region, {1, 1}, {-10, -20});  // top-left corner
    EXPECT_EQ(Bounds(s.region), QRect(90, 80, 75, 50));
    Drag(s.region, {74, 49}, {1000, 1000});  // bottom-right corner
    EXPECT_EQ(s.region->Width(), 300) << "no wider than MaxWidth";
    EXPECT_EQ(s.region->Height(), 200);
    EXPECT_EQ(s.region->pos(), QPoint(0, 0));
    s.region->SetBounds(100, 100, 40, 30);
    Drag(s.region, {0, 15}, {100, 0});  // left edge past the right one
    EXPECT_EQ(Bounds(s.region), QRect(140, 100, 0, 30));
}

// Without resizing, grabbing a corner moves the whole region.
TEST(Region, WithoutResizeTheEdgesMove) {
    Stage s;
    s.region->SetAllowResize(false);
    s.region->SetBounds(100, 100, 40, 30);
    Drag(s.region, {1, 1}, {10, 10});
    EXPECT_EQ(Bounds(s.region), QRect(110, 110, 40, 30));
}

// Hover reports parent coordinates: local (10, 12) gives (110, 112). For the right-button release,
// the test expects the local point (7, 8), and the region does not move.
TEST(Region, HoverAndRightClicksReachTheEvents) {
    Stage s;
    s.region->SetBounds(100, 100, 40, 30);
    QPoint moved;
    s.region->OnMouseMove = [&](TzalRegion*, Qt::KeyboardModifiers, int x, int y) { moved = {x, y}; };
    QTest::mouseMove(s.region, {10, 12});
    EXPECT_EQ(moved, QPoint(110, 112));
    Qt::MouseButton upButton = Qt::NoButton;
    QPoint upAt;
    s.region->OnMouseUp = [&](TzalRegion*, Qt::MouseButton b, Qt::KeyboardModifiers, int x, int y) {
        upButton = b;
        upAt = {x, y};
    };
    QTest::mouseClick(s.region, Qt::RightButton, Qt::NoModifier, {7, 8});
    EXPECT_EQ(upButton, Qt::RightButton);
    EXPECT_EQ(upAt, QPoint(7, 8));
    EXPECT_EQ(Bounds(s.region), QRect(100, 100, 40, 30)) << "a right click does not drag";
}

// The default dotted red pen is checked pixel by pixel: along the clockwise outline, pixel index i
// is red when (i / 3) is even. On 20 x 10 that outline has 56 pixels.
TEST(Region, DottedFrameFollowsTheGdiRules) {
    Stage s;
    s.region->SetBounds(10, 10, 20, 10);
    const QImage frame = Render(s.region);
    const QRgb red = qRgb(255, 0, 0), white = qRgb(255, 255, 255);
    // The outline runs clockwise from the top-left pixel, 3 pixels on, 3 off.
    std::vector<QPoint> outline;
    for (int x = 0; x < 20; ++x) outline.emplace_back(x, 0);
    for (int y = 1; y < 10; ++y) outline.emplace_back(19, y);
    for (int x = 18; x >= 0; --x) outline.emplace_back(x, 9);
    for (int y = 8; y > 0; --y) outline.emplace_back(0, y);
    QImage expected(20, 10, QImage::Format_RGB32);
    expected.fill(white);
    for (size_t i = 0; i < outline.size(); ++i)
        if ((i / 3) % 2 == 0) expected.setPixel(outline[i], red);
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 20; ++x)
            EXPECT_EQ(frame.pixel(x, y), expected.pixel(x, y)) << x << "," << y;

    // A solid pen draws each of the 2 * (20 + 10) - 4 = 56 outline pixels exactly once, including
    // the bottom-right pixel.
    components::TPen solid;
    solid.SetColor(platform::RGB(0, 0, 255));
    s.region->SetLinePen(solid);
    EXPECT_EQ(s.region->LinePen().Color(), platform::RGB(0, 0, 255));
    const QImage blue = Render(s.region);
    int framePixels = 0;
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 20; ++x) framePixels += blue.pixel(x, y) == qRgb(0, 0, 255);
    EXPECT_EQ(framePixels, 2 * (20 + 10) - 4);
    EXPECT_EQ(blue.pixel(19, 9), qRgb(0, 0, 255)) << "the last pixel inside the widget";
}

TEST(Region, DrawsTheFloatingImageAtItsScale) {
    Stage s;
    auto* image = new TzalImage;
    image->SetBitCount(24);
    image->SetWidth(10);
    image->SetHeight(8);
    image->FillRGB(platform::RGB(0, 200, 0));
    image->ScanLine(0)[0] = 255;  // top-left pixel blue (B, G, R order)
    image->ScanLine(0)[1] = 0;
    s.region->SetScale(2);
    s.region->SetImage(image);
    const QImage shown = Render(s.region);
    EXPECT_EQ(shown.pixel(10, 8), qRgb(0, 200, 0));
    EXPECT_EQ(shown.pixel(19, 15), qRgb(0, 200, 0)) << "scaled to 20 x 16";
    EXPECT_EQ(shown.pixel(1, 1), qRgb(0, 0, 255)) << "the top row on top";
}

// Frame pixel counts for tiny rectangles: a one-pixel-wide or one-pixel-high rectangle is a single
// line, 3 x 3 is a ring of 8, and a width of 0 draws nothing. The image is at least 1 x 1 so it is
// valid.
TEST(Region, FrameOfTinyRegions) {
    struct Case {
        int w, h, pixels;
    } cases[] = {{1, 1, 1}, {1, 5, 5}, {5, 1, 5}, {2, 2, 4}, {3, 3, 8}, {0, 4, 0}};
    for (const auto& c : cases) {
        QImage image(std::max(c.w, 1), std::max(c.h, 1), QImage::Format_RGB32);
        image.fill(Qt::white);
        {
            QPainter painter(&image);
            components::TPen pen;
            components::DrawFrame(painter, QRect(0, 0, c.w, c.h), pen);
        }
        int black = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) black += image.pixel(x, y) == qRgb(0, 0, 0);
        EXPECT_EQ(black, c.pixels) << c.w << "x" << c.h;
    }
}

// A 3-wide pen still touches the outer corner pixels and leaves the inside unfilled.
TEST(Region, WidePenFramesTheOutline) {
    QImage image(20, 12, QImage::Format_RGB32);
    image.fill(Qt::white);
    {
        QPainter painter(&image);
        components::TPen pen;
        pen.SetWidth(3);
        components::DrawFrame(painter, QRect(0, 0, 20, 12), pen);
    }
    EXPECT_EQ(image.pixel(0, 0), qRgb(0, 0, 0));
    EXPECT_EQ(image.pixel(19, 11), qRgb(0, 0, 0)) << "centred on the last column and row";
    EXPECT_EQ(image.pixel(10, 6), qRgb(255, 255, 255)) << "no fill";
}
