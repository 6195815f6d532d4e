/*
 * Builds TIFF files by hand and makes PNM copies and reference pictures for the netpbm tools.
 * TiffBuilder writes the 8-byte header at once and appends each blob (such as strip data) as it
 * comes. It gathers each page's entries in a map keyed by tag, so entries come out in ascending
 * order and a repeated tag replaces the earlier one. Build comes last: it lays each directory
 * after all blobs, places long values right after their directory, chains the pages and patches
 * the first-directory offset. It leaves dirPos and linkPos for tests that damage the bytes.
 */
#pragma once
// Helpers of the TIFF tests: a builder for hand-made files (one or more
// directories, either byte order) and PNM files for the reference tools.
#include "common/rgb_picture.h"
#include "common/section_fixture.h"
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
    // The byte-order mark's two bytes are equal, so Put16's order cannot change them. 42 and the
    // placeholder offset then follow in the chosen order.
    explicit TiffBuilder(bool bigEndian = false) : big_(bigEndian) {
        Put16(big_ ? 0x4D4D : 0x4949);
        bytes_[0] = bytes_[1] = big_ ? 'M' : 'I';
        Put16(42);
        Put32(0);  // first directory, patched by Build
        pages_.emplace_back();
    }
    // Appends raw bytes (strip data, values) and returns their offset.
    uint32_t Blob(const std::vector<uint8_t>& data) {
        // Pads to an even offset first, so every blob starts on a word boundary. The returned
        // offset is where its data begins.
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
        // The count Build writes includes this NUL, so "abc" gives a count of 4.
        Item it{2, {}, std::vector<uint8_t>(s.begin(), s.end())};
        it.raw.push_back(0);
        pages_.back()[tag] = it;
    }
    // An entry with a count and offset of one's choosing (damaged files).
    void RawEntry(uint16_t tag, uint16_t type, uint32_t count, uint32_t value) {
        Item it{type, {value}, {}};
        // A non-zero rawCount makes Build write the count and the value exactly as given, with no
        // data behind them. A count of 0 falls back to an ordinary one-value entry.
        it.rawCount = count;
        pages_.back()[tag] = it;
    }
    void Remove(uint16_t tag) { pages_.back().erase(tag); }
    void NextPage() { pages_.emplace_back(); }

    // A bi-level, grey or RGB page of uncompressed rows in one strip.
    void SimplePage(uint32_t width, uint32_t height, uint16_t bits, uint16_t samples, uint16_t photometric,
                    const std::vector<uint8_t>& rows) {
        // Tags 256 to 279 hold the width, the height, the bits per sample (one per sample),
        // compression 1 (none), photometric, one strip offset, samples per pixel, rows per strip
        // equal to the height, and the strip's byte count.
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
            // Out-of-line values start after the 2-byte entry count, 12 bytes per entry and the
            // 4-byte link. For example, 9 entries at offset 100 put them at 214.
            size_t values = dir + 2 + 12 * n + 4;
            std::vector<uint8_t> tail;
            Put16(uint16_t(n));
            for (auto& [tag, it] : page) {
                Put16(tag);
                Put16(it.type);
                const std::vector<uint8_t> data = Encode(it);
                // An ASCII count is its byte length including the NUL, and a RATIONAL count is the
                // number of value pairs.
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
                    // Longer data goes into the tail, which is padded after each item so every
                    // offset stays even.
                    Put32(uint32_t(values + tail.size()));
                    tail.insert(tail.end(), data.begin(), data.end());
                    if (tail.size() & 1) tail.push_back(0);
                }
            }
            // Records where the next-directory field sits. It is written 0 now and patched below,
            // so the last page keeps 0 and ends the chain.
            links.push_back(bytes_.size());
            Put32(0);
            bytes_.insert(bytes_.end(), tail.begin(), tail.end());
        }
        // Header byte 4 gets the first directory, and each link then gets the offset of the page
        // after it.
        PatchLong(4, dirs[0]);
        for (size_t i = 0; i + 1 < dirs.size(); ++i) PatchLong(links[i], dirs[i + 1]);
        dirPos = dirs;
        linkPos = links;
        return bytes_;
    }
    void PatchLong(size_t at, uint32_t v) {
        // Writes v in the builder's byte order at a fixed position, with the same byte layout
        // Put32 appends at the end.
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
            // Types 1 and 3 take 1 and 2 bytes per value and every other type takes 4. A RATIONAL
            // is therefore two 4-byte values, its numerator and its denominator.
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

// Writes a section (1, 8 or 24 bits) as PBM, PGM or PPM for the tools.
inline void WritePnm(const testsupport::Section& d, const std::string& path) {
    std::vector<uint8_t> out;
    auto text = [&](const std::string& s) { out.insert(out.end(), s.begin(), s.end()); };
    const std::string size = std::to_string(d.Width()) + " " + std::to_string(d.Height()) + "\n";
    const testsupport::RgbImage c = testsupport::ToRgb(d);
    // P4 sets a bit for each pixel whose red is below 128 and pads each row to whole bytes.
    if (d.BitCount() == 1) {
        text("P4\n" + size);
        for (int32_t y = 0; y < d.Height(); ++y) {
            std::vector<uint8_t> row(size_t((d.Width() + 7) / 8), 0);
            for (int32_t x = 0; x < d.Width(); ++x)
                if (c.rgb[(size_t(y) * d.Width() + x) * 3] < 128) row[size_t(x / 8)] |= uint8_t(0x80 >> (x % 8));
            out.insert(out.end(), row.begin(), row.end());
        }
    } else if (d.BitCount() == 8) {
        text("P5\n" + size + "255\n");
        // P5 takes each pixel's red byte as its grey level.
        for (size_t i = 0; i < c.rgb.size(); i += 3) out.push_back(c.rgb[i]);
    } else {
        text("P6\n" + size + "255\n");
        out.insert(out.end(), c.rgb.begin(), c.rgb.end());
    }
    testsupport::WriteFileBytes(path, out);
}

// The picture tifftopnm makes of a file (page 0).
inline testsupport::RgbImage Reference(const std::string& tif, const testsupport::TempDir& dir) {
    const std::string pnm = dir.file("reference.pnm");
    // Removes the old output first, so a failed tifftopnm cannot leave an earlier picture to be
    // read.
    std::remove(pnm.c_str());
    testsupport::Run("tifftopnm '" + tif + "' > '" + pnm + "' 2>/dev/null");
    return testsupport::ReadPnm(pnm);
}

}  // namespace testfixture
