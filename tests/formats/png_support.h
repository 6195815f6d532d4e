#pragma once
// Helpers of the PNG tests: pixels of a DIB section as RGB, PNM/PAM files
// written for the reference tools and read back from them.
#include "common/section_fixture.h"
#include "imaging/model/image_types.h"
#include "platform/dib_section.h"

#include <ostream>

#include <cstdint>
#include <string>
#include <vector>

namespace pngtest {

using testsupport::Section;

struct Rgb {
    uint8_t r = 0, g = 0, b = 0;
    friend bool operator==(const Rgb&, const Rgb&) = default;
};

struct Picture {
    int width = 0, height = 0;
    std::vector<Rgb> pixels;     // top row first
    std::vector<uint8_t> alpha;  // empty when there is none
};

// The section's pixels through its colour table, top row first.
Picture SectionPixels(platform::HBITMAP bitmap);
inline Picture SectionPixels(const testsupport::Section& s) { return SectionPixels(s.Handle()); }

// Reads P4, P5, P6 and P7 (GRAYSCALE, RGB and their _ALPHA forms) with
// samples scaled to 0..255.
Picture ReadPnm(const std::string& path);
// Writes P7 with an alpha channel when the picture has one, else P6.
void WritePnm(const std::string& path, const Picture& picture);

// The reference decoder's view of a PNG file (alpha mixed over a black
// background; the files given to it carry no bKGD).
Picture ReferenceDecode(const std::string& png, const std::string& scratch);

// A deterministic test picture: smooth areas, edges and noise.
Picture Pattern(int width, int height, int seed, bool withAlpha);

// Largest difference of any sample.
int MaxDifference(const Picture& a, const Picture& b);

// PNG files put together chunk by chunk.
using Bytes = std::vector<uint8_t>;
Bytes Chunk(const std::string& type, const Bytes& data);
Bytes Ihdr(uint32_t width, uint32_t height, uint8_t depth, uint8_t type, uint8_t interlace = 0);
Bytes PngFile(const std::vector<Bytes>& chunks);
// zlib's compression of raw (the reference), with the given level, window
// bits and strategy.
Bytes Zlib(const Bytes& raw, int level, int windowBits = 15, int strategy = 0);
// The chunks of a PNG file as (type, data).
std::vector<std::pair<std::string, Bytes>> Chunks(const Bytes& file);
// zlib's inflation of the concatenated IDAT data; empty on failure.
Bytes Inflate(const Bytes& zlibStream);

}  // namespace pngtest

// Error codes print as numbers in test failures.
inline void PrintTo(TzalErrorCode code, std::ostream* os) { *os << int(code); }
