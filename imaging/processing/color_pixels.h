#pragma once
// Reading a pixel's red, green and blue the same way for every format the
// colour operations accept: palette and grey images through their colour
// table, 24- and 32-bit images from their blue-green-red bytes.
#include "imaging/model/image.h"

#include <cstdint>

namespace processing {

struct Rgb {
    int r, g, b;
};

class PixelReader {
public:
    // False when the format is not one of IF_GREY8, IF_PAL8, IF_RGB24,
    // IF_RGB32, IF_RGBA32 (and, with withFourBit, IF_GREY4 / IF_PAL4).
    bool Bind(TzalImage& image, bool withFourBit = false);
    Rgb At(const uint8_t* row, int32_t x) const {
        switch (step_) {
        case 0: {
            const int i = (x & 1) ? (row[x >> 1] & 15) : (row[x >> 1] >> 4);
            return Entry(i);
        }
        case 1: return Entry(row[x]);
        default: {
            const uint8_t* p = row + size_t(x) * size_t(step_);
            return Rgb{p[2], p[1], p[0]};
        }
        }
    }

private:
    Rgb Entry(int i) const {
        const platform::RGBQUAD& q = table_[i];
        return Rgb{q.rgbRed, q.rgbGreen, q.rgbBlue};
    }
    int step_ = 0;  // 0: 4-bit index, 1: 8-bit index, 3 or 4: bytes per pixel
    const platform::RGBQUAD* table_ = nullptr;
};

// Same width and height.
inline bool SameSize(const TzalImage& a, const TzalImage& b) {
    return a.Width() == b.Width() && a.Height() == b.Height();
}

}  // namespace processing
