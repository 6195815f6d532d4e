// The application side's share of a transfer: a 600 dpi A4 colour page
// (about 35 megapixels) acquired from the virtual scanner through the
// component in each mode, the image handed over as a DIB section, against
// the same page taken from the source's entry point alone (what any
// application must at least wait for). The ratio is what the component's
// loop, conversions, flip and read-back add.
#include "bench/bench_support.h"
#include "bench/virtual_scanner_steps.h"
#include "platform/dib_section.h"
#include "platform/global_memory.h"
#include "platform/window_handles.h"
#include "twain/app/source_manager_library.h"
#include "twain/app/twain_component.h"
#include "twain/dsm/source_manager.h"
#include "twain/protocol/twain_constants.h"
#include "twain/protocol/twain_strings.h"
#include "twain/sources/virtual/virtual_entry.h"
#include "twain/sources/virtual/virtual_source.h"

#include <QCoreApplication>
#include <QDir>
#include <QObject>
#include <cstdio>
#include <vector>

using namespace virtual_scanner;

namespace {

constexpr char kFlatbed[] = "Virtual Flatbed";

void FullPage(CapabilityStore& caps) {
    caps.SetCurrent(ICAP_XRESOLUTION, 600);
    caps.SetCurrent(ICAP_YRESOLUTION, 600);
    caps.SetFrame(Frame{0, 0, 8.27, 11.69});
}

// The source manager in the process, with the virtual scanner added.
class InProcessManager final : public TSourceManagerLibrary {
public:
    InProcessManager() { manager_.AddSource(nullptr, &EntryTo, "builtin:virtual"); }
    ~InProcessManager() override { manager_.RemoveSource(nullptr, &EntryTo); }
    TLoad Load() override { return loaded_ = true, TLoad::Loaded; }
    bool IsLoaded() const override { return loaded_; }
    bool HasEntry() const override { return loaded_; }
    void Unload() override { loaded_ = false; }
    TW_UINT16 Entry(pTW_IDENTITY origin, pTW_IDENTITY dest, TW_UINT32 dg, TW_UINT16 dat, TW_UINT16 msg,
                    TW_MEMREF data) override {
        return manager_.Entry(origin, dest, dg, dat, msg, data);
    }

private:
    dsm::SourceManager manager_;
    bool loaded_ = false;
};

// One page through the component, handed over as a section.
void ThroughComponent(TTwnXferType mech, const QString& file) {
    QObject window;
    TzalTWAIN twain(&window, std::make_unique<InProcessManager>());
    twain.SetShowUI(false);
    twain.SetXferMech(mech);
    if (mech == TWFX_FILES) {
        twain.SetFilename(file);
        twain.SetReturnHandle(true);
    }
    twain.OnNegotiation = [](TzalTWAIN& t) { FullPage(OpenSource(t.AppIdentity().Id, kFlatbed)->Caps()); };
    int images = 0;
    twain.OnImageReady = [&](TzalTWAINIntf&, void*, platform::BITMAPINFO*, platform::HBITMAP section,
                             platform::HGLOBAL, const QString&) {
        images += bool(section);
        platform::DeleteObject(section);
    };
    twain.Acquire(kFlatbed);
    QCoreApplication::sendPostedEvents();
    if (images != 1) std::fprintf(stderr, "no image arrived\n");
}

// The same page from the source's entry point, with nothing done to it.
void SourceAlone(TTwnXferType mech, const QString& file) {
    benchscan::Window window;
    VirtualSource source(FlatbedProfile());
    FullPage(source.Caps());
    if (mech == TWFX_FILES) benchscan::SetFileTarget(source, file.toStdString());
    TW_USERINTERFACE ui = benchscan::ToReady(source, window);
    if (mech == TWFX_NATIVE) {
        TW_HANDLE dib = nullptr;
        source.Entry(DG_IMAGE, DAT_IMAGENATIVEXFER, MSG_GET, &dib);
        platform::GlobalFree(dib);
    } else if (mech == TWFX_MEMORY) {
        TW_SETUPMEMXFER setup{};
        source.Entry(DG_CONTROL, DAT_SETUPMEMXFER, MSG_GET, &setup);
        std::vector<uint8_t> strip(setup.Preferred);
        for (;;) {
            TW_IMAGEMEMXFER block{};
            block.Memory = TW_MEMORY{TWMF_APPOWNS | TWMF_POINTER, TW_UINT32(strip.size()), strip.data()};
            if (source.Entry(DG_IMAGE, DAT_IMAGEMEMXFER, MSG_GET, &block) != TWRC_SUCCESS) break;
        }
    } else {
        source.Entry(DG_IMAGE, DAT_IMAGEFILEXFER, MSG_GET, nullptr);
    }
    TW_PENDINGXFERS pending{};
    source.Entry(DG_CONTROL, DAT_PENDINGXFERS, MSG_ENDXFER, &pending);
    source.Entry(DG_CONTROL, DAT_USERINTERFACE, MSG_DISABLEDS, &ui);
}

}  // namespace

int main(int argc, char** argv) {
    bench::PrintProcessor();
    QCoreApplication app(argc, argv);
    const QString file = QDir::tempPath() + QStringLiteral("/bench_transfer_loop_%1.bmp").arg(app.applicationPid());
    std::printf("A4 at 600 dpi, colour, one page per run: the component against the source alone\n");
    const std::pair<const char*, TTwnXferType> modes[] = {
        {"native", TWFX_NATIVE}, {"memory", TWFX_MEMORY}, {"file, BMP read back", TWFX_FILES}};
    for (auto [name, mech] : modes)
        bench::Compare(name, [&] { ThroughComponent(mech, file); }, [&] { SourceAlone(mech, file); }, 3);
    QFile::remove(file);
    return 0;
}
