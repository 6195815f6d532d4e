// Histograms are counted into several copies of each table, one per pixel
// of a group, and added up at the end: consecutive pixels of a smooth
// picture mostly share a value, and a single table would make every count
// wait for the one before it to be stored. Palette images count their
// indices and map them through the colour table once at the end.
//
// The counting keeps the load ports so busy that the processor's own
// prefetching falls behind; the loops ask for the bytes a few kilobytes
// ahead themselves, and walk the rows in the order they lie in memory so
// that reading ahead at the end of a row runs into the next one.
#include "imaging/processing/color_histogram.h"

#include <memory>

namespace processing {
namespace {

constexpr int kCopies = 4;
// Pixels per step (about a cache line of bytes) and how far ahead to read.
constexpr int kGroup = 16;
constexpr int kAheadBytes = 4096;

struct Tables {
    uint32_t counts[kCopies][3][256] = {};
};

// Calls row(p) for the first byte of every row, lowest address first.
template <typename RowFn>
void RowsInMemoryOrder(const TzalImage& image, RowFn row) {
    const int32_t h = image.Height();
    const bool upward = h > 1 && image.ScanLine(1) < image.ScanLine(0);
    for (int32_t i = 0; i < h; ++i) row(image.ScanLine(upward ? h - 1 - i : i));
}

// step: bytes per pixel, fixed so that every sample's place is known.
template <int step>
void CountBytes(const TzalImage& image, Tables& t) {
    const int32_t width = image.Width();
    auto count = [&t](const uint8_t* px, int k) {
        ++t.counts[k][0][px[0]];
        ++t.counts[k][1][px[1]];
        ++t.counts[k][2][px[2]];
    };
    RowsInMemoryOrder(image, [&](const uint8_t* p) {
        int32_t x = 0;
        for (; x + kGroup <= width; x += kGroup, p += kGroup * step) {
            __builtin_prefetch(p + kAheadBytes);
#pragma GCC unroll 16
            for (int g = 0; g < kGroup; ++g) count(p + g * step, g % kCopies);
        }
        for (; x < width; ++x, p += step) count(p, 0);
    });
}

void CountIndices(const TzalImage& image, Tables& t) {
    const int32_t width = image.Width();
    const bool fourBit = image.BitCount() == 4;
    RowsInMemoryOrder(image, [&](const uint8_t* row) {
        if (fourBit) {
            for (int32_t x = 0; x < width; ++x) ++t.counts[x & 1][0][(x & 1) ? (row[x >> 1] & 15) : (row[x >> 1] >> 4)];
            return;
        }
        int32_t x = 0;
        for (; x + kGroup <= width; x += kGroup) {
            __builtin_prefetch(row + x + kAheadBytes);
#pragma GCC unroll 16
            for (int g = 0; g < kGroup; ++g) ++t.counts[g % kCopies][0][row[x + g]];
        }
        for (; x < width; ++x) ++t.counts[0][0][row[x]];
    });
}

}  // namespace

void CountChannels(const TzalImage& image, uint32_t* red, uint32_t* green, uint32_t* blue) {
    auto tables = std::make_unique<Tables>();
    Tables& t = *tables;
    const int bits = image.BitCount();
    if (bits == 24 || bits == 32) {
        if (bits == 24) CountBytes<3>(image, t);
        else CountBytes<4>(image, t);
        for (int k = 0; k < kCopies; ++k)
            for (int i = 0; i < 256; ++i) {
                blue[i] += t.counts[k][0][i];
                green[i] += t.counts[k][1][i];
                red[i] += t.counts[k][2][i];
            }
        return;
    }
    CountIndices(image, t);
    const platform::RGBQUAD* table = image.BitmapInfo()->bmiColors;
    const int entries = bits == 4 ? 16 : 256;
    for (int i = 0; i < entries; ++i) {
        uint32_t n = 0;
        for (int k = 0; k < kCopies; ++k) n += t.counts[k][0][i];
        if (n == 0) continue;
        red[table[i].rgbRed] += n;
        green[table[i].rgbGreen] += n;
        blue[table[i].rgbBlue] += n;
    }
}

}  // namespace processing
