/*
 * Tests the image control's drawing, scaling, border, mouse mapping and change notification,
 * mostly by grabbing a parent widget's pixels. ControlScene puts the control 10 pixels inside a
 * parent filled with a known colour, so any pixel the control leaves unpainted shows that colour.
 * Further tests check that the control creates an image on first read, takes ownership of images
 * it is given (counted through live DIB sections), and keeps the image's OnChange for itself. The
 * last test records paint areas and checks that an image change repaints only inside the border.
 */
#include "common/image_fixtures.h"
#include "imaging/components/image_ctrl.h"
#include "platform/dib_section.h"

#include <QPaintEvent>
#include <QPainter>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>

using namespace platform;
using testsupport::MakeImage;

namespace {

// A parent with a known background and the control inside it.
struct ControlScene {
    QWidget parent;
    TzalImageCtrl* ctrl;
    ControlScene(int w, int h) : ctrl(new TzalImageCtrl(&parent)) {
        // The parent is 20 pixels larger than the control, which leaves a 10-pixel margin on every
        // side.
        parent.resize(w + 20, h + 20);
        QPalette palette = parent.palette();
        palette.setColor(QPalette::Window, QColor(10, 200, 30));
        parent.setPalette(palette);
        parent.setAutoFillBackground(true);
        ctrl->setGeometry(10, 10, w, h);
    }
    // The grab is converted to RGB32 so that pixels compare equal to opaque qRgb values.
    QImage Grab() { return parent.grab().toImage().convertToFormat(QImage::Format_RGB32); }
};

// The parent's palette colour (10, 200, 30) as an opaque ARGB value.
constexpr QRgb kParent = 0xFF0AC81E;

}  // namespace

TEST(ImageCtrl, DefaultsAndOwnership) {
    TzalImageCtrl ctrl;
    EXPECT_EQ(ctrl.size(), QSize(64, 64));
    EXPECT_EQ(ctrl.Color(), clNone);
    EXPECT_EQ(ctrl.BorderStyle(), BS_NONE);
    EXPECT_FALSE(ctrl.Center());
    EXPECT_FALSE(ctrl.ScaleToFit());
    EXPECT_FALSE(ctrl.HasImage());
    EXPECT_EQ(ctrl.Scale(), 1.0);
    // Every read of Image returns the same object until SetImage replaces it.
    TzalImage* image = ctrl.Image();  // made on first read
    ASSERT_TRUE(image);
    EXPECT_TRUE(image->Empty());
    EXPECT_EQ(ctrl.Image(), image);
    ctrl.SetImage(nullptr);
    EXPECT_FALSE(ctrl.HasImage());
    EXPECT_NE(ctrl.Image(), nullptr);  // a new empty one

    // Transparent without an image: nothing, read back false.
    TzalImageCtrl bare;
    // Transparency needs an image, so it is ignored until the first read of Image creates one.
    bare.SetTransparent(true);
    EXPECT_FALSE(bare.Transparent());
    EXPECT_FALSE(bare.HasImage());
    bare.Image();
    bare.SetTransparent(true);
    EXPECT_TRUE(bare.Transparent());
}

// The fitted scale is the smaller of the two ratios of inner size to image size. A single border
// takes 2 pixels per side, so 100 becomes 96 and 96/400 gives 0.24. A 300x100 control with a
// 100x100 image gives min(3, 1), which is 1.0.
TEST(ImageCtrl, FittedScale) {
    struct Case {
        int ctrlW, ctrlH, imageW, imageH;
        TzalBorderStyle border;
        double scale;
    } cases[] = {
        {100, 100, 400, 200, BS_NONE, 0.25},
        {100, 100, 400, 200, BS_SINGLE, 0.24},  // (100 - 4) / 400
        {100, 100, 50, 200, BS_NONE, 0.5},
        {300, 100, 100, 100, BS_NONE, 1.0},
        {3, 3, 10, 10, BS_SINGLE, 0.0},          // smaller than its border: never negative
        {1, 60, 10, 10, BS_SINGLE, 0.0},
    };
    for (const Case& c : cases) {
        TzalImageCtrl ctrl;
        ctrl.resize(c.ctrlW, c.ctrlH);
        ctrl.SetBorderStyle(c.border);
        ctrl.SetImage(MakeImage(c.imageW, c.imageH, 24));
        ctrl.SetScaleToFit(true);
        EXPECT_DOUBLE_EQ(ctrl.Scale(), c.scale) << c.ctrlW << "x" << c.ctrlH;
        ctrl.grab();  // painting with the fitted scale is harmless
    }
    TzalImageCtrl ctrl;
    ctrl.resize(100, 100);
    ctrl.SetImage(MakeImage(400, 200, 8));
    ctrl.SetScaleToFit(true);
    ctrl.SetScale(2.0);  // writing the scale ends fitting
    EXPECT_FALSE(ctrl.ScaleToFit());
    EXPECT_EQ(ctrl.Scale(), 2.0);
    // Removing the image resets the scale to 1.0.
    ctrl.SetImage(nullptr);
    EXPECT_EQ(ctrl.Scale(), 1.0);
}

TEST(ImageCtrl, CentredDrawingAndMouseMapping) {
    ControlScene scene(100, 80);
    auto image = MakeImage(50, 50, 24);
    image->FillRGB(RGB(200, 0, 0));
    scene.ctrl->SetImage(image.release());
    scene.ctrl->SetCenter(true);
    const QImage shot = scene.Grab();
    // For a 100x80 control and a 50x50 image, the origin is ((100-50)/2, (80-50)/2) = (25, 15).
    EXPECT_EQ(scene.ctrl->Image()->Origin(), (TPoint{25, 15}));
    // Image at control (25..74, 15..64), parent offset 10.
    EXPECT_EQ(shot.pixel(10 + 25, 10 + 15), qRgb(200, 0, 0));
    EXPECT_EQ(shot.pixel(10 + 74, 10 + 64), qRgb(200, 0, 0));
    EXPECT_EQ(shot.pixel(10 + 24, 10 + 15), kParent);  // clNone: the parent shows
    EXPECT_EQ(shot.pixel(10 + 75, 10 + 64), kParent);
    EXPECT_EQ(shot.pixel(10 + 25, 10 + 65), kParent);

    int seenX = -1, seenY = -1;
    scene.ctrl->OnMouseMove = [&](TzalImageCtrl*, Qt::KeyboardModifiers, int x, int y) {
        seenX = x;
        seenY = y;
    };
    QMouseEvent move(QEvent::MouseMove, QPointF(30, 20), QPointF(30, 20), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    // The mouse position is given in image coordinates: control (30, 20) minus the origin (25, 15)
    // gives (5, 5).
    QCoreApplication::sendEvent(scene.ctrl, &move);
    EXPECT_EQ(seenX, 5);
    EXPECT_EQ(seenY, 5);
    scene.ctrl->SetCenter(false);
    EXPECT_EQ(scene.ctrl->Image()->Origin(), (TPoint{0, 0}));
    QCoreApplication::sendEvent(scene.ctrl, &move);
    EXPECT_EQ(seenX, 30);
}

// In a 40x30 single border, the outer top and left lines are grey and the inner ones black. The
// outer bottom and right lines are white and the inner ones light grey. Inside, the colour set
// with SetColor is painted blue, and the margin at (5, 5) keeps the parent's colour.
TEST(ImageCtrl, BorderPixelsAndBackground) {
    ControlScene scene(40, 30);
    scene.ctrl->SetBorderStyle(BS_SINGLE);
    scene.ctrl->SetColor(RGB(0, 0, 255));
    const QImage shot = scene.Grab();
    auto at = [&](int x, int y) { return shot.pixel(10 + x, 10 + y); };
    const QRgb grey = qRgb(128, 128, 128), black = qRgb(0, 0, 0), white = qRgb(255, 255, 255),
               light = qRgb(192, 192, 192), blue = qRgb(0, 0, 255);
    EXPECT_EQ(at(0, 0), grey);
    EXPECT_EQ(at(20, 0), grey);
    EXPECT_EQ(at(0, 15), grey);
    EXPECT_EQ(at(1, 1), black);
    EXPECT_EQ(at(20, 1), black);
    EXPECT_EQ(at(1, 15), black);
    EXPECT_EQ(at(39, 0), white);   // the white line starts where the grey one began
    EXPECT_EQ(at(39, 15), white);
    EXPECT_EQ(at(20, 29), white);
    EXPECT_EQ(at(38, 15), light);
    EXPECT_EQ(at(20, 28), light);
    EXPECT_EQ(at(0, 29), blue);    // every line leaves out its last point
    EXPECT_EQ(at(20, 15), blue);
    EXPECT_EQ(shot.pixel(5, 5), kParent);
}

TEST(ImageCtrl, ImageChangesNotifyAndRepaint) {
    ControlScene scene(60, 60);
    int changes = 0;
    scene.ctrl->OnChange = [&](TzalImageCtrl* sender) {
        EXPECT_EQ(sender, scene.ctrl);
        ++changes;
    };
    TzalImage* image = scene.ctrl->Image();
    image->SetBitCount(24);
    image->SetWidth(10);
    image->SetHeight(10);
    // Each of the three setters may notify, so only at least one change is required.
    EXPECT_GE(changes, 1);
    const int before = changes;
    image->FillRGB(RGB(0, 255, 0));
    image->Changed();
    // FillRGB alone does not notify, so the single extra change comes from Changed.
    EXPECT_EQ(changes, before + 1);
    EXPECT_EQ(scene.Grab().pixel(10 + 5, 10 + 5), qRgb(0, 255, 0));

    // Scale 2 and a transparent colour through the control.
    scene.ctrl->SetScale(2.0);
    image->FillRGB(clWhite);
    image->Changed();
    scene.ctrl->SetTransparent(true);
    EXPECT_TRUE(scene.ctrl->Transparent());
    const QImage shot = scene.Grab();
    // At scale 2 the 10x10 image covers control pixels 0..19, so (15, 15) lies inside it. The
    // white image is drawn transparent, so the parent shows through.
    EXPECT_EQ(shot.pixel(10 + 15, 10 + 15), kParent);
}

TEST(ImageCtrl, SetImageHandsOverOwnership) {
    // One DIB section is alive per image the control holds, counted relative to whatever existed
    // before.
    const size_t sections = LiveSectionCount();
    TzalImageCtrl ctrl;
    std::unique_ptr<TzalImage> given = MakeImage(7, 5, 24);
    TzalImage* image = given.get();
    ctrl.SetImage(std::move(given));
    EXPECT_EQ(ctrl.Image(), image);
    EXPECT_EQ(LiveSectionCount(), sections + 1);

    // The control's own image again: kept and still watched, not freed
    // (the address sanitiser catches a use after free here).
    int changes = 0;
    ctrl.OnChange = [&](TzalImageCtrl*) { ++changes; };
    ctrl.SetImage(ctrl.Image());
    ASSERT_EQ(ctrl.Image(), image);
    image->SetWidth(9);
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(ctrl.Image()->Width(), 9);

    // Another image frees the old one with its section.
    ctrl.SetImage(MakeImage(3, 3, 8));
    EXPECT_NE(ctrl.Image(), image);
    // The old image is freed and the new one allocated, so the count stays one above the start.
    EXPECT_EQ(LiveSectionCount(), sections + 1);
    ctrl.SetImage(nullptr);
    // With no image, the control holds no section at all.
    EXPECT_EQ(LiveSectionCount(), sections);
}

TEST(ImageCtrl, ObserversWatchTheControlNotTheImage) {
    TzalImageCtrl ctrl;
    int fired = 0, events = 0, imageOwn = 0;
    QObject::connect(&ctrl, &TzalImageCtrl::changed, [&] { ++fired; });
    ctrl.OnChange = [&](TzalImageCtrl*) { ++events; };
    TzalImage* image = ctrl.Image();
    // An observer that hooks the image itself loses it at the next read of
    // Image: the control takes the image's OnChange back.
    image->OnChange = [&](TzalImage*) { ++imageOwn; };
    // Reading Image again hands the image's OnChange back to the control, which replaces the
    // observer set just above.
    ctrl.Image();
    image->SetBitCount(24);
    image->SetWidth(4);
    image->SetHeight(4);
    EXPECT_EQ(imageOwn, 0);
    EXPECT_GE(events, 1);
    EXPECT_EQ(fired, events) << "the signal fires with OnChange";

    // The signal follows the control to its next image.
    ctrl.SetImage(MakeImage(2, 2, 8));
    const int before = fired;
    ctrl.Image()->Changed();
    EXPECT_EQ(fired, before + 1);
}

namespace {

// Records the areas Qt asks the control to repaint.
class RecordingCtrl : public TzalImageCtrl {
public:
    // The rectangles of each paint event, in the order they arrived.
    std::vector<QRect> painted;

protected:
    void paintEvent(QPaintEvent* event) override {
        painted.push_back(event->rect());
        TzalImageCtrl::paintEvent(event);
    }
};

}  // namespace

TEST(ImageCtrl, ImageChangeRepaintsOnlyInsideTheBorder) {
    QWidget parent;
    parent.resize(100, 100);
    auto* ctrl = new RecordingCtrl;
    ctrl->setParent(&parent);
    ctrl->setGeometry(10, 10, 50, 40);
    ctrl->SetBorderStyle(BS_SINGLE);
    ctrl->SetImage(MakeImage(8, 8, 8));
    parent.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&parent));
    QCoreApplication::processEvents();
    // Paints from showing the window are cleared first, so only repaints caused by Changed are
    // counted.
    ctrl->painted.clear();
    ctrl->Image()->Changed();
    // The repaint is queued, so the check waits for the event loop to deliver it.
    QTRY_VERIFY(!ctrl->painted.empty());
    // The control is 50x40 and the single border takes 2 pixels per side, which leaves (2, 2, 46,
    // 36).
    EXPECT_EQ(ctrl->painted.back(), QRect(2, 2, 46, 36));
}
