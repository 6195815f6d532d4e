// Colour component benchmarks on a 4000 x 3000 picture: median-cut
// quantisation to 256 colours against ImageMagick's "-colors 256", and Bayer
// demosaicing against OpenCV, both measured in this run, on one core.
//
//   bench_color [--cpu-time] [--runs N] [--no-reference] [--bayer] [--variants] [FOLDER]
// --cpu-time measures the thread's CPU time where ours and the reference
// run in turns in this process (Bayer); ImageMagick runs as a child process
// and is timed by the wall clock. --bayer leaves out the quantisation.
//
// Bayer pictures: the made one, and every .jpg, .jpeg and .png of FOLDER: real
// photographs and renders, such as the wallpapers of Debian's
// plasma-workspace-wallpapers, mate-backgrounds and ukui-wallpapers
// (apt-get download PACKAGE; dpkg -x the package; the pictures are under
// usr/share/wallpapers/*/contents/images/ and usr/share/backgrounds/),
// each mosaiced to the pattern with red at its top left. Ours and OpenCV
// are timed in turns, each timing one call, in rounds over all
// pictures (bench::AlternateRounds: --runs rounds). Each line gives each
// side's min / tenth / median time per call (a tenth of the timings are
// faster than tenth) and, in brackets, its fast time (the mean of its
// fastest third), and minor page faults per call; the ratio is that of
// the fast times. OpenCV reads and writes memory from the same
// large-block allocator as our sections, in blocks of the same sizes. The
// end of the output is a table of ratios per picture, the worst last, and
// on the last line the worst ratio of all. --variants times the plain
// Bayer path beside the SIMD one.
#include "bench/bench_support.h"
#include "imaging/model/image.h"
#include "imaging/processing/image_color.h"
#include "platform/large_memory.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#ifdef VELTRANE_HAVE_OPENCV
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#endif

#include <unistd.h>

// Timing helpers: medians of repeated runs, the test picture, the tool.
namespace colorbench {

inline double Seconds(const std::function<void()>& work) {
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Median of runs timings; setup runs before each timing, outside it.
inline double Median(int runs, const std::function<void()>& work,
                     const std::function<void()>& setup = [] {}) {
    std::vector<double> t;
    for (int i = 0; i < runs; ++i) {
        setup();
        t.push_back(Seconds(work));
    }
    std::sort(t.begin(), t.end());
    return t[t.size() / 2];
}

// A photo-like 24-bit picture: smooth gradients, waves and some grain, so
// that it holds many colours spread unevenly over the cube.
inline std::unique_ptr<TzalImage> PhotoLike(int w, int h, unsigned seed = 1) {
    auto img = std::make_unique<TzalImage>();
    img->SetWidth(w);
    img->SetHeight(h);
    img->SetImageFormat(IF_RGB24);
    std::mt19937 rng(seed);
    std::vector<float> wave(size_t(w) + size_t(h));
    for (size_t i = 0; i < wave.size(); ++i) wave[i] = float(std::sin(double(i) * 0.013) * 40.0);
    for (int y = 0; y < h; ++y) {
        uint8_t* row = img->ScanLine(y);
        for (int x = 0; x < w; ++x) {
            const int grain = int(rng() % 17) - 8;
            const double fx = double(x) / w, fy = double(y) / h;
            const int r = int(255 * fx * (1 - 0.5 * fy) + wave[size_t(x)]) + grain;
            const int g = int(200 * fy + 40 * std::sin(fx * 9)) + grain;
            const int b = int(120 + wave[size_t(x) + size_t(y)] * 2 + 60 * fx * fy) + grain;
            row[3 * x] = uint8_t(std::clamp(b, 0, 255));
            row[3 * x + 1] = uint8_t(std::clamp(g, 0, 255));
            row[3 * x + 2] = uint8_t(std::clamp(r, 0, 255));
        }
    }
    return img;
}

// Writes a 24-bit image as a binary PPM (top row first).
inline void WritePpm(const TzalImage& img, const std::string& path) {
    std::ofstream out(path, std::ios::binary);
    out << "P6\n" << img.Width() << " " << img.Height() << "\n255\n";
    std::vector<char> rgb(size_t(img.Width()) * 3);
    for (int y = 0; y < img.Height(); ++y) {
        const uint8_t* row = img.ScanLine(y);
        for (int x = 0; x < img.Width(); ++x) {
            rgb[3 * size_t(x)] = char(row[3 * x + 2]);
            rgb[3 * size_t(x) + 1] = char(row[3 * x + 1]);
            rgb[3 * size_t(x) + 2] = char(row[3 * x]);
        }
        out.write(rgb.data(), std::streamsize(rgb.size()));
    }
}

inline bool HaveTool(const std::string& tool) {
    return std::system(("command -v " + tool + " >/dev/null 2>&1").c_str()) == 0;
}

inline bool Shell(const std::string& command) { return std::system(command.c_str()) == 0; }

inline void Report(const char* what, double ours, const char* reference, double theirs) {
    std::printf("%-44s %9.1f ms", what, ours * 1e3);
    if (theirs > 0)
        std::printf("   %s %9.1f ms   ratio %6.1fx", reference, theirs * 1e3, theirs / ours);
    std::printf("\n");
}

}  // namespace colorbench

namespace {

constexpr int kWidth = 4000, kHeight = 3000;

void Quantisation(int runs, bool withReference) {
    auto picture = colorbench::PhotoLike(kWidth, kHeight);
    double ours[2] = {0, 0};
    for (int simd = 0; simd < 2; ++simd) {
        TzalImageColor color;
        color.SetHasMMX(simd == 1);
        color.SetSourceImage(0, picture.get());
        std::unique_ptr<TzalImage> result;
        ours[simd] = colorbench::Median(
            runs, [&] { color.ConvertTo(IF_PAL8, false); },
            [&] {
                result.reset(color.ResultImage());
                color.SetResultImage(nullptr);
            });
        result.reset(color.ResultImage());
    }

    double magick = 0, magickOneThread = 0, magickIo = 0;
    const char* tool = "convert-im6.q16";
    if (withReference && colorbench::HaveTool(tool)) {
        const std::string dir = std::filesystem::temp_directory_path() /
                                ("veltrane-bench-" + std::to_string(getpid()));
        std::filesystem::create_directories(dir);
        const std::string in = dir + "/in.ppm", out = dir + "/out.bmp";
        colorbench::WritePpm(*picture, in);
        const int toolRuns = std::max(1, runs / 2 + 1);
        auto timed = [&](const std::string& cmd) {
            return colorbench::Median(toolRuns, [&] { colorbench::Shell(cmd); });
        };
        magick = timed(std::string(tool) + " " + in + " -colors 256 " + out);
        magickOneThread = timed(std::string(tool) + " -limit thread 1 " + in + " -colors 256 " + out);
        magickIo = timed(std::string(tool) + " -limit thread 1 " + in + " " + out);
        std::filesystem::remove_all(dir);
    }
    std::printf("Quantisation, %d x %d 24-bit to 256 colours (median of %d runs)\n", kWidth, kHeight, runs);
    colorbench::Report("  ours, plain path", ours[0], "", 0);
    colorbench::Report("  ours, SIMD path", ours[1], "ImageMagick (1 thread)", magickOneThread);
    colorbench::Report("  ours, SIMD path", ours[1], "ImageMagick (all threads)", magick);
    if (magickIo > 0)
        std::printf("  ImageMagick read+write alone (1 thread): %.1f ms, so its quantisation ~%.1f ms"
                    " (ratio %.1fx)\n",
                    magickIo * 1e3, (magickOneThread - magickIo) * 1e3,
                    (magickOneThread - magickIo) / ours[1]);
    std::printf("  target: at most 100 ms, at least 10x faster than ImageMagick: %s\n",
                ours[1] <= 0.100 && (magickOneThread == 0 || magickOneThread / ours[1] >= 10) ? "met"
                                                                                               : "NOT met");
}

// Pattern 4: red at even rows and even columns, blue at odd ones.
std::unique_ptr<TzalImage> Mosaic(const TzalImage& picture) {
    const int32_t w = picture.Width(), h = picture.Height();
    auto mosaic = std::make_unique<TzalImage>();
    mosaic->SetWidth(w);
    mosaic->SetHeight(h);
    mosaic->SetImageFormat(IF_GREY8);
    mosaic->CreateGreyPalette();
    for (int32_t y = 0; y < h; ++y) {
        const uint8_t* rgb = picture.ScanLine(y);
        uint8_t* row = mosaic->ScanLine(y);
        for (int32_t x = 0; x < w; ++x) {
            const int channel = (y & 1) == 0 ? ((x & 1) == 0 ? 2 : 1) : ((x & 1) == 0 ? 1 : 0);
            row[x] = rgb[3 * x + channel];
        }
    }
    return mosaic;
}

// One picture's mosaic with both sides' results, alive until every round
// is done.
struct BayerCase {
    std::string name;
    std::unique_ptr<TzalImage> mosaic;
    TzalImageColor color;
    std::unique_ptr<TzalImage> result;
    std::unique_ptr<void, void (*)(void*)> rawBlock{nullptr, platform::FreeLarge};
    std::unique_ptr<void, void (*)(void*)> outBlock{nullptr, platform::FreeLarge};
#ifdef VELTRANE_HAVE_OPENCV
    cv::Mat raw, bgr;
#endif

    BayerCase(std::string n, const TzalImage& picture, bool simd)
        : name(std::move(n)), mosaic(Mosaic(picture)) {
        color.SetHasMMX(simd);
        color.SetSourceImage(0, mosaic.get());
        // Our result is made by the first call and used again by the others.
        result.reset(color.BayerToRGB(4));
#ifdef VELTRANE_HAVE_OPENCV
        const int32_t w = mosaic->Width(), h = mosaic->Height();
        cv::setNumThreads(1);
        // Top row first, as OpenCV takes the pattern. Its source and result
        // are made once, as ours are, from the same allocator in blocks of
        // the same sizes as ours, so that both lie in pages of one size.
        rawBlock.reset(platform::AllocateLarge(size_t(mosaic->LongWidth()) * size_t(h)));
        raw = cv::Mat(h, w, CV_8UC1, rawBlock.get(), size_t(mosaic->LongWidth()));
        for (int32_t y = 0; y < h; ++y) std::memcpy(raw.ptr<uint8_t>(y), mosaic->ScanLine(y), size_t(w));
        outBlock.reset(platform::AllocateLarge(size_t(result->LongWidth()) * size_t(h)));
        bgr = cv::Mat(h, w, CV_8UC3, outBlock.get(), size_t(result->LongWidth()));
#endif
    }

    std::function<void()> Ours() {
        return [this] { color.BayerToRGB(4); };
    }
    std::function<void()> Reference() {
#ifdef VELTRANE_HAVE_OPENCV
        return [this] { cv::cvtColor(raw, bgr, cv::COLOR_BayerBG2BGR); };
#else
        return {};
#endif
    }
};

// The pictures are let go of as their mosaics are made. With variants
// the plain path runs beside the SIMD one.
void Bayer(std::vector<bench::NamedPicture>& pictures, int runs, bool variants) {
    std::vector<std::unique_ptr<BayerCase>> cases;
    std::vector<std::string> kinds;
    std::vector<bench::Sides> sides;
    for (bench::NamedPicture& p : pictures) {
        for (bool simd : {true, false}) {
            if (!simd && !variants) continue;
            cases.push_back(std::make_unique<BayerCase>(p.name, *p.image, simd));
            kinds.push_back(variants ? simd ? "bayer simd" : "bayer plain" : "bayer");
            sides.push_back({cases.back()->Ours(), cases.back()->Reference()});
        }
        p.image.reset();
    }
    const std::vector<bench::Comparison> results = bench::AlternateRounds(sides, runs);
    bench::RatioTable table;
    for (size_t i = 0; i < results.size(); ++i) {
        bench::Report("  " + cases[i]->name + (variants ? ", " + kinds[i] : ""), results[i]);
        if (results[i].ratio > 0) table.Add(cases[i]->name, kinds[i], results[i].ratio);
    }
    table.Print("OpenCV");
}

}  // namespace

int main(int argc, char** argv) {
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    bench::PrintProcessor();
    // ImageMagick runs as a child process for each timing: fewer of them.
    const int quantisationRuns = bench::ReadTimingOptions(argc, argv, 7);
    const int runs = bench::ReadTimingOptions(argc, argv, 101);
    bool withReference = true, bayerOnly = false, variants = false;
    for (int i = 1; i < argc; ++i) {
        if (std::string(argv[i]) == "--no-reference") withReference = false;
        if (std::string(argv[i]) == "--bayer") bayerOnly = true;
        if (std::string(argv[i]) == "--variants") variants = true;
    }
    if (!bayerOnly) Quantisation(quantisationRuns, withReference);
#ifdef VELTRANE_HAVE_OPENCV
    std::printf("OpenCV may use AVX-512: %s\n", cv::checkHardwareSupport(CV_CPU_AVX512_SKX) ? "yes" : "no");
#endif
    std::printf("Bayer mosaic to 24-bit, ours and OpenCV (1 thread) in turns, %d rounds, %s time\n", runs,
                bench::ThreadCpuTime() ? "thread CPU" : "wall-clock");
    std::vector<bench::NamedPicture> pictures;
    pictures.push_back({"photo-like 4000x3000", colorbench::PhotoLike(kWidth, kHeight)});
    for (bench::NamedPicture& p : bench::ReadPictures(bench::FolderArgument(argc, argv))) pictures.push_back(std::move(p));
    Bayer(pictures, runs, variants);
    return 0;
}
