// Lookup table, histogram and threshold on a 4000 x 3000 image, next to
// OpenCV on one core.
#include "bench/bench_support.h"
#include "imaging/processing/image_color.h"

#include <cstdio>

#ifdef VELTRANE_HAVE_OPENCV
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#endif

int main() {
    auto rgb = bench::PhotoLike(4000, 3000, 24);
    auto grey = bench::PhotoLike(4000, 3000, 8);
    uint8_t table[256];
    for (int i = 0; i < 256; ++i) table[i] = uint8_t(255 - i);

    TzalImage lutOut, thrOut;
    lutOut.CopyFormat(rgb.get());
    thrOut.CopyFormat(grey.get());
    TzalImageColor color;
    const double lut = bench::MedianMs([&] {
        color.SetSourceImage(0, rgb.get());
        color.SetResultImage(&lutOut);
        color.ApplyLUT(table, table, table);
    });
    const double hist = bench::MedianMs([&] {
        color.SetSourceImage(0, rgb.get());
        color.SetResultImage(rgb.get());
        color.ComputeHistogram();
    });
    const double thr = bench::MedianMs([&] {
        color.SetSourceImage(0, grey.get());
        color.SetResultImage(&thrOut);
        uint16_t level = 128;
        color.Threshold(0, level, 1, 1);
    });
#ifdef VELTRANE_HAVE_OPENCV
    cv::setNumThreads(1);
    cv::Mat mrgb(3000, 4000, CV_8UC3, rgb->Bits(), size_t(rgb->LongWidth()));
    cv::Mat mgrey(3000, 4000, CV_8UC1, grey->Bits(), size_t(grey->LongWidth()));
    cv::Mat lutTable(1, 256, CV_8UC1, table), out, hist3;
    const double cvLut = bench::MedianMs([&] { cv::LUT(mrgb, lutTable, out); });
    const double cvHist = bench::MedianMs([&] {
        const int channels[] = {0};
        const int size[] = {256};
        float range[] = {0, 256};
        const float* ranges[] = {range};
        for (int c = 0; c < 3; ++c) {
            const int ch[] = {c};
            cv::calcHist(&mrgb, 1, ch, cv::Mat(), hist3, 1, size, ranges);
        }
        (void)channels;
    });
    const double cvThr = bench::MedianMs([&] { cv::threshold(mgrey, out, 128, 255, cv::THRESH_BINARY); });
    bench::Report("LUT 24-bit", lut, cvLut);
    bench::Report("histogram 24-bit", hist, cvHist);
    bench::Report("threshold 8-bit to 8-bit", thr, cvThr);
#else
    std::printf("LUT %.2f ms, histogram %.2f ms, threshold %.2f ms (no OpenCV)\n", lut, hist, thr);
#endif
}
