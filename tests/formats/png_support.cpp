/*
 * Builds and reads the PNG tests' data. Section pixels become RGB pictures, and PNM/PAM files are
 * written and read back, with pngtopam as the reference decoder that writes a scratch file for
 * ReadPnm. Deterministic patterns give the tests their pictures. Chunk and Ihdr build chunks with
 * a zlib CRC and PngFile joins them behind the signature; Chunks splits a file back into chunks
 * and Inflate undoes Zlib.
 */
#include "png_support.h"

#include "common/rgb_picture.h"
#include "common/test_support.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>
#include <zlib.h>

using namespace platform;

namespace pngtest {

// An empty conversion throws; otherwise the bytes are taken three at a time, and a trailing
// partial triple is dropped.
Picture SectionPixels(HBITMAP bitmap) {
    const testsupport::RgbImage rgb = testsupport::ToRgb(bitmap);
    if (rgb.empty()) throw std::runtime_error("no section");
    Picture p;
    p.width = rgb.width;
    p.height = rgb.height;
    for (size_t i = 0; i + 2 < rgb.rgb.size(); i += 3) p.pixels.push_back({rgb.rgb[i], rgb.rgb[i + 1], rgb.rgb[i + 2]});
    return p;
}

namespace {

// Skips every word that begins with '#' together with the rest of its line, so header comments
// between fields are ignored; a '#' inside a word is not a comment.
std::string Token(std::istream& in) {
    std::string t;
    while (in >> t) {
        if (t[0] != '#') return t;
        std::string rest;
        std::getline(in, rest);
    }
    return t;
}

}  // namespace

// P7 reads its header keys up to ENDHDR, skipping the rest of the line for unknown keys; the other
// forms read width, height and, except for P4, maxval. Depth is 3 for P6 and 1 otherwise, so P5
// reads as grey.
Picture ReadPnm(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::string magic;
    in >> magic;
    Picture p;
    int maxval = 255, depth = 1;
    std::string tupltype;
    if (magic == "P7") {
        std::string key;
        while (in >> key && key != "ENDHDR") {
            if (key == "WIDTH") in >> p.width;
            else if (key == "HEIGHT") in >> p.height;
            else if (key == "DEPTH") in >> depth;
            else if (key == "MAXVAL") in >> maxval;
            else if (key == "TUPLTYPE") in >> tupltype;
            else std::getline(in, key);
        }
    } else {
        p.width = std::stoi(Token(in));
        p.height = std::stoi(Token(in));
        if (magic != "P4") maxval = std::stoi(Token(in));
        depth = magic == "P6" ? 3 : 1;
    }
    in.get();  // the single white-space byte before the samples
    const bool hasAlpha = tupltype.find("ALPHA") != std::string::npos;
    // Rounds to the nearest level: with maxval 1 a sample of 1 gives 255, and with maxval 15 a
    // sample of 7 gives (1785 + 7) / 15 = 119.
    auto scale = [&](int v) { return uint8_t((v * 255 + maxval / 2) / maxval); };
    if (magic == "P4") {
        // Each bitmap row is padded to whole bytes, most significant bit first: a width of 10
        // reads 2 bytes and ignores the last 6 bits.
        const int rowBytes = (p.width + 7) / 8;
        std::vector<uint8_t> row(static_cast<size_t>(rowBytes));
        for (int y = 0; y < p.height; ++y) {
            in.read(reinterpret_cast<char*>(row.data()), rowBytes);
            for (int x = 0; x < p.width; ++x) {
                const uint8_t v = (row[x / 8] >> (7 - x % 8)) & 1 ? 0 : 255;  // 1 is black
                p.pixels.push_back({v, v, v});
            }
        }
        return p;
    }
    // With an ALPHA tuple type the last sample is alpha: RGB_ALPHA (depth 4) keeps 3 colour
    // samples, and GRAYSCALE_ALPHA (depth 2) keeps 1, which is copied to all three channels.
    const int colourSamples = hasAlpha ? depth - 1 : depth;
    for (int i = 0; i < p.width * p.height; ++i) {
        uint8_t s[4] = {};
        in.read(reinterpret_cast<char*>(s), depth);
        if (colourSamples == 1)
            p.pixels.push_back({scale(s[0]), scale(s[0]), scale(s[0])});
        else
            p.pixels.push_back({scale(s[0]), scale(s[1]), scale(s[2])});
        if (hasAlpha) p.alpha.push_back(scale(s[depth - 1]));
    }
    return p;
}

// When alpha is not empty it is read at every pixel index, so it must be as long as the pixel
// list.
void WritePnm(const std::string& path, const Picture& p) {
    std::ofstream out(path, std::ios::binary);
    if (p.alpha.empty()) {
        out << "P6\n" << p.width << " " << p.height << "\n255\n";
    } else {
        out << "P7\nWIDTH " << p.width << "\nHEIGHT " << p.height
            << "\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n";
    }
    for (size_t i = 0; i < p.pixels.size(); ++i) {
        out.put(char(p.pixels[i].r)).put(char(p.pixels[i].g)).put(char(p.pixels[i].b));
        if (!p.alpha.empty()) out.put(char(p.alpha[i]));
    }
}

// Paths are single-quoted for the shell and stderr is discarded; any nonzero exit throws instead
// of reading the scratch file.
Picture ReferenceDecode(const std::string& png, const std::string& scratch) {
    if (testsupport::Run("pngtopam -mix -background=rgb:00/00/00 '" + png + "' > '" + scratch + "' 2>/dev/null") != 0)
        throw std::runtime_error("pngtopam failed on " + png);
    return ReadPnm(scratch);
}

// The same seed always gives the same picture. Noise is -4..4 per pixel, and every third diagonal
// of 8x8 blocks is flat, with a red of 40 * seed wrapped to a byte (seed 7 gives 24). Alpha does
// not depend on the seed.
Picture Pattern(int width, int height, int seed, bool withAlpha) {
    std::mt19937 rng{static_cast<uint32_t>(seed)};
    Picture p;
    p.width = width;
    p.height = height;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const int noise = int(rng() % 9) - 4;
            auto c = [&](int v) { return uint8_t(std::clamp(v + noise, 0, 255)); };
            if ((x / 8 + y / 8) % 3 == 0)
                p.pixels.push_back({uint8_t(40 * seed), 200, 17});  // flat blocks
            else
                p.pixels.push_back({c(x * 255 / std::max(width - 1, 1)), c(y * 255 / std::max(height - 1, 1)),
                                    c((x + y) * 2)});
            if (withAlpha) p.alpha.push_back(uint8_t((x * 37 + y * 11) % 256));
        }
    return p;
}

int MaxDifference(const Picture& a, const Picture& b) {
    // 1000 is above any sample difference (255 at most), so a size mismatch always fails an
    // equality check. Alpha is not compared.
    if (a.width != b.width || a.height != b.height || a.pixels.size() != b.pixels.size()) return 1000;
    int worst = 0;
    for (size_t i = 0; i < a.pixels.size(); ++i) {
        worst = std::max({worst, std::abs(a.pixels[i].r - b.pixels[i].r), std::abs(a.pixels[i].g - b.pixels[i].g),
                          std::abs(a.pixels[i].b - b.pixels[i].b)});
    }
    return worst;
}

// Length big-endian, then type and data; the CRC covers type and data but not the length, as PNG
// requires.
Bytes Chunk(const std::string& type, const Bytes& data) {
    Bytes out;
    const uint32_t n = uint32_t(data.size());
    for (int k = 3; k >= 0; --k) out.push_back(uint8_t(n >> (8 * k)));
    out.insert(out.end(), type.begin(), type.end());
    out.insert(out.end(), data.begin(), data.end());
    const uint32_t crc = uint32_t(crc32(0, out.data() + 4, uInt(out.size() - 4)));
    for (int k = 3; k >= 0; --k) out.push_back(uint8_t(crc >> (8 * k)));
    return out;
}

// The compression and filter method bytes are always 0.
Bytes Ihdr(uint32_t width, uint32_t height, uint8_t depth, uint8_t type, uint8_t interlace) {
    Bytes d;
    for (int k = 3; k >= 0; --k) d.push_back(uint8_t(width >> (8 * k)));
    for (int k = 3; k >= 0; --k) d.push_back(uint8_t(height >> (8 * k)));
    d.insert(d.end(), {depth, type, 0, 0, interlace});
    return Chunk("IHDR", d);
}

Bytes PngFile(const std::vector<Bytes>& chunks) {
    Bytes out = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};
    for (const auto& c : chunks) out.insert(out.end(), c.begin(), c.end());
    return out;
}

// The output buffer of deflateBound plus 64 bytes lets a single Z_FINISH call complete; the buffer
// is cut to total_out.
Bytes Zlib(const Bytes& raw, int level, int windowBits, int strategy) {
    z_stream z{};
    if (deflateInit2(&z, level, Z_DEFLATED, windowBits, 8, strategy) != Z_OK) throw std::runtime_error("zlib");
    Bytes out(deflateBound(&z, uLong(raw.size())) + 64);
    z.next_in = const_cast<Bytef*>(raw.data());
    z.avail_in = uInt(raw.size());
    z.next_out = out.data();
    z.avail_out = uInt(out.size());
    deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

// Starts after the 8-byte signature and stops at the first chunk that would run past the end. CRCs
// are skipped, not checked.
std::vector<std::pair<std::string, Bytes>> Chunks(const Bytes& file) {
    std::vector<std::pair<std::string, Bytes>> out;
    size_t pos = 8;
    while (pos + 12 <= file.size()) {
        const uint32_t n = uint32_t(file[pos]) << 24 | uint32_t(file[pos + 1]) << 16 | uint32_t(file[pos + 2]) << 8 |
                           file[pos + 3];
        if (pos + 12 + n > file.size()) break;
        out.push_back({std::string(file.begin() + long(pos) + 4, file.begin() + long(pos) + 8),
                       Bytes(file.begin() + long(pos) + 8, file.begin() + long(pos) + 8 + n)});
        pos += 12 + n;
    }
    return out;
}

// Inflates in 64 KiB steps while inflate returns Z_OK; any end other than Z_STREAM_END (truncated
// or corrupt data) empties the output, and bytes after the stream's end are ignored.
Bytes Inflate(const Bytes& stream) {
    z_stream z{};
    inflateInit(&z);
    Bytes out;
    uint8_t buf[65536];
    z.next_in = const_cast<Bytef*>(stream.data());
    z.avail_in = uInt(stream.size());
    int rc;
    do {
        z.next_out = buf;
        z.avail_out = sizeof buf;
        rc = inflate(&z, Z_NO_FLUSH);
        out.insert(out.end(), buf, buf + (sizeof buf - z.avail_out));
    } while (rc == Z_OK);
    inflateEnd(&z);
    if (rc != Z_STREAM_END) out.clear();
    return out;
}

}  // namespace pngtest
