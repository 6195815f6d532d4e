// Reads the few header fields the differential mode needs, wherever they
// lie in the file: a TIFF's first directory is often written after the
// pixels (at the end of any picture larger than a few strips), a PNG's bKGD
// may follow large text chunks. Every walk is bounded, so a hostile file
// costs little.
#include "file_facts.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

namespace {

// Random access to a file's bytes; reads past the end give fewer bytes and
// values of 0.
class FileBytes {
public:
    explicit FileBytes(const std::string& path) : in_(path, std::ios::binary) {}

    std::vector<uint8_t> Read(uint64_t offset, size_t n) {
        std::vector<uint8_t> b(n);
        in_.clear();
        in_.seekg(std::streamoff(offset));
        in_.read(reinterpret_cast<char*>(b.data()), std::streamsize(n));
        b.resize(in_ ? n : size_t(std::max<std::streamsize>(in_.gcount(), 0)));
        return b;
    }

    // An unsigned value of `bytes` bytes (2 or 4) in the given byte order.
    uint32_t Value(uint64_t offset, int bytes, bool littleEndian) {
        const std::vector<uint8_t> b = Read(offset, size_t(bytes));
        if (b.size() != size_t(bytes)) return 0;
        uint32_t v = 0;
        for (int i = 0; i < bytes; ++i) v = v << 8 | b[size_t(littleEndian ? bytes - 1 - i : i)];
        return v;
    }
    uint32_t Big16(uint64_t offset) { return Value(offset, 2, false); }
    uint32_t Big32(uint64_t offset) { return Value(offset, 4, false); }

private:
    std::ifstream in_;
};

// Walks stop after this many segments, chunks or directory entries.
constexpr int kMaxSteps = 1 << 20;
constexpr uint32_t kMaxTiffEntries = 4096;

std::string Lower(std::string s) {
    for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// The bKGD colour as a netpbm colour, or empty where the reference's PNG
// library drops the chunk (a wrong length, a sample beyond the depth, a
// palette index beyond the palette).
std::string PngBackground(const FileFacts& f, const std::vector<uint8_t>& chunk, const std::vector<uint8_t>& palette) {
    const int depth = f.pngDepth;
    const uint32_t maxSample = depth == 16 ? 0xFFFF : (1u << std::min(depth, 8)) - 1;
    std::vector<uint32_t> samples;
    if (f.pngType == 3) {
        if (chunk.size() != 1 || 3 * size_t(chunk[0]) + 3 > palette.size()) return "";
        for (int i = 0; i < 3; ++i) samples.push_back(palette[3 * size_t(chunk[0]) + size_t(i)]);
    } else {
        const size_t count = f.pngType == 0 || f.pngType == 4 ? 1 : 3;
        if (chunk.size() != 2 * count || depth < 1 || depth > 16) return "";
        for (size_t i = 0; i < count; ++i) {
            const uint32_t v = uint32_t(chunk[2 * i]) << 8 | chunk[2 * i + 1];
            if (v > maxSample) return "";
            // Samples of fewer than 8 bits widen exactly to 8 (255 is a
            // multiple of 1, 3 and 15).
            samples.push_back(depth < 8 ? v * (255 / maxSample) : v);
        }
        if (count == 1) samples = {samples[0], samples[0], samples[0]};
    }
    const bool wide = f.pngType != 3 && depth == 16;
    char spec[32];
    std::snprintf(spec, sizeof spec, wide ? "rgb:%04x/%04x/%04x" : "rgb:%02x/%02x/%02x", unsigned(samples[0]),
                  unsigned(samples[1]), unsigned(samples[2]));
    return spec;
}

void SniffPng(FileBytes& file, FileFacts& f) {
    f.format = "png";
    const std::vector<uint8_t> header = file.Read(24, 2);
    if (header.size() == 2) {
        f.pngDepth = header[0];
        f.pngType = header[1];
    }
    // The chunks before the first IDAT: the palette, and the first valid
    // bKGD (for a palette picture only one that follows the palette counts).
    std::vector<uint8_t> palette;
    uint64_t at = 8;
    for (int step = 0; step < kMaxSteps; ++step) {
        const uint32_t length = file.Big32(at);
        const std::vector<uint8_t> type = file.Read(at + 4, 4);
        if (type.size() < 4 || std::memcmp(type.data(), "IDAT", 4) == 0 || std::memcmp(type.data(), "IEND", 4) == 0)
            return;
        if (std::memcmp(type.data(), "PLTE", 4) == 0 && palette.empty() && length <= 768)
            palette = file.Read(at + 8, length);
        if (std::memcmp(type.data(), "bKGD", 4) == 0 && f.pngBackground.empty() &&
            (f.pngType != 3 || !palette.empty())) {
            f.pngBackground = PngBackground(f, file.Read(at + 8, std::min<uint32_t>(length, 8)), palette);
        }
        at += 12 + uint64_t(length);
    }
}

void SniffTiff(FileBytes& file, FileFacts& f, bool littleEndian) {
    f.format = "tiff";
    auto u16 = [&](uint64_t at) { return file.Value(at, 2, littleEndian); };
    auto u32 = [&](uint64_t at) { return file.Value(at, 4, littleEndian); };
    const uint64_t ifd = u32(4);
    const uint32_t count = std::min(u16(ifd), kMaxTiffEntries);
    for (uint32_t e = 0; e < count; ++e) {
        const uint64_t at = ifd + 2 + 12 * uint64_t(e);
        const uint32_t tag = u16(at), type = u16(at + 2), n = u32(at + 4);
        // The first value: inline when the values fit in four bytes, else
        // at the offset the entry holds.
        const int size = type == 4 ? 4 : 2;
        const uint64_t valueAt = uint64_t(n) * size <= 4 ? at + 8 : u32(at + 8);
        const int value = int(size == 4 ? u32(valueAt) : u16(valueAt));
        if (tag == 259) f.tiffCompression = value;
        if (tag == 258) f.tiffBits = value;
        if (tag == 277) f.tiffSamples = value;
        if (tag == 322 || tag == 323) f.tiffTiled = true;
    }
}

}  // namespace

FileFacts SniffFile(const std::string& path) {
    FileFacts f;
    FileBytes file(path);
    const std::vector<uint8_t> b = file.Read(0, 64);
    const std::string ext = Lower(std::filesystem::path(path).extension().string());
    auto starts = [&](const char* magic, size_t n) { return b.size() >= n && std::memcmp(b.data(), magic, n) == 0; };
    if (starts("\xFF\xD8", 2)) {
        f.format = "jpeg";  // its facts are the reference library's (jpeg_reference_facts.h)
    } else if (starts("\x89PNG\r\n\x1a\n", 8)) {
        SniffPng(file, f);
    } else if (b.size() >= 8 && (starts("II*\0", 4) || starts("MM\0*", 4))) {
        SniffTiff(file, f, b[0] == 'I');
    } else if (starts("BM", 2)) {
        f.format = "bmp";
        if (b.size() >= 34) {
            f.bmpBits = b[28] | b[29] << 8;
            f.bmpCompression = b[30] | b[31] << 8;
        }
    } else if (starts("\x01\xDA", 2)) {
        f.format = "sgi";
        if (b.size() >= 20) {
            f.sgiBytesPerChannel = b[3];
            f.sgiMax = file.Big32(16);
        }
    } else if (b.size() >= 2 && b[0] == 'P' && b[1] >= '1' && b[1] <= '6') {
        f.format = "pnm";
    } else if (ext == ".pcx" && !b.empty() && b[0] == 0x0A) {
        f.format = "pcx";
    } else if (ext == ".tga") {
        f.format = "targa";
        if (b.size() >= 18) {
            f.targaMapEntryBits = b[1] ? b[7] : 0;
            f.targaBits = b[16];
        }
    }
    return f;
}
