/*
 * Turns DIB sections and binary PNM files into one RgbImage form (red, green, blue, top row first)
 * so tests can compare pictures sample by sample, and writes an RgbImage back out as P6. ToRgb
 * reads a section through GetDIBSection and its colour table; ParsePnm reads a header with Number
 * and then the raster. ToolPicture and ToolToPnm run shell pipelines through Run and read back the
 * file they leave with ReadPnm. FirstDifference reports where two pictures part, and
 * PatternPicture makes repeatable input from a seed.
 */
#include "common/rgb_picture.h"

#include "common/test_support.h"

#include <cctype>
#include <cmath>
#include <sstream>

using namespace platform;

namespace testsupport {

namespace {

// Adding maxval / 2 before dividing rounds half up: v = 1, maxval = 3 gives (255 + 1) / 3 = 85,
// and v = 2 gives 511 / 3 = 170.
uint8_t Scale(int v, int maxval) { return uint8_t((v * 255 + maxval / 2) / maxval); }

// The three scalings agree at 0 and 1 but part higher up: v = 16 gives 128 with Times8, 128 | 4 =
// 132 with Replicate and 4095 / 31 = 132 with Round; v = 31 gives 248, 255 and 255.
uint8_t FiveToEight(unsigned v, FiveBits scaling) {
    switch (scaling) {
    case FiveBits::Times8: return uint8_t(v * 8);
    case FiveBits::Replicate: return uint8_t(v << 3 | v >> 2);
    // Round leaves the switch to share the return below with any value outside the enum.
    case FiveBits::Round: break;
    }
    return Scale(int(v), 31);
}

// Skips white space and comments; reads one decimal number.
bool Number(const std::vector<uint8_t>& b, size_t& i, int& value) {
    // Loops because white space may follow a comment and another comment may follow that; a
    // comment runs to the end of its line.
    for (;;) {
        while (i < b.size() && std::isspace(b[i])) ++i;
        if (i < b.size() && b[i] == '#') {
            while (i < b.size() && b[i] != '\n') ++i;
            continue;
        }
        break;
    }
    // A non-digit or the end of the bytes here means no number, and every caller then gives up on
    // the whole file.
    if (i >= b.size() || !std::isdigit(b[i])) return false;
    value = 0;
    while (i < b.size() && std::isdigit(b[i]) && value < 1000000) value = value * 10 + (b[i++] - '0');
    return true;
}

}  // namespace

RgbImage ToRgb(HBITMAP section, FiveBits scaling) {
    DIBSECTION ds;
    if (!GetDIBSection(section, &ds)) return {};
    RgbImage img;
    img.width = ds.dsBmih.biWidth;
    img.height = ds.dsBm.bmHeight;
    const int bits = ds.dsBmih.biBitCount;
    RGBQUAD table[256] = {};
    // Only the first 1 << bits entries are asked for; entries the section's table does not fill
    // stay zero from the initializer, so they read as black.
    if (bits <= 8) GetDIBColorTable(section, 0, 1 << bits, table);
    // Rows in memory are padded, so the step between rows comes from DibRowBytes rather than width
    // * bits / 8.
    const size_t stride = size_t(DibRowBytes(img.width, bits));
    const auto* base = static_cast<const uint8_t*>(ds.dsBm.bmBits);
    img.rgb.resize(size_t(3) * size_t(img.width) * size_t(img.height));
    for (int y = 0; y < img.height; ++y) {
        // Memory rows run bottom-up, so picture row y sits at memory row height - 1 - y.
        const uint8_t* row = base + size_t(img.height - 1 - y) * stride;
        for (int x = 0; x < img.width; ++x) {
            uint8_t* o = img.rgb.data() + 3 * (size_t(y) * size_t(img.width) + size_t(x));
            if (bits <= 8) {
                const int bitPos = x * bits;
                // Pixels are packed from the most significant bit: at 4 bits, x = 3 gives bitPos
                // 12, byte 1 and a shift of 8 - 4 - 4 = 0, the low nibble.
                const int index = (row[bitPos / 8] >> (8 - bits - bitPos % 8)) & ((1 << bits) - 1);
                o[0] = table[index].rgbRed;
                o[1] = table[index].rgbGreen;
                o[2] = table[index].rgbBlue;
            } else if (bits == 16) {
                // Little-endian 5-5-5 with red in bits 10 to 14; the masks ignore bit 15.
                const unsigned v = unsigned(row[2 * x]) | unsigned(row[2 * x + 1]) << 8;
                o[0] = FiveToEight((v >> 10) & 31, scaling);
                o[1] = FiveToEight((v >> 5) & 31, scaling);
                o[2] = FiveToEight(v & 31, scaling);
            } else {
                // Samples are stored blue, green, red; a 32-bit pixel's fourth byte is skipped.
                const uint8_t* p = row + size_t(x) * size_t(bits / 8);
                o[0] = p[2];
                o[1] = p[1];
                o[2] = p[0];
            }
        }
    }
    return img;
}

RgbImage ParsePnm(const std::vector<uint8_t>& b) {
    // Only the binary forms pass: P4 bitmap, P5 grey and P6 colour.
    if (b.size() < 3 || b[0] != 'P' || b[1] < '4' || b[1] > '6') return {};
    const char kind = char(b[1]);
    size_t i = 2;
    int w = 0, h = 0, maxval = 1;
    if (!Number(b, i, w) || !Number(b, i, h)) return {};
    // P4 has no maxval in its header; maxval stays 1 and the P4 branch never reads it.
    if (kind != '4' && !Number(b, i, maxval)) return {};
    if (maxval < 1 || maxval > 255 || w <= 0 || h <= 0) return {};
    ++i;  // the single white-space byte before the raster
    RgbImage img;
    img.width = w;
    img.height = h;
    img.rgb.resize(size_t(3) * size_t(w) * size_t(h));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint8_t* o = img.rgb.data() + 3 * (size_t(y) * size_t(w) + size_t(x));
            if (kind == '4') {
                // P4 rows are padded to whole bytes: a 10-pixel row takes (10 + 7) / 8 = 2 bytes,
                // so pixel (9, 1) is byte 2 + 1 = 3 past the header, bit 7 - 1 = 6.
                const size_t at = i + size_t(y) * size_t((w + 7) / 8) + size_t(x / 8);
                // A raster shorter than its header promises gives an empty picture instead of a
                // read past the end.
                if (at >= b.size()) return {};
                o[0] = o[1] = o[2] = (b[at] >> (7 - x % 8)) & 1 ? 0 : 255;  // 1 is black
            } else if (kind == '5') {
                const size_t at = i + size_t(y) * size_t(w) + size_t(x);
                if (at >= b.size()) return {};
                o[0] = o[1] = o[2] = Scale(b[at], maxval);
            } else {
                const size_t at = i + 3 * (size_t(y) * size_t(w) + size_t(x));
                // The check is on the last of the pixel's three samples.
                if (at + 2 >= b.size()) return {};
                for (int c = 0; c < 3; ++c) o[c] = Scale(b[at + size_t(c)], maxval);
            }
        }
    return img;
}

RgbImage ReadPnm(const std::string& path) { return ParsePnm(ReadFileBytes(path)); }

std::vector<uint8_t> ToP6(const RgbImage& image) {
    // The header always says maxval 255; the samples follow it unchanged, so rgb has to hold 3 x
    // width x height bytes.
    const std::string head = "P6\n" + std::to_string(image.width) + " " + std::to_string(image.height) + "\n255\n";
    std::vector<uint8_t> out(head.begin(), head.end());
    out.insert(out.end(), image.rgb.begin(), image.rgb.end());
    return out;
}

void WriteP6(const std::string& path, const RgbImage& image) { WriteFileBytes(path, ToP6(image)); }

RgbImage ToolPicture(const std::string& command, const std::string& scratch) {
    const std::string ppm = scratch + ".ref.ppm";
    // The command runs in a subshell with its errors discarded; pamdepth brings any maxval to 255
    // and ppmtoppm turns PBM or PGM into PPM, so ReadPnm meets the P6 it parses.
    const std::string cmd =
        "(" + command + ") 2>/dev/null | pamdepth 255 2>/dev/null | ppmtoppm > '" + ppm + "' 2>/dev/null";
    if (Run(cmd) != 0) return {};
    return ReadPnm(ppm);
}

RgbImage ToolToPnm(const std::string& command, const std::string& in, const std::string& out) {
    std::string cmd = command;
    // Every occurrence of each placeholder is replaced, {in} before {out}, by its path in single
    // quotes.
    for (const auto& [key, value] : {std::pair<std::string, std::string>{"{in}", in}, {"{out}", out}}) {
        for (size_t at; (at = cmd.find(key)) != std::string::npos;) cmd.replace(at, key.size(), "'" + value + "'");
    }
    if (Run(cmd + " 2>/dev/null") != 0) return {};
    return ReadPnm(out);
}

// Sizes are compared first so at() never indexes past the smaller picture; the scan goes row by
// row from the top, so the reported pixel is the first in reading order.
std::string FirstDifference(const RgbImage& a, const RgbImage& b) {
    std::ostringstream s;
    if (a.width != b.width || a.height != b.height) {
        s << "size " << a.width << "x" << a.height << " vs " << b.width << "x" << b.height;
        return s.str();
    }
    for (int y = 0; y < a.height; ++y)
        for (int x = 0; x < a.width; ++x) {
            const uint8_t *p = a.at(x, y), *q = b.at(x, y);
            if (p[0] != q[0] || p[1] != q[1] || p[2] != q[2]) {
                s << "(" << x << ", " << y << ") ours " << int(p[0]) << " " << int(p[1]) << " " << int(p[2])
                  << ", theirs " << int(q[0]) << " " << int(q[1]) << " " << int(q[2]);
                return s.str();
            }
        }
    return {};
}

RgbImage PatternPicture(int width, int height, uint32_t seed) {
    RgbImage out{width, height, std::vector<uint8_t>(size_t(width) * size_t(height) * 3)};
    uint32_t state = seed;
    const auto next = [&state] {
        // A linear congruential step modulo 2^32; the low 8 bits, whose periods are short, are
        // dropped.
        state = state * 1664525u + 1013904223u;
        return state >> 8;
    };
    for (size_t i = 0; i < out.rgb.size();) {
        // Each segment takes 3 to 27 bytes, always a multiple of three, so every segment starts on
        // a pixel; the last is cut at the end of the buffer.
        const size_t len = 3 * (1 + next() % 9);
        const bool run = next() % 2;
        // Three values are drawn for every segment, noise ones included, so changing this changes
        // every picture made from a given seed.
        const uint8_t px[3] = {uint8_t(next()), uint8_t(next()), uint8_t(next())};
        // Since segments start on pixels, i % 3 picks the right channel of px and a run repeats
        // one whole colour.
        for (size_t k = 0; k < len && i < out.rgb.size(); ++k, ++i) out.rgb[i] = run ? px[i % 3] : uint8_t(next());
    }
    return out;
}

}  // namespace testsupport
