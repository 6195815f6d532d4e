#pragma once
// What the SANE source's tests share: a source on any SANE layer (the
// scripted one of fake_sane.h or the system's), driven as an application
// drives it, with the wait for the worker's announcement and the DIB a
// native transfer hands over, taken apart, and the system's SANE layer
// with a count of what was read.
#include "common/rgb_picture.h"
#include "common/scratch_home.h"
#include "platform/gdi_types.h"
#include "platform/global_memory.h"
#include "tests/twain/source_driver.h"
#include "twain/sources/sane/sane_api.h"
#include "twain/sources/sane/sane_device.h"
#include "twain/sources/sane/sane_source.h"

#include "common/test_support.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <memory>
#include <thread>
#include <vector>

namespace sanetest {

using namespace sane_source;

// A private SANE configuration folder that names the "test" backend alone,
// made once per process before SANE is first initialised (SANE reads it
// then), so no scanner and no network are reached.
inline const std::string& ConfigFolder() {
    static const std::string folder = [] {
        static testsupport::TempDir dir;
        std::ofstream(dir.file("dll.conf")) << "test\n";
        setenv("SANE_CONFIG_DIR", dir.path().c_str(), 1);
        // A device that does not stop within three seconds of a cancel is
        // given up (five in a program), so that the silent device's tests
        // are short and a busy machine still lets a sound one answer.
        setenv("VELTRANE_SANE_PATIENCE_MS", "3000", 1);
        return dir.path().string();
    }();
    return folder;
}

// Whether SANE's test device can be reached (libsane1 installs it).
inline bool HaveTestDevice() {
    ConfigFolder();
    const SANE_Device** devices = nullptr;
    if (SystemSane().GetDevices(&devices) != SANE_STATUS_GOOD || !devices) return false;
    for (; *devices; ++devices)
        if (std::string((*devices)->name) == "test:0") return true;
    return false;
}

// The test device keeps its options from one opening to the next in a
// process: they go back to its own (a flatbed, grey at 8 bits and 50 dpi,
// its whole area, black pages read in one go without failing), so that a
// test finds the device as the tests before it did not leave it.
inline void ResetTestDevice(SaneDevice& device) {
    device.SetText("read-return-value", "Default");
    device.SetText("source", "Flatbed");
    for (const char* name : {"hand-scanner", "three-pass", "read-limit", "read-delay"}) device.SetBool(name, false);
    device.SetText("test-picture", "Solid black");
    device.SetText("mode", "Gray");
    device.SetNumber("depth", 8);
    device.SetNumber("resolution", 50);
    const char* const area[] = {"tl-x", "tl-y", "br-x", "br-y"};
    const double whole[] = {0, 0, 80, 100};
    for (int i = 0; i < 4; ++i) device.SetNumber(area[i], whole[i]);
}

// Polls until `done` holds and says whether it did. The limit only keeps a
// source that never answers from hanging the run: it lies far beyond what
// a page takes on a loaded machine under the sanitisers.
template <typename Done>
bool WaitUntil(Done done) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

// A scan thread left to wind down on its own uses its device until it
// ends: a scripted device must outlive it.
inline void AwaitScanThreads() {
    EXPECT_TRUE(WaitUntil([] { return ScanWorker::Running() == 0; })) << "a scan thread never ended";
}

// The system's SANE layer with a count of the bytes the source read and
// the size of the page it was told of, safe to read while the source's
// worker reads. SANE starts at the first call, after ConfigFolder().
class CountingSane final : public SaneApi {
public:
    uint64_t BytesRead() const { return bytesRead_; }
    uint64_t PageBytes() const { return pageBytes_; }

    SANE_Status GetDevices(const SANE_Device*** list) override { return inner().GetDevices(list); }
    SANE_Status Open(const char* name, SANE_Handle* handle) override { return inner().Open(name, handle); }
    void Close(SANE_Handle handle) override { inner().Close(handle); }
    const SANE_Option_Descriptor* Descriptor(SANE_Handle handle, SANE_Int option) override {
        return inner().Descriptor(handle, option);
    }
    SANE_Status Control(SANE_Handle handle, SANE_Int option, SANE_Action action, void* value,
                        SANE_Int* info) override {
        return inner().Control(handle, option, action, value, info);
    }
    SANE_Status Parameters(SANE_Handle handle, SANE_Parameters* parameters) override {
        const SANE_Status status = inner().Parameters(handle, parameters);
        if (status == SANE_STATUS_GOOD && parameters->lines > 0)
            pageBytes_ = uint64_t(parameters->bytes_per_line) * uint64_t(parameters->lines);
        return status;
    }
    SANE_Status Start(SANE_Handle handle) override { return inner().Start(handle); }
    SANE_Status Read(SANE_Handle handle, SANE_Byte* data, SANE_Int maxLength, SANE_Int* length) override {
        const SANE_Status status = inner().Read(handle, data, maxLength, length);
        if (status == SANE_STATUS_GOOD && *length > 0) bytesRead_ += uint64_t(*length);
        return status;
    }
    // The source reads this way: the bytes straight from the helper's pages.
    SANE_Status ReadTo(SANE_Handle handle, SANE_Int maxLength, const TakeBytes& take,
                       std::vector<SANE_Byte>& scratch) override {
        return inner().ReadTo(
            handle, maxLength,
            [this, &take](const SANE_Byte* data, size_t length) {
                bytesRead_ += uint64_t(length);
                return take(data, length);
            },
            scratch);
    }
    void Cancel(SANE_Handle handle) override { inner().Cancel(handle); }
    void AwaitCancel(SANE_Handle handle) override { inner().AwaitCancel(handle); }
    bool Answering(SANE_Handle handle) override { return inner().Answering(handle); }

private:
    static SaneApi& inner() { return SystemSane(); }
    std::atomic<uint64_t> bytesRead_{0};
    std::atomic<uint64_t> pageBytes_{0};
};

// A packed DIB as a native transfer hands it over.
struct Dib {
    platform::BITMAPINFOHEADER header{};
    std::vector<uint8_t> table{};
    std::vector<uint8_t> bits{};  // bottom-up, rows padded to 4 bytes

    uint32_t Stride() const { return ((uint32_t(header.biWidth) * header.biBitCount + 31) / 32) * 4; }
    // Top-down row y.
    const uint8_t* Row(int y) const { return bits.data() + uint64_t(header.biHeight - 1 - y) * Stride(); }
};

// Reads and frees the block.
inline Dib TakeDib(TW_HANDLE handle) {
    Dib dib;
    const auto* p = static_cast<const uint8_t*>(platform::GlobalLock(handle));
    const uint64_t size = platform::GlobalSize(handle);
    std::memcpy(&dib.header, p, sizeof dib.header);
    const size_t table = size_t(dib.header.biClrUsed) * 4;
    dib.table.assign(p + sizeof dib.header, p + sizeof dib.header + table);
    dib.bits.assign(p + sizeof dib.header + table, p + size);
    platform::GlobalUnlock(handle);
    platform::GlobalFree(handle);
    return dib;
}

// A DIB's picture through its colour table.
inline testsupport::RgbImage PictureOf(const Dib& dib) {
    testsupport::RgbImage out{dib.header.biWidth, dib.header.biHeight, {}};
    for (int y = 0; y < out.height; ++y) {
        const uint8_t* row = dib.Row(y);
        for (int x = 0; x < out.width; ++x) {
            if (dib.header.biBitCount == 24) {
                out.rgb.insert(out.rgb.end(), {row[x * 3 + 2], row[x * 3 + 1], row[x * 3]});
                continue;
            }
            const int index = dib.header.biBitCount == 1 ? (row[x >> 3] >> (7 - (x & 7))) & 1 : row[x];
            const uint8_t* entry = dib.table.data() + index * 4;
            out.rgb.insert(out.rgb.end(), {entry[2], entry[1], entry[0]});
        }
    }
    return out;
}

// Whether process pid holds path open.
inline bool HoldsOpen(pid_t pid, const std::filesystem::path& path) {
    std::error_code error;
    for (const auto& fd : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd", error)) {
        std::error_code ignored;
        if (std::filesystem::read_symlink(fd.path(), ignored) == path) return true;
    }
    return false;
}

// Runs scanimage with these arguments into file, and returns once file is
// written and closed. scanimage runs the test device's reader in its own
// process, and a cancel there may leave the loader's lock held: scanimage
// then hangs for good in its exit, after the picture was closed. So it is
// not waited for past that point, and killed after half a minute at most.
inline void RunScanimage(const std::string& arguments, const std::string& file) {
    const std::string command = "exec env SANE_CONFIG_DIR='" + ConfigFolder() +
                                "' scanimage -d test:0 --format=pnm -o '" + file + "' " + arguments;
    posix_spawn_file_actions_t quiet;
    posix_spawn_file_actions_init(&quiet);
    posix_spawn_file_actions_addopen(&quiet, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&quiet, 2, "/dev/null", O_WRONLY, 0);
    char* const argv[] = {const_cast<char*>("sh"), const_cast<char*>("-c"), const_cast<char*>(command.c_str()),
                          nullptr};
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, "/bin/sh", &quiet, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&quiet);
    if (spawned != 0) return;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    int status = 0;
    while (waitpid(pid, &status, WNOHANG) == 0) {
        const bool closed = std::filesystem::exists(file) && !HoldsOpen(pid, file);
        if (closed || std::chrono::steady_clock::now() > deadline) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

// What scanimage makes of the test device with these options; empty when it
// failed. Sixteen-bit pictures pass pamdepth on their way to eight bits.
inline testsupport::RgbImage ScanimagePicture(const std::string& options) {
    testsupport::TempDir scratch;
    const std::string page = scratch.file("page.pnm");
    RunScanimage(options, page);
    if (options.find("--depth 16") == std::string::npos) return testsupport::ReadPnm(page);
    const std::string eight = scratch.file("page8.pnm");
    testsupport::Run("pamdepth 255 < '" + page + "' > '" + eight + "' 2>/dev/null");
    return testsupport::ReadPnm(eight);
}

// The largest difference of two pictures' samples; -1 when their sizes differ.
inline int WorstDifference(const testsupport::RgbImage& a, const testsupport::RgbImage& b) {
    if (a.width != b.width || a.height != b.height || a.rgb.size() != b.rgb.size()) return -1;
    int worst = 0;
    for (size_t i = 0; i < a.rgb.size(); ++i) worst = std::max(worst, std::abs(a.rgb[i] - b.rgb[i]));
    return worst;
}

// Every test keeps what the source remembers in a settings home of its own.
class SaneSourceTest : public ::testing::Test, public sourcetest::SourceDriver<SaneSource> {
protected:
    void TearDown() override {
        source_.reset();
        AwaitScanThreads();
        SetSane(nullptr);
    }

public:
    SaneSource& Open(SaneApi& api, const std::string& device) {
        source_.reset();  // a device opens once at a time
        AwaitScanThreads();
        source_ = std::make_unique<SaneSource>(std::make_unique<SaneDevice>(api, device));
        return *source_;
    }
    SaneSource& Source() { return *source_; }
    SaneSource& Target() override { return *source_; }

    // What the source posted once its worker finished (waits for it).
    std::vector<TW_UINT16> AwaitMessages() {
        std::vector<TW_UINT16> claimed;
        WaitUntil([&] {
            claimed = Pump();
            return !claimed.empty();
        });
        return claimed;
    }
    // Enabled without its window and the first page announced: state 6.
    void ToReady() {
        ASSERT_EQ(Enable(false), TWRC_SUCCESS);
        ASSERT_EQ(AwaitMessages(), std::vector<TW_UINT16>{MSG_XFERREADY});
        ASSERT_EQ(Source().State(), 6);
    }
    // One native transfer in state 6: its result, and the image when done.
    TW_UINT16 Native(Dib* out) {
        TW_HANDLE handle = nullptr;
        const TW_UINT16 rc = Call(DG_IMAGE, DAT_IMAGENATIVEXFER, MSG_GET, &handle);
        if (rc == TWRC_XFERDONE && out) *out = TakeDib(handle);
        else if (handle) platform::GlobalFree(handle);
        return rc;
    }

    testsupport::ScratchHome home_;
    std::unique_ptr<SaneSource> source_;
};

}  // namespace sanetest
