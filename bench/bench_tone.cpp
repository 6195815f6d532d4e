// Lookup table, histogram and threshold next to OpenCV on one core, the two
// timed in turns, each timing a batch of calls (thread CPU time with
// --cpu-time); the ratio is the median of the ratios of neighbouring
// timings.
//
// taskset -c N bench_tone [--cpu-time] [--runs N] [FOLDER]
//
// Pictures: a 4000 x 3000 photo-like picture made here, and every .jpg and
// .png of FOLDER: real photographs and renders, such as the wallpapers of
// Debian's plasma-workspace-wallpapers, mate-backgrounds and ukui-wallpapers
// (apt-get download PACKAGE; dpkg -x the package; the pictures are under
// usr/share/wallpapers/*/contents/images/ and usr/share/backgrounds/).
// The histograms are taken of every picture in 24 bits and in 8-bit grey,
// and both sides' counts are compared; the lookup table and the threshold
// run on the made picture only. The end of the output is a table of
// histogram ratios per picture, and on the last line the worst ratio of all.
#include "bench/bench_support.h"
#include "imaging/processing/image_color.h"

#include <cstdio>
#include <functional>

#ifdef VELTRANE_HAVE_OPENCV
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#endif

namespace {

int g_runs = 41;

// The histogram of a 24-bit picture and of its grey, ours against OpenCV.
void Histograms(const std::string& name, TzalImage& rgb, bench::RatioTable& table) {
    std::printf("== %s\n", name.c_str());
    auto grey = bench::GreyOf(rgb);
    for (TzalImage* img : {&rgb, grey.get()}) {
        const bool colour = img == &rgb;
        const int32_t w = img->Width(), h = img->Height();
        TzalImageColor color;
        auto ours = [&] {
            color.SetSourceImage(0, img);
            color.SetResultImage(img);
            color.ComputeHistogram();
        };
        std::function<void()> reference;
        bool agree = true;
#ifdef VELTRANE_HAVE_OPENCV
        cv::setNumThreads(1);
        // The interleaved bytes as one channel: one pass over every sample,
        // the same work as ours (which keeps three tables in that one pass).
        cv::Mat flat(h, w * (colour ? 3 : 1), CV_8UC1, img->Bits(), size_t(img->LongWidth()));
        cv::Mat counts;
        reference = [&] {
            const int channel[] = {0};
            const int size[] = {256};
            float range[] = {0, 256};
            const float* ranges[] = {range};
            cv::calcHist(&flat, 1, channel, cv::Mat(), counts, 1, size, ranges);
        };
        ours();
        reference();
        for (int i = 0; i < 256; ++i) {
            const uint64_t mine = colour ? uint64_t(color.RedHistogram()[i]) + color.GreenHistogram()[i] +
                                               color.BlueHistogram()[i]
                                         : color.RedHistogram()[i];
            agree &= mine == uint64_t(counts.at<float>(i));
        }
#endif
        const bench::Comparison c = bench::AlternateBatched(ours, reference, g_runs);
        const char* what = colour ? "hist-24bit" : "hist-8bit";
        bench::Report(std::string("  histogram ") + (colour ? "24-bit" : "8-bit grey") +
                          (agree ? "" : " (COUNTS DIFFER)"),
                      c);
        if (c.ratio > 0) table.Add(name, what, c.ratio);
    }
}

}  // namespace

int main(int argc, char** argv) {
    g_runs = bench::ReadTimingOptions(argc, argv, g_runs);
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
    auto thr = [&] {
        color.SetSourceImage(0, grey.get());
        color.SetResultImage(&thrOut);
        uint16_t level = 128;
        color.Threshold(0, level, 1, 1);
    };
    std::function<void()> cvLut, cvThr;
#ifdef VELTRANE_HAVE_OPENCV
    cv::setNumThreads(1);
    cv::Mat mrgb(3000, 4000, CV_8UC3, rgb->Bits(), size_t(rgb->LongWidth()));
    cv::Mat mgrey(3000, 4000, CV_8UC1, grey->Bits(), size_t(grey->LongWidth()));
    cv::Mat lutTable(1, 256, CV_8UC1, table), out(3000, 4000, CV_8UC3), outGrey(3000, 4000, CV_8UC1);
    cvLut = [&] { cv::LUT(mrgb, lutTable, out); };
    cvThr = [&] { cv::threshold(mgrey, outGrey, 128, 255, cv::THRESH_BINARY); };
#endif
    std::printf("== photo-like 4000x3000, lookup table and threshold\n");
    bench::Report("  LUT 24-bit", bench::AlternateBatched(lut, cvLut, g_runs));
    bench::Report("  threshold 8-bit to 8-bit", bench::AlternateBatched(thr, cvThr, g_runs));

    bench::RatioTable ratios;
    Histograms("photo-like 4000x3000", *rgb, ratios);
    for (const bench::NamedPicture& p : bench::ReadPictures(bench::FolderArgument(argc, argv)))
        Histograms(p.name, *p.image, ratios);
    ratios.Print("OpenCV");
}
