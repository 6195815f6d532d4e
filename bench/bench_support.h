#pragma once
// Timing helpers shared by the benchmarks: the median of several runs of a
// piece of work, and test images made in memory.
#include "imaging/model/image.h"

#include <functional>
#include <memory>
#include <string>

namespace bench {

// Median wall-clock milliseconds of `runs` calls (after one warm-up).
double MedianMs(const std::function<void()>& work, int runs = 5);

// A photo-like 24-bit image: smooth gradients with some texture.
std::unique_ptr<TzalImage> PhotoLike(int width, int height, int bitCount = 24, unsigned seed = 1);

// "name: ours X ms, reference Y ms, ratio Z" on one line.
void Report(const std::string& name, double oursMs, double referenceMs);

}  // namespace bench
