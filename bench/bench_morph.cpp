// 3 x 3 dilation and erosion of two-valued 8-bit images next to OpenCV on
// one core, the two timed in turns, each timing a batch of calls (thread
// CPU time with --cpu-time); the ratio is the median of the ratios of
// neighbouring timings.
//
// taskset -c N bench_morph [--cpu-time] [--runs N] [FOLDER]
//
// Pictures: a 4000 x 3000 photo-like picture made here (which also shows
// repeated passes and a coefficient), and every .jpg and .png of FOLDER:
// real photographs and renders, such as the wallpapers of Debian's
// plasma-workspace-wallpapers, mate-backgrounds and ukui-wallpapers
// (apt-get download PACKAGE; dpkg -x the package; the pictures are under
// usr/share/wallpapers/*/contents/images/ and usr/share/backgrounds/).
// Each is made grey and thresholded at its median grey level, so that
// objects and background take about half of it each. OpenCV writes into
// memory from the same large-block allocator as our sections, and both
// results are compared. The end of the output is a table of ratios per
// picture, and on the last line the worst ratio of all.
#include "bench/bench_support.h"
#include "imaging/processing/image_morph.h"
#include "platform/large_memory.h"

#include <cstdio>
#include <cstring>
#include <functional>

#ifdef VELTRANE_HAVE_OPENCV
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#endif

namespace {

int g_runs = 41;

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

// Dilation and erosion of one picture, ours against OpenCV; extra adds
// repeated passes and a coefficient.
void Compare(const std::string& name, TzalImage& src, bench::RatioTable& table, bool extra) {
    const int32_t w = src.Width(), h = src.Height();
    TzalImage out;
    out.CopyFormat(&src);
    TzalImageMorph morph;
    auto ours = [&](bool erode, uint16_t passes) {
        return [&, erode, passes] {
            morph.SetSourceImage(0, &src);
            morph.SetResultImage(&out);
            if (erode) morph.Erode(passes);
            else morph.Dilate(passes);
        };
    };
    std::function<void()> none;
#ifdef VELTRANE_HAVE_OPENCV
    cv::setNumThreads(1);
    // Both read the same section; OpenCV's result, made once as ours is,
    // lies in large pages as ours does.
    std::unique_ptr<void, void (*)(void*)> block(platform::AllocateLarge(size_t(w) * size_t(h)), platform::FreeLarge);
    cv::Mat m(h, w, CV_8UC1, src.Bits(), size_t(src.LongWidth()));
    cv::Mat o(h, w, CV_8UC1, block.get());
    auto cvRun = [&](bool erode, int passes) -> std::function<void()> {
        return [&, erode, passes] {
            if (erode) cv::erode(m, o, cv::Mat(), cv::Point(-1, -1), passes);
            else cv::dilate(m, o, cv::Mat(), cv::Point(-1, -1), passes);
        };
    };
    // The same pixels from both, or the comparison means nothing.
    auto agree = [&] {
        for (int32_t r = 0; r < h; ++r)
            if (std::memcmp(o.ptr<uint8_t>(r), out.Bits() + size_t(r) * size_t(out.LongWidth()), size_t(w)) != 0)
                return false;
        return true;
    };
#else
    auto cvRun = [&](bool, int) { return none; };
    auto agree = [] { return true; };
#endif
    std::printf("== %s\n", name.c_str());
    morph.SetCoefficient(0, 0);
    morph.SetCoefficient(1, 0);
    for (bool erode : {false, true}) {
        const bench::Comparison c = bench::AlternateBatched(ours(erode, 1), cvRun(erode, 1), g_runs);
        const char* what = erode ? "erode" : "dilate";
        bench::Report(std::string("  3x3 ") + what + (agree() ? "" : " (RESULTS DIFFER)"), c);
        if (c.ratio > 0) table.Add(name, what, c.ratio);
    }
    if (!extra) return;
    bench::Report("  3x3 dilate x3", bench::AlternateBatched(ours(false, 3), cvRun(false, 3), g_runs));
    // Ten passes show whether the cost grows with the window.
    bench::Report("  3x3 dilate x10", bench::AlternateBatched(ours(false, 10), cvRun(false, 10), g_runs));
    morph.SetCoefficient(0, 2);
    morph.SetCoefficient(1, 2);
    bench::Report("  3x3 dilate coefficient 2 (vs plain)", bench::AlternateBatched(ours(false, 1), cvRun(false, 1), g_runs));
}

}  // namespace

int main(int argc, char** argv) {
    g_runs = bench::ReadTimingOptions(argc, argv, g_runs);
    bench::RatioTable table;
    {
        auto made = bench::PhotoLike(4000, 3000, 8);
        Threshold(*made);
        Compare("photo-like 4000x3000", *made, table, true);
    }
    for (const bench::NamedPicture& p : bench::ReadPictures(bench::FolderArgument(argc, argv))) {
        auto grey = bench::GreyOf(*p.image);
        Threshold(*grey);
        Compare(p.name, *grey, table, false);
    }
    table.Print("OpenCV");
}
