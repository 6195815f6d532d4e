/*
 * Converts images between binary PNM bytes, DIB sections and one top-row-first red-green-blue
 * layout, and reports where two such images first differ. ParsePnm and FromSection both fill
 * RgbImage::rgb with three 0..255 samples per pixel. That lets FirstDifference compare a picture
 * made by our readers with one a reference tool wrote through ToolToPnm. Number and Scale are the
 * shared header-parsing and sample-scaling steps.
 */
#include "rgb_image.h"

#include "common/test_support.h"

#include <cctype>
#include <cstdio>
#include <sstream>

namespace testsupport {

namespace {

// Skips white space and comments; reads one decimal number.
bool Number(const std::vector<uint8_t>& b, size_t& i, int& value) {
    // Loops so that several comment lines in a row, each with white space around it, are all
    // skipped before the number.
    for (;;) {
        while (i < b.size() && std::isspace(b[i])) ++i;
        if (i < b.size() && b[i] == '#') {
            while (i < b.size() && b[i] != '\n') ++i;
            continue;
        }
        break;
    }
    // No digit here, or the end of the bytes, means a malformed header; value keeps whatever it
    // held before.
    if (i >= b.size() || !std::isdigit(b[i])) return false;
    value = 0;
    while (i < b.size() && std::isdigit(b[i])) value = value * 10 + (b[i++] - '0');
    return true;
}

// Rounds to nearest: with maxval 3, v = 1 gives (255 + 1) / 3 = 85 and v = 2 gives (510 + 1) / 3 =
// 170, while v = maxval always gives 255.
uint8_t Scale(int v, int maxval) { return uint8_t((v * 255 + maxval / 2) / maxval); }

}  // namespace

RgbImage ParsePnm(const std::vector<uint8_t>& b) {
    RgbImage img;
    if (b.size() < 3 || b[0] != 'P' || b[1] < '4' || b[1] > '6') return {};
    const char kind = char(b[1]);
    size_t i = 2;
    // P4 has no maxval in its header, so it keeps 1 and still passes the range check below.
    int w, h, maxval = 1;
    if (!Number(b, i, w) || !Number(b, i, h)) return {};
    if (kind != '4' && !Number(b, i, maxval)) return {};
    if (maxval < 1 || maxval > 255 || w <= 0 || h <= 0) return {};
    ++i;  // the single white-space byte before the raster
    img.width = w;
    img.height = h;
    img.maxval = maxval;
    img.rgb.resize(size_t(3) * w * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint8_t* o = img.rgb.data() + 3 * (size_t(y) * w + x);
            if (kind == '4') {
                // P4 packs eight pixels per byte, high bit first, and pads each row to a whole
                // byte: width 10 takes (10 + 7) / 8 = 2 bytes per row.
                const size_t at = i + size_t(y) * ((w + 7) / 8) + x / 8;
                if (at >= b.size()) return {};
                // In PBM a set bit is black.
                const uint8_t v = (b[at] >> (7 - x % 8)) & 1 ? 0 : 255;
                o[0] = o[1] = o[2] = v;
            } else if (kind == '5') {
                const size_t at = i + size_t(y) * w + x;
                if (at >= b.size()) return {};
                o[0] = o[1] = o[2] = Scale(b[at], maxval);
            } else {
                const size_t at = i + 3 * (size_t(y) * w + x);
                // Checks the last of the three bytes, so a raster even one byte short is refused.
                if (at + 2 >= b.size()) return {};
                for (int c = 0; c < 3; ++c) o[c] = Scale(b[at + c], maxval);
            }
        }
    return img;
}

std::vector<uint8_t> ToP6(const RgbImage& image) {
    // Samples are already scaled to 0..255, so the header always says 255 whatever maxval the
    // image came with.
    const std::string head = "P6\n" + std::to_string(image.width) + " " + std::to_string(image.height) + "\n255\n";
    std::vector<uint8_t> out(head.begin(), head.end());
    out.insert(out.end(), image.rgb.begin(), image.rgb.end());
    return out;
}

RgbImage FromSection(platform::HBITMAP handle) {
    platform::DIBSECTION ds;
    if (!platform::GetDIBSection(handle, &ds)) return {};
    RgbImage img;
    img.width = ds.dsBmih.biWidth;
    img.height = ds.dsBm.bmHeight;
    const int bits = ds.dsBmih.biBitCount;
    platform::RGBQUAD table[256] = {};
    // Only depths up to 8 bits have a table, and 1 << bits asks for every entry such an index can
    // reach.
    if (bits <= 8) platform::GetDIBColorTable(handle, 0, 1 << bits, table);
    const int64_t stride = platform::DibRowBytes(img.width, bits);
    const auto* base = static_cast<const uint8_t*>(ds.dsBm.bmBits);
    img.rgb.resize(size_t(3) * img.width * img.height);
    for (int y = 0; y < img.height; ++y) {
        // Rows are taken as stored bottom up, so top row y reads memory row height - 1 - y.
        const uint8_t* row = base + size_t(img.height - 1 - y) * stride;
        for (int x = 0; x < img.width; ++x) {
            uint8_t* o = img.rgb.data() + 3 * (size_t(y) * img.width + x);
            if (bits <= 8) {
                const int bitPos = x * bits;
                // Indexes are packed from the high bits down: with 4 bits, x = 0 shifts by 4 for
                // the high nibble and x = 1 shifts by 0 for the low one.
                const int index = (row[bitPos / 8] >> (8 - bits - bitPos % 8)) & ((1 << bits) - 1);
                o[0] = table[index].rgbRed;
                o[1] = table[index].rgbGreen;
                o[2] = table[index].rgbBlue;
            } else if (bits == 16) {
                // Little-endian 16-bit pixel: red in bits 10..14, green in 5..9, blue in 0..4; bit
                // 15 is not used.
                const int v = row[2 * x] | row[2 * x + 1] << 8;
                o[0] = Scale((v >> 10) & 31, 31);
                o[1] = Scale((v >> 5) & 31, 31);
                o[2] = Scale(v & 31, 31);
            } else {
                // 24- and 32-bit pixels are stored blue, green, red; the fourth byte of a 32-bit
                // pixel is not read.
                const uint8_t* p = row + size_t(x) * (bits / 8);
                o[0] = p[2];
                o[1] = p[1];
                o[2] = p[0];
            }
        }
    }
    return img;
}

RgbImage ToolToPnm(const std::string& command, const std::string& in, const std::string& out) {
    std::string cmd = command;
    for (const auto& [key, value] : {std::pair<std::string, std::string>{"{in}", in}, {"{out}", out}}) {
        // Every occurrence of each placeholder is replaced, and its value is wrapped in single
        // quotes for the shell.
        for (size_t at; (at = cmd.find(key)) != std::string::npos;) cmd.replace(at, key.size(), "'" + value + "'");
    }
    // Standard error is thrown away; a nonzero exit status gives an empty image, as does output
    // that ParsePnm refuses.
    if (Run(cmd + " 2>/dev/null") != 0) return {};
    return ParsePnm(ReadFileBytes(out));
}

std::string FirstDifference(const RgbImage& a, const RgbImage& b) {
    if (a.width != b.width || a.height != b.height) {
        std::ostringstream s;
        s << "size " << a.width << "x" << a.height << " vs " << b.width << "x" << b.height;
        return s.str();
    }
    // Scans top to bottom, then left to right, so the reported pixel is the topmost, then
    // leftmost, difference.
    for (int y = 0; y < a.height; ++y)
        for (int x = 0; x < a.width; ++x) {
            const uint8_t *p = a.at(x, y), *q = b.at(x, y);
            if (p[0] != q[0] || p[1] != q[1] || p[2] != q[2]) {
                std::ostringstream s;
                s << "(" << x << ", " << y << ") ours " << int(p[0]) << " " << int(p[1]) << " " << int(p[2])
                  << ", theirs " << int(q[0]) << " " << int(q[1]) << " " << int(q[2]);
                return s.str();
            }
        }
    // Equal images give an empty string.
    return {};
}

}  // namespace testsupport
