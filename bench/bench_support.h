#pragma once
// Timing helpers shared by the benchmarks: the median of several runs of a
// piece of work, and test images made in memory.
#include "imaging/model/image.h"

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace bench {

// The first line of every bench: the processor (model name, family and
// model from /proc/cpuinfo) and the widest instruction set our code
// dispatches to there, with the VELTRANE_SIMD switch that may hold it
// lower. Call it first thing in main.
void PrintProcessor();

// Alternate and MedianMs measure the calling thread's CPU time instead of
// wall-clock time when on: steadier on a loaded machine, where a thread
// waits for a core (for work done on the calling thread only).
void UseThreadCpuTime(bool on);
bool ThreadCpuTime();

// Reads the options of a bench without arguments of its own: --cpu-time
// (UseThreadCpuTime) and --runs N. Returns N, or runs when not given.
int ReadTimingOptions(int argc, char** argv, int runs);

// The files of a folder whose extensions (lower case, without the dot)
// are among those given, sorted by name; none for an empty folder name.
std::vector<std::string> FilesIn(const std::string& folder, const std::vector<std::string>& extensions);
// The pictures a bench reads from a folder: its .jpg, .jpeg and .png
// files (in any case of letters), sorted by name.
std::vector<std::string> PictureFiles(const std::string& folder);
// Whether the file's name says JPEG: .jpg or .jpeg, in any case.
bool IsJpegName(const std::string& path);

// Median wall-clock milliseconds of `runs` calls (after one warm-up).
double MedianMs(const std::function<void()>& work, int runs = 5);

// Minimum and median of several timings, in milliseconds.
struct Timing {
    double minMs = 0;
    double medianMs = 0;
    // Minor page faults of the calling thread per timed run (the mean):
    // shows whether both sides touch their memory in pages of one size.
    double faults = 0;
};

// Runs ours and the reference in turns (ours, reference, ours, ...), runs
// timings each after one warm-up each, so that a machine whose speed drifts
// treats both alike.
std::pair<Timing, Timing> Alternate(const std::function<void()>& ours, const std::function<void()>& reference,
                                    int runs = 7);

// The first calls of some work, timed one after another as a program
// makes them, with no calls to settle caches and memory first.
constexpr int kFirstCalls = 10;
struct FirstCalls {
    double coldMs = 0;  // the first call
    double medianMs = 0;  // the median of the first kFirstCalls calls
};
FirstCalls TimeFirstCalls(const std::function<void()>& work, int calls = kFirstCalls);

// The first calls of a fresh process: runs this program again with
// `arguments` and GLIBC_TUNABLES set to `tunables` (unset when empty),
// and reads back what that process prints with PrintFirstCalls. Zeros
// when it fails.
FirstCalls FirstCallsInFreshProcess(const std::vector<std::string>& arguments, const std::string& tunables);
// The answer of such a process, on its standard output.
void PrintFirstCalls(const FirstCalls& calls);

// Ours and the reference timed in turns. The ratio is that of the two
// sides' fast times, the mean of each side's fastest third of timings:
// what the machine adds (another program's memory traffic, what it leaves
// in the shared caches, the clock of the core) only ever adds time, and
// not to both sides alike, so the fast timings are the ones that show the
// code, and a third of them, averaged, is what a rerun finds again.
struct Comparison {
    Timing ours, reference;  // per call; faults: minor page faults per call
    double oursTenthMs = 0, referenceTenthMs = 0;  // a tenth of the timings are faster
    double oursFastMs = 0, referenceFastMs = 0;  // the mean of the fastest third
    double ratio = 0;  // oursFastMs / referenceFastMs
    // Each side's first calls in the run, before any timing of the rounds:
    // the cold one is the first of the process for the first comparison
    // only, as the others find what the earlier ones left.
    FirstCalls oursFirst, referenceFirst;
};

// One comparison's two sides.
struct Sides {
    std::function<void()> ours, reference;
};

// Many comparisons timed in rounds: each round takes one timing of each
// side of every comparison in turn (which side first changes from round to
// round), so that every comparison meets the machine in all the states it
// passes through during the run, not only in those of the few seconds its
// own timings would take one after another. Each timing is of one call,
// after three untimed calls that settle its data in the caches, the same
// in every run: batches sized from a time measured at the start changed
// with how busy the machine then was, a second call in a batch found the
// caches warmer than the first, and a large picture's ratio moved by up
// to a seventh between runs. The thread's clock counts in nanoseconds and
// costs a quarter of a microsecond to read, next to the tenth of a
// millisecond of the smallest work timed here. Each side's first
// kFirstCalls calls come first, one after another and timed on their own
// (FirstCalls), as a program meets them; its results and tables are made
// in them once, as in use.
// Rounds place the stack at different offsets into its page, the same ones
// in every run, as the speed of some loops depends on it and the system
// places it at random.
std::vector<Comparison> AlternateRounds(const std::vector<Sides>& comparisons, int rounds);
Comparison AlternateRounds(const std::function<void()>& ours, const std::function<void()>& reference, int rounds);

// "name: ours min / tenth / median (fast), reference the same, faults per
// call of each, ratio", and a second line of each side's first calls in
// the run: the cold one and the median of the first ten.
void Report(const std::string& name, const Comparison& c);

// Runs several pieces of work in turns (first, second, ..., first, ...),
// runs timings each after one warm-up each: the same as Alternate for more
// than two sides.
std::vector<Timing> Rotate(const std::vector<std::function<void()>>& works, int runs);

// "name: ours min/median, reference min/median, ratio of medians".
void Report(const std::string& name, const Timing& ours, const Timing& reference);

// A photo-like 24-bit image: smooth gradients with some texture.
std::unique_ptr<TzalImage> PhotoLike(int width, int height, int bitCount = 24, unsigned seed = 1);

// "name: ours X ms, reference Y ms, ratio Z" on one line.
void Report(const std::string& name, double oursMs, double referenceMs);

// Alternate, then Report.
void Compare(const std::string& name, const std::function<void()>& ours, const std::function<void()>& reference,
             int runs = 9);

// ---- Benches over a folder of real pictures --------------------------------

// The first argument that is neither an option nor the number after
// --runs: the folder of pictures, or empty.
std::string FolderArgument(int argc, char** argv);

// A picture read by our own readers, as 24-bit colour.
struct NamedPicture {
    std::string name;  // "file WxH"
    std::unique_ptr<TzalImage> image;
};

// The .jpg, .jpeg and .png files of a folder in name order; a file our
// readers refuse, or that is not 24 or 32 bits, is left out with a note.
std::vector<NamedPicture> ReadPictures(const std::string& folder);

// The picture's luma in an 8-bit grey image.
std::unique_ptr<TzalImage> GreyOf(const TzalImage& rgb);

// The ratio ours / reference of every comparison on every picture, printed
// as a table with a row per picture, then for each comparison its min /
// median / max and worst picture, and the worst ratio of all on the last
// line, so that the worst picture is what the bench reports.
class RatioTable {
public:
    void Add(const std::string& picture, const std::string& kind, double ratio);
    // `statistic` names what the ratios are ratios of.
    void Print(const std::string& reference, const std::string& statistic = "fast thirds") const;

private:
    struct Entry {
        std::string picture, kind;
        double ratio;
    };
    std::vector<Entry> entries_;
};

}  // namespace bench
