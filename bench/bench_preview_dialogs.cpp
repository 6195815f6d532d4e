// One preview step of Pixwright's brightness/contrast and threshold dialogs
// on a 24 MP photo-like image: a value changes, the preview is recomputed,
// its histogram drawn (brightness/contrast) and the dialog repainted. The
// bar is 150 ms a step, printed as the reference. A burst of edits arriving
// faster than the recomputation makes one step, with the last value.
#include "apps/pixwright/form_bright_contrast.h"
#include "apps/pixwright/form_threshold.h"
#include "bench/bench_support.h"
#include "imaging/model/image.h"

#include <QApplication>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr int kW = 6000, kH = 4000;
constexpr double kBarMs = 150.0;

// Times one step per run, each with a value of its own so that every run
// really recomputes.
template <typename Dialog, typename Change>
double StepMs(Dialog& dialog, Change change) {
    int run = 0;
    return bench::MedianMs(
        [&] {
            change(++run);
            dialog.FlushPreview();
            dialog.repaint();
        },
        9);
}

bool SameBytes(const TzalImage& a, const TzalImage& b) {
    const uint32_t bytes = a.BitmapInfo()->bmiHeader.biSizeImage;
    return bytes == b.BitmapInfo()->bmiHeader.biSizeImage && std::memcmp(a.Bits(), b.Bits(), bytes) == 0;
}

}  // namespace

int main(int argc, char** argv) {
    bench::PrintProcessor();
    if (!getenv("DISPLAY") && !getenv("WAYLAND_DISPLAY")) setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    std::printf("Preview dialogs, one step on a %d x %d 24-bit image (median of 9); reference: the %.0f ms bar\n",
                kW, kH, kBarMs);
    auto source = bench::PhotoLike(kW, kH, 24, 1);

    {
        TFormBrightContrast dialog;
        dialog.SetSourceImage(source.get());
        dialog.show();
        const double ms = StepMs(dialog, [&](int run) { dialog.SetBrightness(run % 2 ? 20 : -20); });
        bench::Report("brightness/contrast step", ms, kBarMs);

        // A burst of twenty edits, then the one recomputation it makes.
        const double burstMs = bench::MedianMs(
            [&] {
                for (int v = 1; v <= 20; ++v) dialog.SetContrast(v);
                dialog.FlushPreview();
                dialog.repaint();
            },
            5);
        bench::Report("brightness/contrast burst of 20 edits", burstMs, kBarMs);
        TFormBrightContrast check;
        check.SetSourceImage(source.get());
        check.SetBrightness(dialog.Brightness());
        check.SetContrast(20);
        check.UpdatePreview();
        std::printf("  the burst's preview is that of its last value: %s\n",
                    SameBytes(*check.GetResultImage(), *dialog.GetResultImage()) ? "yes" : "NO");
    }
    {
        TFormThreshold dialog;
        dialog.SetSourceImage(source.get());
        dialog.SetMethod(0);
        dialog.SetLevel(127);
        dialog.show();
        const double ms = StepMs(dialog, [&](int run) { dialog.SetLevel(run % 2 ? 100 : 150); });
        bench::Report("threshold step", ms, kBarMs);
    }
    return 0;
}
