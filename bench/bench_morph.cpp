// 3 x 3 dilation and erosion of a 4000 x 3000 two-valued 8-bit image,
// next to OpenCV on one core, the two run in turns. Run it pinned to one
// core (taskset -c 2 bench_morph [--cpu-time] [--runs N]); --cpu-time
// measures the thread's CPU time instead of wall-clock time.
#include "bench/bench_support.h"
#include "imaging/processing/image_morph.h"

#include <cstdio>
#include <functional>
#include <random>

#ifdef VELTRANE_HAVE_OPENCV
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#endif

namespace {

// Blobs of white on black: a photo-like image thresholded at its middle.
std::unique_ptr<TzalImage> Binary(int width, int height) {
    auto img = bench::PhotoLike(width, height, 8);
    for (int y = 0; y < height; ++y) {
        uint8_t* row = img->ScanLine(y);
        for (int x = 0; x < width; ++x) row[x] = row[x] >= 128 ? 255 : 0;
    }
    return img;
}

}  // namespace

int main(int argc, char** argv) {
    const int runs = bench::ReadTimingOptions(argc, argv, 7);
    const int w = 4000, h = 3000;
    auto src = Binary(w, h);
    TzalImage out;
    out.CopyFormat(src.get());
    TzalImageMorph morph;
    auto ours = [&](bool erode, uint16_t passes) {
        return [&, erode, passes] {
            morph.SetSourceImage(0, src.get());
            morph.SetResultImage(&out);
            if (erode) morph.Erode(passes);
            else morph.Dilate(passes);
        };
    };
    std::function<void()> none;
#ifdef VELTRANE_HAVE_OPENCV
    cv::setNumThreads(1);
    cv::Mat m(h, w, CV_8UC1, src->Bits(), size_t(src->LongWidth()));
    cv::Mat o(h, w, CV_8UC1);  // made once, as our result is
    auto cvRun = [&](bool erode, int passes) -> std::function<void()> {
        return [&, erode, passes] {
            if (erode) cv::erode(m, o, cv::Mat(), cv::Point(-1, -1), passes);
            else cv::dilate(m, o, cv::Mat(), cv::Point(-1, -1), passes);
        };
    };
#else
    auto cvRun = [&](bool, int) { return none; };
#endif
    morph.SetCoefficient(0, 0);
    morph.SetCoefficient(1, 0);
    auto [dil1, cvDil1] = bench::Alternate(ours(false, 1), cvRun(false, 1), runs);
    auto [ero1, cvEro1] = bench::Alternate(ours(true, 1), cvRun(true, 1), runs);
    auto [dil3, cvDil3] = bench::Alternate(ours(false, 3), cvRun(false, 3), runs);
    // Ten passes show whether the cost grows with the window.
    auto [dil10, cvDil10] = bench::Alternate(ours(false, 10), cvRun(false, 10), runs);
    bench::Report("3x3 dilate 8-bit two-valued", dil1, cvDil1);
    bench::Report("3x3 erode 8-bit two-valued", ero1, cvEro1);
    bench::Report("3x3 dilate x3 8-bit two-valued", dil3, cvDil3);
    bench::Report("3x3 dilate x10 8-bit two-valued", dil10, cvDil10);
    morph.SetCoefficient(0, 2);
    morph.SetCoefficient(1, 2);
    auto [dilCoef, cvPlain] = bench::Alternate(ours(false, 1), cvRun(false, 1), runs);
    bench::Report("3x3 dilate coefficient 2 (vs plain dilate)", dilCoef, cvPlain);
}
