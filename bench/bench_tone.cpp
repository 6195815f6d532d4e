// Lookup table, histogram and threshold next to OpenCV on one core, the two
// timed in turns, each timing one call (thread CPU time with
// --cpu-time), in rounds (bench::AlternateRounds: --runs rounds; every
// picture's comparisons in the same rounds). Each line gives each
// side's min / tenth / median time per call (a tenth of the timings are
// faster than tenth) and, in brackets, its fast time (the mean of its
// fastest third), and minor page faults per call; the ratio is that of
// the fast times.
//
// taskset -c N bench_tone [--cpu-time] [--runs N] [--variants] [FOLDER]
//
// Pictures: a 4000 x 3000 photo-like picture made here, and every .jpg,
// .jpeg and .png of FOLDER: real photographs and renders, such as the
// wallpapers of Debian's plasma-workspace-wallpapers, mate-backgrounds and
// ukui-wallpapers (apt-get download PACKAGE; dpkg -x the package; the
// pictures are under usr/share/wallpapers/*/contents/images/ and
// usr/share/backgrounds/). Every picture's histograms in 24 bits and in
// 8-bit grey (both sides' counts compared) and its 24-bit lookup tables,
// one table for all three channels ("lut-24bit") and one of its own for
// each ("lut3-24bit", another path; both sides' bytes compared) are
// timed; the threshold runs on the made picture only. The end of the output is a table of ratios per picture,
// the worst last, and on the last line the worst ratio of all.
// --variants times every way of counting (processing::HistogramWay) and
// the lookup tables' SIMD and plain paths instead, each against OpenCV.
//
// The third line says how this processor counts grainy pictures
// (processing::WayForPicture) and what VELTRANE_HISTOGRAM pins (a name of
// processing::HistogramWayName: every picture counted that way); each
// line of the histogram that ComputeHistogram takes names, in brackets,
// the way its picture was counted.
// OpenCV's counts are floats, exact up to 2^24: a count above that is
// compared as OpenCV rounds it, and the line says so.
//
// OpenCV picks its wider code at run time; the second line says whether it
// may use AVX-512 here. OPENCV_CPU_DISABLE=AVX512-SKX,AVX512-COMMON,AVX512F
// in the environment holds it to AVX2, as VELTRANE_SIMD=avx2 holds ours
// (see bench/README.md).
#include "bench/bench_support.h"
#include "imaging/processing/color_histogram.h"
#include "imaging/processing/image_color.h"
#include "platform/simd_level.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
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

// What a case times.
// Lut24 gives every channel the same table, Lut24Three one of its own
// (another path: the bytes are not all looked up alike).
enum class Work { Histogram24, Histogram8, Lut24, Lut24Three };

// One picture's histogram (24-bit or its grey) or lookup table (24-bit),
// ours and OpenCV's, alive until every round is done.
struct Case {
    std::string name;
    Work work;
    TzalImage* img;
    TzalImageColor color;
    // The histogram counting this case times; Best is what
    // ComputeHistogram takes.
    processing::HistogramWay way = processing::HistogramWay::Best;
    uint32_t sums[3][256] = {};
    int inexact = 0;  // counts over 2^24, where OpenCV's floats round
    uint8_t table[256];
    uint8_t blue[256], green[256];  // Lut24Three's other tables; red is table
    TzalImage lutOut;
#ifdef VELTRANE_HAVE_OPENCV
    cv::Mat flat, counts, lutTable, out;
#endif

    Case(std::string n, TzalImage* image, Work w, bool simd = true) : name(std::move(n)), work(w), img(image) {
        color.SetHasMMX(simd);
        for (int i = 0; i < 256; ++i) {
            table[i] = uint8_t(255 - i);
            green[i] = uint8_t(i * i / 255);
            blue[i] = uint8_t(64 + i / 2);
        }
        if (IsLut()) lutOut.CopyFormat(img);
#ifdef VELTRANE_HAVE_OPENCV
        cv::setNumThreads(1);
        // The interleaved bytes as one channel: one pass over every sample,
        // the same work as ours (which keeps three tables in that one pass).
        const int channels = work == Work::Histogram8 ? 1 : 3;
        flat = cv::Mat(img->Height(), img->Width() * channels, CV_8UC1, img->Bits(), size_t(img->LongWidth()));
        if (work == Work::Lut24Three) {
            // OpenCV's channels in memory order: blue, green, red.
            lutTable = cv::Mat(1, 256, CV_8UC3);
            for (int i = 0; i < 256; ++i) lutTable.at<cv::Vec3b>(i) = cv::Vec3b(blue[i], green[i], table[i]);
        } else {
            lutTable = cv::Mat(1, 256, CV_8UC1, table);
        }
        if (IsLut()) out = cv::Mat(img->Height(), img->Width(), CV_8UC3);
#endif
    }

    bool IsLut() const { return work == Work::Lut24 || work == Work::Lut24Three; }

    std::function<void()> Ours() {
        if (IsLut())
            return [this] {
                color.SetSourceImage(0, img);
                color.SetResultImage(&lutOut);
                if (work == Work::Lut24Three) color.ApplyLUT(table, green, blue);
                else color.ApplyLUT(table, table, table);
            };
        if (way != processing::HistogramWay::Best)
            return [this] {
                std::memset(sums, 0, sizeof sums);
                processing::CountChannels(*img, sums[0], sums[1], sums[2], way);
            };
        return [this] {
            color.SetSourceImage(0, img);
            color.SetResultImage(img);
            color.ComputeHistogram();
        };
    }

    std::function<void()> Reference() {
#ifdef VELTRANE_HAVE_OPENCV
        if (IsLut())
            return [this] {
                cv::Mat colour(img->Height(), img->Width(), CV_8UC3, img->Bits(), size_t(img->LongWidth()));
                cv::LUT(colour, lutTable, out);
            };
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

    // The same counts or bytes from both, or the comparison means nothing.
    bool Agree() {
        bool agree = true;
#ifdef VELTRANE_HAVE_OPENCV
        Ours()();
        Reference()();
        if (IsLut()) {
            for (int32_t y = 0; y < img->Height(); ++y)
                agree &= std::memcmp(out.ptr<uint8_t>(y), lutOut.Bits() + size_t(y) * size_t(lutOut.LongWidth()),
                                     3 * size_t(img->Width())) == 0;
            return agree;
        }
        const bool best = way == processing::HistogramWay::Best;
        const uint32_t* red = best ? color.RedHistogram() : sums[0];
        const uint32_t* green = best ? color.GreenHistogram() : sums[1];
        const uint32_t* blue = best ? color.BlueHistogram() : sums[2];
        inexact = 0;
        for (int i = 0; i < 256; ++i) {
            const uint64_t mine = work == Work::Histogram24 ? uint64_t(red[i]) + green[i] + blue[i] : red[i];
            // A float holds every count up to 2^24; above it OpenCV's count
            // is the nearest float, and only that can be checked.
            const float theirs = counts.at<float>(i);
            if (mine < (uint64_t(1) << 24)) {
                agree &= mine == uint64_t(theirs);
            } else {
                ++inexact;
                agree &= float(mine) == theirs;
            }
        }
#endif
        return agree;
    }

    // What the comparison line adds to the kind: the way a histogram was
    // counted, and whether OpenCV's counts were rounded.
    std::string Notes() const {
        std::string notes;
        if (!IsLut() && way == processing::HistogramWay::Best)
            notes += std::string(" [") + processing::HistogramWayName(processing::ChosenHistogramWay(*img)) + "]";
        if (inexact > 0)
            notes += " (" + std::to_string(inexact) + " over 2^24, compared as floats)";
        return notes;
    }

    std::string Kind() const {
        switch (work) {
        case Work::Histogram24: return "hist-24bit";
        case Work::Histogram8: return "hist-8bit";
        case Work::Lut24: return "lut-24bit";
        case Work::Lut24Three: return "lut3-24bit";
        }
        return {};
    }
};

// Threshold on the made grey picture.
void Threshold(TzalImage& grey) {
    TzalImage thrOut;
    thrOut.CopyFormat(&grey);
    TzalImageColor color;
    auto thr = [&] {
        color.SetSourceImage(0, &grey);
        color.SetResultImage(&thrOut);
        uint16_t level = 128;
        color.Threshold(0, level, 1, 1);
    };
    std::function<void()> cvThr;
#ifdef VELTRANE_HAVE_OPENCV
    cv::Mat mgrey(grey.Height(), grey.Width(), CV_8UC1, grey.Bits(), size_t(grey.LongWidth()));
    cv::Mat outGrey(grey.Height(), grey.Width(), CV_8UC1);
    cvThr = [&] { cv::threshold(mgrey, outGrey, 128, 255, cv::THRESH_BINARY); };
#endif
    std::printf("== photo-like 4000x3000, threshold\n");
    bench::Report("  threshold 8-bit to 8-bit", bench::AlternateRounds(thr, cvThr, g_runs));
}

// The cases of one picture: by default the histograms in 24 bits and in
// grey and the lookup table; with variants every way of counting and both
// lookup-table paths, each against OpenCV.
void AddCases(const std::string& name, TzalImage* rgb, TzalImage* grey, bool variants,
              std::vector<std::unique_ptr<Case>>& cases, std::vector<std::string>& kinds) {
    using processing::HistogramWay;
    auto add = [&](TzalImage* img, Work work, const std::string& kind, HistogramWay way, bool simd) {
        cases.push_back(std::make_unique<Case>(name, img, work, simd));
        cases.back()->way = way;
        kinds.push_back(kind);
    };
    if (!variants) {
        for (Work w : {Work::Histogram24, Work::Histogram8, Work::Lut24, Work::Lut24Three})
            add(w == Work::Histogram8 ? grey : rgb, w, "", HistogramWay::Best, true);
        return;
    }
    for (HistogramWay way : {HistogramWay::Best, HistogramWay::OneTable, HistogramWay::TwoTables, HistogramWay::FourTables,
                             HistogramWay::FourTablesWide, HistogramWay::EightTablesWide, HistogramWay::Pairs}) {
        const std::string wayName = processing::HistogramWayName(way);
        if (way != HistogramWay::Pairs) add(rgb, Work::Histogram24, "24 " + wayName, way, true);
        add(grey, Work::Histogram8, "8 " + wayName, way, true);
    }
    add(rgb, Work::Lut24, "lut simd", HistogramWay::Best, true);
    add(rgb, Work::Lut24, "lut plain", HistogramWay::Best, false);
    add(rgb, Work::Lut24Three, "lut3 simd", HistogramWay::Best, true);
    add(rgb, Work::Lut24Three, "lut3 plain", HistogramWay::Best, false);
}

// How this processor counts grainy pictures, and what the environment
// pins.
void PrintHistogramChoice() {
    using processing::HistogramWayName;
    const bool avx512 = platform::ProcessorSimd() == platform::SimdLevel::Avx512;
    const auto grainy = [avx512](int bits, int64_t pixels, bool scattered) {
        return HistogramWayName(processing::WayForPicture({bits, pixels, false, avx512, scattered}));
    };
    const char* pinned = std::getenv("VELTRANE_HISTOGRAM");
    std::printf("histograms here (processor %s AVX-512): grainy colour %s, grainy 8-bit under 1/8 MP %s, "
                "grainy 8-bit 1/8 to 1 MP %s (pairs scattered as in noise %s), 1 to 4 MP %s (%s); VELTRANE_HISTOGRAM %s\n",
                avx512 ? "with" : "without", grainy(24, 1 << 20, false), grainy(8, 1 << 16, false),
                grainy(8, 1 << 18, false), grainy(8, 1 << 18, true), grainy(8, 1 << 21, false), grainy(8, 1 << 21, true),
                !pinned ? "unset"
                : processing::PinnedHistogramWay() == processing::HistogramWay::Best
                    ? "not a way, ignored"
                    : HistogramWayName(processing::PinnedHistogramWay()));
}

}  // namespace

int main(int argc, char** argv) {
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    bench::PrintProcessor();
    g_runs = bench::ReadTimingOptions(argc, argv, g_runs);
    bool variants = false;
    for (int i = 1; i < argc; ++i) variants = variants || std::string(argv[i]) == "--variants";
#ifdef VELTRANE_HAVE_OPENCV
    std::printf("OpenCV may use AVX-512: %s\n", cv::checkHardwareSupport(CV_CPU_AVX512_SKX) ? "yes" : "no");
    cv::setNumThreads(1);
#endif
    PrintHistogramChoice();
    auto grey = bench::PhotoLike(4000, 3000, 8);
    if (!variants) Threshold(*grey);

    // Every picture stays in memory, with its grey, until the rounds are done.
    std::vector<bench::NamedPicture> pictures;
    pictures.push_back({"photo-like 4000x3000", bench::PhotoLike(4000, 3000, 24)});
    for (bench::NamedPicture& p : bench::ReadPictures(bench::FolderArgument(argc, argv)))
        pictures.push_back(std::move(p));
    std::vector<std::unique_ptr<TzalImage>> greys;
    std::vector<std::unique_ptr<Case>> cases;
    std::vector<std::string> kinds;
    for (bench::NamedPicture& p : pictures) {
        if (variants) {
            const TzalImage& img = *p.image;
            const int step = img.BitCount() / 8;
            uint64_t same = 0, all = 0;
            for (int32_t y = 0; y < img.Height(); ++y)
                for (int32_t i = step; i < img.Width() * step; ++i) {
                    same += img.ScanLine(y)[i] == img.ScanLine(y)[i - step];
                    ++all;
                }
            std::printf("%s: %.3f of the samples repeat the pixel before\n", p.name.c_str(), double(same) / double(all));
        }
        greys.push_back(bench::GreyOf(*p.image));
        AddCases(p.name, p.image.get(), greys.back().get(), variants, cases, kinds);
    }
    std::vector<bench::Sides> sides;
    std::vector<bool> agree;
    for (const auto& c : cases) {
        sides.push_back({c->Ours(), c->Reference()});
        agree.push_back(c->Agree());
    }
    const std::vector<bench::Comparison> results = bench::AlternateRounds(sides, g_runs);
    bench::RatioTable ratios;
    std::string last;
    for (size_t i = 0; i < results.size(); ++i) {
        const Case& c = *cases[i];
        if (c.name != last) std::printf("== %s\n", c.name.c_str());
        last = c.name;
        const std::string kind = kinds[i].empty() ? c.Kind() : kinds[i];
        bench::Report("  " + kind + c.Notes() + (agree[i] ? "" : " (RESULTS DIFFER)"), results[i]);
        if (results[i].ratio > 0) ratios.Add(c.name, kind, results[i].ratio);
    }
    ratios.Print("OpenCV");
}
