// 3 x 3 dilation and erosion of two-valued 8-bit images next to OpenCV on
// one core, the two timed in turns, each timing one call (thread
// CPU time with --cpu-time), in rounds over all pictures (bench::
// AlternateRounds: --runs rounds). Each line gives each side's min /
// tenth / median time per call (a tenth of the timings are faster than
// tenth) and, in brackets, its fast time (the mean of its fastest third),
// and minor page faults per call; the ratio is that of the fast times.
//
// taskset -c N bench_morph [--cpu-time] [--runs N] [--variants] [FOLDER]
//
// Pictures: a 4000 x 3000 photo-like picture made here (which also shows
// repeated passes and a coefficient), and every .jpg, .jpeg and .png of FOLDER:
// real photographs and renders, such as the wallpapers of Debian's
// plasma-workspace-wallpapers, mate-backgrounds and ukui-wallpapers
// (apt-get download PACKAGE; dpkg -x the package; the pictures are under
// usr/share/wallpapers/*/contents/images/ and usr/share/backgrounds/).
// Each is made grey and thresholded at its median grey level, so that
// objects and background take about half of it each. OpenCV writes into
// memory from the same large-block allocator as our sections, and both
// results are compared. The end of the output is a table of ratios per
// picture, the worst last, and on the last line the worst ratio of all.
// --variants times the plain path beside the SIMD one (and leaves out the
// repeated passes). --passes adds the repeated passes and the coefficient
// to every picture's row of the table: dilate x2, x3, x4 and x10 against OpenCV's
// iterations, and passes under coefficient 2 (a count of neighbours,
// which OpenCV has no equal of), once, three and ten times, and under
// coefficients 2 and 1 in turn, three and ten times, against as many of
// OpenCV's plain passes.
//
// VELTRANE_SIMD=sse2 holds ours to the plain path; OPENCV_CPU_DISABLE=SSE3,
// SSSE3,SSE4.1,SSE4.2,POPCNT,AVX,FP16,FMA3,AVX2 (OpenCV's own
// variable) holds OpenCV to SSE2, for the comparison a processor without
// AVX2 sees.
#include "bench/bench_support.h"
#include "imaging/processing/image_morph.h"
#include "platform/large_memory.h"

#include <cstdio>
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

// A picture takes a third of a millisecond: with fewer rounds a rerun
// moved a few of 60 pictures' ratios by more than 5 %.
int g_runs = 301;

// 0 below the median grey level, 255 from it on.
void Threshold(TzalImage& grey) {
    const int32_t w = grey.Width(), h = grey.Height();
    uint64_t counts[256] = {};
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) ++counts[grey.ScanLine(y)[x]];
    const uint64_t half = uint64_t(w) * uint64_t(h) / 2;
    int level = 0;
    for (uint64_t below = 0; level < 255 && below + counts[level] <= half; ++level) below += counts[level];
    for (int32_t y = 0; y < h; ++y) {
        uint8_t* row = grey.ScanLine(y);
        for (int32_t x = 0; x < w; ++x) row[x] = row[x] >= level ? 255 : 0;
    }
}

// One picture with both sides' results, alive until every round is done.
struct Case {
    std::string name;
    std::unique_ptr<TzalImage> src;
    TzalImage out;
    TzalImageMorph morph;
    TzalImageMorph plain;     // the plain path, for --variants
    TzalImageMorph counting;  // coefficient 2, for --passes
    TzalImageMorph alternating;  // coefficients 2 and 1 in turn, for --passes
    std::unique_ptr<void, void (*)(void*)> block{nullptr, platform::FreeLarge};
#ifdef VELTRANE_HAVE_OPENCV
    cv::Mat m, o;
#endif

    Case(std::string n, std::unique_ptr<TzalImage> picture) : name(std::move(n)), src(std::move(picture)) {
        out.CopyFormat(src.get());
        plain.SetHasMMX(false);
        for (TzalImageMorph* m : {&morph, &plain}) {
            m->SetCoefficient(0, 0);
            m->SetCoefficient(1, 0);
        }
        counting.SetCoefficient(0, 2);
        counting.SetCoefficient(1, 2);
        alternating.SetCoefficient(0, 2);
        alternating.SetCoefficient(1, 1);
#ifdef VELTRANE_HAVE_OPENCV
        cv::setNumThreads(1);
        // Both read the same section; OpenCV's result, made once as ours is,
        // lies in large pages as ours does.
        const int32_t w = src->Width(), h = src->Height();
        block.reset(platform::AllocateLarge(size_t(w) * size_t(h)));
        m = cv::Mat(h, w, CV_8UC1, src->Bits(), size_t(src->LongWidth()));
        o = cv::Mat(h, w, CV_8UC1, block.get());
#endif
    }

    std::function<void()> Ours(bool erode, uint16_t passes, bool simd = true) {
        return Run(simd ? morph : plain, erode, passes);
    }

    std::function<void()> Run(TzalImageMorph& m, bool erode, uint16_t passes) {
        return [this, &m, erode, passes] {
            m.SetSourceImage(0, src.get());
            m.SetResultImage(&out);
            if (erode) m.Erode(passes);
            else m.Dilate(passes);
        };
    }

    std::function<void()> Reference(bool erode, int passes) {
#ifdef VELTRANE_HAVE_OPENCV
        return [this, erode, passes] {
            if (erode) cv::erode(m, o, cv::Mat(), cv::Point(-1, -1), passes);
            else cv::dilate(m, o, cv::Mat(), cv::Point(-1, -1), passes);
        };
#else
        (void)erode;
        (void)passes;
        return {};
#endif
    }

    // The same pixels from both, or the comparison means nothing.
    bool Agree(bool erode, bool simd) {
#ifdef VELTRANE_HAVE_OPENCV
        Ours(erode, 1, simd)();
        Reference(erode, 1)();
        for (int32_t r = 0; r < src->Height(); ++r)
            if (std::memcmp(o.ptr<uint8_t>(r), out.Bits() + size_t(r) * size_t(out.LongWidth()), size_t(src->Width())) != 0)
                return false;
#else
        (void)erode;
        (void)simd;
#endif
        return true;
    }
};

// Repeated passes and a coefficient, on the made picture.
void Extras(Case& c) {
    std::printf("== %s, more passes\n", c.name.c_str());
    bench::Report("  3x3 dilate x3", bench::AlternateRounds(c.Ours(false, 3), c.Reference(false, 3), g_runs));
    // Ten passes show whether the cost grows with the window.
    bench::Report("  3x3 dilate x10", bench::AlternateRounds(c.Ours(false, 10), c.Reference(false, 10), g_runs));
    bench::Report("  3x3 dilate coefficient 2 (vs plain)",
                  bench::AlternateRounds(c.Run(c.counting, false, 1), c.Reference(false, 1), g_runs));
}

}  // namespace

int main(int argc, char** argv) {
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    bench::PrintProcessor();
    g_runs = bench::ReadTimingOptions(argc, argv, g_runs);
    bool variants = false, passes = false;
    for (int i = 1; i < argc; ++i) {
        variants = variants || std::string(argv[i]) == "--variants";
        passes = passes || std::string(argv[i]) == "--passes";
    }
#ifdef VELTRANE_HAVE_OPENCV
    std::printf("OpenCV may use AVX-512: %s\n", cv::checkHardwareSupport(CV_CPU_AVX512_SKX) ? "yes" : "no");
#endif
    std::printf("ours / OpenCV, %d rounds, %s time\n", g_runs, bench::ThreadCpuTime() ? "thread CPU" : "wall-clock");
    std::vector<std::unique_ptr<Case>> cases;
    {
        auto made = bench::PhotoLike(4000, 3000, 8);
        Threshold(*made);
        cases.push_back(std::make_unique<Case>("photo-like 4000x3000", std::move(made)));
        if (!variants && !passes) Extras(*cases.back());
    }
    for (bench::NamedPicture& p : bench::ReadPictures(bench::FolderArgument(argc, argv))) {
        auto grey = bench::GreyOf(*p.image);
        p.image.reset();
        Threshold(*grey);
        cases.push_back(std::make_unique<Case>(p.name, std::move(grey)));
    }
    // With --variants the plain path runs beside the SIMD one.
    std::vector<bench::Sides> sides;
    std::vector<std::string> labels, kinds;
    std::vector<Case*> of;
    for (const auto& c : cases)
        for (bool erode : {false, true})
            for (bool simd : {true, false}) {
                if (!simd && !variants) continue;
                sides.push_back({c->Ours(erode, 1, simd), c->Reference(erode, 1)});
                const std::string kind = std::string(erode ? "erode" : "dilate") + (variants ? simd ? " simd" : " plain" : "");
                labels.push_back(kind + (c->Agree(erode, simd) ? "" : " (RESULTS DIFFER)"));
                kinds.push_back(kind);
                of.push_back(c.get());
            }
    if (passes)
        for (const auto& c : cases) {
            sides.push_back({c->Ours(false, 2), c->Reference(false, 2)});
            sides.push_back({c->Ours(false, 3), c->Reference(false, 3)});
            sides.push_back({c->Ours(false, 4), c->Reference(false, 4)});
            sides.push_back({c->Ours(false, 10), c->Reference(false, 10)});
            sides.push_back({c->Run(c->counting, false, 1), c->Reference(false, 1)});
            sides.push_back({c->Run(c->counting, false, 3), c->Reference(false, 3)});
            sides.push_back({c->Run(c->counting, false, 10), c->Reference(false, 10)});
            sides.push_back({c->Run(c->alternating, false, 3), c->Reference(false, 3)});
            sides.push_back({c->Run(c->alternating, false, 10), c->Reference(false, 10)});
            for (const char* kind : {"dilate x2", "dilate x3", "dilate x4", "dilate x10", "coef 2", "coef 2 x3", "coef 2 x10", "coef 2/1 x3",
                                     "coef 2/1 x10"}) {
                labels.push_back(kind);
                kinds.push_back(kind);
                of.push_back(c.get());
            }
        }
    const std::vector<bench::Comparison> results = bench::AlternateRounds(sides, g_runs);
    bench::RatioTable table;
    for (size_t i = 0; i < results.size(); ++i) {
        if (i == 0 || of[i] != of[i - 1]) std::printf("== %s\n", of[i]->name.c_str());
        bench::Report("  3x3 " + labels[i], results[i]);
        if (results[i].ratio > 0) table.Add(of[i]->name, kinds[i], results[i].ratio);
    }
    table.Print("OpenCV");
}
