// Median-cut quantisation over a 32 x 32 x 32 colour histogram.
//
// The histogram counts pixels per 5-bit colour cell (saturating at 255, one
// byte per cell). Boxes of the cube are split at the middle of their longest
// side, first by volume, then by quantisation error, until the requested
// number of colours is reached; fixed system colours may then replace the
// boxes nearest to them. The same byte block finally becomes the colour
// map: each cell holding pixels gets the palette index nearest to it.
#include "imaging/processing/image_color.h"

#include "imaging/processing/color_rows.h"
#include "imaging/processing/kernel_buffer.h"
#include "platform/rounding.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

using namespace platform;
using processing::color::kCellCount;

namespace {

// The histogram block, reused as the colour map.
constexpr size_t kBlockBytes = 32800;

struct Rgb {
    int r, g, b;
};

struct Box {
    uint16_t lo[3] = {0, 0, 0};  // red, green, blue; lo <= c < hi
    uint16_t hi[3] = {0, 0, 0};
    uint16_t volume = 0;
    int centroid[3] = {0, 0, 0};  // 5-bit; the 8-bit colour itself in a fixed box
    int count = 0;
    int64_t error = 0;
    double priority = 0;
    bool fixed = false;
};

enum class Priority { Volume, Error };

class SqrtTable {
public:
    SqrtTable() {
        for (size_t i = 0; i < values_.size(); ++i) values_[i] = std::sqrt(double(i));
    }
    double operator()(int d2) const { return values_[size_t(d2)]; }

private:
    std::array<double, 3 * 31 * 31 + 1> values_;
};

void ComputeStats(Box& box, const uint8_t* hist, Priority priority) {
    static const SqrtTable root;
    box.volume = uint16_t((box.hi[0] - box.lo[0]) * (box.hi[1] - box.lo[1]) * (box.hi[2] - box.lo[2]));
    int64_t count = 0, sr = 0, sg = 0, sb = 0;
    for (int r = box.lo[0]; r < box.hi[0]; ++r) {
        for (int g = box.lo[1]; g < box.hi[1]; ++g) {
            const uint8_t* cell = hist + r * 1024 + g * 32;
            for (int b = box.lo[2]; b < box.hi[2]; ++b) {
                const int c = cell[b];
                count += c;
                sr += int64_t(r) * c;
                sg += int64_t(g) * c;
                sb += int64_t(b) * c;
            }
        }
    }
    box.count = int(count);
    box.centroid[0] = count ? int(sr / count) : 0;
    box.centroid[1] = count ? int(sg / count) : 0;
    box.centroid[2] = count ? int(sb / count) : 0;
    int64_t error = 0;
    if (count) {
        for (int r = box.lo[0]; r < box.hi[0]; ++r) {
            const int dr = box.centroid[0] - r;
            for (int g = box.lo[1]; g < box.hi[1]; ++g) {
                const int dg = box.centroid[1] - g;
                const uint8_t* cell = hist + r * 1024 + g * 32;
                for (int b = box.lo[2]; b < box.hi[2]; ++b) {
                    if (!cell[b]) continue;
                    const int db = box.centroid[2] - b;
                    error += Round(root(dr * dr + dg * dg + db * db) * cell[b]);
                }
            }
        }
    }
    box.error = error;
    box.priority = priority == Priority::Volume ? double(box.volume) : double(error);
}

// A box goes in front of every box of lower or equal priority.
void InsertByPriority(std::vector<Box>& list, const Box& box) {
    auto at = std::find_if(list.begin(), list.end(),
                           [&](const Box& b) { return b.priority <= box.priority; });
    list.insert(at, box);
}

// Splits the first box at the middle of its longest side (red before green
// before blue on equal lengths) and files the halves that hold pixels.
void SplitFirst(std::vector<Box>& list, const uint8_t* hist, Priority priority) {
    const Box box = list.front();
    int axis = 0;
    for (int a = 1; a < 3; ++a)
        if (box.hi[a] - box.lo[a] > box.hi[axis] - box.lo[axis]) axis = a;
    const uint16_t mid = uint16_t((box.lo[axis] + box.hi[axis]) / 2);
    Box first = box, second = box;
    first.hi[axis] = mid;
    second.lo[axis] = mid;
    ComputeStats(first, hist, priority);
    ComputeStats(second, hist, priority);
    list.erase(list.begin());
    if (first.count > 0) InsertByPriority(list, first);
    if (second.count > 0) InsertByPriority(list, second);
}

// Adds one fixed colour at position. A full list gives up the ordinary box
// whose colour is nearest (the last of equally near ones).
void AddFixedColor(std::vector<Box>& list, size_t colors, Rgb color, size_t position) {
    Box box;
    if (list.size() >= colors) {
        int best = -1;
        int bestDistance = 1000000;
        for (size_t i = 0; i < list.size(); ++i) {
            if (list[i].fixed) continue;
            const int dr = list[i].centroid[0] * 8 - color.r;
            const int dg = list[i].centroid[1] * 8 - color.g;
            const int db = list[i].centroid[2] * 8 - color.b;
            const int d = dr * dr + dg * dg + db * db;
            if (d <= bestDistance) {
                bestDistance = d;
                best = int(i);
            }
        }
        if (best < 0) return;  // every entry is already fixed
        box = list[size_t(best)];
        list.erase(list.begin() + best);
    }
    box.centroid[0] = color.r;
    box.centroid[1] = color.g;
    box.centroid[2] = color.b;
    box.fixed = true;
    if (position < list.size())
        list.insert(list.begin() + std::ptrdiff_t(position), box);
    else
        list.push_back(box);
}

void AddSystemColors(std::vector<Box>& list, int colors) {
    const size_t n = size_t(colors);
    const size_t last = n - 1;
    AddFixedColor(list, n, {0, 0, 0}, 0);
    if (colors > 15) {
        static constexpr Rgb kDark[] = {{128, 0, 0},   {0, 128, 0},   {128, 128, 0},
                                        {0, 0, 128},   {128, 0, 128}, {0, 128, 128},
                                        {192, 192, 192}, {127, 127, 127}};
        for (size_t i = 0; i < 8; ++i) AddFixedColor(list, n, kDark[i], i + 1);
    }
    if (colors > 19) {
        AddFixedColor(list, n, {166, 202, 240}, 9);
        for (Rgb c : {Rgb{224, 224, 224}, Rgb{160, 160, 164}, Rgb{128, 128, 128}})
            AddFixedColor(list, n, c, last);
    }
    if (colors > 15) {
        static constexpr Rgb kFull[] = {{255, 0, 0}, {0, 255, 0},   {255, 255, 0},
                                        {0, 0, 255}, {255, 0, 255}, {0, 255, 255}};
        for (Rgb c : kFull) AddFixedColor(list, n, c, last);
    }
    AddFixedColor(list, n, {255, 255, 255}, last);
}

// A 5-bit component stretched to 0..255 (31 gives 255).
inline int Expand5(int c) {
    const int v = 8 * c;
    return v + v / 35;
}

Rgb BoxColor(const Box& box) {
    if (box.fixed) return {box.centroid[0], box.centroid[1], box.centroid[2]};
    return {Expand5(box.centroid[0]), Expand5(box.centroid[1]), Expand5(box.centroid[2])};
}

// Every cell holding pixels gets the index of the nearest palette colour,
// measured in 8-bit units against the cell's own colour stretched the same
// way as the palette (the last of equally near entries wins).
void BuildColorMap(uint8_t* block, const std::vector<Rgb>& colors) {
    const int n = int(colors.size());
    for (int cell = 0; cell < kCellCount; ++cell) {
        if (!block[cell]) continue;
        const int r = Expand5(cell >> 10), g = Expand5((cell >> 5) & 31), b = Expand5(cell & 31);
        int best = 0;
        int bestDistance = 1000000;
        for (int i = 0; i < n; ++i) {
            const int dr = colors[size_t(i)].r - r;
            const int dg = colors[size_t(i)].g - g;
            const int db = colors[size_t(i)].b - b;
            const int d = dr * dr + dg * dg + db * db;
            if (d <= bestDistance) {
                bestDistance = d;
                best = i;
            }
        }
        block[cell] = uint8_t(best);
    }
}

// Counts every pixel into its cell, saturating at 255.
void BuildHistogram(TzalImage& source, uint8_t* block, bool simd) {
    using namespace processing::color;
    const int32_t width = source.Width(), height = source.Height();
    RowFormat format{source.BitCount(), source.BitmapInfo()->bmiColors};
    if (format.bitCount == 4 || format.bitCount == 8) {
        // Count the indices, then give each its entry's cell.
        std::array<uint64_t, 256> perIndex{};
        for (int32_t y = 0; y < height; ++y) {
            const uint8_t* row = source.ScanLine(y);
            for (int32_t x = 0; x < width; ++x)
                ++perIndex[size_t(TzalImage::PixelIndex(row, format.bitCount, x))];
        }
        for (int i = 0; i < (1 << format.bitCount); ++i) {
            const RGBQUAD& q = format.table[i];
            uint8_t& cell = block[CellOf(q.rgbRed, q.rgbGreen, q.rgbBlue)];
            cell = uint8_t(std::min<uint64_t>(cell + perIndex[size_t(i)], 255));
        }
        return;
    }
    auto cells = processing::NewBuffer<uint16_t>(size_t(width));
    for (int32_t y = 0; y < height; ++y) {
        RowCells(format, source.ScanLine(y), width, cells.get(), simd);
        for (int32_t x = 0; x < width; ++x) {
            uint8_t& cell = block[cells[size_t(x)]];
            cell = uint8_t(cell + (cell != 255));
        }
    }
}

}  // namespace

std::unique_ptr<uint8_t[]> TzalImageColor::MedianCut(int colors, int percent) {
    auto block = processing::NewBuffer<uint8_t>(kBlockBytes);
    TzalImage* source = SourceImage(0);
    TzalImage* result = ResultImage();
    if (!source || !result || source->Empty() || result->Empty()) return block;
    const int bits = source->BitCount();
    if (bits != 4 && bits != 8 && bits != 15 && bits != 16 && bits != 24 && bits != 32) return block;

    const int n = std::clamp(colors, 2, 256);
    percent = std::clamp(percent, 0, 100);
    const size_t volumeLimit = colors <= 2 ? 2 : size_t(n * percent / 100);

    BuildHistogram(*source, block.get(), HasMMX());

    processing::CheckAllocation();
    std::vector<Box> list;
    list.reserve(size_t(n) + 1);
    Box whole;
    whole.hi[0] = whole.hi[1] = whole.hi[2] = 32;
    ComputeStats(whole, block.get(), Priority::Volume);
    list.push_back(whole);

    while (!list.empty() && list.size() < volumeLimit && list.front().volume > 1)
        SplitFirst(list, block.get(), Priority::Volume);
    while (!list.empty() && list.size() < size_t(n) && list.front().volume > 1)
        SplitFirst(list, block.get(), Priority::Error);

    if (KeepWindowsColors() || n == 2) AddSystemColors(list, n);

    // Each box gives its own colour: a fixed box its colour, an ordinary box
    // its centroid stretched to 8 bits. (With two colours the fixed black
    // and white make the black-and-white table.) Entries past the last box
    // stay black.
    processing::CheckAllocation();
    std::vector<Rgb> palette;
    palette.reserve(list.size());
    for (const Box& box : list) palette.push_back(BoxColor(box));
    auto logPalette = processing::NewBuffer<LOGPALETTE>(1);
    logPalette[0].palVersion = 0x300;
    logPalette[0].palNumEntries = uint16_t(n);
    for (size_t i = 0; i < palette.size() && i < size_t(n); ++i)
        logPalette[0].palPalEntry[i] = PALETTEENTRY{uint8_t(palette[i].r), uint8_t(palette[i].g),
                                                  uint8_t(palette[i].b), 0};
    if (palette.size() > size_t(n)) palette.resize(size_t(n));

    BuildColorMap(block.get(), palette);
    result->SetPaletteEntries(&logPalette[0]);
    return block;
}
