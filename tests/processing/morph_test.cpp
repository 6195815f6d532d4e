#include "imaging/processing/image_morph.h"
#include "imaging/processing/kernel_buffer.h"
#include "processing/processing_test_util.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>
#include <string>
#include <vector>

#ifdef VELTRANE_HAVE_OPENCV
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#endif

namespace {

// A picture as plain samples, row 0 at the top.
struct Pic {
    int w = 0, h = 0;
    std::vector<uint8_t> px;
    Pic() = default;
    Pic(int w_, int h_, uint8_t fill = 0) : w(w_), h(h_), px(size_t(w_) * size_t(h_), fill) {}
    uint8_t& at(int x, int y) { return px[size_t(y) * size_t(w) + size_t(x)]; }
    uint8_t at(int x, int y) const { return px[size_t(y) * size_t(w) + size_t(x)]; }
    friend bool operator==(const Pic&, const Pic&) = default;
};

std::string Show(const Pic& p) {
    std::string s;
    for (int y = 0; y < p.h && y < 40; ++y) {
        for (int x = 0; x < p.w && x < 80; ++x) s += p.at(x, y) == 0 ? '.' : p.at(x, y) == 255 ? '#' : '+';
        s += '\n';
    }
    return s;
}

// An 8-bit image with a grey table, or with the table running from white
// to black (entry 0 light).
std::unique_ptr<TzalImage> ToImage(const Pic& p, bool inverted = false) {
    auto img = proctest::MakeImage(p.w, p.h, IF_GREY8);
    std::vector<proctest::Rgb> table(256);
    for (int i = 0; i < 256; ++i) table[size_t(i)] = inverted ? proctest::Rgb{255 - i, 255 - i, 255 - i} : proctest::Rgb{i, i, i};
    proctest::SetTable(*img, table);
    for (int y = 0; y < p.h; ++y) std::copy_n(&p.px[size_t(y) * size_t(p.w)], p.w, img->ScanLine(y));
    return img;
}

Pic ToPic(const TzalImage& img) {
    Pic p(img.Width(), img.Height());
    for (int y = 0; y < p.h; ++y) std::copy_n(img.ScanLine(y), p.w, &p.at(0, y));
    return p;
}

Pic RandomPic(int w, int h, unsigned seed, int percent, std::vector<uint8_t> values = {255}, uint8_t background = 0) {
    std::mt19937 rng(seed);
    Pic p(w, h, background);
    for (auto& v : p.px)
        if (int(rng() % 100) < percent) v = values[rng() % values.size()];
    return p;
}

Pic Invert(Pic p) {
    for (auto& v : p.px) v = uint8_t(255 - v);
    return p;
}

// Runs one operation on a fresh component; empty Pic when it fails.
struct How {
    std::function<void(TzalImageMorph&)> setup = [](TzalImageMorph&) {};
    bool simd = true;
    bool inverted = false;
};

Pic ApplyMorph(const Pic& in, const std::function<TzalImage*(TzalImageMorph&)>& op, const How& how = {}) {
    auto src = ToImage(in, how.inverted);
    TzalImageMorph morph;
    morph.SetHasMMX(how.simd);
    if (how.setup) how.setup(morph);
    morph.SetSourceImage(0, src.get());
    TzalImage* out = op(morph);
    std::unique_ptr<TzalImage> owned(morph.ResultImage());
    EXPECT_EQ(out, morph.ResultImage());
    EXPECT_EQ(morph.Error(), EC_OK);
    return out ? ToPic(*out) : Pic();
}

auto DilateOp(uint16_t n) {
    return [n](TzalImageMorph& m) { return m.Dilate(n); };
}
auto ErodeOp(uint16_t n) {
    return [n](TzalImageMorph& m) { return m.Erode(n); };
}
auto Coefs(int c0, int c1, bool keepSeparated = false) {
    return [=](TzalImageMorph& m) {
        m.SetCoefficient(0, uint8_t(c0));
        m.SetCoefficient(1, uint8_t(c1));
        m.SetKeepSeparated(keepSeparated);
    };
}

// Straight from the definitions, one full copy per pass: outside the image
// lies background for dilation and object for erosion.
Pic RefDilate(Pic in, uint8_t b, int c0, int c1, int passes) {
    for (int p = 0; p < passes; ++p) {
        const int c = p % 2 ? c1 : c0;
        Pic out = in;
        for (int y = 0; y < in.h; ++y)
            for (int x = 0; x < in.w; ++x) {
                if (in.at(x, y) != b) continue;
                int count = 0;
                uint8_t v = b;
                bool mixed = false;
                for (int dy = -1; dy <= 1; ++dy)
                    for (int dx = -1; dx <= 1; ++dx) {
                        const int nx = x + dx, ny = y + dy;
                        const uint8_t s = nx < 0 || ny < 0 || nx >= in.w || ny >= in.h ? b : in.at(nx, ny);
                        if (s == b) continue;
                        if (count > 0 && s != v) mixed = true;
                        v = s;
                        ++count;
                    }
                if (!mixed && count > c) out.at(x, y) = v;
            }
        in = out;
    }
    return in;
}

Pic RefErode(Pic in, uint8_t o, uint8_t b, int c0, int c1, int passes) {
    for (int p = 0; p < passes; ++p) {
        const int c = p % 2 ? c1 : c0;
        Pic out = in;
        for (int y = 0; y < in.h; ++y)
            for (int x = 0; x < in.w; ++x) {
                if (in.at(x, y) == b) continue;
                int count = 0;
                for (int dy = -1; dy <= 1; ++dy)
                    for (int dx = -1; dx <= 1; ++dx) {
                        const int nx = x + dx, ny = y + dy;
                        count += !(nx < 0 || ny < 0 || nx >= in.w || ny >= in.h) && in.at(nx, ny) == b;
                    }
                out.at(x, y) = count > c ? b : o;
            }
        in = out;
    }
    return in;
}

// 8-connected objects of non-background samples.
int CountObjects(const Pic& p, uint8_t b) {
    Pic seen(p.w, p.h);
    int objects = 0;
    std::vector<std::pair<int, int>> stack;
    for (int y = 0; y < p.h; ++y)
        for (int x = 0; x < p.w; ++x) {
            if (p.at(x, y) == b || seen.at(x, y)) continue;
            ++objects;
            seen.at(x, y) = 1;
            stack.push_back({x, y});
            while (!stack.empty()) {
                auto [cx, cy] = stack.back();
                stack.pop_back();
                for (int dy = -1; dy <= 1; ++dy)
                    for (int dx = -1; dx <= 1; ++dx) {
                        const int nx = cx + dx, ny = cy + dy;
                        if (nx < 0 || ny < 0 || nx >= p.w || ny >= p.h || p.at(nx, ny) == b || seen.at(nx, ny)) continue;
                        seen.at(nx, ny) = 1;
                        stack.push_back({nx, ny});
                    }
            }
        }
    return objects;
}

void Fill(Pic& p, int x0, int y0, int x1, int y1, uint8_t v = 255) {
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x) p.at(x, y) = v;
}

}  // namespace

TEST(ImageMorph, DefaultsAndSettings) {
    TzalImageMorph m;
    EXPECT_EQ(m.ObjectValue(), 255);
    EXPECT_EQ(m.BackgroundValue(), 0);
    EXPECT_EQ(m.Coefficient(0), 0);
    EXPECT_EQ(m.Coefficient(1), 1);
    EXPECT_FALSE(m.KeepSeparated());
    EXPECT_EQ(m.ElementWidth(), 3);
    EXPECT_EQ(m.ElementHeight(), 3);
    EXPECT_EQ(m.ElementHalfWidth(), 1);
    EXPECT_TRUE(m.WhiteObjects());
    m.SetCoefficient(2, 7);
    EXPECT_EQ(m.Coefficient(0), 0);
    EXPECT_EQ(m.Coefficient(1), 1);
    m.SetWhiteObjects(false);
    EXPECT_EQ(m.ObjectValue(), 0);
    EXPECT_EQ(m.BackgroundValue(), 255);
    EXPECT_FALSE(m.WhiteObjects());
}

TEST(ImageMorph, LookupTables) {
    struct Expect {
        uint8_t kind;
        int marks, keeps;
    } expects[] = {{0, 58, 141}, {1, 46, 140}, {2, 40, 175}};
    for (const Expect& e : expects) {
        int marks = 0, keeps = 0;
        for (int code = 0; code < 256; ++code) {
            marks += TzalImageMorph::LutMark(e.kind, uint8_t(code));
            keeps += TzalImageMorph::LutKeep(e.kind, uint8_t(code));
        }
        EXPECT_EQ(marks, e.marks) << int(e.kind);
        EXPECT_EQ(keeps, e.keeps) << int(e.kind);
    }
    for (int code = 0; code < 256; ++code)
        EXPECT_EQ(TzalImageMorph::LutKeep(0, uint8_t(code)) != TzalImageMorph::LutKeep(1, uint8_t(code)), code == 10)
            << code;
    EXPECT_FALSE(TzalImageMorph::LutMark(0, 0));  // a lone pixel is never picked
}

TEST(ImageMorph, SinglePixelAndSquares) {
    Pic dot(7, 7);
    dot.at(3, 3) = 255;
    Pic square(7, 7);
    Fill(square, 2, 2, 4, 4);
    Pic centre(7, 7);
    centre.at(3, 3) = 255;

    EXPECT_EQ(ApplyMorph(dot, DilateOp(1), {Coefs(0, 1)}), square);
    EXPECT_EQ(ApplyMorph(dot, DilateOp(1), {Coefs(1, 1)}), dot);  // one neighbour is not more than 1
    EXPECT_EQ(ApplyMorph(square, ErodeOp(1), {Coefs(0, 1)}), centre);

    // An object on the border does not erode from the border side.
    Pic edge(6, 6);
    Fill(edge, 0, 0, 2, 5);
    Pic eroded(6, 6);
    Fill(eroded, 0, 0, 1, 5);
    EXPECT_EQ(ApplyMorph(edge, ErodeOp(1), {Coefs(0, 0)}), eroded);

    // Zero passes copy the source.
    EXPECT_EQ(ApplyMorph(dot, DilateOp(0)), dot);
    EXPECT_EQ(ApplyMorph(square, ErodeOp(0)), square);
}

TEST(ImageMorph, InvertedPaletteTreatsZeroAsObject) {
    // Entry 0 is white: samples 0 show white, and white objects are wanted.
    Pic dot(5, 5, 255);
    dot.at(2, 2) = 0;
    Pic grown(5, 5, 255);
    Fill(grown, 1, 1, 3, 3, 0);
    EXPECT_EQ(ApplyMorph(dot, DilateOp(1), {Coefs(0, 0), true, true}), grown);
    EXPECT_EQ(ApplyMorph(grown, ErodeOp(1), {Coefs(0, 0), true, true}), dot);
    // Black objects on the normal table: the same picture, the same answer.
    How black{[](TzalImageMorph& m) { m.SetWhiteObjects(false); m.SetCoefficient(1, 0); }};
    EXPECT_EQ(ApplyMorph(dot, DilateOp(1), black), grown);
}

#ifdef VELTRANE_HAVE_OPENCV
TEST(ImageMorph, DilateAndErodeMatchOpenCV) {
    cv::setNumThreads(1);
    struct Size {
        int w, h;
    } sizes[] = {{1, 1}, {1, 9}, {9, 1}, {63, 5}, {64, 7}, {65, 6}, {130, 33}, {200, 150}};
    unsigned seed = 1;
    for (const Size& s : sizes)
        for (int percent : {10, 50, 85})
            for (int passes : {1, 2, 3}) {
                const Pic in = RandomPic(s.w, s.h, seed++, percent);
                cv::Mat m(s.h, s.w, CV_8UC1, const_cast<uint8_t*>(in.px.data())), d, e;
                cv::dilate(m, d, cv::Mat(), cv::Point(-1, -1), passes);
                cv::erode(m, e, cv::Mat(), cv::Point(-1, -1), passes);
                Pic pd(s.w, s.h), pe(s.w, s.h);
                std::copy_n(d.ptr<uint8_t>(), pd.px.size(), pd.px.begin());
                std::copy_n(e.ptr<uint8_t>(), pe.px.size(), pe.px.begin());
                const std::string where = std::to_string(s.w) + "x" + std::to_string(s.h) + " " +
                                          std::to_string(percent) + "% passes " + std::to_string(passes);
                EXPECT_EQ(ApplyMorph(in, DilateOp(uint16_t(passes)), {Coefs(0, 0)}), pd) << where;
                EXPECT_EQ(ApplyMorph(in, ErodeOp(uint16_t(passes)), {Coefs(0, 0)}), pe) << where;
                // Black objects: growing them shrinks the white.
                How black{[](TzalImageMorph& m) { m.SetWhiteObjects(false); m.SetCoefficient(1, 0); }};
                EXPECT_EQ(ApplyMorph(in, DilateOp(uint16_t(passes)), black), pe) << where << " black";
                EXPECT_EQ(ApplyMorph(in, ErodeOp(uint16_t(passes)), black), pd) << where << " black";
            }
}
#endif

// Two-valued pictures under the plain rule take the SIMD path; the plain
// path (a single pass on 16-byte vectors, more on packed bits) and the
// definition must give the same pictures, at widths around both paths'
// groups and of narrow strips, for several passes and for black objects.
TEST(ImageMorph, SimdAndPlainPathsAgree) {
    if (!TzalImageKernel::CpuHasSimd()) GTEST_SKIP() << "no SIMD on this processor";
    unsigned seed = 500;
    for (int w : {1, 2, 15, 16, 17, 31, 32, 33, 34, 47, 61, 65, 97, 100})
        for (int passes : {1, 2, 3})
            for (bool white : {true, false}) {
                const Pic in = RandomPic(w, 9, seed++, 30);
                auto setup = [white](TzalImageMorph& m) {
                    m.SetWhiteObjects(white);
                    m.SetCoefficient(0, 0);
                    m.SetCoefficient(1, 0);
                };
                const std::string where = "w " + std::to_string(w) + " passes " + std::to_string(passes) +
                                          (white ? "" : " black");
                const std::function<TzalImage*(TzalImageMorph&)> ops[] = {DilateOp(uint16_t(passes)),
                                                                           ErodeOp(uint16_t(passes))};
                for (const auto& op : ops)
                    EXPECT_EQ(ApplyMorph(in, op, {setup, true}), ApplyMorph(in, op, {setup, false})) << where;
                for (bool simd : {true, false})
                    EXPECT_EQ(ApplyMorph(in, DilateOp(uint16_t(passes)), {setup, simd}),
                              white ? RefDilate(in, 0, 0, 0, passes) : RefErode(in, 255, 0, 0, 0, passes))
                        << where << (simd ? " simd" : " plain");
            }
}

// A single pass into another picture makes its rows four at a time, then
// two, then one, from vectors that start at either edge of the row: every
// count of rows left over, at widths of one vector and just over (16 and
// 32 bytes), and with rows 4096 bytes apart (taken two at a time), on both
// paths, against the definition.
TEST(ImageMorph, SinglePassAtEveryRowCount) {
    unsigned seed = 700;
    for (int w : {16, 17, 31, 32, 33, 48, 4096})
        for (int h = 1; h <= 9; ++h) {
            const Pic in = RandomPic(w, h, seed++, 35);
            const std::string where = std::to_string(w) + "x" + std::to_string(h);
            for (bool simd : {true, false}) {
                const How how{Coefs(0, 0), simd};
                EXPECT_EQ(ApplyMorph(in, DilateOp(1), how), RefDilate(in, 0, 0, 0, 1)) << where << " dilate";
                EXPECT_EQ(ApplyMorph(in, ErodeOp(1), how), RefErode(in, 255, 0, 0, 0, 1)) << where << " erode";
            }
        }
}

// A third value sends the plain rule from the two-valued paths, which
// give up on it, to the pass on any values: once and several times, on
// both paths, into another picture and in place.
TEST(ImageMorph, ThirdValueLeavesTheTwoValuedPaths) {
    const Pic in = RandomPic(70, 13, 31, 40, {255, 255, 255, 100});
    for (int passes : {1, 3})
        for (bool simd : {true, false}) {
            const How how{Coefs(0, 0), simd};
            const std::string where = std::to_string(passes) + (simd ? " simd" : " plain");
            EXPECT_EQ(ApplyMorph(in, DilateOp(uint16_t(passes)), how), RefDilate(in, 0, 0, 0, passes)) << where;
            EXPECT_EQ(ApplyMorph(in, ErodeOp(uint16_t(passes)), how), RefErode(in, 255, 0, 0, 0, passes)) << where;
            auto img = ToImage(in);
            TzalImageMorph m;
            m.SetHasMMX(simd);
            Coefs(0, 0)(m);
            m.SetSourceImage(0, img.get());
            m.SetResultImage(img.get());
            ASSERT_EQ(m.Erode(uint16_t(passes)), img.get());
            EXPECT_EQ(ToPic(*img), RefErode(in, 255, 0, 0, 0, passes)) << where << " in place";
        }
}

// Several passes of the plain rule are worked as one larger window (on
// bytes for a few passes, on packed bits for more); the pictures must be
// those of the per-pixel rule run pass after pass, on every path, into
// another picture and in place, with the picture's edges cutting the
// window as each pass cuts its own (thin and odd sizes put most pixels
// near an edge; widths around the 16- and 32-byte vectors).
TEST(ImageMorph, SeveralPassesEqualSinglePassesInTurn) {
    struct Size {
        int w, h;
    } sizes[] = {{1, 1},  {1, 12},  {12, 1},  {2, 3},   {7, 9},  {33, 5},  {63, 17}, {97, 40},  {150, 11},
                 {1, 70}, {300, 3}, {257, 6}, {5, 141}, {80, 7}, {96, 9},  {320, 5}, {40, 1},   {1, 33},
                 {31, 8}, {32, 13}, {16, 4}, {17, 10}, {65, 2}, {200, 1}, {48, 19}};
    unsigned seed = 900;
    for (const Size& s : sizes)
        for (int percent : {3, 30, 90})
            for (bool white : {true, false}) {
                const Pic in = RandomPic(s.w, s.h, seed++, percent);
                auto setup = [white](TzalImageMorph& m) {
                    m.SetWhiteObjects(white);
                    m.SetCoefficient(0, 0);
                    m.SetCoefficient(1, 0);
                };
                const uint8_t o = white ? 255 : 0, b = white ? 0 : 255;
                for (bool erode : {false, true}) {
                    auto op = [erode](uint16_t n) -> std::function<TzalImage*(TzalImageMorph&)> {
                        if (erode) return ErodeOp(n);
                        return DilateOp(n);
                    };
                    Pic stepwise = in;
                    for (int passes = 1; passes <= 6; ++passes) {
                        stepwise = erode ? RefErode(stepwise, o, b, 0, 0, 1) : RefDilate(stepwise, b, 0, 0, 1);
                        const std::string where = std::to_string(s.w) + "x" + std::to_string(s.h) + " " +
                                                  std::to_string(percent) + "%" + (white ? "" : " black") +
                                                  (erode ? " erode " : " dilate ") + std::to_string(passes);
                        for (bool simd : {true, false}) {
                            EXPECT_EQ(ApplyMorph(in, op(uint16_t(passes)), {setup, simd}), stepwise)
                                << where << (simd ? " simd" : " plain") << "\n" << Show(in);
                            auto img = ToImage(in);
                            TzalImageMorph m;
                            m.SetHasMMX(simd);
                            setup(m);
                            m.SetSourceImage(0, img.get());
                            m.SetResultImage(img.get());
                            ASSERT_EQ(op(uint16_t(passes))(m), img.get());
                            EXPECT_EQ(ToPic(*img), stepwise) << where << (simd ? " simd" : " plain") << " in place";
                        }
                    }
                }
            }
}

// Reaches of a word of pixels and more, and reaches past the picture's
// size: the one square pass against the passes run one by one on packed
// rows.
TEST(ImageMorph, LongReachesEqualPassesInTurn) {
    if (!TzalImageKernel::CpuHasSimd()) GTEST_SKIP() << "no SIMD on this processor";
    struct Size {
        int w, h;
    } sizes[] = {{300, 7}, {7, 300}, {200, 150}};
    unsigned seed = 1900;
    for (const Size& s : sizes)
        for (int passes : {63, 64, 65, 127, 128, 200, 1000}) {
            // A few dots, so that even long reaches leave some background.
            Pic in(s.w, s.h);
            std::mt19937 rng(seed++);
            for (int i = 0; i < 3; ++i) in.at(int(rng() % unsigned(s.w)), int(rng() % unsigned(s.h))) = 255;
            auto setup = Coefs(0, 0);
            const std::string where =
                std::to_string(s.w) + "x" + std::to_string(s.h) + " passes " + std::to_string(passes);
            for (bool erode : {false, true}) {
                // Erosion of sparse objects ends empty at once: erode the
                // inverted picture to keep something to compare.
                const Pic& from = erode ? Invert(in) : in;
                const auto op = erode ? std::function<TzalImage*(TzalImageMorph&)>(ErodeOp(uint16_t(passes)))
                                      : DilateOp(uint16_t(passes));
                EXPECT_EQ(ApplyMorph(from, op, {setup, true}), ApplyMorph(from, op, {setup, false}))
                    << where << (erode ? " erode" : " dilate");
            }
        }
}

TEST(ImageMorph, CoefficientsFollowTheDefinition) {
    // Two-valued pictures take the packed path, three-valued ones the byte
    // path; both must agree with the definition for every threshold.
    unsigned seed = 100;
    for (bool threeValued : {false, true})
        for (int w : {3, 17, 70})
            for (int c0 = 0; c0 <= 8; c0 += 2)
                for (int c1 : {1, 3, 9}) {
                    const std::vector<uint8_t> values = threeValued ? std::vector<uint8_t>{255, 100} : std::vector<uint8_t>{255};
                    const Pic in = RandomPic(w, 11, seed++, 45, values);
                    const std::string where = "w " + std::to_string(w) + " c " + std::to_string(c0) + "/" +
                                              std::to_string(c1) + (threeValued ? " three values" : "");
                    EXPECT_EQ(ApplyMorph(in, DilateOp(3), {Coefs(c0, c1)}), RefDilate(in, 0, c0, c1, 3)) << where;
                    EXPECT_EQ(ApplyMorph(in, ErodeOp(3), {Coefs(c0, c1)}), RefErode(in, 255, 0, c0, c1, 3)) << where;
                }
}

// Every coefficient as one pass (and two and three passes under two
// coefficients) against the definition: odd widths across a vector and into the second,
// heights up to a group of four rows and one over, both operations, the
// object and background values either way round and other than 0 and 255,
// into another picture and into the source, on both paths.
TEST(ImageMorph, CoefficientPassesFollowTheDefinitionEverywhere) {
    struct Values {
        uint8_t object, background;
    } const valuePairs[] = {{255, 0}, {0, 255}, {200, 30}, {30, 200}};
    unsigned seed = 3000;
    for (int w = 1; w <= 70; w += 2)
        for (int h = 1; h <= 5; ++h)
            for (int c = 0; c <= 8; ++c)
                for (const Values& v : valuePairs) {
                    const Pic in = RandomPic(w, h, seed, 25 + int(seed % 50), {v.object}, v.background);
                    ++seed;
                    const int c1 = (c + 3) % 9;
                    for (int passes : {1, 2, 3})
                        for (bool erode : {false, true}) {
                            const Pic want = erode ? RefErode(in, v.object, v.background, c, c1, passes)
                                                   : RefDilate(in, v.background, c, c1, passes);
                            auto setup = [&](TzalImageMorph& m) {
                                Coefs(c, c1)(m);
                                m.SetObjectValue(v.object);
                                m.SetBackgroundValue(v.background);
                            };
                            for (bool simd : {true, false})
                                for (bool inPlace : {false, true}) {
                                    auto img = ToImage(in);
                                    TzalImageMorph m;
                                    m.SetHasMMX(simd);
                                    setup(m);
                                    m.SetSourceImage(0, img.get());
                                    std::unique_ptr<TzalImage> other;
                                    if (!inPlace) other = proctest::MakeImage(w, h, IF_GREY8);
                                    TzalImage* target = inPlace ? img.get() : other.get();
                                    m.SetResultImage(target);
                                    ASSERT_EQ(erode ? m.Erode(uint16_t(passes)) : m.Dilate(uint16_t(passes)), target);
                                    EXPECT_EQ(ToPic(*target), want)
                                        << w << "x" << h << " c " << c << "/" << c1 << " x" << passes << " object "
                                        << int(v.object) << (erode ? " erode" : " dilate") << (simd ? " simd" : " plain")
                                        << (inPlace ? " in place" : "") << "\n" << Show(in);
                                }
                        }
                }
}

// Passes stop once two in turn change nothing; the picture they end on,
// whichever of the two pictures they alternate between holds it, is the
// one all the passes make.
TEST(ImageMorph, PassesUnderCoefficientsStopWhenNothingChanges) {
    unsigned seed = 5000;
    for (int w : {9, 40, 70})
        for (int passes = 4; passes <= 9; ++passes)
            for (auto [c0, c1] : {std::pair{2, 1}, {3, 0}, {0, 4}, {5, 5}}) {
                const Pic in = RandomPic(w, 7, seed++, 40);
                const std::string where = std::to_string(w) + " x" + std::to_string(passes) + " c " +
                                          std::to_string(c0) + "/" + std::to_string(c1);
                for (bool simd : {true, false}) {
                    const How how{Coefs(c0, c1), simd};
                    EXPECT_EQ(ApplyMorph(in, DilateOp(uint16_t(passes)), how), RefDilate(in, 0, c0, c1, passes)) << where;
                    EXPECT_EQ(ApplyMorph(in, ErodeOp(uint16_t(passes)), how), RefErode(in, 255, 0, c0, c1, passes))
                        << where;
                }
            }
}

// A picture of more than 4 MB goes band by band, into another picture and
// in place; it must come out as single passes in turn make it, at band
// edges and in a short last band, whether a band's passes end early or
// not, on both paths.
TEST(ImageMorph, PassesUnderCoefficientsBandByBand) {
    const Pic dots = RandomPic(4100, 1030, 77, 8);
    const Pic blobs = RandomPic(4100, 1030, 78, 45);
    for (const Pic* in : {&dots, &blobs})
        for (int passes : {2, 5, 13})
            for (bool erode : {false, true}) {
                auto op = [erode](uint16_t n) -> std::function<TzalImage*(TzalImageMorph&)> {
                    if (erode) return ErodeOp(n);
                    return DilateOp(n);
                };
                Pic stepwise = *in;
                for (int p = 0; p < passes; ++p) stepwise = ApplyMorph(stepwise, op(1), {Coefs(p % 2 ? 1 : 2, 0)});
                const std::string where = std::to_string(passes) + (erode ? " erode" : " dilate") +
                                          (in == &dots ? " dots" : " blobs");
                for (bool simd : {true, false}) {
                    EXPECT_TRUE(ApplyMorph(*in, op(uint16_t(passes)), {Coefs(2, 1), simd}) == stepwise)
                        << where << (simd ? " simd" : " plain");
                    auto img = ToImage(*in);
                    TzalImageMorph m;
                    m.SetHasMMX(simd);
                    Coefs(2, 1)(m);
                    m.SetSourceImage(0, img.get());
                    m.SetResultImage(img.get());
                    ASSERT_EQ(op(uint16_t(passes))(m), img.get());
                    EXPECT_TRUE(ToPic(*img) == stepwise) << where << (simd ? " simd" : " plain") << " in place";
                }
            }
}

TEST(ImageMorph, KeepSeparatedKeepsObjectsApart) {
    Pic two(12, 7);
    Fill(two, 1, 2, 3, 4);
    Fill(two, 6, 2, 8, 4);  // two background columns between them
    const Pic apart = ApplyMorph(two, DilateOp(1), {Coefs(0, 0, true)});
    EXPECT_EQ(CountObjects(apart, 0), 2) << Show(apart);
    EXPECT_EQ(apart.at(4, 3), 255);
    EXPECT_EQ(apart.at(5, 3), 0);
    EXPECT_EQ(CountObjects(ApplyMorph(two, DilateOp(1), {Coefs(0, 0)}), 0), 1);

    // Random sparse objects never merge, however often they grow.
    for (unsigned seed = 1; seed <= 6; ++seed) {
        const Pic in = RandomPic(40, 30, seed, 6);
        const Pic out = ApplyMorph(in, DilateOp(4), {Coefs(0, 0, true)});
        EXPECT_EQ(CountObjects(out, 0), CountObjects(in, 0)) << seed << "\n" << Show(out);
        for (size_t i = 0; i < in.px.size(); ++i) ASSERT_TRUE(in.px[i] == 0 || out.px[i] == 255);
    }
}

TEST(ImageMorph, KeepSeparatedWithManyObjectsAndInLastRow) {
    // Two rows of 254 dots, each dot above its twin: labels that came round
    // again after 254 objects would let the twins merge.
    Pic dots(254 * 3, 5);
    for (int i = 0; i < 254; ++i) {
        dots.at(3 * i + 1, 1) = 255;
        dots.at(3 * i + 1, 3) = 255;
    }
    const Pic out = ApplyMorph(dots, DilateOp(1), {Coefs(0, 0, true)});
    EXPECT_EQ(CountObjects(out, 0), 2 * 254);

    // Objects lying wholly in the last row are labelled like any other.
    Pic last(9, 3);
    last.at(2, 2) = 255;
    last.at(5, 2) = 255;
    EXPECT_EQ(CountObjects(ApplyMorph(last, DilateOp(1), {Coefs(0, 0, true)}), 0), 2);
}

TEST(ImageMorph, KeepSeparatedLeavesTheSourceAlone) {
    Pic in(8, 8);
    Fill(in, 1, 1, 2, 2, 255);
    Fill(in, 5, 5, 6, 6, 100);  // another value: an object of its own
    auto src = ToImage(in);
    TzalImageMorph m;
    m.SetKeepSeparated(true);
    m.SetCoefficient(1, 0);
    m.SetSourceImage(0, src.get());
    std::unique_ptr<TzalImage> out(m.Dilate(2));
    ASSERT_TRUE(out);
    EXPECT_EQ(ToPic(*src), in);
    EXPECT_EQ(CountObjects(ToPic(*out), 0), 2);
    EXPECT_EQ(ToPic(*out).at(6, 6), 255);  // every object sample ends as the object value
}

TEST(ImageMorph, LargeObjectNeedsNoDeepRecursion) {
    // One object of four million samples: labelling it must not use the
    // call stack.
    Pic big(2000, 2000, 255);
    for (int i = 0; i < 2000; ++i) big.at(i, 0) = big.at(0, i) = big.at(1999, i) = big.at(i, 1999) = 0;
    const Pic out = ApplyMorph(big, DilateOp(1), {Coefs(0, 0, true)});
    ASSERT_EQ(out.px.size(), big.px.size());
    EXPECT_TRUE(std::all_of(out.px.begin(), out.px.end(), [](uint8_t v) { return v == 255; }));
}

TEST(ImageMorph, OpenAndCloseUseTheSourceValuesThroughout) {
    // On an inverted table the same picture must give the inverted answer of
    // the plain table with the values swapped, for every step.
    for (unsigned seed = 1; seed <= 3; ++seed) {
        const Pic in = RandomPic(30, 20, seed, 55);
        for (auto op : {std::function<TzalImage*(TzalImageMorph&)>([](TzalImageMorph& m) { return m.Open(1); }),
                        std::function<TzalImage*(TzalImageMorph&)>([](TzalImageMorph& m) { return m.Close(2); }),
                        std::function<TzalImage*(TzalImageMorph&)>([](TzalImageMorph& m) { return m.Erode(1); })}) {
            const Pic normal = ApplyMorph(in, op, {Coefs(0, 0)});
            const Pic inverted = ApplyMorph(Invert(in), op, {Coefs(0, 0), true, true});
            EXPECT_EQ(Invert(inverted), normal) << seed;
        }
    }
    // Every result, the eroded one too, carries the source's colour table.
    auto src = ToImage(Pic(4, 4), true);
    TzalImageMorph m;
    m.SetSourceImage(0, src.get());
    std::unique_ptr<TzalImage> eroded(m.Erode(1));
    ASSERT_TRUE(eroded);
    EXPECT_EQ(proctest::TableEntry(*eroded, 0), (proctest::Rgb{255, 255, 255}));

    // A caller's plain grey result does not turn Close's erosion around.
    Pic dots(12, 12, 255);
    dots.at(3, 3) = 0;
    dots.at(8, 8) = 0;
    auto invSrc = ToImage(dots, true);
    auto result = ToImage(Pic(12, 12));
    TzalImageMorph c;
    c.SetCoefficient(1, 0);
    c.SetSourceImage(0, invSrc.get());
    c.SetResultImage(result.get());
    ASSERT_EQ(c.Close(1), result.get());
    EXPECT_EQ(ToPic(*result), dots);  // closing leaves lone object pixels as they were
}

TEST(ImageMorph, OpenSeparatesWhatTheErosionSplit) {
    // Two blocks joined by a thin bridge: opening removes the bridge and the
    // blocks grow back without touching again.
    Pic in(16, 8);
    Fill(in, 1, 1, 6, 6);
    Fill(in, 9, 1, 14, 6);
    Fill(in, 7, 3, 8, 3);
    const Pic out = ApplyMorph(in, [](TzalImageMorph& m) { return m.Open(1); }, {Coefs(0, 0)});
    EXPECT_EQ(CountObjects(out, 0), 2) << Show(out);
}

TEST(ImageMorph, OutlineOnBothPaths) {
    Pic square(9, 9);
    Fill(square, 2, 2, 6, 6);
    for (bool simd : {true, false}) {
        const Pic out = ApplyMorph(square, [](TzalImageMorph& m) { return m.Outline(); }, {{}, simd});
        int border = 0;
        for (int y = 0; y < 9; ++y)
            for (int x = 0; x < 9; ++x) {
                const bool ring = x >= 2 && x <= 6 && y >= 2 && y <= 6 && (x == 2 || x == 6 || y == 2 || y == 6);
                EXPECT_EQ(out.at(x, y), ring ? 255 : 0) << x << "," << y;
                border += out.at(x, y) == 255;
            }
        EXPECT_EQ(border, 16);
    }
    // A full image has no outline: the edge is not background.
    EXPECT_EQ(ApplyMorph(Pic(5, 4, 255), [](TzalImageMorph& m) { return m.Outline(); }), Pic(5, 4));
    for (unsigned seed = 1; seed <= 4; ++seed) {
        const Pic in = RandomPic(37, 23, seed, 60, {255, 7, 1});
        auto op = [](TzalImageMorph& m) { return m.Outline(); };
        EXPECT_EQ(ApplyMorph(in, op, {{}, true}), ApplyMorph(in, op, {{}, false})) << seed;
        EXPECT_EQ(ApplyMorph(in, op, {{}, true, true}), ApplyMorph(in, op, {{}, false, true})) << seed;
    }
}

namespace {

// Zhang-Suen thinning of 0/255 samples with background all around.
Pic ZhangSuen(Pic p) {
    auto on = [&](int x, int y) { return x >= 0 && y >= 0 && x < p.w && y < p.h && p.at(x, y) != 0 ? 1 : 0; };
    for (bool changed = true; changed;) {
        changed = false;
        for (int step = 0; step < 2; ++step) {
            std::vector<std::pair<int, int>> gone;
            for (int y = 0; y < p.h; ++y)
                for (int x = 0; x < p.w; ++x) {
                    if (!on(x, y)) continue;
                    const int n[8] = {on(x, y - 1),     on(x + 1, y - 1), on(x + 1, y), on(x + 1, y + 1),
                                      on(x, y + 1),     on(x - 1, y + 1), on(x - 1, y), on(x - 1, y - 1)};
                    int ones = 0, rises = 0;
                    for (int i = 0; i < 8; ++i) {
                        ones += n[i];
                        rises += !n[i] && n[(i + 1) % 8];
                    }
                    const int p2 = n[0], p4 = n[2], p6 = n[4], p8 = n[6];
                    const bool cond = step == 0 ? p2 * p4 * p6 == 0 && p4 * p6 * p8 == 0 : p2 * p4 * p8 == 0 && p2 * p6 * p8 == 0;
                    if (ones >= 2 && ones <= 6 && rises == 1 && cond) gone.push_back({x, y});
                }
            for (auto [x, y] : gone) p.at(x, y) = 0;
            changed |= !gone.empty();
        }
    }
    return p;
}

// Filled rectangles and discs at least two samples from the edges.
Pic Blobs(int w, int h, unsigned seed) {
    std::mt19937 rng(seed);
    Pic p(w, h);
    for (int i = 0; i < 6; ++i) {
        const int cx = 2 + int(rng() % unsigned(w - 4)), cy = 2 + int(rng() % unsigned(h - 4));
        const int rx = 1 + int(rng() % 8), ry = 1 + int(rng() % 8);
        const bool disc = rng() % 2;
        for (int y = std::max(2, cy - ry); y <= std::min(h - 3, cy + ry); ++y)
            for (int x = std::max(2, cx - rx); x <= std::min(w - 3, cx + rx); ++x)
                if (!disc || (x - cx) * (x - cx) * ry * ry + (y - cy) * (y - cy) * rx * rx <= rx * rx * ry * ry)
                    p.at(x, y) = 255;
    }
    // A hole or two, so loops appear.
    for (int i = 0; i < 3; ++i) p.at(3 + int(rng() % unsigned(w - 6)), 3 + int(rng() % unsigned(h - 6))) = 0;
    return p;
}

}  // namespace

TEST(ImageMorph, SkeletonIsZhangSuenThinning) {
    auto skeleton = [](TzalImageMorph& m) { return m.Skeleton(); };
    Pic bar(20, 7);
    Fill(bar, 3, 2, 16, 4);
    for (bool simd : {true, false}) {
        const Pic out = ApplyMorph(bar, skeleton, {{}, simd});
        EXPECT_EQ(out, ZhangSuen(bar)) << Show(out);
        for (int x = 0; x < 20; ++x) {
            int column = 0;
            for (int y = 0; y < 7; ++y) column += out.at(x, y) == 255;
            EXPECT_LE(column, 1) << x;
        }
        EXPECT_GT(std::count(out.px.begin(), out.px.end(), 255), 8);
    }
    for (unsigned seed = 1; seed <= 8; ++seed) {
        const Pic in = Blobs(48, 40, seed);
        const Pic expected = ZhangSuen(in);
        EXPECT_EQ(ApplyMorph(in, skeleton, {{}, true}), expected) << seed << "\n" << Show(in);
        EXPECT_EQ(ApplyMorph(in, skeleton, {{}, false}), expected) << seed;
        EXPECT_EQ(Invert(ApplyMorph(Invert(in), skeleton, {{}, seed % 2 == 0, true})), expected) << seed;
    }
}

TEST(ImageMorph, SkeletonThinsObjectsFarFromAnyBackground) {
    // Background only in one corner: thinning goes on until nothing more is
    // removed, not for a fixed share of the image size.
    Pic in(40, 40, 255);
    in.at(0, 0) = 0;
    const Pic once = ApplyMorph(in, [](TzalImageMorph& m) { return m.Skeleton(); });
    const Pic twice = ApplyMorph(once, [](TzalImageMorph& m) { return m.Skeleton(); });
    EXPECT_EQ(once, twice);
}

TEST(ImageMorph, LookupTableOperations) {
    Pic dot(7, 7);
    dot.at(3, 3) = 255;
    EXPECT_EQ(ApplyMorph(dot, [](TzalImageMorph& m) { return m.ShrinkLUT(TzalImageMorph::kUntilStable); }), dot);

    // The outermost rows and columns keep the source's samples.
    Pic framed = RandomPic(12, 10, 5, 50);
    const Pic shrunk = ApplyMorph(framed, [](TzalImageMorph& m) { return m.ShrinkLUT(TzalImageMorph::kUntilStable); });
    for (int x = 0; x < 12; ++x) EXPECT_TRUE(shrunk.at(x, 0) == framed.at(x, 0) && shrunk.at(x, 9) == framed.at(x, 9));
    for (int y = 0; y < 10; ++y) EXPECT_TRUE(shrunk.at(0, y) == framed.at(0, y) && shrunk.at(11, y) == framed.at(11, y));

    // Thinning a thick bar leaves a thin line inside it that the next run
    // keeps as it is.
    Pic bar(24, 11);
    Fill(bar, 3, 3, 20, 7);
    for (auto op : {std::function<TzalImage*(TzalImageMorph&)>([](TzalImageMorph& m) { return m.ThinLUT(0xFFFF); }),
                    std::function<TzalImage*(TzalImageMorph&)>([](TzalImageMorph& m) { return m.SkeletonLUT(0xFFFF); }),
                    std::function<TzalImage*(TzalImageMorph&)>([](TzalImageMorph& m) { return m.ShrinkLUT(0xFFFF); })}) {
        const Pic out = ApplyMorph(bar, op);
        EXPECT_EQ(ApplyMorph(out, op), out);
        EXPECT_LT(std::count(out.px.begin(), out.px.end(), 255), std::count(bar.px.begin(), bar.px.end(), 255));
        for (size_t i = 0; i < out.px.size(); ++i) EXPECT_TRUE(out.px[i] == 0 || bar.px[i] == 255);
    }

    // Black objects on a normal table and white objects on an inverted one
    // give the inverted answer: the scratch's unwritten edge must read as
    // "not picked" whichever value the background has.
    for (unsigned seed = 1; seed <= 4; ++seed) {
        const Pic in = RandomPic(20, 16, seed, 60);
        for (uint8_t kind = 0; kind < 3; ++kind) {
            auto op = [kind](TzalImageMorph& m) { return m.ApplyLUT3x3(kind, 0xFFFF); };
            const Pic white = ApplyMorph(in, op);
            EXPECT_EQ(Invert(ApplyMorph(Invert(in), op, {[](TzalImageMorph& m) { m.SetWhiteObjects(false); }})), white)
                << int(kind) << " seed " << seed;
            EXPECT_EQ(Invert(ApplyMorph(Invert(in), op, {{}, true, true})), white) << int(kind) << " seed " << seed;
        }
    }
    // Zero cycles copy the source; a single cycle changes something.
    const Pic thick = ApplyMorph(bar, [](TzalImageMorph& m) { return m.ShrinkLUT(0); });
    EXPECT_EQ(thick, bar);
    EXPECT_NE(ApplyMorph(bar, [](TzalImageMorph& m) { return m.ShrinkLUT(1); }), bar);
}

TEST(ImageMorph, InPlaceEqualsSeparateResult) {
    const Pic in = RandomPic(45, 21, 9, 40);
    const std::vector<std::function<TzalImage*(TzalImageMorph&)>> ops = {
        DilateOp(1), ErodeOp(1), DilateOp(2), ErodeOp(2), [](TzalImageMorph& m) { return m.Close(1); },
        [](TzalImageMorph& m) { return m.Open(1); }, [](TzalImageMorph& m) { return m.Outline(); },
        [](TzalImageMorph& m) { return m.Skeleton(); }, [](TzalImageMorph& m) { return m.ThinLUT(3); },
        [](TzalImageMorph& m) {
            m.SetKeepSeparated(true);
            return m.Dilate(2);
        },
        [](TzalImageMorph& m) {
            Coefs(0, 0)(m);
            return m.Dilate(3);
        },
        [](TzalImageMorph& m) {
            Coefs(0, 0)(m);
            return m.Erode(1);
        }};
    const Pic three = RandomPic(45, 21, 10, 40, {255, 100});
    for (size_t i = 0; i < ops.size(); ++i)
        for (const Pic* p : {&in, &three})
            for (bool simd : {true, false}) {
                const Pic separate = ApplyMorph(*p, ops[i], {{}, simd});
                auto img = ToImage(*p);
                TzalImageMorph m;
                m.SetHasMMX(simd);
                m.SetSourceImage(0, img.get());
                m.SetResultImage(img.get());
                ASSERT_EQ(ops[i](m), img.get()) << i;
                EXPECT_EQ(ToPic(*img), separate) << "operation " << i << (simd ? " simd" : " plain");
            }
}

TEST(ImageMorph, ErrorsAndFormats) {
    TzalImageMorph m;
    EXPECT_EQ(m.Dilate(1), nullptr);
    EXPECT_EQ(m.Error(), EC_NOSOURCE);

    auto pal = proctest::MakeImage(6, 6, IF_PAL8);
    proctest::SetTable(*pal, {{0, 0, 0}, {255, 0, 0}, {0, 255, 0}});
    pal->ScanLine(2)[2] = 1;
    m.SetSourceImage(0, pal.get());
    EXPECT_EQ(m.Erode(1), nullptr);
    EXPECT_EQ(m.Error(), EC_COLORDEPTH);
    EXPECT_EQ(m.ResultImage(), nullptr);
    // Outline, skeleton and the tables take palette images; the result has
    // the source's table.
    std::unique_ptr<TzalImage> outline(m.Outline());
    ASSERT_TRUE(outline);
    EXPECT_EQ(outline->ScanLine(2)[2], 255);
    EXPECT_EQ(proctest::TableEntry(*outline, 1), (proctest::Rgb{255, 0, 0}));
    // A second operation writes into the same result.
    EXPECT_EQ(m.Skeleton(), outline.get());
    EXPECT_EQ(m.ApplyLUT3x3(3, 1), nullptr);
    EXPECT_EQ(m.Error(), EC_UNKNOWNPARAMETER);

    auto grey = ToImage(Pic(6, 6));
    auto small = ToImage(Pic(5, 6));
    auto wide = proctest::MakeImage(6, 6, IF_RGB24);
    TzalImageMorph t;
    t.SetSourceImage(0, grey.get());
    for (TzalImage* bad : {small.get(), wide.get()}) {
        t.SetResultImage(bad);
        EXPECT_EQ(t.Dilate(1), nullptr);
        EXPECT_EQ(t.Error(), EC_TARGETSIZE);
        EXPECT_EQ(t.ShrinkLUT(1), nullptr);
        EXPECT_EQ(t.Error(), EC_TARGETSIZE);
    }
    TzalImage empty;
    t.SetResultImage(&empty);
    EXPECT_EQ(t.ShrinkLUT(1), nullptr);
    EXPECT_EQ(t.Error(), EC_NORESULT);
}

TEST(ImageMorph, AllocationFailuresReportMemory) {
    const Pic three = RandomPic(70, 9, 3, 40, {255, 100});
    const Pic binary = RandomPic(70, 9, 4, 40);
    const std::vector<std::pair<const Pic*, std::function<TzalImage*(TzalImageMorph&)>>> cases = {
        {&binary, DilateOp(2)},
        {&three, ErodeOp(2)},
        {&three, [](TzalImageMorph& m) { m.SetKeepSeparated(true); return m.Dilate(2); }},
        {&binary, [](TzalImageMorph& m) { return m.Open(1); }},
        {&binary, [](TzalImageMorph& m) { return m.Outline(); }},
        {&binary, [](TzalImageMorph& m) { return m.SkeletonLUT(2); }},
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        bool succeeded = false;
        for (int n = 1; n < 40 && !succeeded; ++n) {
            auto src = ToImage(*cases[i].first);
            TzalImageMorph m;
            m.SetSourceImage(0, src.get());
            processing::testhooks::FailNthAllocation(n);
            TzalImage* out = cases[i].second(m);
            processing::testhooks::FailNthAllocation(0);
            std::unique_ptr<TzalImage> owned(m.ResultImage());
            succeeded = out != nullptr;
            if (!succeeded) {
                EXPECT_TRUE(m.Error() == EC_MEMORY || m.Error() == EC_NORESULT) << i << " at " << n << ": " << int(m.Error());
            }
            EXPECT_FALSE(m.HasLineBuffers());
        }
        EXPECT_TRUE(succeeded) << i;
    }
}
