// Lookup table, histogram and threshold next to OpenCV on one core, the two
// timed in turns, each timing one call (thread CPU time with
// --cpu-time), in rounds (bench::AlternateRounds: --runs rounds; the
// histograms of all pictures in the same rounds). Each line gives each
// side's min / tenth / median time per call (a tenth of the timings are
// faster than tenth) and, in brackets, its fast time (the mean of its
// fastest third), and minor page faults per call; the ratio is that of
// the fast times.
//
// taskset -c N bench_tone [--cpu-time] [--runs N] [FOLDER]
//
// Pictures: a 4000 x 3000 photo-like picture made here, and every .jpg, .jpeg
// and .png of FOLDER: real photographs and renders, such as the wallpapers of
// Debian's plasma-workspace-wallpapers, mate-backgrounds and ukui-wallpapers
// (apt-get download PACKAGE; dpkg -x the package; the pictures are under
// usr/share/wallpapers/*/contents/images/ and usr/share/backgrounds/).
// The histograms are taken of every picture in 24 bits and in 8-bit grey,
// and both sides' counts are compared; the lookup table and the threshold
// run on the made picture only. The end of the output is a table of
// histogram ratios per picture, and on the last line the worst ratio of all.
//
// OpenCV picks its wider code at run time; the first line says whether it
// may use AVX-512 here. OPENCV_CPU_DISABLE=AVX512-SKX,AVX512-COMMON,AVX512F
// in the environment holds it to AVX2, as on a processor without AVX-512
// (it warns of any name it does not know and leaves that feature on).
#include "bench/bench_support.h"
#include "imaging/processing/image_color.h"

#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#ifdef VELTRANE_HAVE_OPENCV
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#endif

namespace {

int g_runs = 101;

// The histogram of one picture, 24-bit or its grey, ours and OpenCV's,
// alive until every round is done.
struct Case {
    std::string name;
    bool colour;
    TzalImage* img;
    TzalImageColor color;
#ifdef VELTRANE_HAVE_OPENCV
    cv::Mat flat, counts;
#endif

    Case(std::string n, TzalImage* image, bool isColour) : name(std::move(n)), colour(isColour), img(image) {
#ifdef VELTRANE_HAVE_OPENCV
        cv::setNumThreads(1);
        // The interleaved bytes as one channel: one pass over every sample,
        // the same work as ours (which keeps three tables in that one pass).
        flat = cv::Mat(img->Height(), img->Width() * (colour ? 3 : 1), CV_8UC1, img->Bits(), size_t(img->LongWidth()));
#endif
    }

    std::function<void()> Ours() {
        return [this] {
            color.SetSourceImage(0, img);
            color.SetResultImage(img);
            color.ComputeHistogram();
        };
    }

    std::function<void()> Reference() {
#ifdef VELTRANE_HAVE_OPENCV
        return [this] {
            const int channel[] = {0};
            const int size[] = {256};
            float range[] = {0, 256};
            const float* ranges[] = {range};
            cv::calcHist(&flat, 1, channel, cv::Mat(), counts, 1, size, ranges);
        };
#else
        return {};
#endif
    }

    // The same counts from both, or the comparison means nothing.
    bool Agree() {
        bool agree = true;
#ifdef VELTRANE_HAVE_OPENCV
        Ours()();
        Reference()();
        for (int i = 0; i < 256; ++i) {
            const uint64_t mine = colour ? uint64_t(color.RedHistogram()[i]) + color.GreenHistogram()[i] +
                                               color.BlueHistogram()[i]
                                         : color.RedHistogram()[i];
            agree &= mine == uint64_t(counts.at<float>(i));
        }
#endif
        return agree;
    }
};

}  // namespace

int main(int argc, char** argv) {
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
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
    std::printf("OpenCV may use AVX-512: %s\n", cv::checkHardwareSupport(CV_CPU_AVX512_SKX) ? "yes" : "no");
    cv::setNumThreads(1);
    cv::Mat mrgb(3000, 4000, CV_8UC3, rgb->Bits(), size_t(rgb->LongWidth()));
    cv::Mat mgrey(3000, 4000, CV_8UC1, grey->Bits(), size_t(grey->LongWidth()));
    cv::Mat lutTable(1, 256, CV_8UC1, table), out(3000, 4000, CV_8UC3), outGrey(3000, 4000, CV_8UC1);
    cvLut = [&] { cv::LUT(mrgb, lutTable, out); };
    cvThr = [&] { cv::threshold(mgrey, outGrey, 128, 255, cv::THRESH_BINARY); };
#endif
    std::printf("== photo-like 4000x3000, lookup table and threshold\n");
    bench::Report("  LUT 24-bit", bench::AlternateRounds(lut, cvLut, g_runs));
    bench::Report("  threshold 8-bit to 8-bit", bench::AlternateRounds(thr, cvThr, g_runs));

    // Every picture stays in memory, with its grey, until the rounds are done.
    std::vector<bench::NamedPicture> pictures;
    pictures.push_back({"photo-like 4000x3000", std::move(rgb)});
    for (bench::NamedPicture& p : bench::ReadPictures(bench::FolderArgument(argc, argv)))
        pictures.push_back(std::move(p));
    std::vector<std::unique_ptr<TzalImage>> greys;
    std::vector<std::unique_ptr<Case>> cases;
    for (bench::NamedPicture& p : pictures) {
        greys.push_back(bench::GreyOf(*p.image));
        cases.push_back(std::make_unique<Case>(p.name, p.image.get(), true));
        cases.push_back(std::make_unique<Case>(p.name, greys.back().get(), false));
    }
    std::vector<bench::Sides> sides;
    std::vector<bool> agree;
    for (const auto& c : cases) {
        sides.push_back({c->Ours(), c->Reference()});
        agree.push_back(c->Agree());
    }
    const std::vector<bench::Comparison> results = bench::AlternateRounds(sides, g_runs);
    bench::RatioTable ratios;
    for (size_t i = 0; i < results.size(); ++i) {
        const Case& c = *cases[i];
        if (c.colour) std::printf("== %s\n", c.name.c_str());
        bench::Report(std::string("  histogram ") + (c.colour ? "24-bit" : "8-bit grey") +
                          (agree[i] ? "" : " (COUNTS DIFFER)"),
                      results[i]);
        if (results[i].ratio > 0) ratios.Add(c.name, c.colour ? "hist-24bit" : "hist-8bit", results[i].ratio);
    }
    ratios.Print("OpenCV");
}
