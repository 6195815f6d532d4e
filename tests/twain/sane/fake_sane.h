#pragma once
// A scripted SANE device for the SANE source's tests: options made up per
// test, and pages served frame by frame, each able to fail at its start or
// after so many bytes with any status, or to stall until cancelled. Safe to
// read from the source's worker thread while the test cancels.
#include "twain/sources/sane/sane_api.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace sanetest {

struct FakeFrame {
    SANE_Parameters parameters{};
    std::vector<uint8_t> bytes{};
};

struct FakePage {
    std::vector<FakeFrame> frames{};
    SANE_Status startStatus = SANE_STATUS_GOOD;
    // After failAfter bytes of the last frame Read answers failStatus, or
    // with stall, blocks until cancelled.
    size_t failAfter = SIZE_MAX;
    SANE_Status failStatus = SANE_STATUS_GOOD;
    bool stall = false;
    // sane_start answers only once the front end cancelled, as a slow
    // device may when the user stops before the scan began.
    bool startsAfterCancel = false;
    int cancelsBefore = 0;  // the device's cancels when the page was queued
};

// A frame of the given format and depth whose data byte i is (i * 7 + seed)
// & 0xff; bytesPerLine 0 means no padding.
FakeFrame MakeFrame(SANE_Frame format, int depth, int width, int lines, int seed = 0, int bytesPerLine = 0,
                    bool lastFrame = true);
inline FakePage OnePage(FakeFrame frame) { return FakePage{.frames = {std::move(frame)}}; }

class FakeSane final : public sane_source::SaneApi {
public:
    // One flatbed "fake:0" with modes Lineart, Gray and Color, depths 1, 8
    // and 16, resolutions 75 to 600 in steps of 25 (150 now), an area of
    // 215 x 297 mm and the sources Flatbed and ADF.
    FakeSane();
    ~FakeSane() override;

    // Option set-up, before the source opens the device.
    void SetStrings(const std::string& name, std::vector<std::string> values, const std::string& current);
    void SetWordList(const std::string& name, SANE_Value_Type type, SANE_Unit unit, std::vector<double> values,
                     double current);
    void SetRange(const std::string& name, SANE_Value_Type type, SANE_Unit unit, double min, double max,
                  double quant, double current);
    // A bool, integer or fixed-point option without a constraint.
    void SetPlain(const std::string& name, SANE_Value_Type type, double current);
    // The capability bits in place of SANE_CAP_SOFT_SELECT | SANE_CAP_SOFT_DETECT.
    void SetCaps(const std::string& name, SANE_Int caps);
    void Remove(const std::string& name);
    void SetActive(const std::string& name, bool active);
    // Called after an option was set (under no lock, on the caller's
    // thread); what it returns is added to SANE's info bits.
    std::function<SANE_Int(FakeSane& fake, const std::string& name)> onSet;
    std::string TextOf(const std::string& name) const;
    double NumberOf(const std::string& name) const;

    // Pages served in turn; when none is left, Start answers NO_DOCS.
    void AddPage(FakePage page);
    // Bytes at most per Read, to split lines across reads.
    void SetChunk(size_t bytes) { chunk_ = bytes; }
    int Cancels() const;
    int OpenHandles() const;

    SANE_Status GetDevices(const SANE_Device*** list) override;
    SANE_Status Open(const char* name, SANE_Handle* handle) override;
    void Close(SANE_Handle handle) override;
    const SANE_Option_Descriptor* Descriptor(SANE_Handle handle, SANE_Int option) override;
    SANE_Status Control(SANE_Handle handle, SANE_Int option, SANE_Action action, void* value,
                        SANE_Int* info) override;
    SANE_Status Parameters(SANE_Handle handle, SANE_Parameters* parameters) override;
    SANE_Status Start(SANE_Handle handle) override;
    SANE_Status Read(SANE_Handle handle, SANE_Byte* data, SANE_Int maxLength, SANE_Int* length) override;
    void Cancel(SANE_Handle handle) override;

private:
    struct Option;
    Option* Find(const std::string& name) const;
    Option& Make(const std::string& name, SANE_Value_Type type, SANE_Unit unit);

    std::vector<std::unique_ptr<Option>> options_;
    SANE_Device device_{};
    const SANE_Device* deviceList_[2] = {&device_, nullptr};
    mutable std::mutex mutex_;
    std::condition_variable cancelled_;
    std::deque<FakePage> pages_;
    std::unique_ptr<FakePage> current_;  // the page being scanned
    size_t frame_ = 0, offset_ = 0;
    bool frameStarted_ = false;
    size_t chunk_ = 1 << 20;
    int cancels_ = 0;
    int openHandles_ = 0;
};

}  // namespace sanetest
