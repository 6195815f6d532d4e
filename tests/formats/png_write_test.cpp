// Writing PNG files: every section format at every effort level, checked
// by pngcheck, the reference decoder, zlib and our own reader.
#include "imaging/formats/png_deflate.h"
#include "imaging/formats/png_filters.h"
#include "imaging/formats/png_grain.h"
#include "imaging/formats/png_image.h"
#include "full_disk_stream.h"
#include "png_support.h"

#include "common/test_support.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cmath>
#include <initializer_list>
#include <random>

using namespace platform;
using namespace pngtest;
using testsupport::TempDir;

namespace {

struct SectionFormat {
    const char* name;
    int bits;
    std::vector<RGBQUAD> colors;
    int pngType, pngDepth;
    int alpha;  // 32 bits: 0 all fourth bytes 0, 1 varied alpha
};

std::vector<RGBQUAD> Ramp(int bits, bool inverted = false) {
    const int n = 1 << bits, step = 255 / (n - 1);
    std::vector<RGBQUAD> t;
    for (int i = 0; i < n; ++i) {
        const uint8_t v = uint8_t(inverted ? 255 - i * step : i * step);
        t.push_back({v, v, v, 0});
    }
    return t;
}

std::vector<RGBQUAD> Palette(int n, int seed) {
    std::mt19937 rng{static_cast<uint32_t>(seed)};
    std::vector<RGBQUAD> t;
    for (int i = 0; i < n; ++i) t.push_back({uint8_t(rng()), uint8_t(rng()), uint8_t(rng()), 0});
    return t;
}

const std::vector<SectionFormat>& Formats() {
    static const std::vector<SectionFormat> formats = {
        {"1-bit grey", 1, Ramp(1), 0, 1, 0},
        {"1-bit palette", 1, Palette(2, 1), 3, 1, 0},
        {"1-bit inverted grey", 1, Ramp(1, true), 3, 1, 0},
        {"4-bit grey", 4, Ramp(4), 0, 4, 0},
        {"4-bit palette", 4, Palette(16, 2), 3, 4, 0},
        // What a 2-bit grey file reads as: four greys, then black.
        {"4-bit, four greys", 4, {{0, 0, 0, 0}, {85, 85, 85, 0}, {170, 170, 170, 0}, {255, 255, 255, 0}}, 3, 4, 0},
        {"8-bit grey", 8, Ramp(8), 0, 8, 0},
        {"8-bit inverted grey", 8, Ramp(8, true), 3, 8, 0},
        {"8-bit palette", 8, Palette(256, 3), 3, 8, 0},
        {"24-bit", 24, {}, 2, 8, 0},
        {"32-bit, alpha", 32, {}, 6, 8, 1},
        {"32-bit, fourth bytes 0", 32, {}, 6, 8, 0},
    };
    return formats;
}

// A section with smooth areas, flat blocks and noise.
Section MakePicture(const SectionFormat& f, int width, int height, int seed) {
    Section bitmap(width, height, f.bits, f.colors);
    std::mt19937 rng{static_cast<uint32_t>(seed)};
    const int bytes = (width * f.bits + 7) / 8;
    for (int y = 0; y < height; ++y) {
        uint8_t* row = bitmap.Row(y);
        for (int i = 0; i < bytes; ++i) {
            if ((i / 16 + y / 8) % 2 == 0)
                row[i] = uint8_t(i * 3 + y);
            else if ((i / 16 + y / 8) % 3 == 0)
                row[i] = uint8_t(rng());
            else
                row[i] = 0x55;
        }
        if (f.bits == 32)
            for (int x = 0; x < width; ++x) row[4 * x + 3] = f.alpha ? uint8_t(x * 19 + y * 7 + 1) : 0;
    }
    return bitmap;
}

struct Saved {
    TzalErrorCode error;
    Bytes file;
};

Saved SavePng(const Section& bitmap, int quality, const TempDir& dir, TzalImageInfo* info = nullptr) {
    TzalPNGImage png;
    png.SetQuality(uint16_t(quality));
    png.SetImageInfo(info);
    const std::string path = dir.file("out.png");
    png.SaveToFile(path, bitmap.Handle());
    return {png.Error(), png.Error() == EC_OK ? testsupport::ReadFileBytes(path) : Bytes{}};
}

Bytes ImageData(const Bytes& file) {
    Bytes stream;
    for (const auto& [type, data] : Chunks(file))
        if (type == "IDAT") stream.insert(stream.end(), data.begin(), data.end());
    return stream;
}

// The alpha the reference decoder sees, next to the colours.
Picture ReferenceWithAlpha(const std::string& png, const std::string& scratch) {
    testsupport::Run("pngtopam -alphapam '" + png + "' > '" + scratch + "'");
    return pngtest::ReadPnm(scratch);
}

class PNGWriteFormat : public testing::TestWithParam<size_t> {};

TEST_P(PNGWriteFormat, EveryLevelPassesTheReferenceTools) {
    REQUIRE_TOOL("pngcheck");
    REQUIRE_TOOL("pngtopam");
    TempDir dir;
    const SectionFormat& f = Formats()[GetParam()];
    {
        for (const auto& [w, h] : {std::pair{1, 1}, std::pair{53, 29}}) {
            const Section bitmap = MakePicture(f, w, h, w);
            const Picture expected = SectionPixels(bitmap);
            for (const int quality : {0, 26, 51, 100}) {
                if (w == 1 && quality != 51) continue;  // 1x1: one level suffices
                SCOPED_TRACE(std::string(f.name) + " " + std::to_string(w) + "x" + std::to_string(h) + " quality " +
                             std::to_string(quality));
                const Saved saved = SavePng(bitmap, quality, dir);
                ASSERT_EQ(int(saved.error), 0);
                EXPECT_EQ(saved.file[24], f.pngDepth);
                EXPECT_EQ(saved.file[25], f.pngType);
                const std::string path = dir.file("out.png");
                EXPECT_EQ(testsupport::Run("pngcheck -v '" + path + "' > /dev/null"), 0);
                const Picture reference = ReferenceWithAlpha(path, dir.file("ref.pam"));
                EXPECT_EQ(MaxDifference(reference, expected), 0);
                if (f.bits == 32) {
                    ASSERT_EQ(reference.alpha.size(), size_t(w * h));
                    for (int y = 0; y < h; ++y)
                        for (int x = 0; x < w; ++x)
                            ASSERT_EQ(reference.alpha[size_t(y * w + x)], f.alpha ? bitmap.Row(y)[4 * x + 3] : 255);
                }
                EXPECT_EQ(Chunks(saved.file).back().first, "IEND");
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(PNGWrite, PNGWriteFormat, testing::Range<size_t>(0, 12));

TEST(PNGWrite, OurFilesReadBackThroughOurReader) {
    TempDir dir;
    for (const auto& f : Formats()) {
        if (f.bits == 32 && f.alpha) continue;  // alpha is blended on reading
        SCOPED_TRACE(f.name);
        const Section bitmap = MakePicture(f, 67, 13, 5);
        const Saved saved = SavePng(bitmap, 75, dir);
        ASSERT_EQ(int(saved.error), 0);
        TzalPNGImage png;
        const Section back(png.LoadFromFile(dir.file("out.png")));
        EXPECT_EQ(int(png.Error()), 0);
        EXPECT_EQ(MaxDifference(SectionPixels(back), SectionPixels(bitmap)), 0);
    }
}

// Saved at each quality, the picture passes pngcheck and comes back
// unchanged through the reference tools and through our reader.
void ExpectReadBackAt(const Section& bitmap, std::initializer_list<int> qualities) {
    TempDir dir;
    const Picture expected = SectionPixels(bitmap);
    for (const int quality : qualities) {
        SCOPED_TRACE(quality);
        const Saved saved = SavePng(bitmap, quality, dir);
        ASSERT_EQ(int(saved.error), 0);
        const std::string path = dir.file("out.png");
        EXPECT_EQ(testsupport::Run("pngcheck '" + path + "' > /dev/null"), 0);
        EXPECT_EQ(MaxDifference(ReferenceWithAlpha(path, dir.file("ref.pam")), expected), 0);
        TzalPNGImage png;
        const Section back(png.LoadFromFile(path));
        EXPECT_EQ(int(png.Error()), 0);
        EXPECT_EQ(MaxDifference(SectionPixels(back), expected), 0);
    }
}

// Pictures of several hundred KiB of data: the compressor's window slides
// through its buffer many times, with matches reaching back across the
// moves, at every level; the reference tools and our reader get the pixels
// back.
TEST(PNGWrite, LargePicturesReadBackAtEveryLevel) {
    REQUIRE_TOOL("pngcheck");
    REQUIRE_TOOL("pngtopam");
    const SectionFormat& f = Formats()[9];
    ASSERT_EQ(f.bits, 24);
    const Section bitmap = MakePicture(f, 1100, 420, 4);
    // Rows repeated from far up: matches close to the window's reach.
    for (int y = 40; y < 420; y += 23) std::copy_n(bitmap.Row(y - 9), 3300, bitmap.Row(y));
    ExpectReadBackAt(bitmap, {0, 26, 51, 100});
}

// A grey shade that changes slowly, in steps of one, as in a render.
uint8_t SmoothShade(int x, int y) {
    return uint8_t(128 + 60 * std::sin(x / 151.0 + y / 67.0) * std::cos(y / 89.0 - x / 233.0));
}

// Bands of noise, of rows that repeat the row above with changes and of a
// smooth render in turn: the compressor changes its hash key between
// blocks, both ways (with and without runs in it), and keeps finding
// matches in what it read under the other key.
TEST(PNGWrite, PicturesThatChangeCharacterReadBack) {
    REQUIRE_TOOL("pngcheck");
    REQUIRE_TOOL("pngtopam");
    const int width = 1000, height = 900;
    const Section bitmap(width, height, 24);
    std::mt19937 rng(5);
    for (int y = 0; y < height; ++y) {
        uint8_t* row = bitmap.Row(y);
        const bool noisy = y < 40 || (y >= 640 && y < 700);
        const bool render = y < 640;
        for (int i = 0; i < 3 * width; ++i) {
            if (noisy || y == 0)
                row[i] = uint8_t(rng());
            else if (render)
                row[i] = SmoothShade(i / 3, y);
            else
                row[i] = uint8_t(bitmap.Row(y - 1)[i] + (i % 16 == y % 16));
        }
    }
    ExpectReadBackAt(bitmap, {26, 51, 100});
}

// A smooth grey render: its residuals are runs of zeros of every length,
// some longer than a match, between steps of one. The runs shape the hash
// keys, and runs still growing where the input ends are measured again once
// more comes. The file reads back, and the search reaches as far back as
// zlib's at its default level does.
TEST(PNGWrite, SmoothRendersReadBackAndCompressWell) {
    REQUIRE_TOOL("pngcheck");
    REQUIRE_TOOL("pngtopam");
    const int width = 1200, height = 320;
    const Section bitmap(width, height, 24);
    for (int y = 0; y < height; ++y) {
        uint8_t* row = bitmap.Row(y);
        for (int x = 0; x < width; ++x) {
            const uint8_t v = x < 400 && y < 100 ? 200 : SmoothShade(x, y);
            row[3 * x] = row[3 * x + 1] = row[3 * x + 2] = v;
        }
    }
    ExpectReadBackAt(bitmap, {26, 51, 100});

    TempDir dir;
    const Bytes stream = ImageData(SavePng(bitmap, 100, dir).file);
    const Bytes rows = Inflate(stream);
    ASSERT_EQ(rows.size(), size_t(height) * (1 + 3 * width));
    uLongf zlibSize = compressBound(uLong(rows.size()));
    Bytes zlib(zlibSize);
    ASSERT_EQ(compress2(zlib.data(), &zlibSize, rows.data(), uLong(rows.size()), 6), Z_OK);
    EXPECT_LE(stream.size(), zlibSize);
}

// Vertical ramps: every row of one colour, a little off the row above (a
// gradient in colour, a grey strip drawn from the row number), each colour
// held a few rows, and one black row across. Each row that steps a little
// is filtered with Paeth (the step, then zeros); the black row, a large
// step, keeps the usual choice (None, a run). The files read back at every
// level.
TEST(PNGWrite, RampRowsTakePaeth) {
    REQUIRE_TOOL("pngcheck");
    REQUIRE_TOOL("pngtopam");
    constexpr int kBlack = 40;
    for (const int bits : {24, 8}) {
        SCOPED_TRACE(bits);
        const int width = 211, height = 150;
        const Section bitmap(width, height, bits, bits == 8 ? Ramp(8) : std::vector<RGBQUAD>{});
        for (int y = 0; y < height; ++y) {
            uint8_t* row = bitmap.Row(y);
            const uint8_t grey = uint8_t(128 + 100 * std::sin(y / 9.0));
            for (int x = 0; x < width; ++x) {
                if (bits == 8) {
                    row[x] = y == kBlack ? 0 : grey;
                    continue;
                }
                const uint8_t rgb[3] = {uint8_t(30 + y * 2 / 3), uint8_t(200 - y / 3), uint8_t(90 + y / 4)};
                for (int c = 0; c < 3; ++c) row[3 * x + c] = y == kBlack ? 0 : rgb[c];
            }
        }
        ExpectReadBackAt(bitmap, {0, 26, 51, 100});

        TempDir dir;
        const Bytes rows = Inflate(ImageData(SavePng(bitmap, 100, dir).file));
        const size_t stride = 1 + size_t(width) * (bits / 8);
        ASSERT_EQ(rows.size(), stride * size_t(height));
        const Picture pixels = SectionPixels(bitmap);
        const auto at = [&](int x, int y) { return pixels.pixels[size_t(y) * size_t(width) + size_t(x)]; };
        int steps = 0;
        for (int y = 1; y < height; ++y) {
            if (y == kBlack || y == kBlack + 1 || at(0, y) == at(0, y - 1)) continue;
            ++steps;
            EXPECT_EQ(rows[size_t(y) * stride], png::kFilterPaeth) << "row " << y;
        }
        EXPECT_GT(steps, 50);
        EXPECT_EQ(rows[size_t(kBlack) * stride], png::kFilterNone);
    }
}

// Narrow strips (rows of 256 bytes or fewer) whose rows repeat the row
// above after rows that took Paeth: Paeth, tried first, leaves zeros, the
// least any filter can, and so does Up, the lower type, which takes the
// row as a full search would have it; the types whose first bytes are not
// zero (None, Sub) are never tried there. Rows that differ from the row
// above still try every filter.
TEST(PNGWrite, RowsRepeatingTheRowAboveOfNarrowStripsTakeUp) {
    constexpr int kRamp = 20, kHeight = 40;
    for (const auto& [width, bits] : {std::pair{2, 24}, {16, 24}, {40, 24}, {85, 24}, {30, 32}, {64, 32}}) {
        SCOPED_TRACE(testing::Message() << width << " x " << bits);
        const Section bitmap(width, kHeight, bits);
        const size_t pixel = size_t(bits / 8), bytes = size_t(width) * pixel;
        for (int y = 0; y < kHeight; ++y) {
            const int step = std::min(y, kRamp - 1);
            for (size_t i = 0; i < bytes; ++i)
                bitmap.Row(y)[i] = i % pixel == 3 ? 255 : uint8_t(40 + 3 * step + 50 * (i % pixel));
        }
        ExpectReadBackAt(bitmap, {100});
        TempDir dir;
        const Bytes rows = Inflate(ImageData(SavePng(bitmap, 100, dir).file));
        const size_t stride = 1 + bytes;
        ASSERT_EQ(rows.size(), stride * kHeight);
        for (int y = 2; y < kRamp; ++y) EXPECT_EQ(rows[size_t(y) * stride], png::kFilterPaeth) << "row " << y;
        for (int y = kRamp; y < kHeight; ++y) EXPECT_EQ(rows[size_t(y) * stride], png::kFilterUp) << "row " << y;
    }
}

// A screenshot of a text window: a flat page and a title bar, and lines of
// words set in one of sixty glyphs of 7 x 13 pixels drawn in a few colours
// with softened edges. One pixel repeats what lies a pixel or a glyph away,
// and the few literals are dear.
Section Screenshot(int width, int height) {
    const int cellW = 7, cellH = 13;
    Section bitmap(width, height, 24);
    std::mt19937 rng(11);
    std::vector<std::vector<bool>> glyphs(60, std::vector<bool>(cellW * cellH));
    for (auto& g : glyphs)
        for (int i = 0; i < cellW * cellH; ++i) g[size_t(i)] = i % cellW > 0 && i / cellW > 2 && rng() % 3 == 0;
    const uint8_t page[3] = {250, 248, 245}, bar[3] = {60, 64, 72};
    const uint8_t inks[3][3] = {{20, 20, 20}, {170, 40, 30}, {30, 90, 190}};
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) std::copy_n(y < 30 ? bar : page, 3, bitmap.Row(y) + 3 * x);
    for (int line = 0; 40 + (line + 1) * (cellH + 3) < height; ++line) {
        const uint8_t* ink = inks[line % 5 == 0 ? 1 + line % 2 : 0];
        for (int col = 1; (col + 1) * cellW < width; ++col) {
            if (rng() % 6 == 0) continue;  // a space between words
            const std::vector<bool>& g = glyphs[rng() % glyphs.size()];
            for (int i = 0; i < cellW * cellH; ++i) {
                const int x = col * cellW + i % cellW, y = 40 + line * (cellH + 3) + i / cellW;
                uint8_t* p = bitmap.Row(y) + 3 * x;
                const bool edge = !g[size_t(i)] && i % cellW > 0 && g[size_t(i - 1)];
                for (int c = 0; c < 3; ++c)
                    if (g[size_t(i)]) p[c] = ink[2 - c];
                    else if (edge) p[c] = uint8_t((ink[2 - c] + p[c]) / 2);
            }
        }
    }
    return bitmap;
}

// The compressor may take three-byte matches there: a four-byte key whose
// chains it searches only a few candidates deep, and a three-byte match at
// the latest place with those three bytes. The file reads back at every
// level.
TEST(PNGWrite, ScreenshotsReadBackAtEveryLevel) {
    REQUIRE_TOOL("pngcheck");
    REQUIRE_TOOL("pngtopam");
    ExpectReadBackAt(Screenshot(900, 600), {0, 26, 51, 100});
}

// The size zlib's deflate gives at level 6 with the strategy PNG writers
// use on filtered rows.
size_t ZlibFilteredSize(const Bytes& rows) {
    z_stream z{};
    EXPECT_EQ(deflateInit2(&z, 6, Z_DEFLATED, 15, 8, Z_FILTERED), Z_OK);
    Bytes out(deflateBound(&z, uLong(rows.size())));
    z.next_in = const_cast<Bytef*>(rows.data());
    z.avail_in = uInt(rows.size());
    z.next_out = out.data();
    z.avail_out = uInt(out.size());
    EXPECT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
    const size_t size = z.total_out;
    deflateEnd(&z);
    return size;
}

// A picture's stream at the highest quality is no larger than zlib's on the
// same filtered rows (or than a share of it).
void ExpectNoLargerThanZlib(const Section& bitmap, double share = 1.0) {
    TempDir dir;
    const Bytes stream = ImageData(SavePng(bitmap, 100, dir).file);
    EXPECT_LE(double(stream.size()), share * double(ZlibFilteredSize(Inflate(stream))));
}

// Noise: grey noise stored as colour (each pixel's three bytes alike, so
// that its residuals repeat whole pixels by chance), at two spreads, over
// noisy alpha and between a plot's white margins, colour noise, and colour
// noise over noisy alpha. Nearly every literal is as dear as a byte and
// nearly every match is short: the compressor takes each match at once
// instead of looking a byte further, and links the inside of each from the
// hashes it worked out ahead; a grey pixel that repeats one seen before is
// a three-byte match, which zlib's strategy for filtered rows passes over,
// so that such a stream is a good deal smaller than zlib's. Each file reads
// back at every level (through the reference decoder, with its alpha), in
// the large path and the small one (under a megabyte of rows), and its
// stream is no larger than zlib's at level 6 with the strategy PNG writers
// use (than the share given).
TEST(PNGWrite, NoiseReadsBackAndCompressesWell) {
    REQUIRE_TOOL("pngcheck");
    REQUIRE_TOOL("pngtopam");
    struct Case {
        int width, height, spread;
        bool grey;
        int bits = 24;
        double share = 1.0;
        int margin = 0;  // white columns and rows round the noise
    };
    const Case cases[] = {{1000, 420, 256, true, 24, 0.7}, {600, 300, 256, true, 24, 0.7}, {900, 450, 48, true, 24, 0.87},
                          {500, 300, 256, true, 32, 0.8},  {400, 300, 256, true, 24, 0.8, 20},
                          {700, 400, 40, false},  {500, 300, 64, false, 32}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " spread " << c.spread
                                        << (c.grey ? " grey" : " colour") << " bits " << c.bits << " margin " << c.margin);
        const Section bitmap(c.width, c.height, c.bits);
        const int bpp = c.bits / 8;
        std::mt19937 rng(11);
        const auto sample = [&] {
            // Four draws summed: about bell-shaped round mid-grey.
            int sum = 0;
            for (int k = 0; k < 4; ++k) sum += int(rng() % uint32_t(c.spread));
            return uint8_t(std::clamp(128 + sum / 2 - c.spread, 0, 255));
        };
        for (int y = 0; y < c.height; ++y)
            for (int x = 0; x < c.width; ++x) {
                uint8_t* p = bitmap.Row(y) + bpp * x;
                const bool white = std::min({x, y, c.width - 1 - x, c.height - 1 - y}) < c.margin;
                p[0] = white ? 255 : sample();
                p[1] = c.grey || white ? p[0] : sample();
                p[2] = c.grey || white ? p[0] : sample();
                if (bpp == 4) p[3] = uint8_t(1 + rng() % 255);
            }
        TempDir dir;
        if (bpp == 3) {
            ExpectReadBackAt(bitmap, {0, 26, 51, 100});
        } else {
            // Our reader blends alpha away: the reference decoder reads it.
            for (const int quality : {0, 26, 51, 100}) {
                SCOPED_TRACE(quality);
                ASSERT_EQ(int(SavePng(bitmap, quality, dir).error), 0);
                const Picture reference = ReferenceWithAlpha(dir.file("out.png"), dir.file("ref.pam"));
                EXPECT_EQ(MaxDifference(reference, SectionPixels(bitmap)), 0);
                ASSERT_EQ(reference.alpha.size(), size_t(c.width) * size_t(c.height));
                for (int y = 0; y < c.height; ++y)
                    for (int x = 0; x < c.width; ++x)
                        ASSERT_EQ(reference.alpha[size_t(y) * size_t(c.width) + size_t(x)], bitmap.Row(y)[4 * x + 3]);
            }
        }
        ExpectNoLargerThanZlib(bitmap, c.share);
    }
}

// Scatter plots: a white page with axes and thousands of small round
// markers of one colour, half transparent (so that they overlap in every
// shade) or opaque and smaller still, strewn about the middle at places
// that fall between pixels. Short matches of a pixel of page or ink crowd
// every search, while the repeats worth having lie some rows back, often a
// few bytes into the copy of an earlier marker. The compressor takes
// three-byte matches here (the text key); the files read back, and are no
// larger than zlib's at level 6 (filtered, as PNG writers use it) on the
// same rows.
TEST(PNGWrite, ScatterPlotsReadBackAndCompressWell) {
    REQUIRE_TOOL("pngcheck");
    REQUIRE_TOOL("pngtopam");
    struct Plot {
        int width, height, markers;
        double spreadX, spreadY, radius, opacity;
        uint8_t ink[3];  // blue, green, red
    };
    for (const Plot& plot : {Plot{1000, 750, 3000, 110, 80, 1.6, 0.5, {180, 119, 31}}, Plot{1600, 900, 2000, 180, 100, 1.2, 1.0, {211, 0, 148}}}) {
        SCOPED_TRACE(plot.width);
        const int width = plot.width, height = plot.height;
        const Section bitmap(width, height, 24);
        for (int y = 0; y < height; ++y) std::fill_n(bitmap.Row(y), 3 * width, uint8_t(255));
        for (int y = 60; y < height - 60; ++y) std::fill_n(bitmap.Row(y) + 3 * 80, 3, uint8_t(0));
        std::fill_n(bitmap.Row(height - 61) + 3 * 80, 3 * (width - 160), uint8_t(0));
        std::mt19937 rng(7);
        std::normal_distribution<double> across(width / 2.0, plot.spreadX), down(height / 2.0, plot.spreadY);
        for (int k = 0; k < plot.markers; ++k) {
            const double cx = std::clamp(across(rng), 100.0, width - 100.0);
            const double cy = std::clamp(down(rng), 80.0, height - 80.0), radius = plot.radius;
            for (int y = int(cy - radius - 1); y <= int(cy + radius + 1); ++y)
                for (int x = int(cx - radius - 1); x <= int(cx + radius + 1); ++x) {
                    const double cover = plot.opacity * std::clamp(radius + 0.5 - std::hypot(x - cx, y - cy), 0.0, 1.0);
                    uint8_t* p = bitmap.Row(y) + 3 * x;
                    for (int c = 0; c < 3; ++c) p[c] = uint8_t(std::lround(p[c] * (1 - cover) + plot.ink[c] * cover));
                }
        }
        ExpectReadBackAt(bitmap, {26, 51, 100});

        ExpectNoLargerThanZlib(bitmap);
    }
}

// Tilings over a megabyte of rows, every row a copy of one some rows
// above or of itself a tile back. Brick walls: courses of bricks of one
// colour with mortar lines between, each course shifted by half a brick.
// A lattice of octagons (outlines 16 pixels across, 62.5 to a row): its
// rows change every row or two, writing a literal or two, one byte in
// some 1500, and each row repeats itself 48 bytes back. Nearly nothing is
// a literal, and the size comes down to how near the copies that the
// search finds lie (the row above or the tile before rather than a course
// or six tiles back). So it does on points a few pixels across strewn
// over black with an opaque fourth byte (the black a tiling of one pixel),
// where the literals come and go around one byte in a thousand from one
// stretch of rows to the next. The files read back, and are no larger than
// zlib's at level 6 (filtered) on the same rows. A tiled texture (grain 83
// pixels wide, its rows 59 apart, farther than the window) reads back: the
// first tile of every row is literals and short matches, the rest copies
// of it one tile back, which the search takes from the latest distances
// rather than some tiles further back (zlib's is still a fiftieth smaller
// there, from the short matches our long key passes over).
TEST(PNGWrite, TilingsReadBackAndCompressWell) {
    REQUIRE_TOOL("pngcheck");
    REQUIRE_TOOL("pngtopam");
    const uint8_t ink[3] = {0x80, 0x20, 0xA0}, paper[3] = {255, 255, 255};
    const auto wall = [&](int width, int height, int brick, int course) {
        Section bitmap(width, height, 24);
        for (int y = 0; y < height; ++y) {
            const int shift = y / course % 2 * brick / 2;
            for (int x = 0; x < width; ++x) {
                const bool mortar = y % course == 0 || (x + shift) % brick == 0;
                const uint8_t bgr[3] = {uint8_t(mortar ? 0x20 : 255), uint8_t(mortar ? 0x40 : 255), uint8_t(mortar ? 0xC0 : 255)};
                std::copy_n(bgr, 3, bitmap.Row(y) + 3 * x);
            }
        }
        return bitmap;
    };
    const auto octagons = [&](int width, int height) {
        Section bitmap(width, height, 24);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                const int u = std::min(x % 16, 15 - x % 16), v = std::min(y % 16, 15 - y % 16);
                const bool line = (u == 0 && v >= 4) || (v == 0 && u >= 4) || u + v == 4;
                std::copy_n(line ? ink : paper, 3, bitmap.Row(y) + 3 * x);
            }
        return bitmap;
    };
    const auto points = [](int width, int height, int count) {
        Section bitmap(width, height, 32);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) bitmap.Row(y)[4 * x + 3] = 255;
        std::mt19937 rng(17);
        const uint8_t bgr[3][3] = {{120, 200, 255}, {60, 90, 255}, {200, 240, 240}};
        for (int k = 0; k < count; ++k) {
            const int cx = 3 + int(rng() % uint32_t(width - 6)), cy = 3 + int(rng() % uint32_t(height - 6));
            const int r = int(rng() % 3);
            const uint8_t* colour = bgr[rng() % 3];
            for (int y = cy - r; y <= cy + r; ++y)
                for (int x = cx - r; x <= cx + r; ++x)
                    if ((x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r) std::copy_n(colour, 3, bitmap.Row(y) + 4 * x);
        }
        return bitmap;
    };
    const auto texture = [](int width, int height) {
        Section bitmap(width, height, 24);
        std::mt19937 rng(29);
        std::vector<uint8_t> tile(83 * 59 * 3);
        for (uint8_t& b : tile) b = uint8_t(96 + rng() % 64);
        // Blurred across, so that its filtered rows are not noise.
        for (int pass = 0; pass < 2; ++pass)
            for (size_t i = 3; i < tile.size(); ++i) tile[i] = uint8_t((tile[i] + tile[i - 3]) / 2);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) std::copy_n(tile.data() + 3 * ((y % 59) * 83 + x % 83), 3, bitmap.Row(y) + 3 * x);
        return bitmap;
    };
    struct Tiling {
        const char* name;
        Section bitmap;
        bool noLargerThanZlib = true;
    };
    const Tiling tilings[] = {{"bricks 16", wall(777, 555, 16, 8)},
                              {"bricks 30", wall(1100, 420, 30, 12)},
                              {"octagons", octagons(1000, 900)},
                              {"points", points(1200, 900, 600)},
                              {"texture", texture(1200, 900), false}};
    for (const Tiling& t : tilings) {
        SCOPED_TRACE(t.name);
        ExpectReadBackAt(t.bitmap, {100});
        if (t.noLargerThanZlib) ExpectNoLargerThanZlib(t.bitmap);
    }
}

// A tile of grey noise repeated exactly over a megabyte of rows: grey
// pixels stored as colour, but nearly all of it is long matches, which the
// loop of three-byte matches would find less well than the loop with the
// run key and every position of a match linked. The file reads back, and is
// no larger than zlib's at level 6 (filtered) on the same rows.
TEST(PNGWrite, GreyNoiseTiledReadsBackAndCompressesWell) {
    REQUIRE_TOOL("pngcheck");
    REQUIRE_TOOL("pngtopam");
    constexpr int kTileW = 40, kTileH = 30;
    std::mt19937 rng(12);
    uint8_t tile[kTileH][kTileW];
    for (auto& row : tile)
        for (uint8_t& v : row) v = uint8_t(rng());
    const Section bitmap(1200, 900, 24);
    for (int y = 0; y < 900; ++y)
        for (int x = 0; x < 1200; ++x) std::fill_n(bitmap.Row(y) + 3 * x, 3, tile[y % kTileH][x % kTileW]);
    ExpectReadBackAt(bitmap, {100});
    ExpectNoLargerThanZlib(bitmap);
}

// Sprite sheets: a grid of gems, each of its own hue and size, shaded in a
// few flat bands of light inside a dark rim, over a transparent field,
// their edges smoothed in alpha. Their few literals are cheap and their
// short repeats (three to five bytes of a band's edge) lie mostly far
// back: the short matches the text key finds there cost more in length and
// distance codes than the literals they replace, and are taken only where
// they pay. The files read back and are no larger than zlib's at level 6
// (filtered) on the same rows.
TEST(PNGWrite, SpriteSheetsCompressWell) {
    REQUIRE_TOOL("pngcheck");
    REQUIRE_TOOL("pngtopam");
    struct Sheet {
        int columns, rows, cell, bands;
    };
    for (const Sheet sheet : {Sheet{20, 6, 56, 6}, Sheet{16, 10, 48, 10}}) {
        SCOPED_TRACE(sheet.cell);
        const int width = sheet.columns * sheet.cell, height = sheet.rows * sheet.cell;
        const Section bitmap(width, height, 32);
        for (int y = 0; y < height; ++y) std::fill_n(bitmap.Row(y), 4 * width, uint8_t(0));
        std::mt19937 rng(12);
        for (int cy = 0; cy < sheet.rows; ++cy)
            for (int cx = 0; cx < sheet.columns; ++cx) {
                const double radius = sheet.cell * (0.25 + 0.2 * (rng() % 100) / 100.0);
                const double mx = (cx + 0.5) * sheet.cell, my = (cy + 0.5) * sheet.cell;
                const double hue[3] = {double(rng() % 256), double(rng() % 256), double(rng() % 256)};
                for (int y = cy * sheet.cell; y < (cy + 1) * sheet.cell; ++y)
                    for (int x = cx * sheet.cell; x < (cx + 1) * sheet.cell; ++x) {
                        const double d = std::hypot(x + 0.5 - mx, y + 0.5 - my);
                        const double cover = std::clamp(radius + 0.5 - d, 0.0, 1.0);
                        if (cover <= 0) continue;
                        // Lit from the upper left, darker towards the rim.
                        const double light = std::clamp(1.1 - 0.5 * d / radius - 0.3 * (x - mx + y - my) / radius, 0.2, 1.3);
                        uint8_t* p = bitmap.Row(y) + 4 * x;
                        const double band = std::floor(light * sheet.bands) / sheet.bands;
                        const bool rim = d > radius - 1.5;
                        for (int c = 0; c < 3; ++c) p[c] = rim ? uint8_t(20) : uint8_t(std::clamp(std::lround(hue[c] * band), 0L, 255L));
                        p[3] = uint8_t(std::lround(255 * cover));
                    }
            }
        // Our reader blends alpha away: the reference decoder reads it.
        TempDir dir;
        ASSERT_EQ(int(SavePng(bitmap, 100, dir).error), 0);
        EXPECT_EQ(testsupport::Run("pngcheck '" + dir.file("out.png") + "' > /dev/null"), 0);
        const Picture reference = ReferenceWithAlpha(dir.file("out.png"), dir.file("ref.pam"));
        EXPECT_EQ(MaxDifference(reference, SectionPixels(bitmap)), 0);
        ASSERT_EQ(reference.alpha.size(), size_t(width) * size_t(height));
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                ASSERT_EQ(reference.alpha[size_t(y) * size_t(width) + size_t(x)], bitmap.Row(y)[4 * x + 3]);
        ExpectNoLargerThanZlib(bitmap);
    }
}

// Pictures of a few hundred kilobytes of rows whose copies lie at the same
// few distances again and again, inside earlier long matches where the
// hash chains do not reach: a grey strip drawn from the row number, whose
// rows (a step, then zeros) repeat the row above or one a period back; a
// wide colour ramp down a short window; and a console, a flat page with a
// frame and a few lines of text, whose rows are longer than a match. Each
// reads back, and its stream is no larger than zlib's at level 6
// (filtered, as PNG writers use it) on the same rows.
TEST(PNGWrite, RepeatsAtRecentDistancesCompressWell) {
    REQUIRE_TOOL("pngcheck");
    REQUIRE_TOOL("pngtopam");
    const auto strip = [] {
        Section bitmap(97, 1333, 24);
        for (int y = 0; y < 1333; ++y)
            std::fill_n(bitmap.Row(y), 3 * 97, uint8_t(std::lround(255 * std::abs(std::sin(y / 30.0)))));
        return bitmap;
    };
    const auto ramp = [] {
        Section bitmap(1001, 77, 24);
        for (int y = 0; y < 77; ++y)
            for (int x = 0; x < 1001; ++x) {
                uint8_t* p = bitmap.Row(y) + 3 * x;
                p[0] = uint8_t(255 * y / 76);
                p[1] = 0;
                p[2] = uint8_t(255 - 255 * y / 76);
            }
        return bitmap;
    };
    const auto console = [] {
        Section bitmap = Screenshot(420, 200);
        for (int y = 0; y < 200; ++y) {
            uint8_t* row = bitmap.Row(y);
            if (y >= 90) std::fill_n(row, 3 * 420, uint8_t(255));
            if (y < 2 || y >= 198) std::fill_n(row, 3 * 420, uint8_t(0));
            std::fill_n(row, 6, uint8_t(0));
            std::fill_n(row + 3 * 418, 6, uint8_t(0));
        }
        return bitmap;
    };
    const std::pair<const char*, Section> pictures[] = {{"strip", strip()}, {"ramp", ramp()}, {"console", console()}};
    for (const auto& [name, bitmap] : pictures) {
        SCOPED_TRACE(name);
        ExpectReadBackAt(bitmap, {100});
        ExpectNoLargerThanZlib(bitmap);
    }
}

// A rendered surface under a plot's blank top, framed by two axes: a
// ripple (sin r / r) shaded from blue through red to yellow on an
// ellipse whose rim fades into the page, in a window of 900 KB of rows.
// The long key with runs matches the page, and then all but about one
// byte in a hundred of the surface, whose few literals are dear; the
// shorter keys, whose chains hold more of its near repeats and fewer of
// its long ones, would leave it larger. It reads back, and its stream is
// no larger than zlib's at level 6.
TEST(PNGWrite, RenderedSurfacesCompressWell) {
    REQUIRE_TOOL("pngcheck");
    REQUIRE_TOOL("pngtopam");
    const int width = 640, height = 480;
    const Section bitmap(width, height, 24);
    const auto level = [](double v) { return uint8_t(std::lround(std::clamp(v, 0.0, 255.0))); };
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            uint8_t* p = bitmap.Row(y) + 3 * x;
            std::fill_n(p, 3, uint8_t(255));
            const double u = (x - width / 2.0) / (width * 0.4), v = (y - height * 0.6) / (height * 0.3);
            const double d = u * u + v * v;
            if (d < 1) {
                const double r = std::hypot(12 * u, 12 * v), t = (std::sin(r) / (r + 0.05) + 0.3) / 1.3;
                const double rgb[3] = {255 * std::min(1.0, 2 * t), 255 * std::max(0.0, 2 * t - 1),
                                       255 * (0.8 - 2 * std::abs(t - 0.3))};
                const double a = d > 0.97 ? (1 - d) / 0.03 : 1;
                for (int c = 0; c < 3; ++c) p[2 - c] = level(level(rgb[c]) * a + 255 * (1 - a));
            }
            if ((x == 40 && y > 60 && y < height - 40) || (y == height - 40 && x >= 40 && x < width - 40))
                std::fill_n(p, 3, uint8_t(0));
        }
    ExpectReadBackAt(bitmap, {100});

    TempDir dir;
    const Bytes stream = ImageData(SavePng(bitmap, 100, dir).file);
    const Bytes rows = Inflate(stream);
    uLongf zlibSize = compressBound(uLong(rows.size()));
    Bytes zlib(zlibSize);
    ASSERT_EQ(compress2(zlib.data(), &zlibSize, rows.data(), uLong(rows.size()), 6), Z_OK);
    EXPECT_LE(stream.size(), zlibSize);
}

// The compressor keeps its memory for the next picture and clears only
// what it must: what a picture written before left in it, longer or
// shorter, changes nothing in the next one's stream. A window of a few
// hundred kilobytes of rows keeps to a part of the chain-head table once
// its key is chosen, and takes all of it again where grain follows; a
// small texture takes a table twice the usual size, and so does noise,
// which the next picture does not see.
TEST(PNGWrite, TheStreamDependsOnThePictureAlone) {
    TempDir dir;
    const Section large = Screenshot(900, 600), small = Screenshot(120, 50), window = Screenshot(300, 200);
    const auto grain = [](int width, int height) {
        Section noise(width, height, 24);
        std::mt19937 rng(3);
        for (int y = 0; y < height; ++y)
            for (int i = 0; i < 3 * width; ++i) noise.Row(y)[i] = uint8_t(rng() % 7 == 0 ? rng() : i % 251);
        return noise;
    };
    const Section noise = grain(1100, 1000), grainyWindow = grain(300, 200);
    // A small texture of fine grain throughout (about 90 KiB of rows).
    Section texture(200, 150, 24);
    std::mt19937 textureRng(6);
    for (int y = 0; y < 150; ++y)
        for (int i = 0; i < 3 * 200; ++i) texture.Row(y)[i] = uint8_t(textureRng() % 9);
    // Grey noise stored as colour, which takes the larger chain-head table.
    Section greyNoise(700, 500, 24);
    std::mt19937 greyRng(6);
    for (int y = 0; y < 500; ++y)
        for (int i = 0; i < 3 * 700; i += 3) std::fill_n(greyNoise.Row(y) + i, 3, uint8_t(greyRng()));
    // A window over fine grain from the middle down.
    Section windowThenGrain = Screenshot(300, 200);
    std::mt19937 rng(4);
    for (int y = 100; y < 200; ++y)
        for (int i = 0; i < 3 * 300; ++i) windowThenGrain.Row(y)[i] = uint8_t(rng() % 16);
    for (const int quality : {0, 51, 100}) {
        SCOPED_TRACE(quality);
        const Bytes smallFirst = ImageData(SavePng(small, quality, dir).file);
        const Bytes largeFirst = ImageData(SavePng(large, quality, dir).file);
        const Bytes windowFirst = ImageData(SavePng(window, quality, dir).file);
        SavePng(noise, quality, dir);
        EXPECT_EQ(ImageData(SavePng(small, quality, dir).file), smallFirst);
        SavePng(noise, quality, dir);
        EXPECT_EQ(ImageData(SavePng(large, quality, dir).file), largeFirst);
        SavePng(grainyWindow, quality, dir);
        EXPECT_EQ(ImageData(SavePng(window, quality, dir).file), windowFirst);
        SavePng(noise, quality, dir);
        EXPECT_EQ(ImageData(SavePng(window, quality, dir).file), windowFirst);
        const Bytes thenGrain = ImageData(SavePng(windowThenGrain, quality, dir).file);
        SavePng(noise, quality, dir);
        EXPECT_EQ(ImageData(SavePng(windowThenGrain, quality, dir).file), thenGrain);
        const Bytes textureFirst = ImageData(SavePng(texture, quality, dir).file);
        EXPECT_EQ(Inflate(textureFirst).size(), size_t(150) * (1 + 3 * 200));
        EXPECT_EQ(ImageData(SavePng(window, quality, dir).file), windowFirst);
        SavePng(noise, quality, dir);
        EXPECT_EQ(ImageData(SavePng(texture, quality, dir).file), textureFirst);
        SavePng(small, quality, dir);
        EXPECT_EQ(ImageData(SavePng(texture, quality, dir).file), textureFirst);
        const Bytes greyAfterOthers = ImageData(SavePng(greyNoise, quality, dir).file);
        EXPECT_EQ(ImageData(SavePng(window, quality, dir).file), windowFirst);
        EXPECT_EQ(ImageData(SavePng(large, quality, dir).file), largeFirst);
        SavePng(small, quality, dir);
        EXPECT_EQ(ImageData(SavePng(greyNoise, quality, dir).file), greyAfterOthers);
    }
}

// A small input (as the caller tells it) is searched harder and taken in
// pieces of its own: its stream inflates back to the input however the
// input comes (a row at a time, a byte at a time, in odd pieces, all at
// once), at every level, and also when more comes than the caller said,
// past the buffer the window slides through. A window takes a part of the
// chain-head table once its key is chosen, part way through a piece or
// between pieces; grain (a texture) keeps all of it, and a window whose
// grain ends takes a part then. Grain of a megabyte or less
// (a small texture) takes a table twice the size, from what its first
// kilobytes look like, however few come at a time. Grey pixels stored as
// colour take a loop of their own, which takes over what the other loop
// left pending and hands back none, in the small path and the large one.
TEST(PNGWrite, SmallInputsRoundTripHoweverTheyCome) {
    // Rows of a flat window with marks that come back some rows and some
    // kilobytes later (runs, long repeats, repeats that begin inside
    // others) and a little grain; or grain alone up to `grainTo`; or grey
    // noise (three equal bytes a pixel) from `greyFrom` to `greyTo`.
    const auto rows = [](size_t size, size_t grainTo, size_t greyFrom, size_t greyTo) {
        std::mt19937 rng(5);
        Bytes marks(16 * 24);
        for (auto& m : marks) m = uint8_t(rng() % 3 ? 0 : rng());
        Bytes b(size);
        for (size_t i = 0; i < size; ++i) {
            const size_t row = i / 781, x = i % 781;
            if (x == 0)
                b[i] = 2;
            else if (i < grainTo)
                b[i] = uint8_t(rng() % 9);
            else if (i >= greyFrom && i < greyTo)
                b[i] = (x - 1) % 3 ? b[i - 1] : uint8_t(rng());
            else if (row % 11 < 7 && x % 100 < 24)
                b[i] = marks[(row % 11 + x / 100 + row / 40) % 16 * 24 + x % 100];
            else
                b[i] = rng() % 500 == 0 ? uint8_t(rng()) : 0;
        }
        return b;
    };
    struct Case {
        size_t size, told, piece, grainTo = 0, greyFrom = 0, greyTo = 0;
    };
    const Case cases[] = {
        {60000, 60000, 781},       {300000, 300000, 781},  {300000, 300000, 1},
        {300000, 300000, 40000},   {300000, 300000, 0},    {1500000, 300000, 781},
        {1500000, 300000, 70000},  {300000, SIZE_MAX, 781}, {100, 100, 7},
        {300000, 300000, 781, 300000}, {300000, 300000, 5000, 300000}, {300000, 300000, 0, 300000},
        {300000, 300000, 781, 30000}, {300000, 300000, 3, 30000},
        {80000, 80000, 781, 80000},    {80000, 80000, 1, 80000},   {80000, 80000, 0, 80000},
        {80000, 80000, 781, 2000},     {1500000, 300000, 70000, 1500000}, {100000, 100000, 4095, 100000}, {900000, 900000, 50000, 900000},
        {300000, 300000, 781, 0, 0, 300000}, {300000, 300000, 1, 0, 0, 150000}, {300000, 300000, 4095, 0, 100000, 300000},
        {1500000, 300000, 70000, 0, 0, 1500000}, {1500000, SIZE_MAX, 781, 0, 500000, 1200000}, {80000, 80000, 3, 0, 0, 80000},
    };
    for (const Case& c : cases) {
        const Bytes input = rows(c.size, c.grainTo, c.greyFrom, c.greyTo);
        for (const int level : {0, 2, 3}) {
            SCOPED_TRACE(testing::Message() << c.size << " told " << c.told << " in " << c.piece << " grain to "
                                            << c.grainTo << " grey " << c.greyFrom << " to " << c.greyTo << " level " << level);
            Bytes stream;
            png::Deflater d(level, [&](const uint8_t* p, size_t n) { stream.insert(stream.end(), p, p + n); }, c.told);
            const size_t piece = c.piece ? c.piece : c.size;
            for (size_t at = 0; at < c.size; at += piece) d.Write(input.data() + at, std::min(piece, c.size - at));
            d.Finish();
            EXPECT_EQ(Inflate(stream), input);
        }
    }
}

// Grain is told by how few bytes repeat one of the few just before them:
// flat areas, runs and a pixel repeated are not grain, whatever their
// values; residuals that wander are, however small.
TEST(PNGWrite, GrainIsToldByFewRepeats) {
    std::mt19937 rng(8);
    const auto make = [&](size_t size, const auto& byteAt) {
        Bytes b(size);
        for (size_t i = 0; i < size; ++i) b[i] = byteAt(i);
        return b;
    };
    const struct {
        const char* what;
        Bytes data;
        bool grainy;
    } cases[] = {
        {"zeros", Bytes(4096, 0), false},
        {"one pixel over and over", make(4096, [](size_t i) { return uint8_t(40 + 70 * (i % 3)); }), false},
        {"one pixel with alpha over and over", make(4096, [](size_t i) { return uint8_t(9 + 60 * (i % 4)); }), false},
        {"small residuals", make(4096, [&](size_t) { return uint8_t(rng() % 9); }), true},
        {"any byte", make(4096, [&](size_t) { return uint8_t(rng()); }), true},
        {"residuals, then a flat half", make(4096, [&](size_t i) { return uint8_t(i < 2000 ? rng() % 9 : 0); }), false},
        {"too short to tell", Bytes{1, 200, 3}, false},
    };
    for (const auto& c : cases) EXPECT_EQ(png::LooksGrainy(c.data.data(), c.data.size()), c.grainy) << c.what;
}

TEST(PNGWrite, QualitySelectsTheLevel) {
    TempDir dir;
    const Section bitmap = MakePicture(Formats()[9], 9, 9, 1);
    const struct {
        int quality;
        uint8_t flags;
    } cases[] = {{0, 0x01}, {25, 0x01}, {26, 0x5E}, {50, 0x5E}, {51, 0x9C}, {75, 0x9C}, {76, 0xDA}, {100, 0xDA}};
    for (const auto& c : cases) {
        const Bytes stream = ImageData(SavePng(bitmap, c.quality, dir).file);
        ASSERT_GE(stream.size(), 2u);
        EXPECT_EQ(stream[0], 0x78);
        EXPECT_EQ(stream[1], c.flags) << c.quality;
        EXPECT_EQ(png::Deflater::HeaderFlags((c.flags >> 6)), c.flags);
    }
}

// Blocks of a zlib stream: the final flag of each, in order.
std::vector<bool> BlockFlags(const Bytes& stream) {
    z_stream z{};
    inflateInit(&z);
    std::vector<bool> flags;
    Bytes out(1 << 20);
    z.next_in = const_cast<Bytef*>(stream.data());
    z.avail_in = uInt(stream.size());
    bool header = true;
    for (;;) {
        if (z.avail_out == 0) {
            z.next_out = out.data();
            z.avail_out = uInt(out.size());
        }
        const int rc = inflate(&z, Z_BLOCK);
        if (rc == Z_STREAM_END) {
            if (flags.empty() || !flags.back()) flags.push_back(true);
            break;
        }
        if (rc != Z_OK) return {};
        // Bit 7: stopped after the zlib header or an end of block; bit 6:
        // the block just decoded is the last one.
        if (z.data_type & 128) {
            if (!header) flags.push_back((z.data_type & 64) != 0);
            header = false;
        }
    }
    inflateEnd(&z);
    return flags;
}

TEST(PNGWrite, LargeImagesSplitIntoBlocksAndChunks) {
    TempDir dir;
    // Noise: every byte a literal, several blocks of 16383 items (65535
    // above the lowest level).
    const Section noise(421, 197, 24);
    std::mt19937 rng(9);
    for (int y = 0; y < 197; ++y)
        for (int i = 0; i < 421 * 3; ++i) noise.Row(y)[i] = uint8_t(rng());
    // All zeros: a long run from the very first byte.
    const Section zeros(300, 200, 8, Ramp(8));
    for (const Section* bitmap : {&noise, &zeros}) {
        for (const int quality : {10, 100}) {
            const Saved saved = SavePng(*bitmap, quality, dir);
            ASSERT_EQ(int(saved.error), 0);
            std::vector<size_t> sizes;
            for (const auto& [type, data] : Chunks(saved.file))
                if (type == "IDAT") sizes.push_back(data.size());
            ASSERT_FALSE(sizes.empty());
            for (size_t i = 0; i + 1 < sizes.size(); ++i) EXPECT_EQ(sizes[i], TzalPNGImage::kIdatSize);
            EXPECT_LE(sizes.back(), TzalPNGImage::kIdatSize);
            EXPECT_GT(sizes.back(), 0u);
            const Bytes stream = ImageData(saved.file);
            EXPECT_FALSE(Inflate(stream).empty());
            const std::vector<bool> flags = BlockFlags(stream);
            ASSERT_FALSE(flags.empty());
            if (bitmap == &noise) {
                EXPECT_GE(flags.size(), 3u);
            }
            for (size_t i = 0; i + 1 < flags.size(); ++i) EXPECT_FALSE(flags[i]) << i;
        }
    }
}

// Input whose statistics drift: literals from a narrow range that moves
// slowly up the byte values, with the odd short repeat. No stretch of a
// look's worth differs enough from the one before to pay for a block of its
// own, while stretches some looks long do: the block ends a few looks back.
// The stream inflates back, takes several blocks, and is no larger than
// zlib's at level 6, which ends a block every sixteen thousand items.
TEST(PNGWrite, DriftingStatisticsEndBlocksEarlier) {
    std::mt19937 rng(13);
    Bytes input(600000);
    for (size_t i = 0; i < input.size(); ++i)
        input[i] = i % 97 < 90 || i < 100 ? uint8_t(i * 40 / input.size() + rng() % 40) : input[i - 50 - rng() % 40];
    for (const int level : {2, 3}) {
        SCOPED_TRACE(level);
        Bytes stream;
        png::Deflater d(level, [&](const uint8_t* p, size_t n) { stream.insert(stream.end(), p, p + n); }, input.size());
        for (size_t at = 0; at < input.size(); at += 1201) d.Write(input.data() + at, std::min<size_t>(1201, input.size() - at));
        d.Finish();
        EXPECT_EQ(Inflate(stream), input);
        EXPECT_GE(BlockFlags(stream).size(), 4u);
        EXPECT_LE(stream.size(), ZlibFilteredSize(input));
    }
}

TEST(PNGWrite, FilterChoice) {
    TempDir dir;
    // Rows of one byte value: written with filter None. A gradient: not.
    const Section bitmap(64, 4, 8, Ramp(8));
    for (int y = 0; y < 2; ++y) std::fill_n(bitmap.Row(y), 64, uint8_t(200));
    for (int y = 2; y < 4; ++y)
        for (int x = 0; x < 64; ++x) bitmap.Row(y)[x] = uint8_t(x * 3 + y * 5);
    const Bytes raw = Inflate(ImageData(SavePng(bitmap, 100, dir).file));
    ASSERT_EQ(raw.size(), 4u * 65);
    EXPECT_EQ(raw[0], 0);
    EXPECT_EQ(raw[65], 0);
    EXPECT_NE(raw[130], 0);
    EXPECT_NE(raw[195], 0);
}

// Rows of grey noise of a triangular spread, where Average wins clearly on
// every row, keep it once it has won twice, and try the others again every
// sixteen rows: rows under the noise that repeat the row above keep Average
// (their residuals still look like noise) until the next such row, and
// take Up from there on. Rows of uniform noise, where every filter scores alike,
// try them all, and each takes the one that looks cheapest.
TEST(PNGWrite, NoiseRowsKeepTheFilterAbove) {
    TempDir dir;
    const int width = 300, height = 80, noiseRows = 40;
    const size_t stride = 1 + 3 * size_t(width);
    const auto filters = [&](bool uniform) {
        const Section bitmap(width, height, 24);
        std::mt19937 rng(12);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                const uint8_t v = uniform ? uint8_t(rng()) : uint8_t((rng() % 256 + rng() % 256) / 2);
                std::fill_n(bitmap.Row(y) + 3 * x, 3, y < noiseRows ? v : bitmap.Row(noiseRows - 1)[3 * x]);
            }
        const Bytes raw = Inflate(ImageData(SavePng(bitmap, 100, dir).file));
        EXPECT_EQ(raw.size(), height * stride);
        Bytes types(height);
        for (int y = 0; y < height && (y + 1) * stride <= raw.size(); ++y) types[y] = raw[y * stride];
        return types;
    };
    const Bytes triangular = filters(false);
    for (int y = 4; y < 48; ++y) EXPECT_EQ(triangular[y], png::kFilterAverage) << "row " << y;
    for (int y = 48; y < height; ++y) EXPECT_EQ(triangular[y], png::kFilterUp) << "row " << y;
    const Bytes uniform = filters(true);
    int run = 1, longest = 1;
    for (int y = 2; y < noiseRows; ++y) longest = std::max(longest, run = uniform[y] == uniform[y - 1] ? run + 1 : 1);
    EXPECT_LE(longest, 6);
}

// The row score that picks each row's filter gives what the byte-by-byte
// one gives, whole or in pieces, on noise, on runs of every length, on the
// bytes 127..129, on pixels that repeat with a few bytes changed and on
// rows of one value (whose score is also worked out unread), for
// grey, RGB and RGBA rows, at lengths around its sixteen-byte steps; and
// so does the part that repeats the row above, against a row above that
// agrees in stretches of every length.
TEST(PNGWrite, RowScoreMatchesTheByteByByteOne) {
    std::mt19937 rng(3);
    // Past 4084 bytes the run counts of the fast one are gathered twice.
    for (const unsigned bpp : {1u, 3u, 4u}) {
        for (const size_t n : {0, 1, 4, 5, 7, 8, 9, 15, 16, 17, 19, 20, 21, 36, 37, 200, 4001, 4085, 4100, 20000}) {
            for (int kind = 0; kind < 5; ++kind) {
                Bytes row(n);
                const uint8_t value = n % 2 ? 128 : uint8_t(rng());
                for (size_t i = 0; i < n; ++i) {
                    if (kind == 4) row[i] = value;
                    else if (kind == 0) row[i] = uint8_t(rng());
                    else if (kind == 1) row[i] = i > 0 && rng() % 4 != 0 ? row[i - 1] : uint8_t(rng());
                    else if (kind == 2) row[i] = uint8_t(127 + (i / 5 + i % 3) % 3);
                    else row[i] = i >= bpp && rng() % 8 != 0 ? row[i - bpp] : uint8_t(rng() % 3);
                }
                Bytes above(row);
                for (size_t i = 0; i < n; ++i)
                    if (rng() % 9 == 0) above[i] = uint8_t(above[i] + 1 + rng() % 3);
                for (const uint8_t* up : std::initializer_list<const uint8_t*>{nullptr, above.data()}) {
                    SCOPED_TRACE(testing::Message() << n << " " << kind << " bpp " << bpp << (up ? " above" : ""));
                    const png::RowScore fast = png::ScoreRow(row.data(), n, bpp, up),
                                        plain = png::ScoreRowPlain(row.data(), n, bpp, up);
                    EXPECT_EQ(fast.cost, plain.cost);
                    EXPECT_EQ(fast.runs, plain.runs);
                    EXPECT_EQ(fast.offAbove, plain.offAbove);
                    // The writer's estimate, whole or in pieces, bounded
                    // just above, at and just below it: given up on only below.
                    if (!up) {
                        const uint64_t estimate = plain.cost + (n - plain.runs);
                        for (const uint64_t bound : {UINT64_MAX, estimate, estimate - 1, estimate / 2}) {
                            if (bound == estimate - 1 && estimate == 0) continue;
                            for (const size_t piece : {size_t(5), size_t(17), size_t(1024)}) {
                                uint64_t sum = 0;
                                bool within = true;
                                for (size_t from = 0; from < n && within; from += piece)
                                    within = png::EstimateRange(row.data(), from, std::min(n, from + piece), bpp, sum, bound);
                                EXPECT_EQ(within, bound >= estimate) << "bound " << bound << " piece " << piece;
                                if (within) {
                                    EXPECT_EQ(sum, estimate) << "piece " << piece;
                                }
                            }
                        }
                    }
                    if (kind == 4 && !up) {
                        const png::RowScore flat = png::ScoreFlatRow(value, n);
                        EXPECT_EQ(flat.cost, plain.cost);
                        EXPECT_EQ(flat.runs, plain.runs);
                    }
                    // Scored in pieces, as the writer does to give up on a
                    // filter early: runs and repeats that reach across a
                    // piece's start still count.
                    for (const size_t piece : {size_t(1), size_t(3), size_t(17), size_t(1024)}) {
                        png::RowScore pieces;
                        for (size_t from = 0; from < n; from += piece)
                            png::ScoreRange(row.data(), from, std::min(n, from + piece), bpp, pieces, up);
                        EXPECT_EQ(pieces.cost, plain.cost) << "piece " << piece;
                        EXPECT_EQ(pieces.runs, plain.runs) << "piece " << piece;
                        EXPECT_EQ(pieces.offAbove, plain.offAbove) << "piece " << piece;
                    }
                }
            }
        }
    }
}

// A sparse field of points on black with an opaque fourth byte is written
// unfiltered: each point is one set of literals there, where Sub or Up
// would write it twice (Up: this row's point and the one above), and the
// black between repeats its pixel, though the fourth byte breaks every
// run of five.
TEST(PNGWrite, SparsePointsOnOpaqueBlackStayUnfiltered) {
    const Section bitmap(64, 16, 32);
    for (int y = 0; y < 16; ++y) {
        uint8_t* row = bitmap.Row(y);
        for (int x = 0; x < 64; ++x) row[4 * x + 3] = 255;
        std::memset(row + 4 * ((13 * y + 5) % 60), 200, 3);
    }
    TempDir dir;
    const Bytes raw = Inflate(ImageData(SavePng(bitmap, 100, dir).file));
    ASSERT_EQ(raw.size(), 16u * 257);
    for (size_t r = 0; r < 16; ++r) EXPECT_EQ(raw[r * 257], 0) << r;
}

// Discs a few pixels across scattered on black, grey, RGB and opaque
// RGBA: under the first unfiltered row most rows stay unfiltered (where
// Up would cancel the part of a disc that the row above has, but write
// both its edges), the rows compress smaller than the same rows all Up,
// and the pixels come back.
TEST(PNGWrite, ScatteredDiscsStayUnfiltered) {
    struct Case {
        int bits, discs;
        uint8_t r, g, b;
    };
    const Case cases[] = {{24, 60, 255, 200, 120}, {24, 200, 80, 255, 200}, {32, 200, 255, 90, 60}, {8, 90, 255, 255, 255}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.bits << " bits, " << c.discs << " discs");
        const int w = 320, h = 200, bpp = c.bits / 8;
        const Section bitmap(w, h, c.bits, c.bits == 8 ? Ramp(8) : std::vector<RGBQUAD>{});
        std::mt19937 rng(unsigned(c.discs + c.bits));
        for (int y = 0; y < h; ++y)
            for (int x = 0; bpp == 4 && x < w; ++x) bitmap.Row(y)[4 * x + 3] = 255;
        for (int k = 0; k < c.discs; ++k) {
            const int cx = 3 + int(rng() % (w - 6)), cy = 3 + int(rng() % (h - 6)), r = int(rng() % 3);
            for (int y = cy - r; y <= cy + r; ++y)
                for (int x = cx - r; x <= cx + r; ++x) {
                    if ((x - cx) * (x - cx) + (y - cy) * (y - cy) > r * r) continue;
                    uint8_t* p = bitmap.Row(y) + bpp * x;
                    if (bpp == 1) {
                        p[0] = c.r;
                    } else {
                        p[0] = c.b;
                        p[1] = c.g;
                        p[2] = c.r;
                    }
                }
        }
        TempDir dir;
        const Saved saved = SavePng(bitmap, 100, dir);
        ASSERT_EQ(int(saved.error), 0);
        const Bytes raw = Inflate(ImageData(saved.file));
        const size_t stride = size_t(w * bpp) + 1;
        ASSERT_EQ(raw.size(), size_t(h) * stride);
        size_t r = 0;
        while (r < size_t(h) && raw[r * stride] != 0) ++r;
        ASSERT_LT(r, size_t(h) / 4);
        size_t unfilteredRows = 0;
        for (size_t y = r; y < size_t(h); ++y) unfilteredRows += raw[y * stride] == 0;
        EXPECT_GE(4 * unfilteredRows, 3 * (size_t(h) - r));
        // The same rows all filtered with Up, at the same compression.
        Bytes up(raw.size()), prevRow(stride - 1, 0), unfiltered(stride - 1);
        for (size_t y = 0; y < size_t(h); ++y) {
            const uint8_t* row = raw.data() + y * stride;
            std::copy(row + 1, row + stride, unfiltered.begin());
            png::Unfilter(row[0], unfiltered.data(), prevRow.data(), stride - 1, unsigned(bpp));
            up[y * stride] = png::kFilterUp;
            png::Filter(png::kFilterUp, unfiltered.data(), prevRow.data(), up.data() + y * stride + 1, stride - 1, unsigned(bpp));
            prevRow = unfiltered;
        }
        EXPECT_LT(Zlib(raw, 6).size(), Zlib(up, 6).size());
        ExpectReadBackAt(bitmap, {100});
    }
}

TEST(PNGWrite, Refusals) {
    // 16 bits per pixel: nothing but the signature.
    const Section bitmap(4, 4, 16);
    TzalPNGImage png;
    TMemoryStream out;
    png.SaveToStream(&out);
    EXPECT_EQ(int(png.Error()), int(EC_INVALIDHANDLE));  // no section handed over yet
    TempDir dir;
    png.SaveToFile(dir.file("x.png"), bitmap.Handle());
    EXPECT_EQ(int(png.Error()), int(EC_BITDEPTH));
    EXPECT_FALSE(std::filesystem::exists(dir.file("x.png")));  // the old file is never replaced by a failure
    png.SaveToStream(nullptr);
    EXPECT_EQ(int(png.Error()), int(EC_FILENOTOPEN));
}

TEST(PNGWrite, AFailedWriteIsNeverReportedAsSuccess) {
    TempDir dir;
    const Section bitmap = MakePicture(Formats()[9], 300, 200, 3);
    for (const int64_t room : {int64_t(4), int64_t(100), int64_t(5000)}) {
        // Through SaveToFile so the section is described; the data go to
        // a stream that fills up.
        struct Probe : TzalPNGImage {
            void Run(HBITMAP b, TStream* s) {
                dibHandle_ = b;
                SaveToStream(s);
            }
        } png;
        testsupport::FullDiskStream disk(room);
        png.Run(bitmap.Handle(), &disk);
        EXPECT_EQ(int(png.Error()), int(EC_WRITEFILE)) << room;
    }
}

TEST(PNGWrite, RgbaReadBackIsSavedOpaque) {
    REQUIRE_TOOL("pngtopam");
    TempDir dir;
    // A file with full alpha: our reader blends it and leaves byte 4 zero.
    const Section source = MakePicture(Formats()[10], 20, 10, 4);
    ASSERT_EQ(int(SavePng(source, 100, dir).error), 0);
    TzalPNGImage reader;
    const Section read(reader.LoadFromFile(dir.file("out.png")));
    ASSERT_EQ(int(reader.Error()), 0);
    ASSERT_EQ(int(SavePng(read, 100, dir).error), 0);
    const Picture again = ReferenceWithAlpha(dir.file("out.png"), dir.file("ref.pam"));
    for (const uint8_t a : again.alpha) ASSERT_EQ(a, 255);
    EXPECT_EQ(MaxDifference(again, SectionPixels(read)), 0);
}

TEST(PNGWrite, Metadata) {
    TempDir dir;
    const Section bitmap = MakePicture(Formats()[6], 8, 8, 1);
    TzalImageInfo info;
    info.SetUnits(UN_INCH);
    info.SetXResolution(300);
    info.SetYResolution(150);
    info.SetArtist("Ann");
    info.SetDescription("D\xC3\xA9");
    info.SetDocumentName("Doc");
    const Saved saved = SavePng(bitmap, 50, dir, &info);
    ASSERT_EQ(int(saved.error), 0);
    EXPECT_EQ(info.Units(), UN_METER);
    Bytes phys;
    std::vector<std::string> texts;
    for (const auto& [type, data] : Chunks(saved.file)) {
        if (type == "pHYs") phys = data;
        if (type == "tEXt") texts.emplace_back(data.begin(), data.end());
    }
    EXPECT_EQ(phys, (Bytes{0, 0, 0x2E, 0x23, 0, 0, 0x17, 0x12, 1}));  // 11811 and 5906 per metre
    EXPECT_EQ(texts, (std::vector<std::string>{std::string("Author\0Ann", 10), std::string("Description\0D\xE9", 14),
                                              std::string("Title\0Doc", 9)}));
    TzalPNGImage reader;
    TzalImageInfo back;
    reader.SetImageInfo(&back);
    const Section read(reader.LoadFromFile(dir.file("out.png")));
    EXPECT_EQ(back.Artist(), "Ann");
    EXPECT_EQ(back.Description(), "D\xC3\xA9");
    EXPECT_DOUBLE_EQ(back.XResolution(), 11811);
}

}  // namespace
