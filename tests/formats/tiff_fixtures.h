#pragma once
// Helpers of the TIFF tests: a builder for hand-made files (one or more
// directories, either byte order), PNM files for the reference tools, and
// the colours of a section pixel by pixel.
#include "dib_fixture.h"
#include "common/test_support.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace testfixture {

class TiffBuilder {
public:
    explicit TiffBuilder(bool bigEndian = false) : big_(bigEndian) {
        Put16(big_ ? 0x4D4D : 0x4949);
        bytes_[0] = bytes_[1] = big_ ? 'M' : 'I';
        Put16(42);
        Put32(0);  // first directory, patched by Build
        pages_.emplace_back();
    }
    // Appends raw bytes (strip data, values) and returns their offset.
    uint32_t Blob(const std::vector<uint8_t>& data) {
        if (bytes_.size() & 1) bytes_.push_back(0);
        const uint32_t at = uint32_t(bytes_.size());
        bytes_.insert(bytes_.end(), data.begin(), data.end());
        return at;
    }
    // type 1 BYTE, 3 SHORT, 4 LONG (values), 5 RATIONAL (pairs).
    void Entry(uint16_t tag, uint16_t type, std::vector<uint32_t> values) {
        pages_.back()[tag] = Item{type, std::move(values), {}};
    }
    void Ascii(uint16_t tag, const std::string& s) {
        Item it{2, {}, std::vector<uint8_t>(s.begin(), s.end())};
        it.raw.push_back(0);
        pages_.back()[tag] = it;
    }
    // An entry with a count and offset of one's choosing (damaged files).
    void RawEntry(uint16_t tag, uint16_t type, uint32_t count, uint32_t value) {
        Item it{type, {value}, {}};
        it.rawCount = count;
        pages_.back()[tag] = it;
    }
    void Remove(uint16_t tag) { pages_.back().erase(tag); }
    void NextPage() { pages_.emplace_back(); }

    // A bi-level, grey or RGB page of uncompressed rows in one strip.
    void SimplePage(uint32_t width, uint32_t height, uint16_t bits, uint16_t samples, uint16_t photometric,
                    const std::vector<uint8_t>& rows) {
        const uint32_t at = Blob(rows);
        Entry(256, 4, {width});
        Entry(257, 4, {height});
        Entry(258, 3, std::vector<uint32_t>(samples, bits));
        Entry(259, 3, {1});
        Entry(262, 3, {photometric});
        Entry(273, 4, {at});
        Entry(277, 3, {samples});
        Entry(278, 4, {height});
        Entry(279, 4, {uint32_t(rows.size())});
    }

    std::vector<uint8_t> Build() {
        std::vector<uint32_t> dirs;
        std::vector<size_t> links;
        for (auto& page : pages_) {
            if (bytes_.size() & 1) bytes_.push_back(0);
            dirs.push_back(uint32_t(bytes_.size()));
            const size_t dir = bytes_.size();
            const size_t n = page.size();
            size_t values = dir + 2 + 12 * n + 4;
            std::vector<uint8_t> tail;
            Put16(uint16_t(n));
            for (auto& [tag, it] : page) {
                Put16(tag);
                Put16(it.type);
                const std::vector<uint8_t> data = Encode(it);
                const uint32_t count = it.rawCount ? it.rawCount
                                       : it.type == 2 ? uint32_t(it.raw.size())
                                       : it.type == 5 ? uint32_t(it.values.size() / 2)
                                                      : uint32_t(it.values.size());
                Put32(count);
                if (it.rawCount) {
                    Put32(it.values[0]);
                } else if (data.size() <= 4) {
                    std::vector<uint8_t> four = data;
                    four.resize(4, 0);
                    bytes_.insert(bytes_.end(), four.begin(), four.end());
                } else {
                    Put32(uint32_t(values + tail.size()));
                    tail.insert(tail.end(), data.begin(), data.end());
                    if (tail.size() & 1) tail.push_back(0);
                }
            }
            links.push_back(bytes_.size());
            Put32(0);
            bytes_.insert(bytes_.end(), tail.begin(), tail.end());
        }
        PatchLong(4, dirs[0]);
        for (size_t i = 0; i + 1 < dirs.size(); ++i) PatchLong(links[i], dirs[i + 1]);
        dirPos = dirs;
        linkPos = links;
        return bytes_;
    }
    void PatchLong(size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) bytes_[at + size_t(i)] = uint8_t(v >> (big_ ? 24 - 8 * i : 8 * i));
    }
    std::vector<uint32_t> dirPos;
    std::vector<size_t> linkPos;
    std::vector<uint8_t>& bytes() { return bytes_; }

private:
    struct Item {
        uint16_t type;
        std::vector<uint32_t> values;
        std::vector<uint8_t> raw;
        uint32_t rawCount = 0;
    };
    std::vector<uint8_t> Encode(const Item& it) {
        std::vector<uint8_t> out;
        if (it.type == 2) return it.raw;
        for (uint32_t v : it.values) {
            const int size = it.type == 1 ? 1 : it.type == 3 ? 2 : 4;
            for (int i = 0; i < size; ++i)
                out.push_back(uint8_t(v >> (big_ ? 8 * (size - 1 - i) : 8 * i)));
        }
        return out;
    }
    void Put16(uint16_t v) {
        bytes_.push_back(uint8_t(big_ ? v >> 8 : v));
        bytes_.push_back(uint8_t(big_ ? v : v >> 8));
    }
    void Put32(uint32_t v) {
        for (int i = 0; i < 4; ++i) bytes_.push_back(uint8_t(v >> (big_ ? 24 - 8 * i : 8 * i)));
    }

    bool big_;
    std::vector<uint8_t> bytes_;
    std::vector<std::map<uint16_t, Item>> pages_;
};

// A picture as red, green, blue bytes per pixel, top row first.
struct Rgb {
    int32_t width = 0, height = 0;
    std::vector<uint8_t> rgb;
    bool operator==(const Rgb& o) const { return width == o.width && height == o.height && rgb == o.rgb; }
};

inline Rgb ToRgb(platform::HBITMAP h) {
    Rgb out;
    platform::DIBSECTION ds;
    if (!h || !platform::GetDIBSection(h, &ds)) return out;
    const int32_t w = ds.dsBmih.biWidth, ht = std::abs(ds.dsBmih.biHeight);
    const int bits = ds.dsBmih.biBitCount;
    const size_t stride = size_t(((int64_t(w) * bits + 31) / 32) * 4);
    platform::RGBQUAD table[256] = {};
    if (bits <= 8) platform::GetDIBColorTable(h, 0, 1 << bits, table);
    out.width = w;
    out.height = ht;
    const auto* base = static_cast<const uint8_t*>(ds.dsBm.bmBits);
    for (int32_t y = 0; y < ht; ++y) {
        const uint8_t* r = base + size_t(ht - 1 - y) * stride;
        for (int32_t x = 0; x < w; ++x) {
            if (bits <= 8) {
                const int per = 8 / bits;
                const int idx = (r[x / per] >> ((per - 1 - x % per) * bits)) & ((1 << bits) - 1);
                out.rgb.insert(out.rgb.end(), {table[idx].rgbRed, table[idx].rgbGreen, table[idx].rgbBlue});
            } else if (bits == 16) {  // 5-5-5
                const unsigned v = unsigned(r[2 * x]) | unsigned(r[2 * x + 1]) << 8;
                auto e = [](unsigned c) { return uint8_t(c << 3 | c >> 2); };
                out.rgb.insert(out.rgb.end(), {e((v >> 10) & 31), e((v >> 5) & 31), e(v & 31)});
            } else {
                const int step = bits / 8;
                out.rgb.insert(out.rgb.end(), {r[x * step + 2], r[x * step + 1], r[x * step]});
            }
        }
    }
    return out;
}

// Reads a binary PBM, PGM or PPM (maxval up to 255).
inline Rgb ReadPnm(const std::string& path) {
    Rgb out;
    const std::vector<uint8_t> b = testsupport::ReadFileBytes(path);
    size_t p = 0;
    auto token = [&]() {
        while (p < b.size() && (isspace(b[p]) || b[p] == '#')) {
            if (b[p] == '#')
                while (p < b.size() && b[p] != '\n') ++p;
            else
                ++p;
        }
        std::string t;
        while (p < b.size() && !isspace(b[p])) t += char(b[p++]);
        return t;
    };
    const std::string magic = token();
    if (magic != "P4" && magic != "P5" && magic != "P6") return out;
    out.width = std::stoi(token());
    out.height = std::stoi(token());
    int maxval = 1;
    if (magic != "P4") maxval = std::stoi(token());
    ++p;  // the single white space before the data
    const size_t w = size_t(out.width);
    for (int32_t y = 0; y < out.height; ++y) {
        for (size_t x = 0; x < w; ++x) {
            if (magic == "P4") {
                const size_t rowBytes = (w + 7) / 8;
                const uint8_t v = b[p + size_t(y) * rowBytes + x / 8];
                const uint8_t c = ((v >> (7 - x % 8)) & 1) ? 0 : 255;
                out.rgb.insert(out.rgb.end(), {c, c, c});
            } else if (magic == "P5") {
                const uint8_t g = uint8_t(b[p + size_t(y) * w + x] * 255 / maxval);
                out.rgb.insert(out.rgb.end(), {g, g, g});
            } else {
                const size_t at = p + (size_t(y) * w + x) * 3;
                for (int k = 0; k < 3; ++k) out.rgb.push_back(uint8_t(b[at + size_t(k)] * 255 / maxval));
            }
        }
    }
    return out;
}

// Writes a section (1, 8 or 24 bits) as PBM, PGM or PPM for the tools.
inline void WritePnm(const Dib& d, const std::string& path) {
    std::vector<uint8_t> out;
    auto text = [&](const std::string& s) { out.insert(out.end(), s.begin(), s.end()); };
    const std::string size = std::to_string(d.width) + " " + std::to_string(d.height) + "\n";
    const Rgb c = ToRgb(d.handle);
    if (d.bits == 1) {
        text("P4\n" + size);
        for (int32_t y = 0; y < d.height; ++y) {
            std::vector<uint8_t> row(size_t((d.width + 7) / 8), 0);
            for (int32_t x = 0; x < d.width; ++x)
                if (c.rgb[(size_t(y) * d.width + x) * 3] < 128) row[size_t(x / 8)] |= uint8_t(0x80 >> (x % 8));
            out.insert(out.end(), row.begin(), row.end());
        }
    } else if (d.bits == 8) {
        text("P5\n" + size + "255\n");
        for (size_t i = 0; i < c.rgb.size(); i += 3) out.push_back(c.rgb[i]);
    } else {
        text("P6\n" + size + "255\n");
        out.insert(out.end(), c.rgb.begin(), c.rgb.end());
    }
    testsupport::WriteFileBytes(path, out);
}

// The picture tifftopnm makes of a file (page 0).
inline Rgb Reference(const std::string& tif, const testsupport::TempDir& dir) {
    const std::string pnm = dir.file("reference.pnm");
    std::remove(pnm.c_str());
    testsupport::Run("tifftopnm '" + tif + "' > '" + pnm + "' 2>/dev/null");
    return ReadPnm(pnm);
}

inline std::vector<platform::RGBQUAD> GreyRamp(int entries) {
    std::vector<platform::RGBQUAD> v;
    for (int i = 0; i < entries; ++i) {
        const uint8_t g = uint8_t(i * 255 / (entries - 1));
        v.push_back({g, g, g, 0});
    }
    return v;
}

}  // namespace testfixture
