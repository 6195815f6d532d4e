#pragma once
// The resident memory a piece of code touched. Memory it allocates but never
// touches costs nothing; memory it touches (clearing a whole picture that
// the data barely start, say) costs every page. The system keeps the
// process's resident peak and resets it on request, so a peak started here
// is the code's own. Header only: the benchmarks measure with it too.
//
// A sanitizer may keep shadow memory beside every byte the code touches
// (ThreadSanitizer keeps two bytes and more per byte): the process's peak
// then grows by several times what the code touched. How many times is
// measured once, on a block of fresh memory written whole, and taken out.
#include <sys/mman.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

namespace testsupport {

// A field of /proc/self/status ("VmRSS", "VmHWM") in bytes; 0 when the
// system does not tell.
inline int64_t StatusBytes(const std::string& field) {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.compare(0, field.size() + 1, field + ":") == 0)
            return std::atoll(line.c_str() + field.size() + 1) * 1024;
    return 0;
}

// The process's resident peak from now on, as the system counts it.
class ProcessPeak {
public:
    ProcessPeak() {
        std::ofstream reset("/proc/self/clear_refs");
        reset << "5";
        reset.close();
        base_ = StatusBytes("VmRSS");
        // A system that refuses the reset (some sandboxes) keeps the
        // process's old peak: what is resident now then stands in for the
        // peak, which still shows memory the code touched and kept.
        reset_ = !reset.fail() && StatusBytes("VmHWM") <= base_ + kSlack;
    }
    // The most resident memory added since the start.
    int64_t Added() const {
        return std::max<int64_t>(StatusBytes(reset_ ? "VmHWM" : "VmRSS") - base_, 0);
    }

private:
    static constexpr int64_t kSlack = 1 << 20;
    int64_t base_;
    bool reset_;
};

// Resident bytes per byte the code touches: 1 in a plain build, more where
// a sanitizer's shadow grows with the memory touched.
inline double ResidentPerTouchedByte() {
    static const double factor = [] {
        constexpr size_t kBlock = size_t(32) << 20;
        void* block = mmap(nullptr, kBlock, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (block == MAP_FAILED) return 1.0;
        const ProcessPeak peak;
        std::memset(block, 0x5A, kBlock);
        const int64_t added = peak.Added();
        munmap(block, kBlock);
        return std::max(1.0, double(added) / double(kBlock));
    }();
    return factor;
}

// The memory the code itself touched from now on.
class ResidentPeak {
public:
    ResidentPeak() : factor_(ResidentPerTouchedByte()) {}
    int64_t Added() const { return int64_t(double(peak_.Added()) / factor_); }

private:
    double factor_;  // measured before the peak starts
    ProcessPeak peak_;
};

}  // namespace testsupport
