// Which way of counting a grainy colour picture is fastest depends on the
// core, not on its instruction sets: on some one table per channel is
// fastest, on others copies of the tables that consecutive pixels take in
// turn, a count then waiting less often for the store of the one before.
// The processor is therefore asked: each way counts the same small made
// picture, grainy like a photograph, in turns, and the fastest count of
// each decides. The counts are the same whichever way runs, so only the
// speed hangs on the answer.
//
// The picture is small enough to stay in the nearest caches, so that the
// timings show the counting loops rather than the memory, and the timing
// costs some tens of microseconds once per process.
#include "imaging/processing/color_histogram_rows.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <limits>
#include <vector>

namespace processing {
namespace {

// The made picture: 24-bit, 9 KB, which leaves room beside it for the
// largest tables timed in the smallest first-level data cache measured
// (32 KB).
constexpr int kWidth = 128, kHeight = 24, kStep = 3;
// Timed counts of each way.
constexpr int kRounds = 4;
// Below this many pixels a picture counted before any timing takes the
// untimed way: counting it costs about as much as the timing would.
constexpr int64_t kWorthTiming = 100000;
constexpr HistogramWay kUntimedWay = HistogramWay::OneTable;

// A slope in every channel and noise of 32 levels on it: about one sample
// in 32 equals the one of the pixel before, as in the grainiest
// photographs, where the ways differ most.
std::vector<uint8_t> GrainyPicture() {
    std::vector<uint8_t> bytes(size_t(kWidth) * kHeight * kStep);
    uint64_t noise = 0x9E3779B97F4A7C15u, bits = 0;
    int left = 0;
    size_t i = 0;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            for (int c = 0; c < kStep; ++c) {
                if (left == 0) {
                    noise ^= noise << 13;
                    noise ^= noise >> 7;
                    noise ^= noise << 17;
                    bits = noise;
                    left = 12;
                }
                bytes[i++] = uint8_t(20 + x + y + 16 * c + int(bits & 31));
                bits >>= 5;
                --left;
            }
    return bytes;
}

double Seconds(std::chrono::steady_clock::duration d) { return std::chrono::duration<double>(d).count(); }

HistogramChoice TimeTheWays() {
    using Clock = std::chrono::steady_clock;
    const Clock::time_point start = Clock::now();
    const std::vector<uint8_t> bytes = GrainyPicture();
    const PixelRows rows{bytes.data(), size_t(kWidth) * kStep, kWidth, kHeight, kStep};
    uint32_t counts[3][256] = {};
    uint32_t* const sums[3] = {counts[0], counts[1], counts[2]};
    // Two rows each first, untimed, so that every way's code and tables are
    // in place before any is timed.
    PixelRows firstRows = rows;
    firstRows.height = 2;
    for (HistogramWay way : kGrainyColourWays) CountColourRows(firstRows, way, sums);
    HistogramChoice choice{};
    std::fill(std::begin(choice.nanoseconds), std::end(choice.nanoseconds), std::numeric_limits<double>::max());
    for (int round = 0; round < kRounds; ++round)
        // Each round starts one way further on, so that no way always
        // follows the same one; whatever else the machine does only ever
        // adds time, so each way's fastest count is what it costs.
        for (int k = 0; k < kGrainyColourWayCount; ++k) {
            const int i = (k + round) % kGrainyColourWayCount;
            const Clock::time_point before = Clock::now();
            CountColourRows(rows, kGrainyColourWays[i], sums);
            choice.nanoseconds[i] = std::min(choice.nanoseconds[i], Seconds(Clock::now() - before) * 1e9);
        }
    int fastest = 0;
    for (int i = 1; i < kGrainyColourWayCount; ++i)
        if (choice.nanoseconds[i] < choice.nanoseconds[fastest]) fastest = i;
    choice.way = kGrainyColourWays[fastest];
    choice.microsecondsTaken = Seconds(Clock::now() - start) * 1e6;
    return choice;
}

std::atomic<bool> g_timed{false};

}  // namespace

const HistogramChoice& GrainyColourChoice() {
    static const HistogramChoice choice = [] {
        const HistogramChoice c = TimeTheWays();
        g_timed.store(true, std::memory_order_release);
        return c;
    }();
    return choice;
}

HistogramWay GrainyColourWay(int64_t pixels) {
    if (pixels < kWorthTiming && !g_timed.load(std::memory_order_acquire)) return kUntimedWay;
    return GrainyColourChoice().way;
}

const char* HistogramWayName(HistogramWay way) {
    switch (way) {
    case HistogramWay::Best: return "best";
    case HistogramWay::OneTable: return "1tab";
    case HistogramWay::TwoTables: return "2tab";
    case HistogramWay::FourTables: return "4tab";
    case HistogramWay::FourTablesWide: return "4tab-wide";
    case HistogramWay::EightTablesWide: return "8tab-wide";
    case HistogramWay::Pairs: return "pairs";
    }
    return "?";
}

}  // namespace processing
