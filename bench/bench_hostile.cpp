// Hostile files against every reader: the cases of the hostile-file test
// (a header declaring 100000 x 100000 pixels, or the format's largest, and
// a small valid file cut to nothing, to half and at every 7th byte) plus
// the big sparse files of its regression cases. Prints, per reader, the
// worst time of one case and the peak memory of one case (heap bytes
// counted by the operator new and delete of this program, plus the bytes
// of sections, coefficient grids and planes from platform::AllocateLarge)
// and the most resident memory one case added (what it touched, the
// system's page count: allocated memory never touched costs nothing),
// against the targets: an answer within 50 ms, under 10 MB of both.
//
// Then pictures of extreme shape at the real section cap (a row as wide as
// a section may be, or a column as tall, behind a header of a few bytes,
// such as a 74-byte PNG of 268,000,000 x 1 RGBA pixels) and a PNG of 1 MB
// of small text chunks: each must be decoded or refused within 2 s, with
// a peak no higher than the section plus two rows and 4 MB, and touching
// no more than what the file's bytes can fill (by the format's densest
// code, once in a row buffer and again in the section, two rows at most)
// and 8 MB: clearing the rest of a section the data barely start would
// make the system back every page.
//
// Then progressive JPEG files of hundreds of scans over large frames,
// whose few bytes each make a scan walk a whole component, and one
// ordinary progressive photo: each must be decoded or refused within 2 s
// (files of at most 1 MB), with a peak no higher than djpeg's peak on the
// same file (above its peak on a tiny file) plus the picture's section and
// what our large blocks are rounded up by to end on whole huge pages.
#include "bench/bench_support.h"
#include "tests/common/resident_peak.h"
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
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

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
    int64_t rounding = 0;  // of bytes, large blocks rounded to huge pages
    int64_t touched = 0;   // resident memory the case added at its peak
    TzalErrorCode error = EC_OK;
};

Measure Run(const std::function<hostile::ReadOutcome()>& read) {
    const testsupport::ResidentPeak resident;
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
    m.rounding = int64_t(platform::LargeMemoryPeakRounding());
    m.touched = resident.Added();  // the section is still alive
    m.error = r.error;
    return m;
}

struct Worst {
    double ms = 0;
    int64_t bytes = 0, touched = 0;
    std::string slowest, largest, mostTouched;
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
        if (m.touched > touched) {
            touched = m.touched;
            mostTouched = what;
        }
    }
};

hostile::ReadOutcome ReadFile(const hostile::Factory& factory, const std::string& path) {
    std::unique_ptr<TzalImageFile> reader = factory();
    platform::UniqueSection h(reader->LoadFromFile(path));
    return {reader->Error(), std::move(h)};
}

bool Met(const Worst& w) {
    return w.ms <= kTargetMs && double(std::max(w.bytes, w.touched)) / (1 << 20) <= kTargetMB;
}

void Print(const std::string& name, const Worst& w) {
    std::printf("%-22s %5d cases  worst %7.2f ms (%-10s)  peak %7.3f MB (%-10s)  touched %7.3f MB (%-10s)  %s\n",
                name.c_str(), w.cases, w.ms, w.slowest.c_str(), double(w.bytes) / (1 << 20), w.largest.c_str(),
                double(w.touched) / (1 << 20), w.mostTouched.c_str(), Met(w) ? "within targets" : "MISSES A TARGET");
}

// ---- progressive files of many scans --------------------------------------

constexpr double kManyScanTargetMs = 2000;
constexpr size_t kManyScanFileLimit = size_t(1) << 20;

// djpeg's peak resident kilobytes decoding a file to nothing, as GNU time
// reports it (a child of this program would inherit this program's peak
// through exec); 0 without djpeg or time.
int64_t DjpegPeakKb(const std::string& path) {
    const std::string report = path + ".rss";
    const char* argv[] = {"/usr/bin/time", "-f", "%M", "-o", report.c_str(), "djpeg", "-outfile", "/dev/null",
                          path.c_str(), nullptr};
    pid_t pid = 0;
    if (posix_spawn(&pid, argv[0], nullptr, nullptr, const_cast<char* const*>(argv), environ) != 0) return 0;
    int status = 0;
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return 0;
    std::ifstream in(report);
    int64_t kb = 0;
    in >> kb;
    return kb;
}

std::string WriteTemp(const std::filesystem::path& dir, const std::string& name, const hostile::Bytes& bytes) {
    const std::string path = (dir / name).string();
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return path;
}

struct ManyScanCase {
    std::string name;
    hostile::Bytes file;
};

std::vector<ManyScanCase> ManyScanCases() {
    using hostile::ManyScanJpeg;
    std::vector<ManyScanCase> cases = {
        {"grey 8192x8192, 883 scans bit by bit", ManyScanJpeg(8192, 8192, 1, hostile::BitByBitScans(1, 14))},
        {"grey 8192x8192, 253 scans bit by bit", ManyScanJpeg(8192, 8192, 1, hostile::BitByBitScans(1, 4))},
        {"grey 8192x8192, 400 repeated scans", ManyScanJpeg(8192, 8192, 1, hostile::RepeatedScans(400))},
        {"4:2:0 5120x2880, 568 scans bit by bit", ManyScanJpeg(5120, 2880, 3, hostile::BitByBitScans(3, 3))},
        {"4:2:0 5120x2880, 500 repeated scans", ManyScanJpeg(5120, 2880, 3, hostile::RepeatedScans(500))},
    };
    auto photo = bench::PhotoLike(4000, 3000, 24);
    cases.push_back({"photo 4000x3000 progressive",
                     hostile::WriteWith(NewJPEGImage(1), photo->DibHandle(), CP_JPEG_PROGRESSIVE)});
    return cases;
}

// ---- pictures of extreme shape, and many small pieces ----------------------

constexpr double kShapeTargetMs = 2000;
constexpr int64_t kShapeWorkingBytes = int64_t(4) << 20;
// The huge pages (2 MB) that the few bytes of data written start.
constexpr int64_t kShapeTouchedPages = int64_t(4) << 20;

bool RunShapeCases() {
    std::printf("\nPictures of extreme shape at the section cap, and 1 MB of PNG text chunks\n");
    std::printf("targets: decoded or refused within %.0f ms; peak at most the section + 2 rows + 4 MB; touched at most "
                "what the file can fill + 8 MB\n\n",
                kShapeTargetMs);
    struct Row {
        std::string name;
        hostile::Factory factory;
        hostile::Bytes file;
        int64_t allowed;
        int64_t allowedTouched;  // what the few bytes of data can fill
    };
    std::vector<Row> rows;
    for (hostile::ShapeCase& c : hostile::ShapeCases(platform::SectionByteCap())) {
        const int64_t row = platform::DibRowBytes(int32_t(c.width), c.sectionBits);
        const int64_t touched = hostile::FillableBytes(c, row) + kShapeWorkingBytes + kShapeTouchedPages;
        rows.push_back({c.name, c.factory, std::move(c.file), row * c.height + 2 * row + kShapeWorkingBytes, touched});
    }
    // 1 MB of tEXt chunks of 11 bytes each.
    const hostile::Bytes texts = hostile::PngManyTexts(45000);
    const int64_t textBytes = kShapeWorkingBytes + int64_t(texts.size()) * 2;
    rows.push_back({"PngManyTexts", hostile::Of(FF_PNG), texts, textBytes, textBytes});
    bool allMet = true;
    for (const Row& r : rows) {
        // A kept block handed out again is cleared, every page of it: each
        // section is a fresh mapping, so that what the reader touches counts.
        platform::ReleaseKeptMemory();
        const Measure m = Run([&] {
            std::unique_ptr<TzalImageFile> reader = r.factory();
            TzalImageInfo info;
            reader->SetImageInfo(&info);
            platform::TMemoryStream stream(r.file);
            reader->LoadFromStream(&stream);
            return hostile::ReadOutcome{reader->Error(), reader->TakeSection()};
        });
        const bool met = m.ms <= kShapeTargetMs && m.bytes <= r.allowed && m.touched <= r.allowedTouched;
        std::printf("%-26s %7zu bytes  code %2d  %8.1f ms  peak %8.1f MB of %8.1f MB allowed  touched %8.1f MB of "
                    "%6.1f MB  %s\n",
                    r.name.c_str(), r.file.size(), int(m.error), m.ms, double(m.bytes) / (1 << 20),
                    double(r.allowed) / (1 << 20), double(m.touched) / (1 << 20), double(r.allowedTouched) / (1 << 20),
                    met ? "within targets" : "MISSES A TARGET");
        allMet &= met;
    }
    return allMet;
}

bool RunManyScanCases(const std::filesystem::path& dir) {
    std::printf("\nProgressive JPEG files of many scans: ours against djpeg (libjpeg-turbo)\n");
    std::printf("targets: decoded or refused within %.0f ms (files up to 1 MB); peak at most djpeg's + the section + our huge-page rounding (+ 1 MB)\n\n",
                kManyScanTargetMs);
    // Both peaks are counted above those of a tiny file, so that neither
    // program's fixed buffers weigh.
    const hostile::Bytes tiny = hostile::Written(NewJPEGImage(1), 8, 8, 24, CP_JPEG_PROGRESSIVE);
    const std::string tinyPath = WriteTemp(dir, "tiny.jpg", tiny);
    const int64_t djpegBaseKb = DjpegPeakKb(tinyPath);
    if (djpegBaseKb == 0) std::printf("djpeg or /usr/bin/time not found: peaks are not compared\n");
    const int64_t ourBase = Run([&] { return ReadFile([] { return NewJPEGImage(1); }, tinyPath); }).bytes;
    bool allMet = true;
    for (const ManyScanCase& c : ManyScanCases()) {
        const std::string path = WriteTemp(dir, "many.jpg", c.file);
        uint64_t sectionBytes = 0;
        const Measure m = Run([&] {
            hostile::ReadOutcome r = ReadFile([] { return NewJPEGImage(1); }, path);
            platform::DIBSECTION ds;
            if (r.section && platform::GetDIBSection(r.section.Get(), &ds)) sectionBytes = ds.dsBmih.biSizeImage;
            return r;
        });
        const double ours = double(m.bytes - ourBase) / (1 << 20);
        const int64_t djpegKb = djpegBaseKb ? DjpegPeakKb(path) : 0;
        const double theirs = double(std::max<int64_t>(djpegKb - djpegBaseKb, 0)) / 1024;
        // Row buffers and tables differ a little between the programs, and
        // djpeg's figure is resident pages where ours is bytes: a megabyte
        // of slack on top. Our large blocks end on whole huge pages (fewer
        // faults for up to 2 MB each), which djpeg's buffers do not: that
        // rounding is allowed too, and shown.
        const double rounding = double(m.rounding) / (1 << 20);
        const double allowed = theirs + double(sectionBytes) / (1 << 20) + rounding + 1;
        const bool timed = c.file.size() <= kManyScanFileLimit;
        const bool met = (!timed || m.ms <= kManyScanTargetMs) && (djpegKb == 0 || ours <= allowed);
        std::printf("%-38s %5.0f KB  code %2d  %7.1f ms%s  peak %6.1f MB, djpeg %6.1f MB + section %5.1f MB "
                    "+ rounding %3.1f MB, ratio %.3f  %s\n",
                    c.name.c_str(), double(c.file.size()) / 1024, int(m.error), m.ms, timed ? "" : " (untimed)", ours,
                    theirs, double(sectionBytes) / (1 << 20), rounding, ours / (allowed - 1),
                    met ? "within targets" : "MISSES A TARGET");
        allMet &= met;
    }
    return allMet;
}

}  // namespace

int main() {
    bench::PrintProcessor();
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
        allMet &= Met(w);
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
        allMet &= Met(w);
        std::filesystem::remove(path);
    }
    allMet &= RunShapeCases();
    allMet &= RunManyScanCases(dir);
    std::filesystem::remove_all(dir);
    std::printf("\n%s\n", allMet ? "every reader within the targets" : "some reader misses a target");
    return allMet ? 0 : 1;
}
