// 3 x 3 dilation and erosion of a 4000 x 3000 two-valued 8-bit image,
// next to OpenCV on one core.
#include "bench/bench_support.h"
#include "imaging/processing/image_morph.h"

#include <cstdio>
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

int main() {
    const int w = 4000, h = 3000;
    auto src = Binary(w, h);
    TzalImage out;
    out.CopyFormat(src.get());
    TzalImageMorph morph;
    morph.SetCoefficient(0, 0);
    morph.SetCoefficient(1, 0);
    auto run = [&](bool erode, uint16_t passes) {
        return bench::MedianMs([&] {
            morph.SetSourceImage(0, src.get());
            morph.SetResultImage(&out);
            if (erode) morph.Erode(passes);
            else morph.Dilate(passes);
        });
    };
    const double dil1 = run(false, 1), ero1 = run(true, 1), dil3 = run(false, 3);
    morph.SetCoefficient(0, 2);
    morph.SetCoefficient(1, 2);
    const double dilCoef = run(false, 1);
#ifdef VELTRANE_HAVE_OPENCV
    cv::setNumThreads(1);
    cv::Mat m(h, w, CV_8UC1, src->Bits(), size_t(src->LongWidth())), o;
    const double cvDil1 = bench::MedianMs([&] { cv::dilate(m, o, cv::Mat()); });
    const double cvEro1 = bench::MedianMs([&] { cv::erode(m, o, cv::Mat()); });
    const double cvDil3 = bench::MedianMs([&] { cv::dilate(m, o, cv::Mat(), cv::Point(-1, -1), 3); });
    bench::Report("3x3 dilate 8-bit two-valued", dil1, cvDil1);
    bench::Report("3x3 erode 8-bit two-valued", ero1, cvEro1);
    bench::Report("3x3 dilate x3 8-bit two-valued", dil3, cvDil3);
    bench::Report("3x3 dilate coefficient 2 (vs plain dilate)", dilCoef, cvDil1);
#else
    std::printf("dilate %.1f ms, erode %.1f ms, dilate x3 %.1f ms, coefficient 2 %.1f ms (no OpenCV)\n", dil1, ero1,
                dil3, dilCoef);
#endif
}
