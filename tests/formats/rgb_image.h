#pragma once
// Images as plain RGB triples, top row first, to compare what our readers
// make with what the reference tools make: read from binary PNM (P4, P5, P6),
// written as P6, and taken from a DIB section.
#include "platform/dib_section.h"

#include <cstdint>
#include <string>
#include <vector>

namespace testsupport {

struct RgbImage {
    int width = 0;
    int height = 0;
    int maxval = 255;
    std::vector<uint8_t> rgb;  // 3 x width x height samples scaled to 0..255

    bool empty() const { return width == 0; }
    const uint8_t* at(int x, int y) const { return rgb.data() + 3 * (size_t(y) * width + x); }
    friend bool operator==(const RgbImage&, const RgbImage&) = default;
};

// Parses binary PBM, PGM or PPM (maxval up to 255, scaled to 255 by
// rounding); an empty image when the bytes are not one.
RgbImage ParsePnm(const std::vector<uint8_t>& bytes);
std::vector<uint8_t> ToP6(const RgbImage& image);

// The section's pixels through its colour table (up to 8 bits), as 5-5-5
// (16 bits, each channel scaled by rounding) or blue-green-red (24, 32).
RgbImage FromSection(platform::HBITMAP handle);

// Runs a command line with {in} and {out} replaced, reads {out} as PNM.
RgbImage ToolToPnm(const std::string& command, const std::string& in, const std::string& out);

// "where: (x, y) ours r g b, theirs r g b" of the first difference, or "".
std::string FirstDifference(const RgbImage& ours, const RgbImage& theirs);

}  // namespace testsupport
