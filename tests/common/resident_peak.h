#pragma once
// The resident memory a piece of code touched. Memory it allocates but never
// touches costs nothing; memory it touches (clearing a whole picture that
// the data barely start, say) costs every page. The system keeps the
// process's resident peak and resets it on request, so a peak started here
// is the code's own. Header only: the benchmarks measure with it too.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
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

class ResidentPeak {
public:
    ResidentPeak() {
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

}  // namespace testsupport
