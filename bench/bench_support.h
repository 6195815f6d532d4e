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

// "name: ours min/median, reference min/median, ratio of medians".
void Report(const std::string& name, const Timing& ours, const Timing& reference);

// A photo-like 24-bit image: smooth gradients with some texture.
std::unique_ptr<TzalImage> PhotoLike(int width, int height, int bitCount = 24, unsigned seed = 1);

// "name: ours X ms, reference Y ms, ratio Z" on one line.
void Report(const std::string& name, double oursMs, double referenceMs);

// Alternate, then Report.
void Compare(const std::string& name, const std::function<void()>& ours, const std::function<void()>& reference,
             int runs = 9);

}  // namespace bench
