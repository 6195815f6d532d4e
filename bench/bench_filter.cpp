// Convolution and median filters on a 4000 x 3000 24-bit image, next to
// OpenCV on one core.
#include "bench/bench_support.h"
#include "imaging/processing/image_filter.h"

#include <cstdio>

#ifdef VELTRANE_HAVE_OPENCV
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#endif

int main() {
    bench::PrintProcessor();
    auto rgb = bench::PhotoLike(4000, 3000, 24);
    TzalImage out;
    out.CopyFormat(rgb.get());
    TzalImageFilter filter;
    // Each timing sets size, source and result again before Filter, so every run does the same
    // work.
    auto run = [&](uint8_t kind, int size) {
        return bench::MedianMs([&] {
            filter.SetFilterSize(uint16_t(size));
            filter.SetSourceImage(0, rgb.get());
            filter.SetResultImage(&out);
            filter.Filter(kind);
        }, 3);
    };
    const double conv = run(25, 3);  // "Smooth", 3 x 3
    const double med3 = run(16, 3);
    const double med5 = run(16, 5);
#ifdef VELTRANE_HAVE_OPENCV
    // One OpenCV thread, to match the one-core comparison.
    cv::setNumThreads(1);
    // Wraps our pixels without copying them; the row step is LongWidth, the stride with its
    // padding.
    cv::Mat m(3000, 4000, CV_8UC3, rgb->Bits(), size_t(rgb->LongWidth())), o;
    // The weights add up to 11 (eight 1s and one 3), so dividing by 11 keeps the brightness.
    cv::Mat kernel = (cv::Mat_<float>(3, 3) << 1, 1, 1, 1, 3, 1, 1, 1, 1) / 11.0f;
    // BORDER_REPLICATE repeats the edge pixels beyond the image.
    const double cvConv = bench::MedianMs([&] { cv::filter2D(m, o, -1, kernel, cv::Point(-1, -1), 0, cv::BORDER_REPLICATE); }, 3);
    const double cvMed3 = bench::MedianMs([&] { cv::medianBlur(m, o, 3); }, 3);
    const double cvMed5 = bench::MedianMs([&] { cv::medianBlur(m, o, 5); }, 3);
    bench::Report("3x3 convolution 24-bit", conv, cvConv);
    bench::Report("3x3 median 24-bit", med3, cvMed3);
    bench::Report("5x5 median 24-bit", med5, cvMed5);
#else
    // Without OpenCV, only our own three median times are printed.
    std::printf("conv %.1f ms, median3 %.1f ms, median5 %.1f ms (no OpenCV)\n", conv, med3, med5);
#endif
}
