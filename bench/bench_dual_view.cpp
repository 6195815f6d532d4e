// Painting the dual view at fit zoom: a 24 MP source and its result side by
// side, as one repaint of the two views draws them, against one
// QPainter::drawImage of the source's pixels (wrapped, not copied) into the
// same place. Ours paints two pictures to the reference's one, so a ratio
// near 2 means the views add nothing of their own. A paint reads only the
// rows it shows and copies at most the painted area: it must also stay far
// below one copy of the pixels, which the last column gives for scale.
#include "bench/bench_support.h"
#include "imaging/components/dual_view.h"
#include "imaging/components/image_ctrl.h"
#include "platform/rounding.h"

#include <QApplication>
#include <QImage>
#include <QPainter>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr int kW = 6000, kH = 4000;

// Zooms out until the whole source fits its view.
void ZoomToFit(TzalImageDualView& view) {
    auto fits = [&] {
        const double scale = view.SourceView()->Scale();
        const int side = view.SourceView()->width();
        return platform::Round(kW * scale) <= side && platform::Round(kH * scale) <= side;
    };
    while (!fits()) view.ZoomOut();
}

double CopyMs(const TzalImage& image) {
    const size_t bytes = size_t(image.BitmapInfo()->bmiHeader.biSizeImage);
    std::vector<uint8_t> copy(bytes);
    return bench::MedianMs([&] { std::memcpy(copy.data(), image.Bits(), bytes); }, 9);
}

}  // namespace

int main(int argc, char** argv) {
    bench::PrintProcessor();
    if (!getenv("DISPLAY") && !getenv("WAYLAND_DISPLAY")) setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    std::printf("Dual view, %d x %d source and result at fit zoom, per paint (median of 9)\n", kW, kH);
    for (int bits : {24, 32}) {
        auto source = bench::PhotoLike(kW, kH, bits, 1);
        auto result = bench::PhotoLike(kW, kH, bits, 2);
        TzalImageDualView view;
        view.SetSourceImage(source.get());
        view.SetResultImage(result.get());
        ZoomToFit(view);
        TzalImageCtrl* left = view.SourceView();
        TzalImageCtrl* right = view.ResultView();
        const double scale = left->Scale();
        const QRect fitted(left->pos() + QPoint(view.OffsetX(), view.OffsetY()),
                           QSize(int(platform::Round(kW * scale)), int(platform::Round(kH * scale))));
        const QImage wrapped(source->Bits(), kW, kH, source->LongWidth(),
                             bits == 24 ? QImage::Format_BGR888 : QImage::Format_RGB32);
        const double copyMs = CopyMs(*source);
        std::printf("%d-bit pixels, zoom %d/%d; one copy of the source's pixels %.2f ms\n", bits, view.ZoomNum(),
                    view.ZoomDen(), copyMs);

        for (auto format : {QImage::Format_RGB32, QImage::Format_ARGB32_Premultiplied}) {
            QImage device(view.size(), format);
            device.fill(Qt::gray);
            const std::string target = format == QImage::Format_RGB32 ? "RGB32" : "ARGB32PM";
            auto reference = [&] {
                QPainter painter(&device);
                painter.drawImage(fitted, wrapped);
            };
            auto bothViews = [&] {
                QPainter painter(&device);
                left->render(&painter, left->pos());
                right->render(&painter, right->pos());
            };
            auto wholeControl = [&] { view.render(&device); };
            auto bandedDraw = [&] {
                QPainter painter(&device);
                source->SetOrigin({fitted.left(), fitted.top()});
                source->Draw(&painter, scale);
                result->Draw(&painter, scale);
            };
            bench::Compare("  " + target + " target: both views", bothViews, reference);
            bench::Compare("  " + target + " target: whole control", wholeControl, reference);
            bench::Compare("  " + target + " target: banded Draw of both", bandedDraw, reference);
            const double oursMs = bench::MedianMs(bothViews, 9);
            std::printf("  %s target: both views against one copy of the pixels: ratio %.3f\n", target.c_str(),
                        oursMs / copyMs);
        }
    }
    return 0;
}
