// Drawing a large image scaled down, as the image windows do when a photo is
// shown to fit. Drawing reads the section's memory in place, so it must cost
// far less than one copy of the pixels. Prints the median times and their
// ratio against copying the image once.
#include "bench/bench_support.h"
#include "imaging/model/image.h"
#include "imaging/model/image_qimage.h"

#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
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

}  // namespace

int main(int argc, char** argv) {
    bench::PrintProcessor();
    if (!getenv("DISPLAY") && !getenv("WAYLAND_DISPLAY")) setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QGuiApplication app(argc, argv);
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
    return 0;
}
