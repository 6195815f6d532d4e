/*
 * Gathers the helpers the JPEG tests share. Photo synthesises interleaved top-down Pixels, and the
 * PNM and section functions move them to and from the reference command-line tools and the
 * platform's bitmap sections. EncodeBytes and DecodeBytes wrap TzalJPEGImage: the first saves
 * through a temporary file, the second reads from a memory stream. Compare scores two decodings,
 * and Segments walks the markers of encoded bytes so tests can find segments by marker.
 */
#pragma once
// Small helpers of the JPEG tests: pictures as plain top-down pixel arrays,
// PNM files for the reference tools, sections in and out, and the ways two
// decodings are compared.
#include "common/rgb_picture.h"
#include "common/section_fixture.h"
#include "common/test_support.h"
#include "imaging/formats/jpeg_image.h"
#include "platform/dib_section.h"
#include "platform/streams.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace jpegtest {

// Top-down pixels, RGB (3 channels) or grey (1).
struct Pixels {
    int w = 0, h = 0, channels = 3;
    std::vector<uint8_t> data;
    // Samples are interleaved, so (x, y, c) sits at (y * w + x) * channels + c, with y widened to
    // size_t before the multiply. Nothing is bounds-checked: x, y and c must lie inside w, h and
    // channels.
    uint8_t& at(int x, int y, int c) { return data[(size_t(y) * w + x) * channels + c]; }
    uint8_t at(int x, int y, int c) const { return data[(size_t(y) * w + x) * channels + c]; }
};

// A smooth picture with some edges: gradients, waves and a few bars, the
// kind of content a camera gives.
inline Pixels Photo(int w, int h, int channels = 3, int seed = 0) {
    Pixels p{w, h, channels, std::vector<uint8_t>(size_t(w) * h * channels)};
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < channels; ++c) {
                // Channel c shifts the phase of both waves, so colour channels differ, and seed
                // shifts x. Before clamping, v stays within 128 plus or minus 120.
                double v = 128 + 90 * std::sin((x + 3 * c + seed) * 0.07) * std::cos((y - 2 * c) * 0.05) +
                           30 * std::sin((x + y) * (0.11 + 0.03 * c));
                // Cells 13 wide and 11 high, whose index sum plus c is a multiple of 7, are
                // flipped and halved into sharp-edged bars: v = 100 becomes 205.
                if (((x / 13) + (y / 11) + c) % 7 == 0) v = 255 - v * 0.5;
                p.at(x, y, c) = uint8_t(std::clamp(v, 0.0, 255.0));
            }
    return p;
}

inline void WritePnm(const std::string& path, const Pixels& p) {
    std::ofstream f(path, std::ios::binary);
    // The binary body is the data vector as it is, since PNM also keeps rows top-down with samples
    // interleaved.
    f << (p.channels == 3 ? "P6" : "P5") << "\n" << p.w << " " << p.h << "\n255\n";
    f.write(reinterpret_cast<const char*>(p.data.data()), std::streamsize(p.data.size()));
}

inline Pixels ReadPnm(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::string magic;
    int maxval = 0;
    Pixels p;
    f >> magic >> p.w >> p.h >> maxval;
    // Consumes the one whitespace byte that ends the header, so the binary read starts at the
    // first sample; maxval is read only to get past it.
    f.get();
    p.channels = magic == "P6" ? 3 : 1;
    p.data.resize(size_t(p.w) * p.h * p.channels);
    f.read(reinterpret_cast<char*>(p.data.data()), std::streamsize(p.data.size()));
    // A short or missing file gives an empty 0 x 0 picture, which Compare never matches against a
    // non-empty one.
    if (!f) p = Pixels{};
    return p;
}

// A section holding the picture: 24 or 32 bits for colour; 8 bits with a
// grey ramp (or its inverse) for grey.
inline testsupport::Section ToSection(const Pixels& p, int bitCount = 0, bool invertedRamp = false) {
    if (bitCount == 0) bitCount = p.channels == 3 ? 24 : 8;
    testsupport::Section s(p.w, p.h, bitCount,
                                 bitCount == 8 ? testsupport::GreyTable(8, invertedRamp)
                                               : std::vector<platform::RGBQUAD>{});
    for (int y = 0; y < p.h; ++y) {
        uint8_t* row = s.Row(y);
        for (int x = 0; x < p.w; ++x) {
            if (bitCount == 8) {
                const uint8_t v = p.at(x, y, 0);
                // With the inverted ramp the stored index is 255 - v, so a sample of 10 is written
                // as 245.
                row[x] = invertedRamp ? uint8_t(255 - v) : v;
            } else {
                // n is 3 or 4 bytes per pixel. Channels go in reverse order, the third one first,
                // and a grey picture is copied into all three bytes. At 32 bits the fourth byte is
                // not written.
                const int n = bitCount / 8;
                for (int c = 0; c < 3; ++c) row[x * n + c] = p.channels == 3 ? p.at(x, y, 2 - c) : p.at(x, y, 0);
            }
        }
    }
    return s;
}

// The section's pixels; 8-bit sections as grey through their colour table.
inline Pixels FromSection(platform::HBITMAP h) {
    platform::DIBSECTION ds;
    if (!platform::GetDIBSection(h, &ds)) return {};
    const testsupport::RgbImage rgb = testsupport::ToRgb(h);
    Pixels p;
    p.w = rgb.width;
    p.h = rgb.height;
    // The loop below steps through rgb three bytes at a time and keeps the first p.channels of
    // each, so an 8-bit section keeps only the first byte of its table colour.
    p.channels = ds.dsBm.bmBitsPixel == 8 ? 1 : 3;
    p.data.reserve(size_t(p.w) * p.h * p.channels);
    for (size_t i = 0; i < rgb.rgb.size(); i += 3)
        p.data.insert(p.data.end(), rgb.rgb.begin() + long(i), rgb.rgb.begin() + long(i) + p.channels);
    return p;
}
inline Pixels FromSection(const testsupport::Section& s) { return FromSection(s.Handle()); }

struct Difference {
    int max = 0;
    double mean = 0;
    double psnr = 1000;
};

inline Difference Compare(const Pixels& a, const Pixels& b) {
    Difference d;
    if (a.w != b.w || a.h != b.h || a.channels != b.channels || a.data.empty()) {
        // Pictures of different shape, or an empty first picture, score max 256, beyond any byte
        // difference, and PSNR 0, so every threshold fails.
        d.max = 256;
        d.psnr = 0;
        return d;
    }
    double sum = 0, sq = 0;
    for (size_t i = 0; i < a.data.size(); ++i) {
        const int e = std::abs(int(a.data[i]) - int(b.data[i]));
        d.max = std::max(d.max, e);
        sum += e;
        sq += double(e) * e;
    }
    d.mean = sum / double(a.data.size());
    const double mse = sq / double(a.data.size());
    // PSNR is 10 log10(255 squared / mse): an mse of 6.5 gives 10 log10(10004), about 40.0. A zero
    // mse takes the 1000 that stands for identical pictures.
    d.psnr = mse == 0 ? 1000 : 10 * std::log10(255.0 * 255.0 / mse);
    return d;
}

// Decodes through our reader; the section is freed here.
struct Decoded {
    TzalErrorCode error = EC_OK;
    Pixels pixels;
    bool hadSection = false;
};

inline Decoded DecodeBytes(const std::vector<uint8_t>& bytes, TzalImageInfo* info = nullptr) {
    TzalJPEGImage image;
    image.SetImageInfo(info);
    platform::TMemoryStream stream(bytes);
    image.LoadFromStream(&stream);
    Decoded d;
    d.error = image.Error();
    const testsupport::Section section(image.TakeSection());
    d.hadSection = bool(section);
    d.pixels = FromSection(section);
    return d;
}

inline Decoded DecodeFile(const std::string& path, TzalImageInfo* info = nullptr) {
    return DecodeBytes(testsupport::ReadFileBytes(path), info);
}

// Encodes through our writer into memory.
struct EncodeOptions {
    uint16_t quality = 75;
    uint8_t sampling = 1;
    bool progressive = false;
    int bitCount = 0;
    bool invertedRamp = false;
};

inline std::vector<uint8_t> EncodeBytes(const Pixels& p, const EncodeOptions& o, TzalErrorCode* error = nullptr,
                                        TzalImageInfo* info = nullptr) {
    const testsupport::Section h = ToSection(p, o.bitCount, o.invertedRamp);
    TzalJPEGImage image;
    image.SetImageInfo(info);
    image.SetQuality(o.quality);
    image.SetJPEGSampling(o.sampling);
    image.SetCompression(o.progressive ? CP_JPEG_PROGRESSIVE : CP_JPEG_STANDARD);
    // The writer is driven through SaveToFile, so the bytes pass through a file in a temporary
    // directory, which is read back before the directory goes away. error is filled only when a
    // pointer is given.
    testsupport::TempDir tmp;
    const std::string path = tmp.file("out.jpg");
    image.SaveToFile(path, h.Handle());
    if (error) *error = image.Error();
    return testsupport::ReadFileBytes(path);
}

// Positions of the markers (FF xx) that begin segments, in file order.
struct Segment {
    size_t at;       // offset of the 0xFF
    uint8_t marker;  // second byte
    size_t length;   // segment length field (0 for markers without one)
};
inline std::vector<Segment> Segments(const std::vector<uint8_t>& b) {
    std::vector<Segment> out;
    // Starts after the two-byte SOI. Each step needs a marker and its length in view, and a byte
    // other than 0xFF at a segment start ends the walk.
    size_t p = 2;
    while (p + 4 <= b.size()) {
        if (b[p] != 0xFF) break;
        const uint8_t m = b[p + 1];
        if (m == 0xD9) {
            out.push_back({p, m, 0});
            break;
        }
        const size_t len = size_t(b[p + 2]) << 8 | b[p + 3];
        out.push_back({p, m, len});
        // The length counts its own two bytes but not the marker's, so an APP0 at offset 2 with
        // length 16 puts the next marker at 20.
        p += 2 + len;
        // Inside a scan, stuffed FF 00 bytes and restart markers D0 to D7 belong to the data; any
        // other FF xx stops the skip.
        if (m == 0xDA) {
            // Skip the entropy-coded data up to the next marker.
            while (p + 1 < b.size() && !(b[p] == 0xFF && b[p + 1] != 0 && (b[p + 1] < 0xD0 || b[p + 1] > 0xD7)))
                ++p;
        }
    }
    return out;
}

inline int CountMarkers(const std::vector<uint8_t>& b, uint8_t marker) {
    int n = 0;
    for (const Segment& s : Segments(b)) n += s.marker == marker;
    return n;
}

inline const Segment* FindSegment(const std::vector<Segment>& segs, uint8_t marker, int nth = 0) {
    for (const Segment& s : segs)
        if (s.marker == marker && nth-- == 0) return &s;
    return nullptr;
}

inline std::string Shell(const std::string& s) { return "'" + s + "'"; }

}  // namespace jpegtest
