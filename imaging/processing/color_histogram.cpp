// Histograms are counted into several copies of each table, one per pixel
// of a group, and added up at the end: consecutive pixels of a smooth
// picture mostly share a value, and a single table would make every count
// wait for the one before it to be stored. Palette images count their
// indices and map them through the colour table once at the end.
#include "imaging/processing/color_histogram.h"

#include <memory>

namespace processing {
namespace {

constexpr int kCopies = 4;

struct Tables {
    uint32_t counts[kCopies][3][256] = {};
};

void CountBytes(const TzalImage& image, int step, Tables& t) {
    const int32_t width = image.Width();
    for (int32_t y = 0; y < image.Height(); ++y) {
        const uint8_t* p = image.ScanLine(y);
        int32_t x = 0;
        for (; x + kCopies <= width; x += kCopies, p += kCopies * step)
            for (int k = 0; k < kCopies; ++k) {
                const uint8_t* px = p + k * step;
                ++t.counts[k][0][px[0]];
                ++t.counts[k][1][px[1]];
                ++t.counts[k][2][px[2]];
            }
        for (; x < width; ++x, p += step) {
            ++t.counts[0][0][p[0]];
            ++t.counts[0][1][p[1]];
            ++t.counts[0][2][p[2]];
        }
    }
}

void CountIndices(const TzalImage& image, Tables& t) {
    const int32_t width = image.Width();
    const bool fourBit = image.BitCount() == 4;
    for (int32_t y = 0; y < image.Height(); ++y) {
        const uint8_t* row = image.ScanLine(y);
        if (fourBit) {
            for (int32_t x = 0; x < width; ++x) ++t.counts[x & 1][0][(x & 1) ? (row[x >> 1] & 15) : (row[x >> 1] >> 4)];
            continue;
        }
        int32_t x = 0;
        for (; x + kCopies <= width; x += kCopies)
            for (int k = 0; k < kCopies; ++k) ++t.counts[k][0][row[x + k]];
        for (; x < width; ++x) ++t.counts[0][0][row[x]];
    }
}

}  // namespace

void CountChannels(const TzalImage& image, uint32_t* red, uint32_t* green, uint32_t* blue) {
    auto tables = std::make_unique<Tables>();
    Tables& t = *tables;
    const int bits = image.BitCount();
    if (bits == 24 || bits == 32) {
        CountBytes(image, bits / 8, t);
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
