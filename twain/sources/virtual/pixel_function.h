#pragma once
// The pictures the virtual scanner "sees": a pure function of the page and
// the pixel, so a test can compute what any transfer must deliver without
// keeping a copy of the image. Red rises left to right, green top to bottom,
// blue tells the page apart, and a black grid every 64 pixels shows rows or
// columns that were moved or dropped.
#include <cstdint>

namespace virtual_scanner {

struct Rgb {
    uint8_t red = 0;
    uint8_t green = 0;
    uint8_t blue = 0;
    friend bool operator==(const Rgb&, const Rgb&) = default;
};

inline constexpr int kGridStep = 64;

// The colour at column x, row y (top-down) of page (1-based) of a
// width x height picture.
constexpr Rgb PagePixel(int page, int x, int y, int width, int height) {
    if (x % kGridStep == 0 || y % kGridStep == 0) return Rgb{0, 0, 0};
    const int red = width > 1 ? int(int64_t(x) * 255 / (width - 1)) : 0;
    const int green = height > 1 ? int(int64_t(y) * 255 / (height - 1)) : 0;
    return Rgb{uint8_t(red), uint8_t(green), uint8_t((page * 53 + 40) & 0xff)};
}

// Grey the way the scanner reduces colour: integer luminance weights.
constexpr uint8_t GreyOf(Rgb c) { return uint8_t((c.red * 77 + c.green * 150 + c.blue * 29) >> 8); }

// Bilevel: white at half grey and above.
constexpr bool IsWhite(Rgb c) { return GreyOf(c) >= 128; }

// Palette images index a tinted ramp by grey level; the palette is fixed so
// an index means the same colour on every page.
constexpr Rgb PaletteColour(int index) {
    return Rgb{uint8_t(index), uint8_t(255 - index), uint8_t(index / 2)};
}

}  // namespace virtual_scanner
