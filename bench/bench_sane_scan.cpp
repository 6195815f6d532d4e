// A 600 dpi A4 colour page from SANE's test device: our time from ENABLEDS
// to the image in hand (a native transfer) against scanimage writing the
// same scan to a file, run in turns in the same process. The device is
// reached through a private configuration folder whose test.conf lets its
// scan area reach A4.
#include "bench/bench_support.h"
#include "bench/virtual_scanner_steps.h"
#include "platform/global_memory.h"
#include "platform/window_handles.h"
#include "twain/protocol/fix32.h"
#include "twain/protocol/twain_constants.h"
#include "twain/sources/kit/container_blocks.h"
#include "twain/sources/sane/sane_api.h"
#include "twain/sources/sane/sane_source.h"

#include <QCoreApplication>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

using namespace sane_source;

namespace {

constexpr double kWidthMm = 210, kHeightMm = 297, kDpi = 600;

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

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const std::filesystem::path config = std::filesystem::temp_directory_path() / ("bench-sane-" + std::to_string(getpid()));
    std::filesystem::create_directories(config);
    std::ofstream(config / "dll.conf") << "test\n";
    std::ofstream(config / "test.conf") << "geometry_max 300.0\n";
    setenv("SANE_CONFIG_DIR", config.c_str(), 1);

    auto device = std::make_unique<SaneDevice>(SystemSane(), "test:0");
    if (!device->Ok()) {
        std::puts("bench_sane_scan: the SANE test backend could not be loaded");
        return 0;
    }
    device->SetText("test-picture", "Color pattern");
    SaneSource source(std::move(device));
    SetOne(source, ICAP_PIXELTYPE, TWTY_UINT16, TWPT_RGB);
    SetOne(source, ICAP_XRESOLUTION, TWTY_FIX32, kDpi);
    SetOne(source, ICAP_YRESOLUTION, TWTY_FIX32, kDpi);
    TW_CAPABILITY frame{ICAP_FRAMES, TWON_ONEVALUE,
                        source_kit::NewFrameOneValue(TW_FRAME{{0, 0}, {0, 0}, FloatToFIX32(kWidthMm / 25.4),
                                                              FloatToFIX32(kHeightMm / 25.4)})};
    source.Entry(DG_CONTROL, DAT_CAPABILITY, MSG_SET, &frame);
    platform::GlobalFree(frame.hContainer);
    benchscan::Window window;
    std::pair<int, int> size;

    const std::string out = (config / "page.pnm").string();
    const std::string scanimage = "SANE_CONFIG_DIR='" + config.string() +
                                  "' scanimage -d test:0 --format=pnm --mode Color --resolution 600"
                                  " --test-picture 'Color pattern' -l 0 -t 0 -x 210 -y 297 > '" +
                                  out + "'";
    bench::Compare("SANE test device, A4 colour at 600 dpi (ENABLEDS to image vs scanimage to file)",
                   [&] { ScanOnce(source, window, size); },
                   [&] {
                       if (std::system(scanimage.c_str()) != 0) std::abort();
                   },
                   5);
    std::printf("page %d x %d pixels\n", size.first, size.second);
    std::filesystem::remove_all(config);
    return 0;
}
