// Hostile files against every reader: the cases of the hostile-file test
// (a header declaring 100000 x 100000 pixels, or the format's largest, and
// a small valid file cut to nothing, to half and at every 7th byte) plus
// the big sparse files of its regression cases. Prints, per reader, the
// worst time of one case and the peak memory of one case (heap bytes
// counted by the operator new and delete of this program, plus the bytes
// of sections, coefficient grids and planes from platform::AllocateLarge),
// against the targets: an answer within 50 ms and under 10 MB.
#include "tests/formats/hostile_cases.h"
#include "platform/large_memory.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <new>
#include <string>
#include <vector>

#include <malloc.h>

// ---- heap accounting ----------------------------------------------------

namespace {

std::atomic<int64_t> g_heapLive{0};
std::atomic<int64_t> g_heapPeak{0};

void* Counted(std::size_t n) {
    void* p = std::malloc(n ? n : 1);
    if (!p) throw std::bad_alloc();
    const int64_t live = g_heapLive += int64_t(malloc_usable_size(p));
    int64_t peak = g_heapPeak.load();
    while (live > peak && !g_heapPeak.compare_exchange_weak(peak, live)) {
    }
    return p;
}

void Uncounted(void* p) {
    if (!p) return;
    g_heapLive -= int64_t(malloc_usable_size(p));
    std::free(p);
}

}  // namespace

void* operator new(std::size_t n) { return Counted(n); }
void* operator new[](std::size_t n) { return Counted(n); }
void* operator new(std::size_t n, const std::nothrow_t&) noexcept {
    try {
        return Counted(n);
    } catch (...) {
        return nullptr;
    }
}
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept {
    try {
        return Counted(n);
    } catch (...) {
        return nullptr;
    }
}
void operator delete(void* p) noexcept { Uncounted(p); }
void operator delete[](void* p) noexcept { Uncounted(p); }
void operator delete(void* p, std::size_t) noexcept { Uncounted(p); }
void operator delete[](void* p, std::size_t) noexcept { Uncounted(p); }

// ---- cases ---------------------------------------------------------------

namespace {

constexpr double kTargetMs = 50;
constexpr double kTargetMB = 10;

struct Measure {
    double ms = 0;
    int64_t bytes = 0;
    TzalErrorCode error = EC_OK;
};

Measure Run(const std::function<hostile::ReadOutcome()>& read) {
    const int64_t heapBase = g_heapLive.load();
    g_heapPeak = heapBase;
    platform::ResetLargeMemoryPeak();
    const int64_t largeBase = int64_t(platform::LargeMemoryInUse());
    const auto t0 = std::chrono::steady_clock::now();
    const hostile::ReadOutcome r = read();
    const auto t1 = std::chrono::steady_clock::now();
    Measure m;
    m.ms = std::chrono::duration<double, std::milli>(t1 - t0).count();
    m.bytes = (g_heapPeak.load() - heapBase) + (int64_t(platform::LargeMemoryPeak()) - largeBase);
    m.error = r.error;
    return m;
}

struct Worst {
    double ms = 0;
    int64_t bytes = 0;
    std::string slowest, largest;
    int cases = 0, successes = 0;

    void Add(const Measure& m, const std::string& what) {
        ++cases;
        if (m.error == EC_OK) ++successes;
        if (m.ms > ms) {
            ms = m.ms;
            slowest = what;
        }
        if (m.bytes > bytes) {
            bytes = m.bytes;
            largest = what;
        }
    }
};

hostile::ReadOutcome ReadFile(const hostile::Factory& factory, const std::string& path) {
    std::unique_ptr<TzalImageFile> reader = factory();
    platform::UniqueSection h(reader->LoadFromFile(path));
    return {reader->Error(), std::move(h)};
}

void Print(const std::string& name, const Worst& w) {
    const double mb = double(w.bytes) / (1 << 20);
    std::printf("%-22s %5d cases  worst %7.2f ms (%-10s)  peak %7.3f MB (%-10s)  %s\n", name.c_str(), w.cases, w.ms,
                w.slowest.c_str(), mb, w.largest.c_str(),
                w.ms <= kTargetMs && mb <= kTargetMB ? "within targets" : "MISSES A TARGET");
}

}  // namespace

int main() {
    std::printf("Hostile files: worst time of one case and peak memory of one case per reader\n");
    std::printf("targets: an error within %.0f ms, under %.0f MB\n\n", kTargetMs, kTargetMB);
    bool allMet = true;
    for (const hostile::ReaderCase& c : hostile::ReaderCases()) {
        Worst w;
        const hostile::Bytes huge = c.huge();
        w.Add(Run([&] { return hostile::ReadBytes(c.factory, huge); }), "huge");
        const hostile::Bytes file = c.valid();
        for (size_t n : hostile::CutLengths(file.size())) {
            const hostile::Bytes cut(file.begin(), file.begin() + std::ptrdiff_t(n));
            w.Add(Run([&] { return hostile::ReadBytes(c.factory, cut); }), "cut " + std::to_string(n));
        }
        Print(c.name, w);
        allMet &= w.ms <= kTargetMs && double(w.bytes) / (1 << 20) <= kTargetMB;
    }

    // Big sparse files: a small picture in front of gigabytes of nothing.
    std::printf("\n");
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / "bench_hostile";
    std::filesystem::create_directories(dir);
    for (const hostile::BigFileCase& c : hostile::BigFileCases()) {
        const std::string path = (dir / c.name).string();
        {
            std::ofstream out(path, std::ios::binary | std::ios::trunc);
            out.write(reinterpret_cast<const char*>(c.bytes.data()), std::streamsize(c.bytes.size()));
        }
        std::filesystem::resize_file(path, c.size);
        Worst w;
        w.Add(Run([&] { return ReadFile(c.factory, path); }), "sparse");
        Print(c.name, w);
        allMet &= w.ms <= kTargetMs && double(w.bytes) / (1 << 20) <= kTargetMB;
        std::filesystem::remove(path);
    }
    std::filesystem::remove(dir);
    std::printf("\n%s\n", allMet ? "every reader within the targets" : "some reader misses a target");
    return allMet ? 0 : 1;
}
