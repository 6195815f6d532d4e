// Lookup table, histogram and threshold on a 4000 x 3000 image, next to
// OpenCV on one core, the two run in turns. Run it pinned to one core
// (taskset -c 2 bench_tone [--cpu-time] [--runs N]); --cpu-time measures
// the thread's CPU time instead of wall-clock time.
#include "bench/bench_support.h"
#include "imaging/processing/image_color.h"

#include <cstdio>
#include <functional>

#ifdef VELTRANE_HAVE_OPENCV
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#endif

int main(int argc, char** argv) {
    const int runs = bench::ReadTimingOptions(argc, argv, 7);
    auto rgb = bench::PhotoLike(4000, 3000, 24);
    auto grey = bench::PhotoLike(4000, 3000, 8);
    uint8_t table[256];
    for (int i = 0; i < 256; ++i) table[i] = uint8_t(255 - i);

    TzalImage lutOut, thrOut;
    lutOut.CopyFormat(rgb.get());
    thrOut.CopyFormat(grey.get());
    TzalImageColor color;
    auto lut = [&] {
        color.SetSourceImage(0, rgb.get());
        color.SetResultImage(&lutOut);
        color.ApplyLUT(table, table, table);
    };
    auto hist = [&] {
        color.SetSourceImage(0, rgb.get());
        color.SetResultImage(rgb.get());
        color.ComputeHistogram();
    };
    auto thr = [&] {
        color.SetSourceImage(0, grey.get());
        color.SetResultImage(&thrOut);
        uint16_t level = 128;
        color.Threshold(0, level, 1, 1);
    };
    std::function<void()> cvLut, cvHist, cvThr;
#ifdef VELTRANE_HAVE_OPENCV
    cv::setNumThreads(1);
    cv::Mat mrgb(3000, 4000, CV_8UC3, rgb->Bits(), size_t(rgb->LongWidth()));
    cv::Mat mgrey(3000, 4000, CV_8UC1, grey->Bits(), size_t(grey->LongWidth()));
    // The interleaved bytes as one channel: one pass over every sample, the
    // same work as ours (which keeps three tables in that one pass).
    cv::Mat flat(3000, 4000 * 3, CV_8UC1, rgb->Bits(), size_t(rgb->LongWidth()));
    cv::Mat lutTable(1, 256, CV_8UC1, table), out(3000, 4000, CV_8UC3), outGrey(3000, 4000, CV_8UC1), hist1;
    cvLut = [&] { cv::LUT(mrgb, lutTable, out); };
    cvHist = [&] {
        const int channel[] = {0};
        const int size[] = {256};
        float range[] = {0, 256};
        const float* ranges[] = {range};
        cv::calcHist(&flat, 1, channel, cv::Mat(), hist1, 1, size, ranges);
    };
    cvThr = [&] { cv::threshold(mgrey, outGrey, 128, 255, cv::THRESH_BINARY); };
#endif
    auto [lutT, cvLutT] = bench::Alternate(lut, cvLut, runs);
    auto [histT, cvHistT] = bench::Alternate(hist, cvHist, runs);
    auto [thrT, cvThrT] = bench::Alternate(thr, cvThr, runs);
    bench::Report("LUT 24-bit", lutT, cvLutT);
    bench::Report("histogram 24-bit (one pass each)", histT, cvHistT);
    bench::Report("threshold 8-bit to 8-bit", thrT, cvThrT);
}
