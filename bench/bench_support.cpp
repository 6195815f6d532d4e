#include "bench/bench_support.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <vector>

#include <sys/resource.h>
#include <time.h>

namespace bench {

namespace {

bool g_threadCpuTime = false;

double NowMs() {
    if (g_threadCpuTime) {
        timespec ts{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
        return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) * 1e-6;
    }
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

double TimeMs(const std::function<void()>& work) {
    const double start = NowMs();
    work();
    return NowMs() - start;
}

long MinorFaults() {
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage);
    return usage.ru_minflt;
}

}  // namespace

void UseThreadCpuTime(bool on) { g_threadCpuTime = on; }
bool ThreadCpuTime() { return g_threadCpuTime; }

int ReadTimingOptions(int argc, char** argv, int runs) {
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--cpu-time") UseThreadCpuTime(true);
        else if (arg == "--runs" && i + 1 < argc) runs = std::max(1, std::atoi(argv[++i]));
    }
    return runs;
}

std::vector<std::string> FilesIn(const std::string& folder, const std::vector<std::string>& extensions) {
    std::vector<std::string> files;
    if (folder.empty()) return files;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        if (!entry.is_regular_file()) continue;
        std::string ext = entry.path().extension().string();
        if (!ext.empty()) ext.erase(0, 1);
        for (char& c : ext) c = char(std::tolower(static_cast<unsigned char>(c)));
        if (std::find(extensions.begin(), extensions.end(), ext) != extensions.end())
            files.push_back(entry.path().string());
    }
    std::sort(files.begin(), files.end());
    return files;
}

double MedianMs(const std::function<void()>& work, int runs) {
    work();
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) times.push_back(TimeMs(work));
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

namespace {

Timing Summary(std::vector<double> times, long faults) {
    std::sort(times.begin(), times.end());
    return {times.front(), times[times.size() / 2], double(faults) / double(times.size())};
}

}  // namespace

std::pair<Timing, Timing> Alternate(const std::function<void()>& ours, const std::function<void()>& reference,
                                    int runs) {
    ours();
    if (reference) reference();
    std::vector<double> a, b;
    long faultsA = 0, faultsB = 0;
    for (int i = 0; i < runs; ++i) {
        long before = MinorFaults();
        a.push_back(TimeMs(ours));
        faultsA += MinorFaults() - before;
        if (reference) {
            before = MinorFaults();
            b.push_back(TimeMs(reference));
            faultsB += MinorFaults() - before;
        }
    }
    return {Summary(a, faultsA), b.empty() ? Timing{} : Summary(b, faultsB)};
}

void Report(const std::string& name, const Timing& ours, const Timing& reference) {
    std::printf("%-40s ours %8.2f / %8.2f ms   reference %8.2f / %8.2f ms (min / median)   ratio %.2f\n",
                name.c_str(), ours.minMs, ours.medianMs, reference.minMs, reference.medianMs,
                reference.medianMs > 0 ? ours.medianMs / reference.medianMs : 0.0);
}

std::unique_ptr<TzalImage> PhotoLike(int width, int height, int bitCount, unsigned seed) {
    auto img = std::make_unique<TzalImage>();
    img->SetWidth(width);
    img->SetHeight(height);
    img->SetBitCount(bitCount);
    if (bitCount == 8) img->CreateGreyPalette();
    std::mt19937 rng(seed);
    const int step = bitCount / 8;
    for (int y = 0; y < height; ++y) {
        uint8_t* row = img->ScanLine(y);
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < step; ++c) {
                const double v = 128 + 60 * std::sin(x * (0.004 + 0.001 * c)) * std::cos(y * 0.003) +
                                 30 * std::sin((x + y) * 0.02) + int(rng() % 17) - 8;
                row[x * step + c] = uint8_t(std::clamp(v, 0.0, 255.0));
            }
    }
    return img;
}

void Report(const std::string& name, double oursMs, double referenceMs) {
    std::printf("%-40s ours %9.2f ms   reference %9.2f ms   ratio %.2f\n", name.c_str(), oursMs, referenceMs,
                referenceMs > 0 ? oursMs / referenceMs : 0.0);
}

void Compare(const std::string& name, const std::function<void()>& ours, const std::function<void()>& reference,
             int runs) {
    const auto [oursT, referenceT] = Alternate(ours, reference, runs);
    Report(name, oursT, referenceT);
}

}  // namespace bench
