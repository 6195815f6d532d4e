#pragma once
// Helpers for the file format tests: sections made and freed in tests, the
// picture of a section as top-down RGB, a small reader of the reference
// tools' binary PPM output, and the tools' pipelines.
#include "imaging/formats/image_file.h"
#include "platform/dib_section.h"

#include <cstdint>
#include <string>
#include <vector>

namespace fmttest {

// Owns a section for the length of a test.
class Section {
public:
    Section() = default;
    explicit Section(platform::HBITMAP h) : h_(h) {}
    ~Section() { Reset(); }
    Section(const Section&) = delete;
    Section& operator=(const Section&) = delete;
    Section(Section&& o) noexcept : h_(o.h_) { o.h_ = {}; }
    Section& operator=(Section&& o) noexcept {
        Reset();
        h_ = o.h_;
        o.h_ = {};
        return *this;
    }
    void Reset() {
        if (h_) platform::DeleteObject(h_);
        h_ = {};
    }
    platform::HBITMAP get() const { return h_; }
    explicit operator bool() const { return bool(h_); }
    int Width() const;
    int Height() const;
    int Bits() const;
    // Row y of the picture (0 = top).
    uint8_t* Row(int y) const;
    std::vector<platform::RGBQUAD> Colors() const;

private:
    platform::HBITMAP h_;
};

Section MakeSection(int w, int h, int bits, const std::vector<platform::RGBQUAD>& table = {});
// A deterministic picture with runs and noise, so run-length coders meet
// both runs and literals.
void FillPattern(const Section& s, uint32_t seed = 1);
std::vector<platform::RGBQUAD> GreyTable(int bits, bool inverted = false);
std::vector<platform::RGBQUAD> ColourTable(int entries);

struct Rgb {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> pixels;  // top-down, red, green, blue
    friend bool operator==(const Rgb&, const Rgb&) = default;
};
// The picture of a section as the eye sees it (16-bit pixels scaled from
// 5 bits as v * 255 / 31 rounded, the reference tools' scaling).
Rgb ToRgb(const Section& s);
// The 5-bit scaling used by our reader: v * 8.
Rgb ToRgbRaw16(const Section& s);
// Parses a binary PPM with maximum value 255.
Rgb ParseP6(const std::vector<uint8_t>& bytes);
// Runs "command > file", then turns file into a P6 of maximum value 255
// with netpbm and reads it. Empty on failure.
Rgb ToolPicture(const std::string& command, const std::string& scratch);
// Writes a P6 of the picture (the input for tools making test files).
void WriteP6(const std::string& path, const Rgb& rgb);
// A P6 picture with runs and noise.
Rgb PatternPicture(int w, int h, uint32_t seed = 1);

// Loads a file with a format object; the section belongs to the caller.
Section Load(TzalImageFile& format, const std::string& path);
// Where two pictures first differ, for failure messages.
std::string FirstDifference(const Rgb& a, const Rgb& b);

}  // namespace fmttest
