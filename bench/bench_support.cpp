/*
 * Times and compares pieces of work for the benches, and makes and reads the pictures they run on.
 * A process-wide flag picks how every timing reads its clock: thread CPU time or steady wall time.
 * Alternate, Rotate and AlternateRounds warm each piece up, interleave the pieces run by run so
 * drift falls on all of them alike, and count minor page faults around each timed call.
 * AlternateRounds also times each side's first calls before any round, and places the stack at a
 * fixed offset per round. Report and RatioTable print the results; FirstCallsInFreshProcess
 * re-runs this program in a child and reads back the "first-calls" line that PrintFirstCalls
 * writes.
 */
#include "bench/bench_support.h"
#include "platform/simd_level.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <vector>

#include <alloca.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

namespace bench {

namespace {

// The value of the first "key : value" line of /proc/cpuinfo whose key is
// key, or "?".
std::string CpuInfo(const std::string& key) {
    std::ifstream in("/proc/cpuinfo");
    for (std::string line; std::getline(in, line);) {
        const size_t colon = line.find(':');
        if (colon == std::string::npos) continue;
        std::string name = line.substr(0, colon);
        // Trims trailing spaces and tabs from the key; a key of only blanks makes find_last_not_of
        // give npos, and npos + 1 wraps to 0, which erases it all.
        name.erase(name.find_last_not_of(" \t") + 1);
        // colon + 2 skips ": "; the min keeps substr in range when a line ends at its colon,
        // giving an empty value.
        if (name == key) return line.substr(std::min(line.size(), colon + 2));
    }
    return "?";
}

// Set by UseThreadCpuTime, also through ReadTimingOptions' --cpu-time, and read by every timing
// through NowMs.
bool g_threadCpuTime = false;

double NowMs() {
    // Thread CPU time leaves out time the thread spends descheduled; the steady clock counts wall
    // time.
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

// Where in its page the stack lies changes from process to process, and a
// loop that keeps a table on the stack (OpenCV's histogram does) runs up
// to a seventh faster or slower with it. Left to chance, each run of a
// bench timed a different layout. Instead every round calls both sides
// with the stack at a place of its own in the page, the same in every run,
// so each run sees the same layouts and both sides see all of them.
constexpr int kStackPlaces = 16;
constexpr size_t kPageBytes = 4096;

// Since 5 and 16 share no factor, 16 rounds in a row visit each of the 16 places once: round 1
// gives 5 * 256 = 1280 bytes, round 3 gives 15 * 256 = 3840.
int StackOffsetOfRound(int round) { return (round * 5 % kStackPlaces) * int(kPageBytes / kStackPlaces); }

// Calls work with this frame's stack at offset bytes into its page.
template <typename Fn>
__attribute__((noinline)) void AtStackOffset(int offset, const Fn& work) {
    const uintptr_t frame = uintptr_t(__builtin_frame_address(0));
    // Grows the stack down by (frame - offset) mod 4096 plus one byte, which leaves the stack
    // pointer near offset - 1 in its page, give or take alloca's rounding. Frame low bits 2304
    // with offset 1280 gives a 1025-byte gap.
    volatile char* gap = static_cast<char*>(alloca(((frame - size_t(offset)) & (kPageBytes - 1)) + 1));
    gap[0] = 0;  // kept, or the compiler may leave the gap out
    work();
}

long MinorFaults() {
    rusage usage{};
    // RUSAGE_THREAD counts only this thread's faults, so other threads' work does not show up in a
    // side's figures.
    getrusage(RUSAGE_THREAD, &usage);
    return usage.ru_minflt;
}

}  // namespace

void PrintProcessor() {
    using namespace platform;
    const std::string request = SimdRequest();
    std::printf("processor: %s (family %s, model %s); ours dispatches to %s of %s (VELTRANE_SIMD%s)\n",
                CpuInfo("model name").c_str(), CpuInfo("cpu family").c_str(), CpuInfo("model").c_str(),
                SimdName(ActiveSimd()), SimdName(ProcessorSimd()), request.empty() ? " unset" : ("=" + request).c_str());
    std::fflush(stdout);
}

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

namespace {

// The extension without its dot, in lower case.
std::string LowerExtension(const std::filesystem::path& path) {
    std::string ext = path.extension().string();
    if (!ext.empty()) ext.erase(0, 1);
    for (char& c : ext) c = char(std::tolower(static_cast<unsigned char>(c)));
    return ext;
}

}  // namespace

std::vector<std::string> FilesIn(const std::string& folder, const std::vector<std::string>& extensions) {
    std::vector<std::string> files;
    if (folder.empty()) return files;
    std::error_code error;
    // The error_code overload makes a missing or unreadable folder yield an empty list instead of
    // throwing.
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        if (!entry.is_regular_file()) continue;
        const std::string ext = LowerExtension(entry.path());
        // extensions must be lower case and without a dot, since LowerExtension produces that
        // form.
        if (std::find(extensions.begin(), extensions.end(), ext) != extensions.end())
            files.push_back(entry.path().string());
    }
    // Sorted so every run visits the files in the same order, whatever order the directory lists
    // them in.
    std::sort(files.begin(), files.end());
    return files;
}

std::vector<std::string> PictureFiles(const std::string& folder) { return FilesIn(folder, {"jpg", "jpeg", "png"}); }

bool IsJpegName(const std::string& path) {
    const std::string ext = LowerExtension(path);
    return ext == "jpg" || ext == "jpeg";
}

double MedianMs(const std::function<void()>& work, int runs) {
    // One untimed call first, so the first timing does not carry cold caches.
    work();
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) times.push_back(TimeMs(work));
    std::sort(times.begin(), times.end());
    // The upper median for an even count: four runs give index 2, the third fastest.
    return times[times.size() / 2];
}

namespace {

// Takes times by value, since it sorts them. It returns the minimum, the upper median and the mean
// faults per timed call.
Timing Summary(std::vector<double> times, double faults) {
    std::sort(times.begin(), times.end());
    return {times.front(), times[times.size() / 2], faults / double(times.size())};
}

}  // namespace

std::pair<Timing, Timing> Alternate(const std::function<void()>& ours, const std::function<void()>& reference,
                                    int runs) {
    // One untimed call of each side before timing. An empty reference is never called and its
    // Timing stays default.
    ours();
    if (reference) reference();
    std::vector<double> a, b;
    long faultsA = 0, faultsB = 0;
    // Ours and reference take turns in every run, so slow drift in the machine falls on both
    // alike.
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

namespace {

// The value below which a tenth of the timings lie.
double FastTenth(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    // Twenty-five timings give index 2, the third fastest.
    return v[v.size() / 10];
}

// The mean of the fastest third of the timings.
double FastThird(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    // At least one timing is averaged: ten give the three fastest, two give only the fastest.
    const size_t n = std::max<size_t>(1, v.size() / 3);
    double sum = 0;
    for (size_t i = 0; i < n; ++i) sum += v[i];
    return sum / double(n);
}

}  // namespace

// Untimed calls before every timing. A large picture's lines stay in the
// caches only once they have been used again: the first two calls after
// other work run from memory, from the third on the time settles.
constexpr int kSettleCalls = 3;

FirstCalls TimeFirstCalls(const std::function<void()>& work, int calls) {
    std::vector<double> ms;
    // BENCH_TRACE_FIRST_CALLS prints each call's time and minor page
    // faults on the standard error, to see where a process settles.
    const bool trace = std::getenv("BENCH_TRACE_FIRST_CALLS") != nullptr;
    // No untimed call first: the first timing is meant to be the cold one.
    for (int i = 0; i < calls; ++i) {
        const long faults = MinorFaults();
        ms.push_back(TimeMs(work));
        if (trace) std::fprintf(stderr, " %.1f/%ld", ms.back(), MinorFaults() - faults);
    }
    if (trace) std::fprintf(stderr, "\n");
    // Taken before the sort, which would put the cold call anywhere.
    const double cold = ms.front();
    std::sort(ms.begin(), ms.end());
    // The mean of the middle two of an even count.
    const size_t n = ms.size();
    // Ten calls give the mean of sorted ms[4] and ms[5]; nine give ms[4].
    return {cold, n % 2 ? ms[n / 2] : (ms[n / 2 - 1] + ms[n / 2]) / 2};
}

void PrintFirstCalls(const FirstCalls& calls) {
    std::printf("first-calls %.6f %.6f\n", calls.coldMs, calls.medianMs);
    std::fflush(stdout);
}

FirstCalls FirstCallsInFreshProcess(const std::vector<std::string>& arguments, const std::string& tunables) {
    // Everything the new process is given is made before it is started.
    std::vector<std::string> strings{"bench"};
    strings.insert(strings.end(), arguments.begin(), arguments.end());
    const size_t argc = strings.size();
    // Every inherited GLIBC_TUNABLES entry is dropped, so the child gets only the value passed in,
    // or none when tunables is empty.
    for (char** e = environ; *e; ++e)
        if (std::strncmp(*e, "GLIBC_TUNABLES=", 15) != 0) strings.push_back(*e);
    if (!tunables.empty()) strings.push_back("GLIBC_TUNABLES=" + tunables);
    std::vector<char*> argv, envp;
    // The pointers are taken only after the last push_back, so no later growth of strings can move
    // the characters they point at. The first argc strings are the arguments, the rest the
    // environment.
    for (size_t i = 0; i < strings.size(); ++i) (i < argc ? argv : envp).push_back(strings[i].data());
    argv.push_back(nullptr);
    envp.push_back(nullptr);
    int out[2];
    if (pipe(out) != 0) return {};
    // Flushed so nothing still buffered on stdout is held by both processes after fork.
    std::fflush(stdout);
    const pid_t child = fork();
    if (child == 0) {
        // The child's standard output goes into the pipe, and the child runs this same program
        // again with the new arguments and environment; 127 reports a failed execve.
        dup2(out[1], STDOUT_FILENO);
        close(out[0]);
        close(out[1]);
        execve("/proc/self/exe", argv.data(), envp.data());
        _exit(127);
    }
    // The parent closes its write end, so read sees end of file once the child has exited.
    close(out[1]);
    std::string text;
    char buffer[512];
    for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) > 0;) text.append(buffer, size_t(n));
    close(out[0]);
    int status = 0;
    if (child > 0) waitpid(child, &status, 0);
    FirstCalls calls;
    // The last "first-calls" line wins, matching PrintFirstCalls' format; a failed fork, a missing
    // line or a bad parse returns an all-zero FirstCalls.
    const size_t at = text.rfind("first-calls ");
    if (child < 0 || at == std::string::npos ||
        std::sscanf(text.c_str() + at, "first-calls %lf %lf", &calls.coldMs, &calls.medianMs) != 2)
        return {};
    return calls;
}

std::vector<Comparison> AlternateRounds(const std::vector<Sides>& comparisons, int rounds) {
    struct Side {
        const std::function<void()>* work = nullptr;
        std::vector<double> ms;
        long faults = 0;
        FirstCalls first;
    };
    auto settle = [](const std::function<void()>& work) {
        for (int i = 0; i < kSettleCalls; ++i) work();
    };
    std::vector<Side> sides;
    // sides holds two entries per comparison: ours at 2 * i and reference at 2 * i + 1. An empty
    // function leaves its side with a null work that is never sampled.
    for (const Sides& c : comparisons)
        for (const std::function<void()>* work : {&c.ours, &c.reference}) {
            Side side;
            if (*work) {
                side.work = work;
                // First calls are timed here, before any round, while the work is still new to the
                // process.
                side.first = TimeFirstCalls(*work);
            }
            sides.push_back(std::move(side));
        }
    // Each sample makes kSettleCalls untimed calls, then one timed call, all at the round's stack
    // offset.
    auto sample = [&settle](Side& side, int stackOffset) {
        if (!side.work) return;
        AtStackOffset(stackOffset, [&] {
            const std::function<void()>& work = *side.work;
            settle(work);
            const long before = MinorFaults();
            side.ms.push_back(TimeMs(work));
            side.faults += MinorFaults() - before;
        });
    };
    for (int r = 0; r < rounds; ++r)
        for (size_t i = 0; i < comparisons.size(); ++i) {
            Side& ours = sides[2 * i];
            Side& reference = sides[2 * i + 1];
            const int stackOffset = StackOffsetOfRound(r);
            // Even rounds time ours first and odd rounds reference first, so neither side always
            // runs after the other; both use the same offset.
            sample(r % 2 == 0 ? ours : reference, stackOffset);
            sample(r % 2 == 0 ? reference : ours, stackOffset);
        }
    std::vector<Comparison> out;
    for (size_t i = 0; i < comparisons.size(); ++i) {
        const Side& ours = sides[2 * i];
        const Side& reference = sides[2 * i + 1];
        Comparison c;
        c.ours = Summary(ours.ms, double(ours.faults));
        c.oursTenthMs = FastTenth(ours.ms);
        c.oursFastMs = FastThird(ours.ms);
        c.oursFirst = ours.first;
        c.referenceFirst = reference.first;
        if (reference.work) {
            c.reference = Summary(reference.ms, double(reference.faults));
            c.referenceTenthMs = FastTenth(reference.ms);
            c.referenceFastMs = FastThird(reference.ms);
            // The ratio compares the means of the fastest thirds and is set only when a reference
            // exists.
            c.ratio = c.oursFastMs / c.referenceFastMs;
        }
        out.push_back(c);
    }
    return out;
}

Comparison AlternateRounds(const std::function<void()>& ours, const std::function<void()>& reference, int rounds) {
    // Wraps a single pair and returns its only Comparison.
    return AlternateRounds({{ours, reference}}, rounds).front();
}

void Report(const std::string& name, const Comparison& c) {
    // The first line shows min / fastest tenth / median, with the fast-third mean in parentheses,
    // for each side.
    std::printf("%-40s ours %7.3f / %7.3f / %7.3f (%7.3f) ms   reference %7.3f / %7.3f / %7.3f (%7.3f) ms"
                "   faults %.2f / %.2f   ratio %.3f\n",
                name.c_str(), c.ours.minMs, c.oursTenthMs, c.ours.medianMs, c.oursFastMs, c.reference.minMs,
                c.referenceTenthMs, c.reference.medianMs, c.referenceFastMs, c.ours.faults, c.reference.faults,
                c.ratio);
    std::printf("%-40s ours %7.3f / %7.3f ms   reference %7.3f / %7.3f ms (cold / first ten's median)"
                "   ratio %.3f\n",
                "", c.oursFirst.coldMs, c.oursFirst.medianMs, c.referenceFirst.coldMs, c.referenceFirst.medianMs,
                c.referenceFirst.medianMs > 0 ? c.oursFirst.medianMs / c.referenceFirst.medianMs : 0.0);
}

std::vector<Timing> Rotate(const std::vector<std::function<void()>>& works, int runs) {
    // Any number of works each run once untimed, then take turns in a fixed order within every
    // run.
    for (const auto& w : works) w();
    std::vector<std::vector<double>> times(works.size());
    std::vector<long> faults(works.size(), 0);
    for (int i = 0; i < runs; ++i)
        for (size_t k = 0; k < works.size(); ++k) {
            const long before = MinorFaults();
            times[k].push_back(TimeMs(works[k]));
            faults[k] += MinorFaults() - before;
        }
    std::vector<Timing> out;
    for (size_t k = 0; k < works.size(); ++k) out.push_back(Summary(times[k], faults[k]));
    return out;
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
    // An 8-bit image gets a grey palette; for other bit counts step is the bytes per pixel.
    if (bitCount == 8) img->CreateGreyPalette();
    std::mt19937 rng(seed);
    const int step = bitCount / 8;
    for (int y = 0; y < height; ++y) {
        uint8_t* row = img->ScanLine(y);
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < step; ++c) {
                // Smooth waves plus noise from -8 to 8, clamped to a byte. Each channel has its
                // own x frequency, and the same seed gives the same picture. At x = y = 0 the
                // value is 128 plus noise, so 120 to 136.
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

std::string FolderArgument(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--runs") ++i;
        else if (arg.rfind("--", 0) != 0) return arg;
    }
    return {};
}

std::vector<NamedPicture> ReadPictures(const std::string& folder) {
    std::vector<NamedPicture> pictures;
    for (const std::string& path : PictureFiles(folder)) {
        auto file = std::make_unique<TzalImage>();
        file->FileOpen(path);
        // With no '/' in the path, npos + 1 wraps to 0 and the whole path is the name.
        const std::string base = path.substr(path.find_last_of('/') + 1);
        if (file->Empty() || (file->BitCount() != 24 && file->BitCount() != 32)) {
            std::printf("(left out: %s, not a colour picture our readers take)\n", base.c_str());
            continue;
        }
        const int32_t w = file->Width(), h = file->Height();
        auto image = std::make_unique<TzalImage>();
        image->SetWidth(w);
        image->SetHeight(h);
        image->SetImageFormat(IF_RGB24);
        const int step = file->BitCount() / 8;
        for (int32_t y = 0; y < h; ++y) {
            const uint8_t* in = file->ScanLine(y);
            uint8_t* out = image->ScanLine(y);
            // Copies the first three bytes of each pixel, so a 32-bit picture loses its fourth
            // byte.
            for (int32_t x = 0; x < w; ++x) std::memcpy(out + 3 * x, in + step * x, 3);
        }
        // Named as "file WxH", for example "a.jpg 640x480".
        pictures.push_back({base + " " + std::to_string(w) + "x" + std::to_string(h), std::move(image)});
    }
    return pictures;
}

// rgb must hold three bytes per pixel, as ReadPictures makes.
std::unique_ptr<TzalImage> GreyOf(const TzalImage& rgb) {
    const int32_t w = rgb.Width(), h = rgb.Height();
    auto grey = std::make_unique<TzalImage>();
    grey->SetWidth(w);
    grey->SetHeight(h);
    grey->SetImageFormat(IF_GREY8);
    grey->CreateGreyPalette();
    for (int32_t y = 0; y < h; ++y) {
        const uint8_t* in = rgb.ScanLine(y);
        uint8_t* out = grey->ScanLine(y);
        for (int32_t x = 0; x < w; ++x)
            out[x] = uint8_t((29 * in[3 * x] + 150 * in[3 * x + 1] + 77 * in[3 * x + 2] + 128) >> 8);
    }
    return grey;
}

void RatioTable::Add(const std::string& picture, const std::string& kind, double ratio) {
    entries_.push_back({picture, kind, ratio});
}

void RatioTable::Print(const std::string& reference, const std::string& statistic) const {
    if (entries_.empty()) return;
    std::vector<std::string> kinds, pictures;
    std::map<std::pair<std::string, std::string>, double> ratio;
    for (const Entry& e : entries_) {
        // Kinds and pictures keep the order in which they first appear. A repeated picture and
        // kind pair keeps its last ratio in the table, but every entry still counts in the
        // per-comparison lines.
        if (std::find(kinds.begin(), kinds.end(), e.kind) == kinds.end()) kinds.push_back(e.kind);
        if (std::find(pictures.begin(), pictures.end(), e.picture) == pictures.end()) pictures.push_back(e.picture);
        ratio[{e.picture, e.kind}] = e.ratio;
    }
    // The rows by their worst ratio, the worst last.
    auto worstOf = [&](const std::string& p) {
        // Starting at 0 makes any picture whose ratios are all zero or below sort first.
        double w = 0;
        for (const std::string& k : kinds)
            if (const auto it = ratio.find({p, k}); it != ratio.end()) w = std::max(w, it->second);
        return w;
    };
    // stable_sort keeps first-seen order among pictures with equal worst ratios.
    std::stable_sort(pictures.begin(), pictures.end(),
                     [&](const std::string& a, const std::string& b) { return worstOf(a) < worstOf(b); });
    std::printf("\n== ratios ours / %s (%s), rows by their worst ratio\n%-56s", reference.c_str(),
                statistic.c_str(), "picture");
    for (const std::string& k : kinds) std::printf(" %12.12s", k.c_str());
    std::printf("\n");
    for (const std::string& p : pictures) {
        std::printf("%-56.56s", p.c_str());
        for (const std::string& k : kinds) {
            const auto it = ratio.find({p, k});
            if (it == ratio.end()) std::printf(" %12s", "-");
            else std::printf(" %12.3f", it->second);
        }
        std::printf("\n");
    }
    std::printf("\n== per comparison: min / median / max ratio, worst picture\n");
    const Entry* worst = nullptr;
    for (const std::string& k : kinds) {
        std::vector<const Entry*> of;
        for (const Entry& e : entries_)
            if (e.kind == k) of.push_back(&e);
        // of always holds at least one entry, since every kind came from an entry; the middle is
        // the upper median.
        std::sort(of.begin(), of.end(), [](const Entry* a, const Entry* b) { return a->ratio < b->ratio; });
        std::printf("%-16s %6.3f / %6.3f / %6.3f   worst %s (%zu pictures)\n", k.c_str(), of.front()->ratio,
                    of[of.size() / 2]->ratio, of.back()->ratio, of.back()->picture.c_str(), of.size());
        // The strict comparison keeps the earlier kind when two kinds' worst ratios are equal.
        if (!worst || of.back()->ratio > worst->ratio) worst = of.back();
    }
    std::printf("worst ratio %.3f: %s, %s\n", worst->ratio, worst->kind.c_str(), worst->picture.c_str());
}

}  // namespace bench
