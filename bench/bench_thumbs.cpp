// Thumbnail browsing of a folder of large photos: the time until the last
// thumbnail of the folder exists, and the longest time the GUI thread was
// kept from its event loop, next to vipsthumbnail over the same folder in
// the same run. Both run on one core, the first this process may use
// (`taskset -c N bench_thumbs` chooses it; the reference runs under taskset
// on the same core with one worker thread). Wall time and CPU
// time both: on a shared machine the pinned core is shared too, and the
// CPU time of each side (this process; the reference's child processes)
// is what compares fairly then.
//
// bench_thumbs [--count N] [--width W --height H] [--keep DIR]
// The reference is vipsthumbnail (Debian package libvips-tools), if
// installed.
// Defaults: 200 pictures of 6000 x 4000 (24 megapixels), made here at the
// start (a few distinct pictures, copied), in a temporary folder.
#include "bench/bench_support.h"
#include "imaging/components/thumb_loader.h"
#include "imaging/components/thumb_view.h"
#include "imaging/formats/image_file_mgr.h"

#include <QApplication>
#include <QTemporaryDir>

#include <sched.h>
#include <sys/resource.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

namespace fs = std::filesystem;

namespace {

struct Options {
    int count = 200;
    int width = 6000;
    int height = 4000;
    std::string keep;
};

Options Parse(int argc, char** argv) {
    Options o;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string a = argv[i];
        if (a == "--count") o.count = std::atoi(argv[i + 1]);
        if (a == "--width") o.width = std::atoi(argv[i + 1]);
        if (a == "--height") o.height = std::atoi(argv[i + 1]);
        if (a == "--keep") o.keep = argv[i + 1];
    }
    return o;
}

// The first core this process may run on, so that `taskset -c N` chooses
// the core for both sides.
int FirstAllowedCore() {
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    if (sched_getaffinity(0, sizeof(allowed), &allowed) == 0)
        for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
            if (CPU_ISSET(cpu, &allowed)) return cpu;
    return 0;
}

void PinToOneCore(int core) {
    cpu_set_t set;
    CPU_ZERO(&set);
    CPU_SET(core, &set);
    sched_setaffinity(0, sizeof(set), &set);
}

// A few distinct photo-like pictures, copied until the folder holds count.
void MakeFolder(const fs::path& dir, const Options& o) {
    const int distinct = std::min(o.count, 4);
    for (int i = 0; i < distinct; ++i) {
        auto picture = bench::PhotoLike(o.width, o.height, 24, unsigned(i + 1));
        picture->SetQuality(90);
        picture->FileSave((dir / ("photo" + std::to_string(1000 + i) + ".jpg")).string());
    }
    for (int i = distinct; i < o.count; ++i)
        fs::copy_file(dir / ("photo" + std::to_string(1000 + i % distinct) + ".jpg"),
                      dir / ("photo" + std::to_string(1000 + i) + ".jpg"), fs::copy_options::overwrite_existing);
}

// Times every event the GUI thread handles: the longest one is the
// longest stall of its event loop. Thread CPU time, so that other programs
// on a loaded machine do not count; wall time beside it.
class TimingApp : public QApplication {
public:
    using QApplication::QApplication;
    double longestCpuMs = 0;
    double longestWallMs = 0;
    bool notify(QObject* receiver, QEvent* event) override {
        if (depth_++ > 0) {
            const bool r = QApplication::notify(receiver, event);
            --depth_;
            return r;
        }
        const double cpu0 = ThreadCpuMs();
        const auto wall0 = std::chrono::steady_clock::now();
        const bool r = QApplication::notify(receiver, event);
        longestCpuMs = std::max(longestCpuMs, ThreadCpuMs() - cpu0);
        longestWallMs = std::max(longestWallMs,
                                 std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - wall0).count());
        --depth_;
        return r;
    }

private:
    static double ThreadCpuMs() {
        timespec ts{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
        return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) * 1e-6;
    }
    int depth_ = 0;
};

struct Result {
    double totalMs = 0;
    double cpuMs = 0;
    int cells = 0;
};

double CpuMs(int who) {
    rusage usage{};
    getrusage(who, &usage);
    return (double(usage.ru_utime.tv_sec) + double(usage.ru_stime.tv_sec)) * 1e3 +
           (double(usage.ru_utime.tv_usec) + double(usage.ru_stime.tv_usec)) * 1e-3;
}

Result RunView(const fs::path& dir) {
    // At idle priority the loader would get the pinned core only when
    // nothing else on the machine wants it.
    thumbs::TLoadImageFile::SetIdlePriority(false);
    TzalThumbView view;
    view.resize(800, 600);
    view.show();
    QCoreApplication::processEvents();
    const double cpu0 = CpuMs(RUSAGE_SELF);
    const auto t0 = std::chrono::steady_clock::now();
    view.SetDir(dir.string());
    // Without a time limit: the timed overload never waits, and its
    // spinning would take the one core from the loader.
    while (view.Loading()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    Result r;
    r.totalMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    r.cpuMs = CpuMs(RUSAGE_SELF) - cpu0;
    r.cells = view.ThumbCount();
    return r;
}

Result RunReference(const fs::path& dir, const fs::path& out, int core) {
    if (std::system("command -v vipsthumbnail >/dev/null 2>&1") != 0) return {-1, -1, 0};
    fs::create_directories(out);
    const std::string cmd = "VIPS_CONCURRENCY=1 taskset -c " + std::to_string(core) + " vipsthumbnail -s 50x50 -o '" + out.string() +
                            "/%s.jpg' '" + dir.string() + "'/*.jpg";
    const double cpu0 = CpuMs(RUSAGE_CHILDREN);
    const auto t0 = std::chrono::steady_clock::now();
    const int rc = std::system(cmd.c_str());
    Result r;
    r.totalMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    r.cpuMs = CpuMs(RUSAGE_CHILDREN) - cpu0;
    if (rc != 0) r.totalMs = -1;
    return r;
}

}  // namespace

int main(int argc, char** argv) {
    bench::PrintProcessor();
    const Options o = Parse(argc, argv);
    const int core = FirstAllowedCore();
    PinToOneCore(core);
    TimingApp app(argc, argv);
    QTemporaryDir scratch;
    const fs::path dir = o.keep.empty() ? fs::path(scratch.path().toStdString()) / "photos" : fs::path(o.keep);
    fs::create_directories(dir);
    if (fs::is_empty(dir)) {
        std::printf("making %d pictures of %d x %d in %s ...\n", o.count, o.width, o.height, dir.c_str());
        MakeFolder(dir, o);
    }
    const Result ours = RunView(dir);
    std::printf("thumbnail view: %d cells, last one after %.0f ms (%.1f ms per file, %.0f ms CPU); longest GUI "
                "event %.1f ms CPU (%.1f ms wall)\n",
                ours.cells, ours.totalMs, ours.totalMs / std::max(ours.cells, 1), ours.cpuMs, app.longestCpuMs,
                app.longestWallMs);
    const Result reference = RunReference(dir, fs::path(scratch.path().toStdString()) / "vips", core);
    if (reference.totalMs < 0) {
        std::printf("vipsthumbnail: not available (apt-get install libvips-tools)\n");
        return 0;
    }
    std::printf("vipsthumbnail (one core): %.0f ms (%.0f ms CPU)\n", reference.totalMs, reference.cpuMs);
    bench::Report("folder of thumbnails, wall", ours.totalMs, reference.totalMs);
    bench::Report("folder of thumbnails, CPU", ours.cpuMs, reference.cpuMs);
    std::printf("bar: GUI stall <= 16 ms: %s; within 3x the reference: %s (wall), %s (CPU)\n",
                app.longestCpuMs <= 16 ? "yes" : "no", ours.totalMs <= 3 * reference.totalMs ? "yes" : "no",
                ours.cpuMs <= 3 * reference.cpuMs ? "yes" : "no");
    return 0;
}
