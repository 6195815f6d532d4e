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

// Ours and the reference timed in turns, with the ratio of each timing of
// ours to the reference's timing right after it: their median follows the
// two sides' speeds even where the machine's speed drifts between timings
// (another program's memory traffic, the clock of the core).
struct Comparison {
    Timing ours, reference;
    double ratio = 0;   // median of the ratios of neighbouring timings
    int disturbed = 0;  // timings in which other threads ran on the core
};

// Alternate for work of a millisecond or less, where one timing would
// mostly measure the clock and the odd interruption: each timing covers
// as many calls as make ours take at least sampleMs, the reference the
// same number, and gives the time per call. Timings during which another
// thread ran on the core are taken again (up to a limit).
Comparison AlternateBatched(const std::function<void()>& ours, const std::function<void()>& reference, int runs,
                            double sampleMs = 2);

// "name: ours min/median, reference min/median, ratio".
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
    void Print(const std::string& reference) const;

private:
    struct Entry {
        std::string picture, kind;
        double ratio;
    };
    std::vector<Entry> entries_;
};

}  // namespace bench
