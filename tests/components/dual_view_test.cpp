#include "common/image_fixtures.h"
#include "imaging/components/dual_view.h"
#include "imaging/components/form_select_view.h"
#include "imaging/components/region.h"
#include "imaging/components/shared_image_ctrl.h"
#include "platform/gdi_paint.h"
#include "platform/rounding.h"

#include <QApplication>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace platform;
using testsupport::FillRandom;
using testsupport::MakeImage;
using testsupport::ToQRgb;

namespace {

constexpr QPoint kSourceAt(8, 8), kResultAt(200, 8);
constexpr int kView = 153;

// A dual view showing a source and a result of the same size.
struct Scene {
    TzalImageDualView view;
    std::unique_ptr<TzalImage> source, result;
    int moved = 0;
    Scene(int w, int h, int bits = 24) : source(MakeImage(w, h, bits)), result(MakeImage(w, h, bits)) {
        FillRandom(*source, 1);
        FillRandom(*result, 2);
        view.OnImageMoved = [this](TzalImageDualView*) { ++moved; };
        view.SetSourceImage(source.get());
        view.SetResultImage(result.get());
    }
    QImage Grab() { return view.grab().toImage().convertToFormat(QImage::Format_RGB32); }
    TPoint SourceOrigin() { return view.SourceView()->Image()->Origin(); }
    TPoint ResultOrigin() { return view.ResultView()->Image()->Origin(); }
    // Presses in one of the views, moves by (dx, dy) and lets go.
    void Drag(TzalImageCtrl* ctrl, int dx, int dy) {
        const QPoint start(70, 70);
        QTest::mousePress(ctrl, Qt::LeftButton, Qt::NoModifier, start);
        QTest::mouseMove(ctrl, start + QPoint(dx / 2, dy / 2));
        QTest::mouseMove(ctrl, start + QPoint(dx, dy));
        QTest::mouseRelease(ctrl, Qt::LeftButton, Qt::NoModifier, start + QPoint(dx, dy));
    }
};

// Every pixel inside a view's border shows the image pixel it covers, at
// the view's zoom and origin.
void ExpectViewShows(const QImage& shot, QPoint viewAt, const TzalImage& image, TPoint origin, int zoom,
                     const std::string& what) {
    for (int y = 2; y < kView - 2; ++y)
        for (int x = 2; x < kView - 2; ++x) {
            const int sx = (x - origin.X) / zoom, sy = (y - origin.Y) / zoom;
            ASSERT_EQ(shot.pixel(viewAt.x() + x, viewAt.y() + y), ToQRgb(image.Pixel(sx, sy)))
                << what << " at " << x << "," << y;
        }
}

QRgb Face() { return ToQColor(clBtnFace).rgb(); }

}  // namespace

TEST(DualView, LayoutAndDefaults) {
    TzalImageDualView view;
    EXPECT_EQ(view.size(), QSize(361, 170));
    EXPECT_EQ(view.windowTitle(), " ");
    EXPECT_EQ(view.Color(), clBtnFace);
    EXPECT_TRUE(view.MoveScaleResult());
    EXPECT_EQ(view.ZoomNum(), 1);
    EXPECT_EQ(view.ZoomDen(), 1);
    EXPECT_EQ(view.SourceImage(), nullptr);
    EXPECT_EQ(view.ResultImage(), nullptr);
    auto* source = view.findChild<TzalImageCtrl*>("SourceView");
    auto* result = view.findChild<TzalImageCtrl*>("ResultView");
    ASSERT_TRUE(source && result);
    EXPECT_EQ(source->geometry(), QRect(kSourceAt, QSize(kView, kView)));
    EXPECT_EQ(result->geometry(), QRect(kResultAt, QSize(kView, kView)));
    EXPECT_EQ(source->BorderStyle(), BS_SINGLE);
    EXPECT_FALSE(source->Center());
    EXPECT_FALSE(source->ScaleToFit());
    struct Button {
        const char* name;
        int top;
        QString text;
    } buttons[] = {{"ZoomInButton", 40, "&+"}, {"SelectButton", 72, ""}, {"ZoomOutButton", 104, "&-"}};
    for (const Button& b : buttons) {
        auto* button = view.findChild<QToolButton*>(b.name);
        ASSERT_TRUE(button) << b.name;
        EXPECT_EQ(button->pos(), QPoint(168, b.top)) << b.name;
        EXPECT_FALSE(button->isEnabled()) << b.name;
        EXPECT_TRUE(button->autoRaise()) << b.name;
        EXPECT_EQ(button->text(), b.text) << b.name;
        EXPECT_FALSE(button->icon().isNull()) << b.name;
    }
    EXPECT_EQ(view.GlyphZoomIn().size(), QSize(16, 16));
    EXPECT_FALSE(view.GlyphSelectView().isNull());
    EXPECT_FALSE(view.GlyphZoomOut().isNull());
}

TEST(DualView, ZoomWalk) {
    // Each step's zoom and the source origin after it, for a 1000 x 800
    // image starting at the top-left corner: the middle of the view stays.
    struct Step {
        char zoom;  // '+' or '-'
        int num, den, offsetX, offsetY;
    };
    const std::vector<std::vector<Step>> walks = {
        {{'+', 2, 1, -76, -76}, {'+', 3, 1, -152, -152}, {'-', 2, 1, -76, -76}, {'-', 1, 1, 0, 0}},
        {{'-', 1, 2, 0, 0}, {'-', 1, 3, 0, 0}, {'-', 1, 4, 0, 0}},
        // The way back in keeps the middle, not the corner the way out was held at.
        {{'-', 1, 2, 0, 0}, {'-', 1, 3, 0, 0}, {'+', 1, 2, -38, -38}, {'+', 1, 1, -152, -152}},
        // 1/6 of 1000 x 800 is 167 x 133: taller than the view no more, so centred.
        {{'-', 1, 2, 0, 0}, {'-', 1, 3, 0, 0}, {'-', 1, 4, 0, 0}, {'-', 1, 5, 0, 0}, {'-', 1, 6, 0, 10}},
    };
    for (const auto& walk : walks) {
        Scene s(1000, 800);
        std::string path;
        for (const Step& step : walk) {
            path += step.zoom;
            const int movedBefore = s.moved;
            step.zoom == '+' ? s.view.ZoomIn() : s.view.ZoomOut();
            EXPECT_EQ(s.view.ZoomNum(), step.num) << path;
            EXPECT_EQ(s.view.ZoomDen(), step.den) << path;
            EXPECT_EQ(s.SourceOrigin(), (TPoint{step.offsetX, step.offsetY})) << path;
            EXPECT_DOUBLE_EQ(s.view.SourceView()->Scale(), double(step.num) / step.den) << path;
            // The result follows the source's scale and origin.
            EXPECT_DOUBLE_EQ(s.view.ResultView()->Scale(), s.view.SourceView()->Scale()) << path;
            EXPECT_EQ(s.ResultOrigin(), s.SourceOrigin()) << path;
            EXPECT_EQ(s.moved, movedBefore + 1) << path;
        }
    }
}

TEST(DualView, CentringAndPanningLimits) {
    // A drag in either view moves the source by the mouse's way, never to a
    // positive origin and never leaving a gap at the right or bottom; a
    // picture smaller than the view is centred and does not move.
    struct Case {
        int w, h, dx, dy;
        bool inResult;
        TPoint origin;
        bool navigator;
    } cases[] = {
        {400, 300, -100, -50, false, {-100, -50}, true},
        {400, 300, -100, -50, true, {-100, -50}, true},
        {400, 300, 60, 40, false, {0, 0}, true},
        {400, 300, -1000, -1000, false, {153 - 400, 153 - 300}, true},
        {400, 100, -1000, -1000, true, {153 - 400, 26}, true},  // wide and low: centred upright
        {100, 80, -30, 20, false, {26, 36}, false},
        {153, 153, -10, -10, false, {0, 0}, false},  // exactly the view's size
    };
    for (const Case& c : cases) {
        Scene s(c.w, c.h);
        const int movedBefore = s.moved;
        s.Drag(c.inResult ? s.view.ResultView() : s.view.SourceView(), c.dx, c.dy);
        EXPECT_EQ(s.SourceOrigin(), c.origin) << c.w << "x" << c.h << " by " << c.dx << "," << c.dy;
        EXPECT_EQ(s.ResultOrigin(), c.origin) << c.w << "x" << c.h;
        EXPECT_EQ(s.view.OffsetX(), c.origin.X);
        EXPECT_EQ(s.view.SelectButton()->isEnabled(), c.navigator) << c.w << "x" << c.h;
        EXPECT_FALSE(s.view.Dragging());
        EXPECT_EQ(s.moved, movedBefore + 1) << "one report, when the drag ends";
    }
}

TEST(DualView, ResultKeepsItsOwnPlaceWhenNotFollowing) {
    Scene s(400, 300);
    s.view.SetMoveScaleResult(false);
    s.view.ZoomIn();
    s.Drag(s.view.SourceView(), -20, -20);
    EXPECT_EQ(s.view.ResultView()->Scale(), 1.0);
    EXPECT_EQ(s.ResultOrigin(), (TPoint{0, 0}));
    EXPECT_EQ(s.SourceOrigin(), (TPoint{-76 - 20, -76 - 20}));
}

TEST(DualView, NilImages) {
    TzalImageDualView view;
    int moved = 0;
    view.OnImageMoved = [&](TzalImageDualView*) { ++moved; };
    view.SetSourceImage(nullptr);
    view.SetResultImage(nullptr);
    EXPECT_EQ(moved, 0);
    EXPECT_FALSE(view.ZoomInButton()->isEnabled());
    view.ZoomIn();  // nothing to zoom
    EXPECT_EQ(view.ZoomNum(), 1);
    view.grab();

    auto image = MakeImage(300, 200, 8);
    view.SetSourceImage(image.get());
    EXPECT_EQ(moved, 1);
    EXPECT_TRUE(view.ZoomInButton()->isEnabled());
    EXPECT_TRUE(view.ZoomOutButton()->isEnabled());
    view.SetSourceImage(nullptr);  // keeps the image, updates the buttons only
    EXPECT_EQ(view.SourceImage(), image.get());
    EXPECT_TRUE(view.ZoomInButton()->isEnabled());
    EXPECT_EQ(moved, 1);

    TzalImage empty;  // an image without pixels shows nothing
    view.SetSourceImage(&empty);
    EXPECT_FALSE(view.ZoomInButton()->isEnabled());
    EXPECT_FALSE(view.SelectButton()->isEnabled());
}

TEST(DualView, BothViewsAtZoomTwo) {
    for (int bits : {1, 4, 8, 16, 24, 32}) {
        Scene s(200, 150, bits);
        s.view.ZoomIn();
        // 76 + (0 - 76) * 2 and 76 + (1 - 76) * 2: the picture was centred upright.
        const TPoint origin{-76, -74};
        ASSERT_EQ(s.SourceOrigin(), origin);
        const QImage shot = s.Grab();
        const std::string what = std::to_string(bits) + " bits";
        ExpectViewShows(shot, kSourceAt, *s.source, origin, 2, "source, " + what);
        ExpectViewShows(shot, kResultAt, *s.result, origin, 2, "result, " + what);
        EXPECT_EQ(shot.pixel(4, 4), Face());
    }
}

TEST(DualView, PaintSourceToDrawsTheVisiblePart) {
    Scene s(200, 150, 24);
    s.view.ZoomIn();
    auto target = MakeImage(kView, kView, 24);
    target->FillRGB(RGB(192, 192, 192));
    s.view.PaintSourceTo(target.get());
    for (int y = 0; y < kView; ++y)
        for (int x = 0; x < kView; ++x)
            ASSERT_EQ(target->Pixel(x, y), s.source->Pixel((x + 76) / 2, (y + 74) / 2)) << x << "," << y;
    s.view.PaintSourceTo(nullptr);
}

TEST(DualView, UpdateResultViewTakesTheNewColourTable) {
    Scene s(100, 100, 8);
    s.result->FillAll(7);
    LOGPALETTE palette;
    palette.palNumEntries = 256;
    for (int i = 0; i < 256; ++i) palette.palPalEntry[i] = {uint8_t(i), 0, 0, 0};
    s.result->SetPaletteEntries(&palette);
    s.view.UpdateResultView();
    const QPoint inside = kResultAt + QPoint(50, 50);
    EXPECT_EQ(s.Grab().pixel(inside), qRgb(7, 0, 0));
    for (int i = 0; i < 256; ++i) palette.palPalEntry[i] = {0, uint8_t(i), 0, 0};
    s.result->SetPaletteEntries(&palette);
    EXPECT_EQ(s.Grab().pixel(inside), qRgb(7, 0, 0)) << "the view keeps its table until told";
    s.view.UpdateResultView();
    EXPECT_EQ(s.Grab().pixel(inside), qRgb(0, 7, 0));
}

TEST(DualView, FreedOrReplacedImagesLeaveTheirViewEmpty) {
    Scene s(200, 150, 24);
    const TPoint before = s.SourceOrigin();
    // The result gets a new section (the old one is deleted), the source
    // goes altogether: neither view may read the old memory.
    s.result->SetWidth(300);
    s.source.reset();
    const QImage shot = s.Grab();
    for (QPoint at : {kSourceAt + QPoint(40, 40), kResultAt + QPoint(40, 40), kSourceAt + QPoint(140, 140)})
        EXPECT_EQ(shot.pixel(at), Face()) << at.x() << "," << at.y();
    EXPECT_EQ(before, (TPoint{0, 1}));

    auto target = MakeImage(20, 20, 24);
    target->FillRGB(RGB(1, 2, 3));
    s.view.PaintSourceTo(target.get());
    EXPECT_EQ(target->Pixel(5, 5), RGB(1, 2, 3));
    s.view.UpdateResultView();
    s.view.ZoomIn();  // no source to zoom: the buttons go off
    EXPECT_EQ(s.view.ZoomNum(), 1);
    EXPECT_FALSE(s.view.ZoomInButton()->isEnabled());
    s.Drag(s.view.SourceView(), -10, -10);
    s.Grab();

    // Shown again, the replaced result is back.
    s.result->FillRGB(RGB(9, 8, 7));
    s.view.SetResultImage(s.result.get());
    const TPoint o = s.ResultOrigin();
    EXPECT_EQ(s.Grab().pixel(kResultAt + QPoint(o.X + 10, o.Y + 10)), qRgb(9, 8, 7));
}

TEST(DualView, KeyboardZoomThroughTheButtonAccelerators) {
    QWidget window;
    auto* view = new TzalImageDualView(&window);
    auto image = MakeImage(400, 300, 24);
    view->SetSourceImage(image.get());
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    QTest::keyClick(&window, Qt::Key_Plus, Qt::AltModifier);
    QTRY_COMPARE(view->ZoomNum(), 2);
    QTest::keyClick(&window, Qt::Key_Minus, Qt::AltModifier);
    QTRY_COMPARE(view->ZoomNum(), 1);
    QTest::keyClick(&window, Qt::Key_Minus, Qt::AltModifier);
    QTRY_COMPARE(view->ZoomDen(), 2);
}

namespace {

// Waits for the navigator to run its modal loop and hands it to act.
void OnNavigator(std::function<void(TFormSelectView*)> act) {
    auto* poll = new QTimer;
    QObject::connect(poll, &QTimer::timeout, [poll, act] {
        auto* form = qobject_cast<TFormSelectView*>(QApplication::activeModalWidget());
        if (!form || !form->Region()->Tracking()) return;
        poll->stop();
        poll->deleteLater();
        QTimer::singleShot(5000, form, [form] { form->reject(); });  // a failed check must not hang the test
        act(form);
    });
    poll->start(5);
}

}  // namespace

TEST(DualView, NavigatorJumpsWhereTheFrameIsLeft) {
    Scene s(1200, 900, 24);
    s.view.show();
    s.Drag(s.view.SourceView(), -40, -30);
    ASSERT_EQ(s.SourceOrigin(), (TPoint{-40, -30}));
    const int movedBefore = s.moved;
    TRect framed{}, seen{};
    double scale = 0;
    QRect regionAt;
    QImage withFrame, withoutFrame;
    OnNavigator([&](TFormSelectView* form) {
        EXPECT_FALSE(form->windowFlags() & Qt::WindowTitleHint);
        TzalRegion* region = form->Region();
        scale = region->Scale();
        framed = form->GetViewRect();
        regionAt = region->geometry();
        withFrame = form->grab().toImage().convertToFormat(QImage::Format_RGB32);
        region->hide();
        withoutFrame = form->grab().toImage().convertToFormat(QImage::Format_RGB32);
        region->show();
        // The user drags the frame and lets go.
        const QPoint to = QCursor::pos() + QPoint(30, 20);
        region->TrackTo(to);
        seen = form->GetViewRect();
        QTest::mouseRelease(region, Qt::LeftButton, Qt::NoModifier, region->mapFromGlobal(to));
    });
    QTest::mousePress(s.view.SelectButton(), Qt::LeftButton);
    QTRY_VERIFY(seen.Right > 0);
    QTRY_VERIFY(!QApplication::activeModalWidget());

    // The frame showed the visible part: (40, 30) and a view's size.
    EXPECT_NEAR(framed.Left, 40, 0.5 / scale + 1);
    EXPECT_NEAR(framed.Top, 30, 0.5 / scale + 1);
    EXPECT_NEAR(framed.Right - framed.Left, kView, 1 / scale + 1);
    // Grey AND NOT the picture on the frame's pixels, the picture inside.
    const QPoint panelOffset(4, 4);
    auto maskPenNot = [](QRgb under) {
        return qRgb(0x80 & ~qRed(under), 0x80 & ~qGreen(under), 0x80 & ~qBlue(under));
    };
    const QPoint corner = regionAt.topLeft() + panelOffset;
    const QPoint far = regionAt.bottomRight() + panelOffset;  // QRect's inclusive corner
    for (QPoint p : {corner, far, QPoint(corner.x(), far.y()), QPoint((corner.x() + far.x()) / 2, corner.y())})
        EXPECT_EQ(withFrame.pixel(p), maskPenNot(withoutFrame.pixel(p))) << p.x() << "," << p.y();
    for (QPoint p : {corner + QPoint(1, 1), far + QPoint(1, 1)})
        EXPECT_EQ(withFrame.pixel(p), withoutFrame.pixel(p)) << p.x() << "," << p.y();

    // Back in the view: the origin of the rectangle the frame was left on.
    EXPECT_EQ(s.SourceOrigin(), (TPoint{-seen.Left, -seen.Top}));
    EXPECT_EQ(s.ResultOrigin(), s.SourceOrigin());
    EXPECT_EQ(s.moved, movedBefore + 1);
    EXPECT_FALSE(s.view.SelectButton()->isDown());
}

TEST(FormSelectView, ViewRectangleRoundTrip) {
    auto image = MakeImage(1000, 600, 24);
    TFormSelectView form;
    form.SetImage(*image);
    const double scale = form.Region()->Scale();
    ASSERT_GT(scale, 0);
    // The window holds exactly the scaled picture inside its frame.
    EXPECT_EQ(form.ImageCtrl()->size(), QSize(int(Round(1000 * scale)), int(Round(600 * scale))));
    EXPECT_EQ(form.size(), form.ImageCtrl()->size() + QSize(8, 8));
    EXPECT_EQ(form.Region()->MaxWidth(), form.ImageCtrl()->width());
    struct Case {
        TRect in;
        TRect bounds;  // what stays inside the picture
    } cases[] = {
        {{0, 0, 153, 153}, {0, 0, 153, 153}},
        {{400, 200, 553, 353}, {400, 200, 553, 353}},
        {{900, 500, 1053, 653}, {847, 447, 1000, 600}},  // pushed back inside
    };
    // Each edge goes through two roundings, one at each scale.
    const double slack = 1 / scale + 0.5;
    for (const Case& c : cases) {
        form.SetViewRect(c.in);
        const TRect back = form.GetViewRect();
        EXPECT_NEAR(back.Left, c.bounds.Left, slack) << c.in.Left;
        EXPECT_NEAR(back.Top, c.bounds.Top, slack) << c.in.Left;
        EXPECT_NEAR(back.Right, c.bounds.Right, slack) << c.in.Left;
        EXPECT_NEAR(back.Bottom, c.bounds.Bottom, slack) << c.in.Left;
        EXPECT_LE(form.Region()->Right(), form.Region()->MaxWidth());
        EXPECT_LE(form.Region()->Bottom(), form.Region()->MaxHeight());
    }
    // A whole-numbered scale gives the rectangle back exactly.
    auto small = MakeImage(50, 30, 8);
    TFormSelectView exact;
    exact.SetImage(*small);
    exact.Region()->SetScale(2.0);
    exact.Region()->SetMaxWidth(100);
    exact.Region()->SetMaxHeight(60);
    exact.SetViewRect({10, 5, 30, 25});
    EXPECT_EQ(exact.GetViewRect(), (TRect{10, 5, 30, 25}));
}
