/*
 * Builds small test images: Make adds a grey palette to GREY8, GREY4 and BW images, while Rgb24
 * and Grey8 fill pixels from value lists, row by row.
 */
#pragma once
// Small images for the colour component's tests.
#include "common/image_fixtures.h"
#include "imaging/model/image.h"

#include <initializer_list>
#include <memory>

namespace colortest {

inline std::unique_ptr<TzalImage> Make(int w, int h, TzalImageFormat format) {
    auto img = testsupport::MakeImage(w, h, format);
    if (format == IF_GREY8 || format == IF_GREY4 || format == IF_BW) img->CreateGreyPalette();
    return img;
}

// A 24-bit image from (r, g, b) triples, row by row.
inline std::unique_ptr<TzalImage> Rgb24(int w, int h, std::initializer_list<int> rgb) {
    auto img = Make(w, h, IF_RGB24);
    auto it = rgb.begin();
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint8_t* p = img->ScanLine(y) + 3 * x;
            p[2] = uint8_t(*it++);
            p[1] = uint8_t(*it++);
            p[0] = uint8_t(*it++);
        }
    return img;
}

// Reads one value per pixel, so the list must hold w*h values.
inline std::unique_ptr<TzalImage> Grey8(int w, int h, std::initializer_list<int> values) {
    auto img = Make(w, h, IF_GREY8);
    auto it = values.begin();
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) img->ScanLine(y)[x] = uint8_t(*it++);
    return img;
}

}  // namespace colortest
