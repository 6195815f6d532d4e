/*
 * Builds and inspects DIB sections for tests. The sized constructor fills a BITMAPINFO and hands
 * the result to the owning constructor, which reads width, height and bit count back from
 * GetDIBSection, so the cached sizes come from the section itself; Release clears them with the
 * ownership. Pixels and Fill both clear the bits past a row's last pixel through UsedBitsMask, so
 * comparisons ignore them. GreyTable and ColourTable make tables to pass to the constructor.
 */
#include "common/section_fixture.h"

#include <random>
#include <utility>

using namespace platform;

namespace testsupport {

Section::Section(int width, int height, int bitCount, const std::vector<RGBQUAD>& colors) {
    BITMAPINFO info{};
    info.bmiHeader.biSize = 40;
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = uint16_t(bitCount);
    // At most 256 entries are copied, the size of bmiColors; further colours are ignored.
    for (size_t i = 0; i < colors.size() && i < 256; ++i) info.bmiColors[i] = colors[i];
    // info{} already zeroed entry 0, so only white needs writing.
    if (bitCount == 1 && colors.empty()) info.bmiColors[1] = RGBQUAD{255, 255, 255, 0};
    *this = Section(UniqueSection::Create(&info));
}

Section::Section(UniqueSection owned) : owner_(std::move(owned)) {
    DIBSECTION ds;
    // A handle that is no DIB section leaves all three sizes at 0.
    if (!GetDIBSection(owner_.Get(), &ds)) return;
    width_ = ds.dsBmih.biWidth;
    height_ = ds.dsBm.bmHeight;
    bitCount_ = ds.dsBmih.biBitCount;
}

HBITMAP Section::Release() {
    width_ = height_ = bitCount_ = 0;
    return owner_.Release();
}

void Section::SetBit(int x, int y, bool on) const {
    // Treats the row as 1-bit, most significant bit first: x = 10 is byte 1 with mask 0x20.
    uint8_t& b = Row(y)[x >> 3];
    const uint8_t mask = uint8_t(0x80 >> (x & 7));
    b = on ? uint8_t(b | mask) : uint8_t(b & ~mask);
}

std::vector<RGBQUAD> Section::Colors() const {
    std::vector<RGBQUAD> table(256);
    // Room for 256 entries is made, then cut to the count GetDIBColorTable reports copying.
    table.resize(size_t(GetDIBColorTable(Handle(), 0, 256, table.data())));
    return table;
}

namespace {

// The bits of a row's last byte that lie beyond its last pixel.
uint8_t UsedBitsMask(const Section& s) {
    // Width 10 at 1 bit leaves 10 % 8 = 2 bits used and mask 0xC0, which keeps them; a row ending
    // on a byte boundary gets 0xFF and keeps everything.
    const int64_t used = int64_t(s.Width()) * s.BitCount() % 8;
    return used ? uint8_t(0xFF << (8 - used)) : uint8_t(0xFF);
}

}  // namespace

std::vector<uint8_t> Section::Pixels() const {
    std::vector<uint8_t> out;
    out.reserve(size_t(RowBytes()) * size_t(height_));
    for (int y = 0; y < height_; ++y) {
        const uint8_t* r = Row(y);
        out.insert(out.end(), r, r + RowBytes());
        // A zero-width section has RowBytes 0, where back() would be invalid.
        if (RowBytes()) out.back() &= UsedBitsMask(*this);
    }
    return out;
}

void Fill(const Section& s, Pattern pattern, uint32_t seed, int levels) {
    std::mt19937 rng(seed);
    // levels must be at least 1; the modulo keeps each value below it.
    const auto value = [&] { return uint8_t(rng() % uint32_t(levels)); };
    for (int y = 0; y < s.Height(); ++y) {
        uint8_t* r = s.Row(y);
        // Only the pixel bytes of a row are written; the padding keeps whatever it held.
        for (uint32_t i = 0; i < s.RowBytes();) {
            if (pattern == Pattern::Runs) {
                // Segments of 1 to 12 bytes, cut at the row's end, each choosing afresh between
                // one repeated value and noise.
                const uint32_t len = 1 + rng() % 12;
                const bool run = rng() % 2;
                const uint8_t v = value();
                for (uint32_t k = 0; k < len && i < s.RowBytes(); ++k, ++i) r[i] = run ? v : value();
                continue;
            }
            uint8_t v = 0;
            switch (pattern) {
            case Pattern::Random: v = value(); break;
            case Pattern::Dither: v = (y & 1) ? 0xAA : 0x55; break;
            // Blocks 5 bytes wide and 7 rows high, alternating like a chessboard.
            case Pattern::Blocks: v = ((i / 5 + uint32_t(y) / 7) & 1) ? 0xFF : 0x00; break;
            // Each row shifts 0xF0 one bit further, repeating every five rows: 0xF0, 0x78, 0x3C,
            // 0x1E, 0x0F.
            case Pattern::Stripes: v = uint8_t(0xF0 >> (y % 5)); break;
            case Pattern::Solid: v = 0xFF; break;
            // One byte in nine is random; the rest are 0x00 two times in three and 0xFF otherwise.
            case Pattern::Text: v = (rng() % 9 == 0) ? uint8_t(rng()) : (rng() % 3 ? 0x00 : 0xFF); break;
            case Pattern::Runs: break;
            }
            r[i++] = v;
        }
        if (s.RowBytes()) r[s.RowBytes() - 1] &= UsedBitsMask(s);
    }
}

std::vector<RGBQUAD> GreyTable(int bits, bool inverted) {
    const int n = 1 << bits;
    std::vector<RGBQUAD> t(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        // Spreads the entries evenly from 0 to 255: 2 bits give 0, 85, 170, 255, reversed when
        // inverted; bits must be at least 1, since n - 1 is the divisor.
        const uint8_t v = uint8_t((inverted ? n - 1 - i : i) * 255 / (n - 1));
        t[size_t(i)] = RGBQUAD{v, v, v, 0};
    }
    return t;
}

std::vector<RGBQUAD> ColourTable(int entries) {
    std::vector<RGBQUAD> t(static_cast<size_t>(entries));
    // The uint8_t casts reduce each value modulo 256: entry 7 gets 264, 178 and 551, stored as 8,
    // 178 and 39.
    for (int i = 0; i < entries; ++i)
        t[size_t(i)] = RGBQUAD{uint8_t(i * 37 + 5), uint8_t(255 - i * 11), uint8_t(i * 73 + 40), 0};
    return t;
}

}  // namespace testsupport
