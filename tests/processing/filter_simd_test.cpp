// The SIMD filter paths (interleaved pixels, sorted-column medians, 16/32-bit
// sums with a float quotient) against the plain definition of each kind and
// against the plain path, on random images whose edges make up much of
// their area.
#include "imaging/processing/exact_divisor.h"
#include "imaging/processing/image_filter.h"
#include "imaging/processing/median_networks.h"
#include "imaging/processing/quick_sort.h"
#include "processing/color_test_images.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

using namespace colortest;

namespace {

// Builds a w by h image of format f whose bytes take only the given number of evenly spaced
// levels: each byte is (rng() % levels) * (255 / (levels - 1)), so 2 levels give 0 or 255, 3 give
// 0, 127 or 254, and 256 give every byte value; levels must be at least 2.
std::unique_ptr<TzalImage> RandomLevels(int w, int h, TzalImageFormat f, unsigned seed, int levels) {
    auto img = Make(w, h, f);
    std::mt19937 rng(seed);
    for (int y = 0; y < h; ++y)
        for (int i = 0; i < img->LongWidth(); ++i) img->ScanLine(y)[i] = uint8_t(rng() % unsigned(levels) * (255 / (levels - 1)));
    return img;
}

// Gives 1, 3 and 4 for the 8-, 24- and 32-bit formats these tests use.
int BytesPerPixel(TzalImage& img) { return img.BitCount() / 8; }

// The sample of channel c at (x, y), the window clamped to the image.
int ClampedSample(TzalImage& img, int c, int x, int y) {
    // Clamping repeats the edge pixels, so a 3x3 window at x = 0 reads column 0 in place of column
    // -1.
    x = std::clamp(x, 0, img.Width() - 1);
    y = std::clamp(y, 0, img.Height() - 1);
    // Channel c is the byte offset within the pixel, so for 24- and 32-bit rows the bytes go in
    // memory order.
    return img.ScanLine(y)[x * BytesPerPixel(img) + c];
}

// Weights are row-major, width times height; the sum is optionally made positive, then divided by
// scale, then bias is added.
struct KernelSpec {
    int width, height;
    const int32_t* weights;
    int32_t scale, bias;
    bool absolute;
};

uint8_t KernelReference(TzalImage& img, int c, int x, int y, const KernelSpec& k) {
    // The sum is kept in 64 bits because user weights up to 2^20 over 9 samples of 255 can reach
    // about 2.4e9, past the int32 range.
    int64_t s = 0;
    for (int i = 0; i < k.height; ++i)
        for (int j = 0; j < k.width; ++j)
            s += int64_t(k.weights[i * k.width + j]) * ClampedSample(img, c, x - k.width / 2 + j, y - k.height / 2 + i);
    if (k.absolute) s = std::llabs(s);
    // Division truncates toward zero before the bias is added and the result is clamped: a sum of
    // -7 with scale 3 and bias 100 gives -2 + 100 = 98.
    return uint8_t(std::clamp<int64_t>(s / k.scale + k.bias, 0, 255));
}

uint8_t MedianReference(TzalImage& img, int c, int x, int y, int size) {
    std::vector<uint8_t> list;
    for (int i = 0; i < size; ++i)
        for (int j = 0; j < size; ++j) list.push_back(uint8_t(ClampedSample(img, c, x - size / 2 + j, y - size / 2 + i)));
    // QuickSort takes inclusive bounds, hence size - 1.
    QuickSort(list.data(), 0, int32_t(list.size()) - 1);
    // Index size / 2 is the true middle: 4 of 9 samples or 12 of 25.
    return list[list.size() / 2];
}

// Runs kind on a copy of src into a result whose fourth bytes are 42 (so a
// path that touches them shows), on the SIMD or the plain path.
std::unique_ptr<TzalImage> Filtered(TzalImage& src, uint8_t kind, bool simd, int size = 3,
                               const std::vector<int32_t>* user = nullptr, int32_t scale = 1, int32_t bias = 0,
                               bool inPlace = false) {
    // The result has the source's size and format; every byte up to LongWidth starts as 42.
    auto result = Make(src.Width(), src.Height(), src.ImageFormat());
    for (int y = 0; y < src.Height(); ++y) {
        std::fill_n(result->ScanLine(y), result->LongWidth(), uint8_t(42));
        // In place, the result holds a copy of the source and serves as both source and result, so
        // its fourth bytes are the source's rather than 42.
        if (inPlace) std::copy_n(src.ScanLine(y), src.LongWidth(), result->ScanLine(y));
    }
    TzalImageFilter f;
    f.SetHasMMX(simd);
    f.SetFilterSize(uint16_t(size));
    if (user)
        for (int y = 0; y < size; ++y)
            for (int x = 0; x < size; ++x) f.SetUserFilter(0, x, y, (*user)[size_t(y * size + x)]);
    // Scale and bias are set on every call, with 1 and 0 as the defaults.
    f.SetScale(scale);
    f.SetBias(bias);
    f.SetSourceImage(0, inPlace ? result.get() : &src);
    f.SetResultImage(result.get());
    f.Filter(kind);
    return result;
}

// Every sample of out against expected(c, x, y); fourth bytes stay 42.
template <typename Expected>
void ExpectImage(TzalImage& out, const std::string& what, Expected expected) {
    // For 32-bit images channel 3 is always expected to be 42, whatever expected returns; an
    // ASSERT failure leaves only this helper, not the calling test.
    const int pb = BytesPerPixel(out);
    for (int y = 0; y < out.Height(); ++y)
        for (int x = 0; x < out.Width(); ++x)
            for (int c = 0; c < pb; ++c) {
                const int want = pb == 4 && c == 3 ? 42 : expected(c, x, y);
                ASSERT_EQ(out.ScanLine(y)[x * pb + c], want) << what << " at " << x << "," << y << " channel " << c;
            }
}

struct Shape {
    int width, height;
};
// Odd widths around the 32-byte steps, and heights below and above the window.
// Rows of 32 bytes (no partial vector) and rows longer than the medians'
// 2048-byte pieces are among them.
constexpr Shape kShapes[] = {{1, 1}, {2, 3}, {3, 2}, {5, 5}, {17, 4}, {32, 3}, {33, 7}, {100, 6}, {1, 9}, {11, 1}};
// 701 pixels make rows of 701, 2103 and 2804 bytes in the three formats.
constexpr Shape kWide = {701, 3};
constexpr TzalImageFormat kFormats[] = {IF_GREY8, IF_RGB24, IF_RGB32};

}  // namespace

TEST(FilterSimd, NetworksSelectOnEveryZeroOneInput) {
    // By the zero-one principle, a comparator network that sorts all 32 inputs of zeros and ones
    // sorts any five values.
    for (int bits = 0; bits < 32; ++bits) {
        int v[5];
        for (int i = 0; i < 5; ++i) v[i] = bits >> i & 1;
        for (const auto& c : mediannet::kSort5)
            if (v[c.a] > v[c.b]) std::swap(v[c.a], v[c.b]);
        ASSERT_TRUE(std::is_sorted(v, v + 5)) << bits;
    }
    // Column-sorted inputs of zeros and ones: column j holds zeros[j] zeros
    // then ones; 6^5 of them.
    for (int code = 0; code < 7776; ++code) {
        int v[25], ones = 0;
        for (int j = 0, rest = code; j < 5; ++j, rest /= 6)
            for (int k = 0; k < 5; ++k) {
                // Row k of column j is 0 while k is below that column's zero count rest % 6 (0 to
                // 5), so each column is sorted; code 0 gives 25 ones.
                v[5 * k + j] = k < rest % 6 ? 0 : 1;
                ones += v[5 * k + j];
            }
        for (const auto& c : mediannet::kMedian25SortedColumns)
            if (v[c.a] > v[c.b]) std::swap(v[c.a], v[c.b]);
        // With 25 values the median is 1 exactly when at least 13 of them are ones.
        ASSERT_EQ(v[mediannet::kMedian25], ones >= 13 ? 1 : 0) << code;
    }
}

TEST(FilterSimd, MultiplyHighDivisorsAreExact) {
    // Every divisor a 16-bit sum can meet gets a pair, and each pair
    // divides every numerator of the range exactly.
    auto check = [](int32_t d, int32_t largest) {
        // Each pair must give n / d as (n * multiplier) >> (16 + shift) for every n from 0 to
        // largest.
        const auto pair = FindExactDivisor16(d, largest);
        ASSERT_TRUE(pair) << d;
        for (int32_t n = 0; n <= largest; ++n)
            ASSERT_EQ(int32_t((uint32_t(n) * pair->multiplier) >> (16 + pair->shift)), n / d) << d << " " << n;
    };
    for (int32_t d = 2; d <= 600; ++d) check(d, 32767);
    // Divisors up to INT32_MAX still need a pair over numerators of at most 32767.
    for (int32_t d : {1021, 4093, 32767, 32768, 65535, 65536, 1 << 30, INT32_MAX}) check(d, 32767);
    // A largest of 0 checks only the numerator 0.
    for (int32_t largest : {0, 1, 2805, 32767}) check(11, largest);
    EXPECT_FALSE(FindExactDivisor16(1, 32767)) << "1 needs no division";
    EXPECT_FALSE(FindExactDivisor16(7, 40000)) << "beyond 16-bit sums";
}

TEST(FilterSimd, FixedKernelsMatchTheDefinition) {
    unsigned seed = 1;
    for (TzalImageFormat format : kFormats)
        for (const Shape& s : kShapes) {
            auto img = RandomLevels(s.width, s.height, format, seed++, 256);
            for (int kind = 2; kind <= 32; ++kind) {
                // Kinds that the table has no kernel for are skipped; the others are square, Size
                // by Size.
                const TFilterKernel* rec = TzalImageFilter::KernelTable(kind);
                if (!rec) continue;
                const KernelSpec k{rec->Size, rec->Size, rec->Weights, rec->Divisor, rec->Bias,
                               kind == 21 || kind == 22 || kind == 29 || kind == 30};
                auto fast = Filtered(*img, uint8_t(kind), true);
                const std::string what = "kind " + std::to_string(kind) + " " + std::to_string(s.width) + "x" +
                                         std::to_string(s.height) + " bits " + std::to_string(img->BitCount());
                ExpectImage(*fast, what, [&](int c, int x, int y) { return KernelReference(*img, c, x, y, k); });
                auto plain = Filtered(*img, uint8_t(kind), false);
                // The plain path is checked against the SIMD output byte for byte, so the two
                // paths must agree exactly.
                ExpectImage(*plain, what + " plain", [&](int c, int x, int y) { return fast->ScanLine(y)[x * BytesPerPixel(*img) + c]; });
            }
        }
}

TEST(FilterSimd, UserKernelsOfEveryWidthOfSum) {
    // 16-bit sums, 32-bit sums, and sums past 2^24 (left to the plain
    // path); odd and negative scales and biases far outside 0..255.
    struct Case {
        int size, range;
        int32_t scale, bias;
    } cases[] = {{3, 3, 7, 0}, {5, 5, -3, 100}, {2, 100, 13, -5}, {3, 1000, 9973, 1 << 30}, {4, 7000, 3, -(1 << 30) + 1},
                 {3, 1 << 20, 1 << 25, 0}, {15, 2, 1, 0},
                 {3, 14, -1, 7}, {5, 5, 1, 40000}, {3, 9, INT32_MIN, 3}, {3, 14, 32768, 0}};
    unsigned seed = 50;
    for (const Case& cs : cases) {
        std::mt19937 rng(seed);
        std::vector<int32_t> user(size_t(cs.size * cs.size));
        // Weights are uniform in -range..range: range 3 gives rng() % 7 - 3, from -3 to 3.
        for (auto& w : user) w = int32_t(rng() % unsigned(2 * cs.range + 1)) - cs.range;
        for (TzalImageFormat format : kFormats)
            for (const Shape& s : kShapes) {
                auto img = RandomLevels(s.width, s.height, format, seed++, 256);
                // Kind 35 is checked as the absolute-value form of kind 34.
                for (uint8_t kind : {34, 35}) {
                    const KernelSpec k{cs.size, cs.size, user.data(), cs.scale, cs.bias, kind == 35};
                    auto fast = Filtered(*img, kind, true, cs.size, &user, cs.scale, cs.bias);
                    ExpectImage(*fast, "user size " + std::to_string(cs.size) + " range " + std::to_string(cs.range),
                                [&](int c, int x, int y) { return KernelReference(*img, c, x, y, k); });
                }
            }
    }
}

TEST(FilterSimd, MediansMatchSorting) {
    unsigned seed = 200;
    // Two or three levels make many equal samples, so the median must be picked correctly among
    // ties.
    for (int levels : {2, 3, 256})  // few levels: many ties
        for (TzalImageFormat format : kFormats)
            for (const Shape& s : kShapes) {
                auto img = RandomLevels(s.width, s.height, format, seed++, levels);
                for (int size : {3, 5}) {
                    const std::string what = "median " + std::to_string(size) + " " + std::to_string(s.width) + "x" +
                                             std::to_string(s.height) + " bits " + std::to_string(img->BitCount());
                    // Kind 16 is checked against a sort of the window, at sizes 3 and 5.
                    auto fast = Filtered(*img, 16, true, size);
                    ExpectImage(*fast, what, [&](int c, int x, int y) { return MedianReference(*img, c, x, y, size); });
                    auto plain = Filtered(*img, 16, false, size);
                    ExpectImage(*plain, what + " plain", [&](int c, int x, int y) { return fast->ScanLine(y)[x * BytesPerPixel(*img) + c]; });
                }
            }
}

TEST(FilterSimd, MediansOfRowsLongerThanAPiece) {
    for (TzalImageFormat format : kFormats) {
        // Each format's wide rows are checked against sorting only, not against the plain path.
        auto wide = RandomLevels(kWide.width, kWide.height, format, 77, 256);
        for (int size : {3, 5}) {
            auto fast = Filtered(*wide, 16, true, size);
            ExpectImage(*fast, "wide median " + std::to_string(size),
                        [&](int c, int x, int y) { return MedianReference(*wide, c, x, y, size); });
        }
    }
}

TEST(FilterSimd, InPlaceGivesTheSameBytes) {
    for (TzalImageFormat format : kFormats) {
        auto img = RandomLevels(37, 9, format, 7, 256);
        const int pb = BytesPerPixel(*img);
        struct Case {
            uint8_t kind;
            int size;
        } cases[] = {{16, 3}, {16, 5}, {9, 5}, {25, 3}, {30, 3}};
        for (const Case& c : cases) {
            auto apart = Filtered(*img, c.kind, true, c.size);
            // Calls the in-place path with scale 1 and bias 0, the values Filtered uses by
            // default.
            auto inPlace = Filtered(*img, c.kind, true, c.size, nullptr, 1, 0, true);
            // In place the fourth bytes are the source's own.
            for (int y = 0; y < 9; ++y)
                for (int i = 0; i < 37 * pb; ++i)
                    ASSERT_EQ(inPlace->ScanLine(y)[i], pb == 4 && i % 4 == 3 ? img->ScanLine(y)[i] : apart->ScanLine(y)[i])
                        << int(c.kind) << " byte " << i << " row " << y;
        }
    }
}
