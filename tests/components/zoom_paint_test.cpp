// Zoomed far in, a view paints only what its window shows: the memory a
// repaint touches is bounded by the window's area, not by the picture's
// zoomed size, for every kind of picture and at every zoom a window allows.
#include "common/image_fixtures.h"
#include "common/resident_peak.h"
#include "imaging/components/dual_view.h"
#include "imaging/components/image_ctrl.h"
#include "imaging/components/shared_image_ctrl.h"
#include "platform/gdi_paint.h"

#include <QPaintEngine>
#include <QPaintEvent>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>
#include <string>

using namespace platform;
using testsupport::ToQRgb;

namespace {

// What a repaint of a small window may touch: its pixels a few times over
// and the allocator's own pages. A 32-bit picture of the table zoomed 32
// times is 256 MB.
constexpr int64_t kRepaintBytes = int64_t(8) << 20;

struct ZoomKind {
    const char* name;
    int bits;
    bool grey;
    bool transparent;
};

constexpr ZoomKind kZoomKinds[] = {
    {"1 bit", 1, false, false},        {"1 bit, transparent", 1, false, true},
    {"4-bit grey", 4, true, false},    {"4-bit palette", 4, false, false},
    {"4-bit palette, transparent", 4, false, true},
    {"8-bit grey", 8, true, false},    {"8-bit palette", 8, false, false},
    {"8-bit grey, transparent", 8, true, true},
    {"16 bits", 16, false, false},     {"24 bits", 24, false, false},
    {"24 bits, transparent", 24, false, true},
    {"32 bits", 32, false, false},     {"32 bits, transparent", 32, false, true},
};

// Random pixels (and random fourth bytes); grey kinds get a ramp.
std::unique_ptr<TzalImage> ZoomPicture(const ZoomKind& kind, int size) {
    auto image = testsupport::MakeImage(size, size, kind.bits);
    testsupport::FillRandom(*image, uint32_t(kind.bits * 7 + kind.grey));
    if (kind.grey) {
        LOGPALETTE ramp;
        ramp.palNumEntries = uint16_t(1 << kind.bits);
        for (int i = 0; i < ramp.palNumEntries; ++i) {
            const uint8_t v = uint8_t(i * 255 / (ramp.palNumEntries - 1));
            ramp.palPalEntry[i] = {v, v, v, 0};
        }
        image->SetPaletteEntries(&ramp);
    }
    return image;
}

// A shown window's repaint of one of its widgets, as the screen gets it:
// through the window's buffer, limited to the widget's region. Returns the
// resident memory the repaint added; the window's pixels go to shot.
int64_t RepaintShown(QWidget& window, QWidget& part, QImage& shot) {
    if (!window.isVisible()) {
        window.show();
        if (!QTest::qWaitForWindowExposed(&window)) return -1;
    }
    const testsupport::ResidentPeak resident;
    part.repaint();
    const int64_t added = resident.Added();
    shot = window.screen()->grabWindow(window.winId()).toImage().convertToFormat(QImage::Format_RGB32);
    return added;
}

// A control that can paint into a buffer of its window's size, at the
// buffer's place in the window, as a window system's backing buffer with
// an alpha channel takes its widgets' painting.
class BufferedCtrl : public TzalImageCtrl {
public:
    QImage* buffer = nullptr;
    QPoint at;  // where the buffer's top-left pixel lies in the control

protected:
    QPaintDevice* redirected(QPoint* offset) const override {
        if (!buffer) return TzalImageCtrl::redirected(offset);
        *offset = at;
        return buffer;
    }
};

// A control in a scrolled window, as an image window holds it: the control
// as large as the zoomed picture, the window small.
struct ZoomedWindow {
    static constexpr QRgb kBehind = 0xFF2040A0;
    QScrollArea area;
    BufferedCtrl* ctrl;
    ZoomedWindow(std::unique_ptr<TzalImage> image, double zoom) : ctrl(new BufferedCtrl) {
        area.setFrameShape(QFrame::NoFrame);
        area.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        area.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        QPalette palette = area.viewport()->palette();
        palette.setColor(QPalette::Window, QColor::fromRgb(kBehind));
        area.viewport()->setPalette(palette);
        area.viewport()->setAutoFillBackground(true);
        area.resize(240, 180);
        const bool transparent = image->Transparent();
        const QSize zoomed(int(image->Width() * zoom), int(image->Height() * zoom));
        ctrl->SetImage(image.release());
        ctrl->SetTransparent(transparent);
        ctrl->SetScale(zoom);
        ctrl->resize(zoomed);
        area.setWidget(ctrl);
    }
    TzalImage& Image() { return *ctrl->Image(); }
    void ScrollTo(int x, int y) {
        area.horizontalScrollBar()->setValue(x);
        area.verticalScrollBar()->setValue(y);
    }
    int64_t Repaint(QImage& shot) { return RepaintShown(area, *area.viewport(), shot); }
    // Paints the part of the control the window shows into a buffer of the
    // window's size, only the buffer's region to be repainted; the memory
    // the paint added.
    int64_t PaintInto(QImage& buffer, QPoint scroll) {
        buffer.fill(kBehind);
        buffer.paintEngine()->setSystemClip(QRegion(buffer.rect()));
        ctrl->buffer = &buffer;
        ctrl->at = scroll;
        QPaintEvent event(QRect(scroll, buffer.size()));
        const testsupport::ResidentPeak resident;
        QCoreApplication::sendEvent(ctrl, &event);
        const int64_t added = resident.Added();
        ctrl->buffer = nullptr;
        return added;
    }
};

// The pixel a point of the window shows: the picture's, or what lies
// behind where the picture's colour is transparent.
QRgb ZoomedPixelAt(TzalImage& image, QPoint scroll, QPoint at, double zoom, QRgb behind) {
    const int sx = int((scroll.x() + at.x()) / zoom), sy = int((scroll.y() + at.y()) / zoom);
    const TColor colour = image.Pixel(sx, sy);
    if (image.Transparent() && colour == (image.TransparentColor() & 0xFFFFFF)) return behind;
    return ToQRgb(colour);
}

// A few points of a shot of the window: two on either side of a picture
// pixel's edge, the corners.
void ExpectZoomedPixels(const QImage& shot, TzalImage& image, QPoint scroll, double zoom, const std::string& what) {
    ASSERT_EQ(shot.size(), QSize(240, 180)) << what;
    for (QPoint at : {QPoint(0, 0), QPoint(99, 9), QPoint(100, 10), QPoint(139, 49), QPoint(239, 179)})
        EXPECT_EQ(shot.pixel(at), ZoomedPixelAt(image, scroll, at, zoom, ZoomedWindow::kBehind))
            << what << " at " << at.x() << "," << at.y();
}

}  // namespace

TEST(ZoomPaint, EveryKindPaintsOnlyTheWindowAtAnyZoom) {
    for (const ZoomKind& kind : kZoomKinds)
        for (double zoom : {32.0, 1000.0}) {
            const std::string what = std::string(kind.name) + " at zoom " + std::to_string(int(zoom));
            auto picture = ZoomPicture(kind, 256);
            if (kind.transparent) {
                picture->SetTransparent(true);
                picture->SetTransparentColor(picture->Pixel(130, 121));
            }
            ZoomedWindow window(std::move(picture), zoom);
            // Across a corner of four picture pixels at zoom 32 (or one
            // pixel's edge at 1000), then a wheel step further.
            QPoint scroll(int(130 * zoom) - 100, int(121 * zoom) - 70);
            window.ScrollTo(scroll.x(), scroll.y());
            QImage shot;
            window.Repaint(shot);  // first paint: Qt's own caches
            scroll += QPoint(0, 60);
            window.ScrollTo(scroll.x(), scroll.y());
            ASSERT_EQ(window.area.verticalScrollBar()->value(), scroll.y()) << what;
            const int64_t touched = window.Repaint(shot);
            EXPECT_GE(touched, 0) << what;
            EXPECT_LE(touched, kRepaintBytes) << what;
            ExpectZoomedPixels(shot, window.Image(), scroll, zoom, what + ", window");
            // The same through a buffer with an alpha channel, whose 32-bit
            // pixels cannot be drawn as they are.
            for (auto format : {QImage::Format_ARGB32_Premultiplied, QImage::Format_RGB32}) {
                QImage buffer(240, 180, format);
                const std::string into = what + ", buffer format " + std::to_string(int(format));
                EXPECT_LE(window.PaintInto(buffer, scroll), kRepaintBytes) << into;
                ExpectZoomedPixels(buffer.convertToFormat(QImage::Format_RGB32), window.Image(), scroll, zoom, into);
            }
        }
}

TEST(ZoomPaint, DualViewFarInPaintsItsViewsOnly) {
    for (const ZoomKind& kind : kZoomKinds) {
        if (kind.transparent) continue;  // the views show the caller's pixels as they are
        auto source = ZoomPicture(kind, 256), result = ZoomPicture(kind, 256);
        TzalImageDualView view;
        view.SetSourceImage(source.get());
        view.SetResultImage(result.get());
        for (int i = 1; i < 48; ++i) view.ZoomIn();
        ASSERT_EQ(view.ZoomNum(), 48) << kind.name;
        QImage shot;
        RepaintShown(view, view, shot);
        view.ZoomIn();  // 49: a repaint of both views at a new zoom
        const int64_t touched = RepaintShown(view, view, shot);
        EXPECT_GE(touched, 0) << kind.name;
        EXPECT_LE(touched, kRepaintBytes) << kind.name;
        // The views sit at (8, 8) and (200, 8), 153 pixels square with a
        // border of 2; the picture's origin is the view's.
        const TPoint origin = view.SourceView()->Image()->Origin();
        for (QPoint at : {QPoint(2, 2), QPoint(76, 76), QPoint(150, 150)}) {
            const int sx = (at.x() - origin.X) / 49, sy = (at.y() - origin.Y) / 49;
            EXPECT_EQ(shot.pixel(QPoint(8, 8) + at), ToQRgb(source->Pixel(sx, sy))) << kind.name;
            EXPECT_EQ(shot.pixel(QPoint(200, 8) + at), ToQRgb(result->Pixel(sx, sy))) << kind.name;
        }
    }
}
