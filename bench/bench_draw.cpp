// Drawing a large image scaled down, as the image windows do when a photo is
// shown to fit. Drawing reads the section's memory in place, so it must cost
// far less than one copy of the pixels. Prints the median times and their
// ratio against copying the image once.
//
// Then a scroll far zoomed in: an image window's control, as large as the
// zoomed picture, repainted into a window buffer with an alpha channel at
// shifted places, for a 32-bit picture against the same picture at 24 bits
// (whose pixels Qt draws as they are). Both must cost what the window
// shows, so the ratio stays near 1.
#include "bench/bench_support.h"
#include "imaging/components/image_ctrl.h"
#include "imaging/model/image.h"
#include "imaging/model/image_qimage.h"

#include <QApplication>
#include <QImage>
#include <QPaintEvent>
#include <QPainter>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

namespace {

double MedianMs(int runs, const std::function<void()>& work) {
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        const auto start = std::chrono::steady_clock::now();
        work();
        times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

// An image control that paints into a window buffer at a scroll position.
class ScrolledCtrl : public TzalImageCtrl {
public:
    QImage buffer{1000, 800, QImage::Format_ARGB32_Premultiplied};
    QPoint at;

    void PaintAt(QPoint scroll) {
        at = scroll;
        QPaintEvent event(QRect(scroll, buffer.size()));
        QCoreApplication::sendEvent(this, &event);
    }

protected:
    QPaintDevice* redirected(QPoint* offset) const override {
        *offset = at;
        return const_cast<QImage*>(&buffer);
    }
};

// A 512 x 512 picture of random pixels at bits per pixel, zoomed in a
// control inside a window that is never shown (its buffer is the control's).
struct ZoomedWindow {
    QWidget window;
    ScrolledCtrl* ctrl = new ScrolledCtrl;
};

std::unique_ptr<ZoomedWindow> ZoomedControl(int bits, double zoom) {
    auto shown = std::make_unique<ZoomedWindow>();
    ScrolledCtrl* ctrl = shown->ctrl;
    ctrl->setParent(&shown->window);
    ctrl->show();  // the window stays hidden: the control paints
    TzalImage* image = ctrl->Image();
    image->SetBitCount(bits);
    image->SetWidth(512);
    image->SetHeight(512);
    // The same colours at both depths; a free fourth byte that varies.
    for (int y = 0; y < 512; ++y) {
        uint8_t* row = image->ScanLine(y);
        for (int x = 0; x < 512; ++x)
            for (int c = 0; c < bits / 8; ++c) row[x * bits / 8 + c] = uint8_t(uint32_t(x * 7919 + y * 104729 + c * 31) * 2654435761u >> 24);
    }
    ctrl->SetScale(zoom);
    ctrl->resize(int(512 * zoom), int(512 * zoom));
    return shown;
}

// Five wheel steps down and back from the middle of the zoomed picture.
void Scroll(ScrolledCtrl& ctrl, double zoom) {
    const QPoint middle(int(256 * zoom) - 500, int(256 * zoom) - 400);
    for (int step = -5; step <= 5; ++step) ctrl.PaintAt(middle + QPoint(0, 120 * std::abs(step)));
}

void BenchZoomedScroll(int runs) {
    for (double zoom : {32.0, 1000.0}) {
        auto rgba = ZoomedControl(32, zoom), rgb = ZoomedControl(24, zoom);
        const auto [ours, reference] =
            bench::Alternate([&] { Scroll(*rgba->ctrl, zoom); }, [&] { Scroll(*rgb->ctrl, zoom); }, runs);
        // Both painted the same picture pixel at the window's middle.
        if (rgba->ctrl->buffer.pixel(500, 400) != rgb->ctrl->buffer.pixel(500, 400) ||
            rgba->ctrl->buffer.pixel(500, 400) == 0)
            std::printf("  (the two pictures were not painted alike)\n");
        std::printf("512 x 512 zoomed %4.0f, 11 repaints of a 1000 x 800 window (ARGB32PM buffer), median of %d\n", zoom,
                    runs);
        std::printf("  reference: 24-bit picture                           %8.3f ms\n", reference.medianMs);
        std::printf("  32-bit picture                                      %8.3f ms   ratio to 24-bit %.2f\n",
                    ours.medianMs, ours.medianMs / reference.medianMs);
    }
}

}  // namespace

int main(int argc, char** argv) {
    bench::PrintProcessor();
    if (!getenv("DISPLAY") && !getenv("WAYLAND_DISPLAY")) setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    TzalImage image;
    image.SetBitCount(32);
    image.SetWidth(4000);
    image.SetHeight(3000);
    if (!image.Bits()) {
        std::fprintf(stderr, "no image\n");
        return 1;
    }
    const uint32_t bytes = image.BitmapInfo()->bmiHeader.biSizeImage;
    for (uint32_t i = 0; i < bytes; ++i) image.Bits()[i] = uint8_t(i * 2654435761u >> 24);

    const int runs = 21;
    std::vector<uint8_t> copy(bytes);
    const double copyMs = MedianMs(runs, [&] { std::memcpy(copy.data(), image.Bits(), bytes); });

    const double scale = 0.4;
    // What a drawer that copies would do first at every paint: a top-down
    // QImage of the pixels.
    const double copyDrawMs = MedianMs(runs, [&] { const QImage picture = image_qt::PictureCopy(image); });
    std::printf("4000 x 3000 x 32 bits drawn at scale %.1f (median of %d)\n", scale, runs);
    std::printf("  reference: one copy of the pixels (memcpy)          %8.2f ms\n", copyMs);
    std::printf("  reference: top-down QImage copy                    %8.2f ms\n", copyDrawMs);
    struct Target {
        const char* name;
        QImage::Format format;
        uint32_t stretchMode;
    } targets[] = {{"RGB32 target, nearest   ", QImage::Format_RGB32, 3},
                   {"ARGB32PM target, nearest", QImage::Format_ARGB32_Premultiplied, 3},
                   {"RGB32 target, halftone  ", QImage::Format_RGB32, 4}};
    for (const Target& t : targets) {
        QImage device(1600, 1200, t.format);
        device.fill(Qt::gray);
        image.SetStretchMode(t.stretchMode);
        const double ms = MedianMs(runs, [&] {
            QPainter painter(&device);
            image.Draw(&painter, scale);
        });
        std::printf("  Draw, %s          %8.2f ms   ratio to memcpy %.2f, to QImage copy %.2f\n", t.name,
                    ms, ms / copyMs, ms / copyDrawMs);
    }
    image.SetStretchMode(3);
    // Zoomed in, only the visible bands are drawn.
    QImage window(1000, 800, QImage::Format_RGB32);
    const double zoomMs = MedianMs(runs, [&] {
        QPainter painter(&window);
        image.Draw(&painter, 2.0);
    });
    std::printf("  Draw at scale 2 into a 1000 x 800 window            %8.2f ms   ratio to memcpy %.2f\n", zoomMs,
                zoomMs / copyMs);
    BenchZoomedScroll(runs);
    return 0;
}
