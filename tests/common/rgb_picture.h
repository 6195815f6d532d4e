#pragma once
// A picture as the eye sees it: red, green, blue samples, top row first.
// The one way tests turn a DIB section into colours to compare with what
// the reference tools make, plus the small PNM reading and writing that
// exchanging pictures with those tools needs.
#include "common/section_fixture.h"
#include "platform/dib_section.h"

#include <cstdint>
#include <string>
#include <vector>

namespace testsupport {

struct RgbImage {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgb;  // 3 x width x height samples

    bool empty() const { return width == 0; }
    const uint8_t* at(int x, int y) const { return rgb.data() + 3 * (size_t(y) * size_t(width) + size_t(x)); }
    friend bool operator==(const RgbImage&, const RgbImage&) = default;
};

// How a 5-bit channel of a 16-bit (5-5-5) pixel becomes 8 bits: v * 255 / 31
// rounded (the reference tools' scaling), v * 8 (our readers'), or the top
// bits repeated below (v << 3 | v >> 2, what many writers expect).
enum class FiveBits { Round, Times8, Replicate };

// The section's pixels through its colour table (up to 8 bits), as 5-5-5
// (16 bits) or blue-green-red (24 and 32 bits). Empty for a handle that is
// no section.
RgbImage ToRgb(platform::HBITMAP section, FiveBits scaling = FiveBits::Round);
inline RgbImage ToRgb(const Section& section, FiveBits scaling = FiveBits::Round) {
    return ToRgb(section.Handle(), scaling);
}

// Binary PBM, PGM or PPM (maxval up to 255, scaled to 255 by rounding);
// empty when the bytes are not one.
RgbImage ParsePnm(const std::vector<uint8_t>& bytes);
RgbImage ReadPnm(const std::string& path);
std::vector<uint8_t> ToP6(const RgbImage& image);
void WriteP6(const std::string& path, const RgbImage& image);

// What a tool prints on its standard output (any PNM), brought to 8-bit RGB
// by netpbm; scratch names a file the picture may be kept in. Empty when
// the tool fails.
RgbImage ToolPicture(const std::string& command, const std::string& scratch);
// Runs a command line with {in} and {out} replaced and reads {out}.
RgbImage ToolToPnm(const std::string& command, const std::string& in, const std::string& out);

// "(x, y) ours r g b, theirs r g b" at the first difference, "" when the
// pictures are the same.
std::string FirstDifference(const RgbImage& ours, const RgbImage& theirs);

// A picture of runs and noise, for tools that make our test files.
RgbImage PatternPicture(int width, int height, uint32_t seed = 1);

}  // namespace testsupport
