// Scanning from SANE's test device against scanimage writing the same scan
// to a file, run in turns:
//  - the source alone: a 600 dpi A4 colour page from ENABLEDS to the DIB in
//    hand;
//  - the whole acquisition as Scanwright makes it: its main window with the
//    installed source manager and the SANE source module, Acquire clicked
//    for a 300 dpi A4 colour page (2480 x 3507), by native and by memory
//    transfer, until the picture is painted in the window's picture
//    control. The first scan of a process (a fresh process each time), the
//    later ones, and the program's memory: its peak above the idle program
//    during the first scan and during a later one, after 15 scans against
//    after the first, and once the program rested after the last. Memory is
//    read once the program ran what it left for its event loop, as a
//    program's memory is between a user's clicks.
// The device is reached through a private configuration folder whose
// test.conf lets its scan area reach A4; settings and the log go to private
// folders. The page faults of a later scan show how much fresh memory it
// met; --small-pages turns transparent huge pages off for the bench and
// everything it starts (scanimage too), as on a machine that has none to
// give, where each fresh page of memory is a fault of its own.
//
// bench_sane_scan [--runs N] [--cpu-time] [--whole-only] [--small-pages]
#include "apps/scanwright/form_twain.h"
#include "apps/scanwright/picture_view.h"
#include "bench/bench_support.h"
#include "bench/virtual_scanner_steps.h"
#include "imaging/model/image.h"
#include "platform/global_memory.h"
#include "platform/window_handles.h"
#include "twain/app/twain_component.h"
#include "twain/protocol/fix32.h"
#include "twain/protocol/twain_constants.h"
#include "twain/sources/kit/container_blocks.h"
#include "twain/sources/sane/sane_api.h"
#include "twain/sources/sane/sane_source.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QEventLoop>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

using namespace sane_source;

namespace {

constexpr double kWidthMm = 210, kHeightMm = 297;
constexpr int kWholeDpi = 300;
constexpr char kDevice[] = "frontend-tester (test:0)";
constexpr int kScansForMemory = 15;

std::filesystem::path g_config;

// The private SANE configuration and settings folders, made before SANE is
// first initialised; children inherit them.
void UseTestDevice(const std::filesystem::path& folder) {
    g_config = folder;
    if (std::getenv("SANE_CONFIG_DIR")) return;  // a child of the bench
    std::filesystem::create_directories(folder / "xdg-config");
    std::filesystem::create_directories(folder / "xdg-data");
    std::ofstream(folder / "dll.conf") << "test\n";
    // Pages show the colour pattern from the first scan of a process on.
    std::ofstream(folder / "test.conf") << "geometry_max 300.0\ntest-picture \"Color pattern\"\n";
    setenv("SANE_CONFIG_DIR", folder.c_str(), 1);
    setenv("XDG_CONFIG_HOME", (folder / "xdg-config").c_str(), 1);
    setenv("XDG_DATA_HOME", (folder / "xdg-data").c_str(), 1);
    setenv("VELTRANE_TWAIN_SOURCES", VELTRANE_BENCH_SOURCE_FOLDER, 1);
}

std::string PagePath() { return (g_config / "page.pnm").string(); }

void RunScanimage(int dpi) {
    const std::string command = "scanimage -d test:0 --format=pnm --mode Color --resolution " + std::to_string(dpi) +
                                " --test-picture 'Color pattern' -l 0 -t 0 -x 210 -y 297 > '" + PagePath() + "'";
    if (std::system(command.c_str()) != 0) std::abort();
}

double MsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

bench::Timing Summary(std::vector<double> times) {
    std::sort(times.begin(), times.end());
    return bench::Timing{times.front(), times[times.size() / 2]};
}

// --- the source alone -----------------------------------------------------------------

void SetOne(SaneSource& source, TW_UINT16 id, TW_UINT16 type, double value) {
    TW_CAPABILITY cap{id, TWON_ONEVALUE, source_kit::NewOneValue(type, value)};
    source.Entry(DG_CONTROL, DAT_CAPABILITY, MSG_SET, &cap);
    platform::GlobalFree(cap.hContainer);
}

// ENABLEDS to the page's DIB in hand; the batch is then ended. The page's
// size goes to size.
void ScanOnce(SaneSource& source, benchscan::Window& window, std::pair<int, int>& size) {
    TW_USERINTERFACE ui{0, 0, reinterpret_cast<TW_HANDLE>(uintptr_t(platform::WindowHandle(&window)))};
    window.posted.clear();
    if (source.Entry(DG_CONTROL, DAT_USERINTERFACE, MSG_ENABLEDS, &ui) != TWRC_SUCCESS) std::abort();
    // The worker announces the page when it is complete.
    while (window.posted.empty()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    TW_EVENT event{&window.posted.front(), MSG_NULL};
    source.Entry(DG_CONTROL, DAT_EVENT, MSG_PROCESSEVENT, &event);
    TW_HANDLE dib = nullptr;
    if (source.Entry(DG_IMAGE, DAT_IMAGENATIVEXFER, MSG_GET, &dib) != TWRC_XFERDONE) std::abort();
    const auto* header = static_cast<const int32_t*>(platform::GlobalLock(dib));
    size = {header[1], header[2]};  // biWidth, biHeight
    platform::GlobalUnlock(dib);
    platform::GlobalFree(dib);
    benchscan::EndAndDisable(source, ui);
}

void SourceAlone(int runs) {
    auto device = std::make_unique<SaneDevice>(SystemSane(), "test:0");
    device->SetText("test-picture", "Color pattern");
    SaneSource source(std::move(device));
    SetOne(source, ICAP_PIXELTYPE, TWTY_UINT16, TWPT_RGB);
    SetOne(source, ICAP_XRESOLUTION, TWTY_FIX32, 600);
    SetOne(source, ICAP_YRESOLUTION, TWTY_FIX32, 600);
    TW_CAPABILITY frame{ICAP_FRAMES, TWON_ONEVALUE,
                        source_kit::NewFrameOneValue(TW_FRAME{{0, 0}, {0, 0}, FloatToFIX32(kWidthMm / 25.4),
                                                              FloatToFIX32(kHeightMm / 25.4)})};
    source.Entry(DG_CONTROL, DAT_CAPABILITY, MSG_SET, &frame);
    platform::GlobalFree(frame.hContainer);
    benchscan::Window window;
    std::pair<int, int> size;
    bench::Compare("SANE source alone, A4 colour at 600 dpi (ENABLEDS to image vs scanimage to file)",
                   [&] { ScanOnce(source, window, size); }, [] { RunScanimage(600); }, runs);
    std::printf("page %d x %d pixels\n", size.first, size.second);
}

// --- the whole acquisition -------------------------------------------------------------

const char* MechName(TTwnXferType mech) { return mech == TWFX_MEMORY ? "memory" : "native"; }

// Scanwright's window as a user has it: shown, its source list filled, the
// scanner's own window off, the transfer mode chosen; the page's settings
// are made where a program makes them, in OnNegotiation.
class Program {
public:
    explicit Program(TTwnXferType mech) {
        TFormTWAINOptions options;
        options.arguments = {QStringLiteral("scanwright")};
        options.prompts.confirm = [](QWidget*, const QString&, QMessageBox::StandardButtons) {
            return QMessageBox::Yes;
        };
        options.prompts.inform = [](QWidget*, const QString& text) {
            std::fprintf(stderr, "scanwright says: %s\n", text.toLocal8Bit().constData());
        };
        options.prompts.error = options.prompts.inform;
        form_ = std::make_unique<TFormTWAIN>(std::move(options));
        form_->Item("ShowUIItem")->trigger();
        form_->Item(mech == TWFX_MEMORY ? "Memory1" : "Native1")->trigger();
        form_->resize(800, 600);
        form_->show();
        QCoreApplication::processEvents();
        form_->FormActivate();
        form_->SourceList()->setCurrentText(QString::fromLatin1(kDevice));
        if (form_->SourceList()->currentText() != QString::fromLatin1(kDevice)) {
            std::puts("bench_sane_scan: Scanwright does not list the SANE test device");
            std::exit(0);
        }
        TzalTWAIN& twain = form_->zalTWAIN();
        auto negotiate = twain.OnNegotiation;
        twain.OnNegotiation = [negotiate](TzalTWAIN& t) {
            if (negotiate) negotiate(t);
            t.SetPixelType(TWPT_RGB);
            t.SetUnits(TWUN_INCHES);
            t.SetXResolution(kWholeDpi);
            t.SetYResolution(kWholeDpi);
            t.SetImageLayout(TTwnImageLayout{0, 0, kWidthMm / 25.4, kHeightMm / 25.4, 0, 0, 0});
        };
        auto ready = twain.OnImageReady;
        twain.OnImageReady = [this, ready](TzalTWAINIntf& intf, void* bits, platform::BITMAPINFO* info,
                                           platform::HBITMAP section, platform::HGLOBAL block, const QString& path) {
            ready(intf, bits, info, section, block, path);
            arrived_ = true;
        };
        QCoreApplication::processEvents();
    }

    // The Scan click to the picture painted.
    void Scan() {
        arrived_ = false;
        form_->AcquireClick();
        while (!arrived_ || form_->zalTWAIN().DSMOpen())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
        if (form_->Image1()->Picture().Empty()) {
            std::fprintf(stderr, "bench_sane_scan: no picture: %s\n", form_->StatusText().toLocal8Bit().constData());
            std::exit(1);
        }
        form_->Image1()->repaint();
        // What the program left for its event loop when the scan ended runs
        // now, as it does before a user's next click.
        QCoreApplication::processEvents();
    }

    // The event loop runs on for as long as the program rests after a scan,
    // and a second more.
    void Rest() {
        QEventLoop loop;
        QTimer::singleShot(TFormTWAINOptions{}.restDelay + std::chrono::seconds(1), &loop, &QEventLoop::quit);
        loop.exec();
    }

    const TzalImage& Picture() const { return form_->Image1()->Picture(); }

private:
    std::unique_ptr<TFormTWAIN> form_;
    bool arrived_ = false;
};

// Kilobytes of the process's resident set, now (VmRSS) or at its peak (VmHWM).
long StatusKb(const char* field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    const size_t n = std::strlen(field);
    while (std::getline(status, line))
        if (line.compare(0, n, field) == 0) return std::atol(line.c_str() + n + 1);
    return -1;
}
// The process's minor page faults so far: each is a page of memory met
// for the first time (or met again after it went back to the system).
long MinorFaults() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt;
}
// From here on the peak counts afresh.
void ResetPeak() { std::ofstream("/proc/self/clear_refs") << "5"; }

// The shown picture against scanimage's file of the same scan.
bool SameAsScanimage(const TzalImage& picture) {
    std::ifstream pnm(PagePath(), std::ios::binary);
    // The header's fields, with scanimage's comment line passed over.
    auto field = [&pnm] {
        std::string token;
        while (pnm >> token && token[0] == '#') pnm.ignore(1 << 20, '\n');
        return token;
    };
    const std::string magic = field();
    const int width = std::atoi(field().c_str()), height = std::atoi(field().c_str());
    field();  // the largest sample
    pnm.get();
    if (magic != "P6" || width != picture.Width() || height != picture.Height() || picture.BitCount() != 24) {
        std::printf("  scanimage's page is %s %d x %d, ours %d x %d at %d bits\n", magic.c_str(), width, height,
                    picture.Width(), picture.Height(), picture.BitCount());
        return false;
    }
    std::vector<uint8_t> row(size_t(width) * 3);
    for (int y = 0; y < height; ++y) {
        pnm.read(reinterpret_cast<char*>(row.data()), std::streamsize(row.size()));
        const uint8_t* ours = picture.ScanLine(y);
        for (int x = 0; x < width; ++x)
            if (ours[x * 3] != row[x * 3 + 2] || ours[x * 3 + 1] != row[x * 3 + 1] || ours[x * 3 + 2] != row[x * 3]) {
                std::printf("  first difference at (%d, %d): ours %d %d %d, scanimage's %d %d %d\n", x, y,
                            ours[x * 3 + 2], ours[x * 3 + 1], ours[x * 3], row[x * 3], row[x * 3 + 1], row[x * 3 + 2]);
                return false;
            }
    }
    return bool(pnm);
}

// In a process of its own: the first scan, its milliseconds on stdout.
int FirstScanChild(TTwnXferType mech) {
    Program program(mech);
    const auto start = std::chrono::steady_clock::now();
    program.Scan();
    std::printf("%.3f\n", MsSince(start));
    return 0;
}

double FirstScanMs(const std::string& self, TTwnXferType mech) {
    const std::string command = "'" + self + "' --first-scan " + MechName(mech);
    FILE* out = popen(command.c_str(), "r");
    double ms = -1;
    if (!out || std::fscanf(out, "%lf", &ms) != 1) std::abort();
    pclose(out);
    return ms;
}

// In a process of its own: later scans against scanimage, and memory.
int LaterScansChild(TTwnXferType mech, int runs) {
    const std::string what = std::string("Scanwright, A4 colour 300 dpi, ") + MechName(mech);
    // Page bytes as the program holds them: 24-bit rows padded to 4 bytes.
    const double pageMb = double((2480 * 3 + 3) / 4 * 4) * 3507 / 1e6;
    Program program(mech);
    QCoreApplication::processEvents();
    const long idleKb = StatusKb("VmRSS:");
    ResetPeak();
    program.Scan();
    const long firstPeakKb = StatusKb("VmHWM:");
    const long afterFirstKb = StatusKb("VmRSS:");
    program.Rest();
    const long restingFirstKb = StatusKb("VmRSS:");
    RunScanimage(kWholeDpi);
    const bool same = SameAsScanimage(program.Picture());
    int scans = 1;
    long afterSecondKb = 0;
    const auto [ours, scanimage] = bench::Alternate(
        [&] {
            program.Scan(), ++scans;
            if (scans == 2) afterSecondKb = StatusKb("VmRSS:");
        },
        [] { RunScanimage(kWholeDpi); }, runs);
    bench::Report(what + ", later scans (bar 1.0)", ours, scanimage);
    ResetPeak();
    const long beforeLaterKb = StatusKb("VmRSS:");
    const long faultsBefore = MinorFaults();
    const int scansBefore = scans;
    program.Scan(), ++scans;
    const long laterPeakKb = StatusKb("VmHWM:");
    while (scans < kScansForMemory) program.Scan(), ++scans;
    const double faultsPerScan = double(MinorFaults() - faultsBefore) / (scans - scansBefore);
    const long afterLastKb = StatusKb("VmRSS:");
    program.Rest();
    const long restingLastKb = StatusKb("VmRSS:");
    std::printf("  picture %d x %d, %s scanimage's\n", program.Picture().Width(), program.Picture().Height(),
                same ? "the same as" : "DIFFERENT from");
    std::printf("  memory (page %.1f MB): idle %.1f MB; peak above idle in the first scan %.1f MB = %.2f pages "
                "(bar 2); peak above the program between scans in a later scan %.1f MB = %.2f pages\n",
                pageMb, idleKb / 1e3, (firstPeakKb - idleKb) / 1e3, (firstPeakKb - idleKb) / 1e3 / pageMb,
                (laterPeakKb - beforeLaterKb) / 1e3, (laterPeakKb - beforeLaterKb) / 1e3 / pageMb);
    // Between scans the program keeps a page's memory for the next scan
    // (from the second scan on, when a page shown before was let go); once
    // it rested it holds the page it shows and little more.
    std::printf("  memory right after the first scan %.1f MB, after the second %.1f MB, after %d scans %.1f MB: "
                "%+.1f MB over the first, %+.1f MB over the second (kept for the next scan)\n",
                afterFirstKb / 1e3, afterSecondKb / 1e3, scans, afterLastKb / 1e3, (afterLastKb - afterFirstKb) / 1e3,
                (afterLastKb - afterSecondKb) / 1e3);
    // Fresh memory shows as page faults: a page's worth is thousands of
    // them in 4 KB pages, a dozen or so in 2 MB ones; reused memory none.
    std::printf("  page faults per later scan %.0f (a page is %.0f pages of 4 KB)\n", faultsPerScan,
                pageMb * 1e6 / 4096);
    std::printf("  memory at rest after the first scan %.1f MB, after %d scans %.1f MB: %+.1f MB (bar: within 5 MB); "
                "idle %+.1f MB, of which the page shown %.1f MB\n",
                restingFirstKb / 1e3, scans, restingLastKb / 1e3, (restingLastKb - restingFirstKb) / 1e3,
                (restingLastKb - idleKb) / 1e3, pageMb);
    std::fflush(stdout);
    return 0;
}

void WholeAcquisition(const std::string& self, int runs) {
    for (TTwnXferType mech : {TWFX_NATIVE, TWFX_MEMORY}) {
        const std::string what = std::string("Scanwright, A4 colour 300 dpi, ") + MechName(mech);
        std::vector<double> first, reference;
        for (int i = 0; i < std::max(3, runs); ++i) {
            first.push_back(FirstScanMs(self, mech));
            const auto start = std::chrono::steady_clock::now();
            RunScanimage(kWholeDpi);
            reference.push_back(MsSince(start));
        }
        bench::Report(what + ", first scan of a process (bar 1.0)", Summary(first), Summary(reference));
        std::fflush(stdout);
        const std::string later = "'" + self + "' --later-scans " + MechName(mech) + " " + std::to_string(runs);
        if (std::system(later.c_str()) != 0) std::abort();
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    const std::string mode = argc >= 3 ? argv[1] : "";
    const bool child = mode == "--first-scan" || mode == "--later-scans";
    const char* inherited = std::getenv("SANE_CONFIG_DIR");
    UseTestDevice(child && inherited ? std::filesystem::path(inherited)
                                     : std::filesystem::temp_directory_path() /
                                           ("bench-sane-" + std::to_string(getpid())));
    QApplication app(argc, argv);
    const TTwnXferType mech = child && std::string(argv[2]) == "memory" ? TWFX_MEMORY : TWFX_NATIVE;
    if (mode == "--first-scan") return FirstScanChild(mech);
    if (mode == "--later-scans") return LaterScansChild(mech, argc > 3 ? std::max(1, std::atoi(argv[3])) : 7);
    bench::PrintProcessor();

    const int runs = bench::ReadTimingOptions(argc, argv, 7);
    bool wholeOnly = false, smallPages = false;
    for (int i = 1; i < argc; ++i) {
        wholeOnly = wholeOnly || std::string(argv[i]) == "--whole-only";
        smallPages = smallPages || std::string(argv[i]) == "--small-pages";
    }
    // Inherited by every process started from here on.
    if (smallPages && prctl(PR_SET_THP_DISABLE, 1, 0, 0, 0) == 0)
        std::puts("transparent huge pages off (--small-pages)");
    if (!SaneDevice(SystemSane(), "test:0").Ok()) {
        std::puts("bench_sane_scan: the SANE test backend could not be loaded");
        std::filesystem::remove_all(g_config);
        return 0;
    }
    if (!wholeOnly) SourceAlone(runs);
    WholeAcquisition(std::filesystem::read_symlink("/proc/self/exe").string(), runs);
    std::filesystem::remove_all(g_config);
    return 0;
}
