/*
 * Helpers shared by the format tests: a Section wraps a DIB section handle and asks the platform
 * for its size, depth, rows and colour table on every call, so it holds nothing but the handle.
 * Seeded generators fill sections and RGB pictures with the same runs and noise on every run, and
 * the colour tables are fixed. Picture turns any supported depth into packed RGB rows, top row
 * first, so decoded images, P6 files and pictures produced by external tools can be compared byte
 * for byte, and FirstDifference reports the first mismatch.
 */
#include "format_test_util.h"

#include "common/test_support.h"
#include "platform/rounding.h"

#include <cstdio>
#include <cstring>

using namespace platform;

namespace fmttest {

namespace {

// Each call fetches a new DIBSECTION, so accessors always see the bitmap's current header.
DIBSECTION Describe(HBITMAP h) {
    DIBSECTION ds;
    GetDIBSection(h, &ds);
    return ds;
}

uint32_t NextRandom(uint32_t& state) {
    // A linear congruential step modulo 2^32; only the high 24 bits are returned.
    state = state * 1664525u + 1013904223u;
    return state >> 8;
}

}  // namespace

int Section::Width() const { return Describe(h_).dsBmih.biWidth; }
// abs keeps the height positive whichever way the rows are stored.
int Section::Height() const { return std::abs(Describe(h_).dsBmih.biHeight); }
int Section::Bits() const { return Describe(h_).dsBmih.biBitCount; }

uint8_t* Section::Row(int y) const {
    const DIBSECTION ds = Describe(h_);
    const int h = std::abs(ds.dsBmih.biHeight);
    // y counts from the top while a positive height stores rows bottom-up, so with height 11 row 0
    // starts 10 strides into the bits.
    return static_cast<uint8_t*>(ds.dsBm.bmBits) + size_t(h - 1 - y) * size_t(ds.dsBm.bmWidthBytes);
}

std::vector<RGBQUAD> Section::Colors() const {
    std::vector<RGBQUAD> table(256);
    // Up to 256 entries are requested and the vector is cut to the count returned, which leaves it
    // empty for a section without a table.
    table.resize(size_t(GetDIBColorTable(h_, 0, 256, table.data())));
    return table;
}

// A positive height makes a bottom-up section, matching Row; at most 256 table entries are copied.
Section MakeSection(int w, int h, int bits, const std::vector<RGBQUAD>& table) {
    BITMAPINFO info{};
    info.bmiHeader.biWidth = w;
    info.bmiHeader.biHeight = h;
    info.bmiHeader.biBitCount = uint16_t(bits);
    for (size_t i = 0; i < table.size() && i < 256; ++i) info.bmiColors[i] = table[i];
    void* p = nullptr;
    return Section(CreateDIBSection(&info, &p));
}

void FillPattern(const Section& s, uint32_t seed) {
    const int w = s.Width(), h = s.Height(), bits = s.Bits();
    // Only pixel bytes are filled, not the row padding: width 97 at 4 bits gives 49 bytes.
    const int64_t rowBytes = (int64_t(w) * bits + 7) / 8;
    uint32_t state = seed;
    for (int y = 0; y < h; ++y) {
        uint8_t* row = s.Row(y);
        for (int64_t i = 0; i < rowBytes;) {
            // Alternate runs of one value with stretches of noise.
            const int64_t len = 1 + NextRandom(state) % 12;
            const bool run = NextRandom(state) % 2;
            const uint8_t v = uint8_t(NextRandom(state));
            for (int64_t k = 0; k < len && i < rowBytes; ++k, ++i) row[i] = run ? v : uint8_t(NextRandom(state));
        }
    }
}

std::vector<RGBQUAD> GreyTable(int bits, bool inverted) {
    const int n = 1 << bits;
    std::vector<RGBQUAD> t(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        // Levels are spread evenly from 0 to 255: one bit gives 0 and 255, and inverted reverses
        // the order.
        const uint8_t v = uint8_t((inverted ? n - 1 - i : i) * 255 / (n - 1));
        t[size_t(i)] = RGBQUAD{v, v, v, 0};
    }
    return t;
}

std::vector<RGBQUAD> ColourTable(int entries) {
    std::vector<RGBQUAD> t(static_cast<size_t>(entries));
    for (int i = 0; i < entries; ++i)
        t[size_t(i)] = RGBQUAD{uint8_t(i * 37 + 5), uint8_t(255 - i * 11), uint8_t(i * 73 + 40), 0};
    return t;
}

namespace {

Rgb Picture(const Section& s, bool raw16) {
    Rgb out;
    out.width = s.Width();
    out.height = s.Height();
    const int bits = s.Bits();
    const auto table = s.Colors();
    out.pixels.reserve(size_t(out.width) * out.height * 3);
    // Five-bit channels scale 31 to 255 with rounding, or in raw mode by 8, so 31 becomes 248.
    auto five = [raw16](int v) { return uint8_t(raw16 ? v * 8 : Round(v * 255.0 / 31)); };
    for (int y = 0; y < out.height; ++y) {
        const uint8_t* row = s.Row(y);
        for (int x = 0; x < out.width; ++x) {
            uint8_t r, g, b;
            if (bits <= 8) {
                // 4-bit pixels take the high nibble first and 1-bit pixels the most significant
                // bit first.
                int index = bits == 8 ? row[x] : bits == 4 ? (x & 1 ? row[x / 2] & 15 : row[x / 2] >> 4)
                                                           : (row[x / 8] >> (7 - x % 8)) & 1;
                // An index beyond the colour table reads as black.
                const RGBQUAD q = size_t(index) < table.size() ? table[size_t(index)] : RGBQUAD{};
                r = q.rgbRed, g = q.rgbGreen, b = q.rgbBlue;
            } else if (bits == 16) {
                // Little-endian 5-5-5; the top bit is ignored.
                const int v = row[2 * x] | row[2 * x + 1] << 8;
                r = five(v >> 10 & 31), g = five(v >> 5 & 31), b = five(v & 31);
            } else {
                // 24- and 32-bit pixels are stored blue first; a fourth byte is skipped.
                const int step = bits / 8;
                b = row[step * x], g = row[step * x + 1], r = row[step * x + 2];
            }
            out.pixels.insert(out.pixels.end(), {r, g, b});
        }
    }
    return out;
}

}  // namespace

Rgb ToRgb(const Section& s) { return Picture(s, false); }
Rgb ToRgbRaw16(const Section& s) { return Picture(s, true); }

// Returns a default Rgb unless the data is a P6 with maxval 255 and enough pixel bytes; width,
// height and maxval are read as decimal digits after whitespace and # comments.
Rgb ParseP6(const std::vector<uint8_t>& bytes) {
    Rgb out;
    int fields[3] = {};
    size_t p = 2;
    if (bytes.size() < 2 || bytes[0] != 'P' || bytes[1] != '6') return out;
    for (int& f : fields) {
        while (p < bytes.size() && (isspace(bytes[p]) || bytes[p] == '#')) {
            if (bytes[p] == '#')
                while (p < bytes.size() && bytes[p] != '\n') ++p;
            else
                ++p;
        }
        while (p < bytes.size() && isdigit(bytes[p])) f = f * 10 + (bytes[p++] - '0');
    }
    // Skips the single whitespace byte between maxval and the pixel data.
    ++p;
    if (fields[2] != 255 || p + size_t(fields[0]) * fields[1] * 3 > bytes.size()) return out;
    out.width = fields[0];
    out.height = fields[1];
    out.pixels.assign(bytes.begin() + long(p), bytes.begin() + long(p + size_t(out.width) * out.height * 3));
    return out;
}

// The tool's output is passed through pamdepth and ppmtoppm to become a P6 of depth 255 in
// scratch.ref.ppm; a nonzero exit status gives an empty picture.
Rgb ToolPicture(const std::string& command, const std::string& scratch) {
    const std::string ppm = scratch + ".ref.ppm";
    const std::string cmd = "(" + command + ") 2>/dev/null | pamdepth 255 2>/dev/null | ppmtoppm > '" + ppm + "' 2>/dev/null";
    if (testsupport::Run(cmd) != 0) return {};
    return ParseP6(testsupport::ReadFileBytes(ppm));
}

void WriteP6(const std::string& path, const Rgb& rgb) {
    // The header is the one ParseP6 reads back, with maxval 255.
    const std::string head = "P6\n" + std::to_string(rgb.width) + " " + std::to_string(rgb.height) + "\n255\n";
    std::vector<uint8_t> bytes(head.begin(), head.end());
    bytes.insert(bytes.end(), rgb.pixels.begin(), rgb.pixels.end());
    testsupport::WriteFileBytes(path, bytes);
}

Rgb PatternPicture(int w, int h, uint32_t seed) {
    Rgb out{w, h, std::vector<uint8_t>(size_t(w) * h * 3)};
    uint32_t state = seed;
    for (size_t i = 0; i < out.pixels.size();) {
        // Each stretch covers 1 to 9 whole pixels, so every stretch starts at a red byte and px[i
        // % 3] keeps the channels in place.
        const size_t len = 3 * (1 + NextRandom(state) % 9);
        const bool run = NextRandom(state) % 2;
        const uint8_t px[3] = {uint8_t(NextRandom(state)), uint8_t(NextRandom(state)), uint8_t(NextRandom(state))};
        for (size_t k = 0; k < len && i < out.pixels.size(); ++k, ++i)
            out.pixels[i] = run ? px[i % 3] : uint8_t(NextRandom(state));
    }
    return out;
}

Section Load(TzalImageFile& format, const std::string& path) {
    return Section(format.LoadFromFile(path));
}

// A size mismatch is reported first; otherwise the first differing byte is given as pixel x, y and
// channel (0 red, 1 green, 2 blue), and "same" means no difference.
std::string FirstDifference(const Rgb& a, const Rgb& b) {
    if (a.width != b.width || a.height != b.height)
        return "size " + std::to_string(a.width) + "x" + std::to_string(a.height) + " vs " +
               std::to_string(b.width) + "x" + std::to_string(b.height);
    for (size_t i = 0; i < a.pixels.size() && i < b.pixels.size(); ++i)
        if (a.pixels[i] != b.pixels[i]) {
            const size_t px = i / 3;
            return "pixel (" + std::to_string(px % size_t(a.width)) + ", " + std::to_string(px / size_t(a.width)) +
                   ") channel " + std::to_string(i % 3) + ": " + std::to_string(a.pixels[i]) + " vs " +
                   std::to_string(b.pixels[i]);
        }
    return "same";
}

}  // namespace fmttest
