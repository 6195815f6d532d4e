#pragma once
// A DIB section made and owned by a test, the one fixture every family of
// tests builds its sections with. Rows are picture rows (0 = top), as the
// image's ScanLine counts them; MemoryRow gives the bottom-up order of the
// pixel memory, which the codecs walk.
#include "platform/dib_section.h"
#include "platform/unique_section.h"

#include <cstdint>
#include <vector>

namespace testsupport {

class Section {
public:
    Section() = default;
    // A zero-filled section; colors fill the table from entry 0 (a 1-bit
    // section without colors gets black and white).
    Section(int width, int height, int bitCount, const std::vector<platform::RGBQUAD>& colors = {});
    // Takes over a section made elsewhere, such as a reader's result.
    explicit Section(platform::UniqueSection owned);
    explicit Section(platform::HBITMAP owned) : Section(platform::UniqueSection(owned)) {}

    platform::HBITMAP Handle() const { return owner_.Get(); }
    explicit operator bool() const { return bool(owner_); }
    // Hands the section on; this fixture is empty afterwards.
    platform::HBITMAP Release();

    int Width() const { return width_; }
    int Height() const { return height_; }
    int BitCount() const { return bitCount_; }
    // Bytes a row takes in memory, padding included.
    uint32_t LongWidth() const { return uint32_t(platform::DibRowBytes(width_, bitCount_)); }
    // Bytes of a row that hold pixels.
    uint32_t RowBytes() const { return uint32_t((int64_t(width_) * bitCount_ + 7) / 8); }
    uint32_t Size() const { return LongWidth() * uint32_t(height_); }
    uint8_t* Bits() const { return owner_.Bits(); }
    uint8_t* Row(int y) const { return MemoryRow(height_ - 1 - y); }
    uint8_t* MemoryRow(int i) const { return Bits() + size_t(i) * LongWidth(); }

    bool Bit(int x, int y) const { return (Row(y)[x >> 3] >> (7 - (x & 7))) & 1; }
    void SetBit(int x, int y, bool on) const;
    std::vector<platform::RGBQUAD> Colors() const;
    // The whole pixel memory, padding included.
    std::vector<uint8_t> Bytes() const { return std::vector<uint8_t>(Bits(), Bits() + Size()); }
    // The pixel bytes of every picture row from the top, without padding
    // and with the unused low bits of a row's last byte cleared.
    std::vector<uint8_t> Pixels() const;

private:
    platform::UniqueSection owner_;
    int width_ = 0, height_ = 0, bitCount_ = 0;
};

// Pixel patterns. Runs mixes runs of one value with noise, so run-length
// coders meet both; levels limits the values (fewer levels, longer runs).
// The unused low bits of a row's last byte stay 0.
enum class Pattern { Runs, Random, Dither, Blocks, Stripes, Solid, Text };
void Fill(const Section& section, Pattern pattern, uint32_t seed = 1, int levels = 256);

std::vector<platform::RGBQUAD> GreyTable(int bits, bool inverted = false);
// Distinct colours, entry by entry.
std::vector<platform::RGBQUAD> ColourTable(int entries);

}  // namespace testsupport
