// A 600 dpi A4 colour page (about 35 megapixels) from the virtual scanner
// through each transfer mode: time and the peak memory the transfer adds
// to the process, each mode in a child process of its own so the peaks do
// not mix. The reference for time is rendering the page's rows alone (what
// every mode must do at least); the reference for memory is the image's own
// bytes. A memory transfer gathers the strips into one image buffer, so it
// must not add more than one strip beyond the image.
#include "bench/bench_support.h"
#include "bench/virtual_scanner_steps.h"
#include "platform/global_memory.h"
#include "platform/window_handles.h"
#include "twain/protocol/twain_constants.h"
#include "twain/protocol/twain_strings.h"
#include "twain/sources/virtual/virtual_source.h"

#include <QCoreApplication>
#include <QObject>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using namespace virtual_scanner;

namespace {

// The peak resident size so far, in bytes (VmHWM).
uint64_t PeakBytes() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0) return std::stoull(line.substr(6)) * 1024;
    return 0;
}

// Starts a new peak from the current resident size.
void ResetPeak() { std::ofstream("/proc/self/clear_refs") << "5"; }

double Seconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

struct Run {
    double seconds = 0;
    uint64_t addedBytes = 0;
    uint64_t imageBytes = 0;
    uint64_t stripBytes = 0;
};

// One transfer of the page in a fresh source; mode is a TWSX_ code, or -1
// for rendering the rows alone.
Run Transfer(int mode, const std::string& file) {
    benchscan::Window window;
    VirtualSource source(FlatbedProfile());
    source.Caps().SetCurrent(ICAP_XRESOLUTION, 600);
    source.Caps().SetCurrent(ICAP_YRESOLUTION, 600);
    source.Caps().SetFrame(Frame{0, 0, 8.27, 11.69});
    const ScanImage image = source.NextImage();
    Run run;
    run.imageBytes = image.PackedBytes();
    if (mode == TWSX_FILE) benchscan::SetFileTarget(source, file);
    benchscan::ToReady(source, window);
    ResetPeak();
    const uint64_t before = PeakBytes();
    const auto start = std::chrono::steady_clock::now();
    if (mode == TWSX_NATIVE) {
        TW_HANDLE dib = nullptr;
        source.Entry(DG_IMAGE, DAT_IMAGENATIVEXFER, MSG_GET, &dib);
        platform::GlobalFree(dib);
    } else if (mode == TWSX_MEMORY) {
        TW_SETUPMEMXFER setup{};
        source.Entry(DG_CONTROL, DAT_SETUPMEMXFER, MSG_GET, &setup);
        run.stripBytes = setup.Preferred;
        std::vector<uint8_t> picture(run.imageBytes);
        std::vector<uint8_t> strip(setup.Preferred);
        size_t at = 0;
        for (;;) {
            TW_IMAGEMEMXFER block{};
            block.Memory = TW_MEMORY{TWMF_APPOWNS | TWMF_POINTER, TW_UINT32(strip.size()), strip.data()};
            const TW_UINT16 rc = source.Entry(DG_IMAGE, DAT_IMAGEMEMXFER, MSG_GET, &block);
            if (rc != TWRC_SUCCESS && rc != TWRC_XFERDONE) break;
            std::memcpy(picture.data() + at, strip.data(), block.BytesWritten);
            at += block.BytesWritten;
            if (rc == TWRC_XFERDONE) break;
        }
    } else if (mode == TWSX_FILE) {
        source.Entry(DG_IMAGE, DAT_IMAGEFILEXFER, MSG_GET, nullptr);
    } else {
        std::vector<uint8_t> row(image.PackedRowBytes());
        for (int y = 0; y < image.height; ++y) image.RenderRow(y, RowOrder::Rgb, row.data());
    }
    run.seconds = Seconds(start);
    run.addedBytes = PeakBytes() - before;
    return run;
}

// Runs a mode in a child process and reads its figures back.
Run InChild(int mode, const std::string& file) {
    int fds[2];
    if (pipe(fds) != 0) return {};
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        const Run run = Transfer(mode, file);
        (void)!write(fds[1], &run, sizeof run);
        _exit(0);
    }
    close(fds[1]);
    Run run;
    (void)!read(fds[0], &run, sizeof run);
    close(fds[0]);
    waitpid(pid, nullptr, 0);
    return run;
}

}  // namespace

int main(int argc, char** argv) {
    bench::PrintProcessor();
    QCoreApplication app(argc, argv);
    const std::string file = "/tmp/bench_virtual_scanner_" + std::to_string(getpid()) + ".bmp";
    const Run reference = InChild(-1, file);
    std::printf("A4 at 600 dpi, colour: %.1f MB of pixels; rendering the rows alone %.3f s\n",
                reference.imageBytes / 1e6, reference.seconds);
    std::printf("%-8s %9s %11s %12s %14s\n", "mode", "time s", "time ratio", "added MB", "added / image");
    const std::pair<const char*, int> modes[] = {{"native", TWSX_NATIVE}, {"memory", TWSX_MEMORY}, {"file", TWSX_FILE}};
    bool stripOk = true;
    for (auto [name, mode] : modes) {
        const Run run = InChild(mode, file);
        std::printf("%-8s %9.3f %11.2f %12.1f %14.3f\n", name, run.seconds, run.seconds / reference.seconds,
                    run.addedBytes / 1e6, double(run.addedBytes) / double(run.imageBytes));
        if (mode == TWSX_MEMORY) {
            // One strip and a little for the allocator's own pages.
            const uint64_t allowed = run.imageBytes + run.stripBytes + (uint64_t(4) << 20);
            stripOk = run.addedBytes <= allowed;
            std::printf("memory transfer beyond the image: %.2f MB (strip %.2f MB) %s\n",
                        (double(run.addedBytes) - double(run.imageBytes)) / 1e6, run.stripBytes / 1e6,
                        stripOk ? "ok" : "TOO MUCH");
        }
    }
    std::remove(file.c_str());
    return stripOk ? 0 : 1;
}
