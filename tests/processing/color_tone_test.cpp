#include "imaging/processing/color_histogram.h"
#include "imaging/processing/image_color.h"
#include "processing/color_test_images.h"

#include <gtest/gtest.h>
#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

using namespace colortest;

namespace {

std::unique_ptr<TzalImage> ToneImage(int w, int h, TzalImageFormat format, unsigned seed) {
    auto img = Make(w, h, format);
    std::mt19937 rng(seed);
    const uint32_t bytes = img->BitmapInfo()->bmiHeader.biSizeImage;
    for (uint32_t i = 0; i < bytes; ++i) img->Bits()[i] = uint8_t(rng());
    if (format == IF_PAL8 || format == IF_PAL4) {
        platform::LOGPALETTE pal;
        pal.palNumEntries = uint16_t(1 << img->BitCount());
        for (int i = 0; i < pal.palNumEntries; ++i)
            pal.palPalEntry[i] = platform::PALETTEENTRY{uint8_t(rng()), uint8_t(rng()), uint8_t(rng()), 0};
        img->SetPaletteEntries(&pal);
    }
    return img;
}

bool SamePixels(TzalImage& a, TzalImage& b) {
    return a.BitmapInfo()->bmiHeader.biSizeImage == b.BitmapInfo()->bmiHeader.biSizeImage &&
           std::equal(a.Bits(), a.Bits() + a.BitmapInfo()->bmiHeader.biSizeImage, b.Bits());
}

// The histogram of img must hold each pixel once, by the colour it shows.
void ExpectEveryPixelCounted(TzalImage& img, const std::string& where) {
    TzalImageColor color;
    color.SetSourceImage(0, &img);
    color.SetResultImage(&img);
    color.ComputeHistogram();
    uint32_t r[256] = {}, g[256] = {}, b[256] = {};
    for (int y = 0; y < img.Height(); ++y)
        for (int x = 0; x < img.Width(); ++x) {
            const auto c = img.Pixel(x, y);
            ++r[platform::GetRValue(c)];
            ++g[platform::GetGValue(c)];
            ++b[platform::GetBValue(c)];
        }
    for (int i = 0; i < 256; ++i) {
        ASSERT_EQ(color.RedHistogram()[i], r[i]) << where << " value " << i;
        ASSERT_EQ(color.GreenHistogram()[i], g[i]) << where << " value " << i;
        ASSERT_EQ(color.BlueHistogram()[i], b[i]) << where << " value " << i;
    }
}

}  // namespace

TEST(Tone, BrightnessContrastPivotAndClamps) {
    auto img = Grey8(3, 1, {100, 125, 150});
    TzalImageColor color;
    color.SetSourceImage(0, img.get());
    std::unique_ptr<TzalImage> out(color.BrightnessContrast(10, 0));
    ASSERT_TRUE(out);
    EXPECT_EQ(out->ScanLine(0)[0], 110);
    EXPECT_EQ(out->ScanLine(0)[2], 160);
    for (int contrast : {-300, -100, 100, 254, 300}) {
        TzalImageColor c;
        c.SetSourceImage(0, img.get());
        std::unique_ptr<TzalImage> r(c.BrightnessContrast(0, contrast));
        ASSERT_TRUE(r) << contrast;
        EXPECT_EQ(r->ScanLine(0)[1], 125) << "the pivot stays at contrast " << contrast;
    }
    TzalImageColor identity;
    identity.SetSourceImage(0, img.get());
    std::unique_ptr<TzalImage> same(identity.BrightnessContrast(0, 0));
    EXPECT_TRUE(SamePixels(*same, *img));
}

TEST(Tone, GammaOneIsIdentityAndBadValuesFail) {
    auto img = ToneImage(5, 3, IF_RGB24, 1);
    TzalImageColor color;
    color.SetSourceImage(0, img.get());
    std::unique_ptr<TzalImage> out(color.Gamma(1.0));
    ASSERT_TRUE(out);
    for (int y = 0; y < 3; ++y)
        for (int i = 0; i < 15; ++i) ASSERT_EQ(out->ScanLine(y)[i], img->ScanLine(y)[i]);
    for (double bad : {0.0, -2.0}) {
        TzalImageColor c;
        c.SetSourceImage(0, img.get());
        EXPECT_EQ(c.Gamma(bad), nullptr);
        EXPECT_EQ(c.Error(), EC_UNKNOWNPARAMETER);
    }
}

TEST(Tone, StretchAndEqualize) {
    auto img = Grey8(3, 1, {50, 125, 200});
    TzalImageColor color;
    color.SetSourceImage(0, img.get());
    color.SetResultImage(img.get());
    color.Stretch();
    EXPECT_EQ(img->ScanLine(0)[0], 0);
    EXPECT_EQ(img->ScanLine(0)[2], 255);
    auto flat = Grey8(2, 2, {90, 90, 90, 90});
    TzalImageColor eq;
    eq.SetSourceImage(0, flat.get());
    eq.SetResultImage(flat.get());
    eq.Stretch();
    EXPECT_EQ(flat->ScanLine(0)[0], 90) << "one value: no change";
    eq.Equalize();
    EXPECT_EQ(flat->ScanLine(1)[1], 255);
}

TEST(Tone, EqualizeWorksOnPaletteImagesThroughTheTable) {
    auto img = ToneImage(6, 4, IF_PAL8, 5);
    auto before = std::vector<uint8_t>(img->Bits(), img->Bits() + img->BitmapInfo()->bmiHeader.biSizeImage);
    TzalImageColor color;
    color.SetSourceImage(0, img.get());
    color.SetResultImage(img.get());
    color.Equalize();
    EXPECT_EQ(color.Error(), EC_OK);
    EXPECT_TRUE(std::equal(before.begin(), before.end(), img->Bits())) << "indices stay";
}

TEST(Tone, InvertTwiceGivesTheSourceAtEveryFormat) {
    for (TzalImageFormat f : {IF_BW, IF_GREY4, IF_PAL4, IF_GREY8, IF_PAL8, IF_RGB24, IF_RGBA32}) {
        auto img = ToneImage(7, 3, f, 9);
        auto copy = std::make_unique<TzalImage>();
        copy->Assign(img.get());
        TzalImageColor color;
        color.SetSourceImage(0, img.get());
        color.SetResultImage(img.get());
        color.Invert();
        color.Invert();
        EXPECT_TRUE(SamePixels(*img, *copy)) << int(f);
        for (int i = 0; i < (img->BitCount() <= 8 ? (1 << img->BitCount()) : 0); ++i)
            EXPECT_EQ(img->BitmapInfo()->bmiColors[i], copy->BitmapInfo()->bmiColors[i]);
    }
}

TEST(Tone, InvertIntoANewImageKeepsTheTable) {
    auto img = ToneImage(4, 2, IF_PAL8, 11);
    TzalImageColor color;
    color.SetSourceImage(0, img.get());
    color.Invert();
    std::unique_ptr<TzalImage> out(color.ResultImage());
    ASSERT_TRUE(out);
    EXPECT_EQ(out->Pixel(1, 1), 0xFFFFFFu ^ img->Pixel(1, 1));
    auto grey = Grey8(2, 1, {0, 200});
    TzalImageColor g;
    g.SetSourceImage(0, grey.get());
    g.Invert();
    std::unique_ptr<TzalImage> neg(g.ResultImage());
    EXPECT_EQ(neg->Pixel(0, 0), platform::RGB(255, 255, 255));
    EXPECT_EQ(neg->Pixel(1, 0), platform::RGB(55, 55, 55));
}

// The counts are gathered in groups of pixels with a tail: every accepted
// format at widths around the group size must count each pixel once, palette
// images by the colour their index stands for.
TEST(Tone, HistogramCountsEveryPixelOfEveryFormat) {
    std::mt19937 rng(77);
    for (TzalImageFormat f : {IF_GREY4, IF_PAL4, IF_GREY8, IF_PAL8, IF_RGB24, IF_RGBA32})
        for (int w : {1, 3, 4, 5, 9, 16, 17, 40}) {
            auto img = Make(w, 3, f);
            for (int y = 0; y < 3; ++y)
                for (int x = 0; x < (w * img->BitCount() + 7) / 8; ++x) img->ScanLine(y)[x] = uint8_t(rng());
            ExpectEveryPixelCounted(*img, "format " + std::to_string(int(f)) + " width " + std::to_string(w));
        }
}

// Large counts: a picture of one colour with more than 2^20 pixels, in
// rows as long as 262144 pixels and as short as one, must count every
// pixel; so must one of two colours in turn, whose groups of pixels are
// never all alike and so are counted pixel by pixel.
TEST(Tone, HistogramCountsLargePictures) {
    struct Case {
        TzalImageFormat format;
        int w, h;
    } cases[] = {{IF_RGB24, 1100, 1000}, {IF_RGB24, 262144, 5}, {IF_RGBA32, 700, 1600}, {IF_GREY8, 1100000, 1},
                 {IF_PAL4, 1048577, 2}};
    for (bool twoColours : {false, true})
        for (const Case& c : cases) {
            // Four-bit pictures are counted a pixel at a time in any case.
            if (twoColours && c.format == IF_PAL4) continue;
            auto img = Make(c.w, c.h, c.format);
            const uint32_t bytes = img->BitmapInfo()->bmiHeader.biSizeImage;
            const uint32_t step = uint32_t(img->BitCount() / 8);
            for (uint32_t i = 0; i < bytes; ++i) {
                if (c.format == IF_PAL4) img->Bits()[i] = 0x55;
                else img->Bits()[i] = uint8_t(40 + i % step + (twoColours && (i / step) % 2 ? 10 : 0));
            }
            TzalImageColor color;
            color.SetSourceImage(0, img.get());
            color.SetResultImage(img.get());
            color.ComputeHistogram();
            const uint32_t all = uint32_t(c.w) * uint32_t(c.h);
            for (int x = 0; x < (twoColours ? 2 : 1); ++x) {
                const auto colour = img->Pixel(x, 0);
                const uint32_t expected = twoColours ? all / 2 : all;
                const std::string where = std::to_string(int(c.format)) + (twoColours ? " two colours" : "");
                EXPECT_EQ(color.RedHistogram()[platform::GetRValue(colour)], expected) << where;
                EXPECT_EQ(color.GreenHistogram()[platform::GetGValue(colour)], expected) << where;
                EXPECT_EQ(color.BlueHistogram()[platform::GetBValue(colour)], expected) << where;
            }
        }
}

// Large 8-bit pictures, and grainy ones from an eighth of the size on, are
// counted in pairs of neighbours, and groups that repeat every four pixels
// at once: rows of noise, flat stretches and patterns of two to five
// pixels, cut at any place, must count every pixel. The smaller picture is
// mostly noise, so that it is grainy.
TEST(Tone, LargeEightBitPicturesCountEveryPixel) {
    std::mt19937 rng(5);
    struct Case {
        int w, h;            // odd widths: just over 2^20 and 2^17 pixels
        unsigned patterned;  // one stretch in this many is a pattern
    } cases[] = {{1031, 1021, 1}, {523, 257, 8}};
    for (const Case& c : cases)
        for (TzalImageFormat f : {IF_GREY8, IF_PAL8}) {
            auto img = ToneImage(c.w, c.h, f, 3);
            for (int y = 0; y < c.h; ++y) {
                uint8_t* row = img->ScanLine(y);
                for (int x = 0; x < c.w;) {
                    const int length = 1 + int(rng() % 60);
                    const bool pattern = c.patterned == 1 || rng() % c.patterned == 0;
                    const int period = pattern ? int(rng() % 6) : 0;
                    uint8_t values[5];
                    for (uint8_t& v : values) v = uint8_t(rng());
                    for (int k = 0; k < length && x < c.w; ++k, ++x)
                        row[x] = period ? values[k % period] : uint8_t(rng());
                }
            }
            ExpectEveryPixelCounted(*img, "format " + std::to_string(int(f)) + " width " + std::to_string(c.w));
        }
}

// A grey table's indices go to the three channels as they are; a table
// that is grey but for one entry, or for one channel of one entry, counts
// by its colours, and the fourth byte of an entry is not looked at.
TEST(Tone, EightBitTablesNearlyGreyCountByTheirColours) {
    struct Case {
        const char* name;
        int entry;
        uint8_t red, green, blue, flags;
    } cases[] = {{"grey", 0, 0, 0, 0, 0},          {"last entry's green", 255, 255, 7, 255, 0},
                 {"first entry red", 0, 9, 0, 0, 0}, {"a middle entry", 130, 131, 131, 131, 0},
                 {"flags set", 77, 77, 77, 77, 1}};
    for (const Case& c : cases) {
        auto img = ToneImage(123, 45, IF_PAL8, 17);
        platform::LOGPALETTE pal;
        pal.palNumEntries = 256;
        for (int i = 0; i < 256; ++i) pal.palPalEntry[i] = platform::PALETTEENTRY{uint8_t(i), uint8_t(i), uint8_t(i), 0};
        pal.palPalEntry[c.entry] = platform::PALETTEENTRY{c.red, c.green, c.blue, c.flags};
        img->SetPaletteEntries(&pal);
        ExpectEveryPixelCounted(*img, c.name);
    }
}

// A grainy colour picture is counted the way chosen for grainy pictures on
// this processor, and in full.
TEST(Tone, GrainyColourPicturesCountEveryPixel) {
    for (TzalImageFormat f : {IF_RGB24, IF_RGBA32}) {
        auto img = ToneImage(401, 263, f, 21);  // noise over 10^5 pixels
        EXPECT_FALSE(processing::HistogramRepeating(*img));
        ExpectEveryPixelCounted(*img, "format " + std::to_string(int(f)));
    }
}

// Whether a picture repeats itself decides between copies and fewer
// tables: noise does not, the same noise with every pixel twice does, and
// one equal neighbour in eight samples is still grainy.
TEST(Tone, RepeatingPicturesAreToldFromGrainyOnes) {
    for (TzalImageFormat f : {IF_GREY8, IF_RGB24, IF_RGBA32}) {
        auto noise = ToneImage(333, 40, f, 8);
        auto doubled = ToneImage(333, 40, f, 8);
        auto eighth = ToneImage(333, 40, f, 8);
        const int step = noise->BitCount() / 8;
        for (int y = 0; y < 40; ++y)
            for (int x = 1; x < 333; ++x) {
                if (x % 2 == 1) std::copy_n(doubled->ScanLine(y) + (x - 1) * step, step, doubled->ScanLine(y) + x * step);
                if (x % 8 == 1) std::copy_n(eighth->ScanLine(y) + (x - 1) * step, step, eighth->ScanLine(y) + x * step);
            }
        const std::string where = "format " + std::to_string(int(f));
        EXPECT_FALSE(processing::HistogramRepeating(*noise)) << where;
        EXPECT_TRUE(processing::HistogramRepeating(*doubled)) << where;
        EXPECT_FALSE(processing::HistogramRepeating(*eighth)) << where;
    }
}

namespace {

// An 8-bit picture of tone plus Gaussian noise: every pixel of row y at x
// is tone(x, y) plus noise of the given spread, clamped to a byte.
template <typename Tone>
std::unique_ptr<TzalImage> NoisyGrey(int w, int h, double spread, unsigned seed, Tone tone) {
    auto img = Make(w, h, IF_GREY8);
    std::mt19937 rng(seed);
    std::normal_distribution<double> noise(0.0, spread);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            img->ScanLine(y)[x] = uint8_t(std::clamp(tone(x, y) + noise(rng), 0.0, 255.0));
    return img;
}

}  // namespace

// Whether an 8-bit picture's pairs of neighbours scatter over the pair
// table decides between pairs and copies of a table on some cores: wide
// noise scatters them; narrow noise keeps them to a few lines; a picture
// whose values cover every byte but whose neighbours follow a smooth tone
// keeps each stretch to a few lines; wide noise over a tone that changes
// from row to row scatters them, but a stretch keeps to its row's tone
// more than noise would; other depths never count pairs.
TEST(Tone, ScatteredPairsAreToldFromNarrowNoiseAndSmoothTones) {
    auto flatTone = [](int, int) { return 128.0; };
    auto ramp = [](int x, int y) { return double((x + 3 * y) % 1024) / 4.0; };
    auto rowTones = [](int, int y) { return 128.0 + 40.0 * std::sin(double(y)); };
    struct Case {
        const char* name;
        std::unique_ptr<TzalImage> img;
        bool scattered, asNoise;
    } cases[] = {{"wide noise", NoisyGrey(640, 480, 25.0, 1, flatTone), true, true},
                 {"noise of a few values", NoisyGrey(640, 480, 4.0, 2, flatTone), false, false},
                 {"smooth tone with grain", NoisyGrey(640, 480, 3.0, 3, ramp), false, false},
                 {"narrow wide noise", NoisyGrey(40, 4000, 25.0, 4, flatTone), true, true},
                 {"wide noise over row tones", NoisyGrey(640, 480, 25.0, 7, rowTones), true, false},
                 {"colour noise", ToneImage(640, 480, IF_RGB24, 5), false, false}};
    for (const Case& c : cases) {
        EXPECT_EQ(processing::HistogramPairsScattered(*c.img), c.scattered) << c.name;
        EXPECT_EQ(processing::HistogramPairsScattered(*c.img, true), c.asNoise) << c.name;
    }

    // The way follows for grainy pictures of 1/8 to 4 MP: copies for
    // scattered pairs where the processor has no AVX-512, pairs otherwise;
    // other pictures never ask.
    using processing::HistogramWay;
    for (int64_t pixels : {int64_t(1) << 18, int64_t(1) << 20, int64_t(1) << 22})
        for (bool avx512 : {false, true})
            for (bool scattered : {false, true}) {
                processing::HistogramPicture picture{8, pixels, false, avx512, scattered};
                EXPECT_EQ(processing::PairScatterDecides(picture), !avx512);
                const HistogramWay want = scattered && !avx512 ? HistogramWay::EightTablesWide : HistogramWay::Pairs;
                EXPECT_EQ(processing::WayForPicture(picture), want) << pixels << " " << avx512 << " " << scattered;
            }
    // A repeating picture of a megapixel and more keeps to pairs, which
    // count its repeated groups at once.
    EXPECT_EQ(processing::WayForPicture({8, 1 << 21, true, false, true}), HistogramWay::Pairs);
    for (processing::HistogramPicture other : {processing::HistogramPicture{8, 1 << 16, false, false},
                                               processing::HistogramPicture{8, 1 << 18, true, false},
                                               processing::HistogramPicture{8, (1 << 22) + 1, false, false},
                                               processing::HistogramPicture{24, 1 << 18, false, false}})
        EXPECT_FALSE(processing::PairScatterDecides(other)) << other.bitCount << " " << other.pixels;
    ExpectEveryPixelCounted(*cases[0].img, "wide noise");
}

namespace {

// Whether pairs scatter, told the plain way from the same sample: the
// distinct lines of 64 bytes the pairs fall on, and for every two pairs
// whether they share a line, in the whole sample and within a stretch.
bool PlainPairsScattered(const TzalImage& img, bool asNoise) {
    const int stretch = std::min(128, img.Width() / 2);
    const int rows = std::min({img.Height(), (2048 + stretch - 1) / stretch, 255});
    const int every = img.Height() / rows, first = 2 * ((img.Width() / 2 - stretch) / 2);
    std::vector<std::vector<int>> lines(static_cast<size_t>(rows));
    for (int r = 0; r < rows; ++r)
        for (int i = 0; i < stretch; ++i) {
            const uint8_t* p = img.ScanLine(every / 2 + r * every) + first + 2 * i;
            lines[size_t(r)].push_back((p[0] | p[1] << 8) >> 4);
        }
    std::vector<uint64_t> all(4096);
    uint64_t sameAll = 0, sameStretch = 0, distinct = 0;
    for (const std::vector<int>& one : lines) {
        std::vector<uint64_t> here(4096);
        for (int line : one) {
            distinct += all[size_t(line)] == 0;
            sameAll += all[size_t(line)]++;
            sameStretch += here[size_t(line)]++;
        }
    }
    const uint64_t pairs = uint64_t(rows) * uint64_t(stretch);
    const uint64_t pairsAll = pairs * (pairs - 1) / 2, pairsStretch = uint64_t(rows) * uint64_t(stretch) * (stretch - 1) / 2;
    const uint64_t quarters = asNoise ? 5 : 8;
    return distinct * 2048 >= 176 * pairs && 4 * sameStretch * pairsAll <= quarters * sameAll * pairsStretch;
}

}  // namespace

// The sample that tells scattered pairs keeps its counts packed and stops
// counting lines once there are enough: it must answer as the plain count
// does, on noise of every spread from a few values to the whole byte (the
// answer turns within the range), over tones flat and steep, at widths
// that leave stretches short or not a multiple of eight and heights that
// give fewer rows than stretches or more than are read.
TEST(Tone, ScatteredPairsSampleAnswersAsThePlainCount) {
    auto flatTone = [](int, int) { return 120.0; };
    auto steep = [](int x, int y) { return double((7 * x + y) % 256); };
    int scattered = 0, cases = 0;
    for (int w : {2, 9, 101, 400, 1000})
        for (int h : {1, 7, 330, 2500})
            for (double spread : {2.0, 6.0, 9.0, 12.0, 16.0, 40.0}) {
                if (int64_t(w) * h > 400000) continue;
                for (bool flat : {true, false}) {
                    auto img = flat ? NoisyGrey(w, h, spread, unsigned(w + h), flatTone)
                                    : NoisyGrey(w, h, spread, unsigned(w * h), steep);
                    for (bool asNoise : {false, true}) {
                        const bool want = PlainPairsScattered(*img, asNoise);
                        scattered += want;
                        ++cases;
                        EXPECT_EQ(processing::HistogramPairsScattered(*img, asNoise), want)
                            << w << "x" << h << " spread " << spread << (flat ? " flat" : " steep") << " " << asNoise;
                    }
                }
            }
    // Both answers must come up for the comparison to mean something.
    EXPECT_GT(scattered, 0);
    EXPECT_LT(scattered, cases);
}

// Whether a picture repeats itself costs rows of it to know, and is asked
// only where the way hangs on it: never on 8-bit pictures over 4 MP, nor on the cores without AVX-512 for colour or for 8-bit
// pictures under 1/8 MP, which those cores count one way whatever they hold.
TEST(Tone, RepeatingIsAskedOnlyWhereItDecides) {
    struct Case {
        int bits;
        int64_t pixels;
        bool avx512, decides;
    } cases[] = {{8, 1 << 16, false, false}, {8, 1 << 16, true, true},  {8, 1 << 18, false, true},
                 {8, 1 << 18, true, true},   {8, 1 << 22, false, true},  {8, 1 << 22, true, false},
                 {8, 1 << 23, false, false},
                 {24, 1 << 16, false, false}, {32, 1 << 22, false, false}, {24, 1 << 16, true, true}};
    for (const Case& c : cases) {
        const processing::HistogramPicture picture{c.bits, c.pixels, false, c.avx512};
        EXPECT_EQ(processing::RepeatingDecides(picture), c.decides) << c.bits << " " << c.pixels << " " << c.avx512;
    }
}

// VELTRANE_HISTOGRAM names a way as the benchmark prints it; any other text
// leaves the choice to the picture.
TEST(Tone, HistogramWaysAreFoundByTheirNames) {
    using processing::HistogramWay;
    for (HistogramWay way : {HistogramWay::OneTable, HistogramWay::TwoTables, HistogramWay::FourTables,
                             HistogramWay::FourTablesWide, HistogramWay::EightTablesWide, HistogramWay::Pairs})
        EXPECT_EQ(processing::HistogramWayNamed(processing::HistogramWayName(way)), way);
    for (const char* other : {static_cast<const char*>(nullptr), "", "best", "4TAB", "4tab-wide ", "tab"})
        EXPECT_EQ(processing::HistogramWayNamed(other), HistogramWay::Best) << (other ? other : "null");
}

// Every way of counting (the one ComputeHistogram takes depends on the
// processor) must give the counts of a plain count: pictures of noise,
// of flat stretches that groups count at once, and of both cut at any
// place, at widths around the groups of eight and sixteen pixels, in each
// format that counts bytes.
TEST(Tone, EveryWayOfCountingGivesTheSameCounts) {
    using processing::HistogramWay;
    const HistogramWay ways[] = {HistogramWay::Best,           HistogramWay::OneTable,
                                 HistogramWay::TwoTables,      HistogramWay::FourTables,     HistogramWay::FourTablesWide,
                                 HistogramWay::EightTablesWide, HistogramWay::Pairs};
    std::mt19937 rng(11);
    for (TzalImageFormat f : {IF_GREY8, IF_PAL8, IF_RGB24, IF_RGBA32})
        for (int w : {1, 7, 8, 9, 15, 16, 17, 33, 100})
            for (int flatPercent : {0, 60, 100}) {
                auto img = ToneImage(w, 5, f, unsigned(w));
                const int step = img->BitCount() / 8;
                for (int y = 0; y < 5; ++y)
                    for (int x = 1; x < w; ++x)
                        if (int(rng() % 100) < flatPercent)
                            std::copy_n(img->ScanLine(y) + (x - 1) * step, step, img->ScanLine(y) + x * step);
                uint32_t want[3][256] = {};
                for (int y = 0; y < 5; ++y)
                    for (int x = 0; x < w; ++x) {
                        const auto c = img->Pixel(x, y);
                        ++want[0][platform::GetRValue(c)];
                        ++want[1][platform::GetGValue(c)];
                        ++want[2][platform::GetBValue(c)];
                    }
                for (HistogramWay way : ways) {
                    uint32_t got[3][256] = {};
                    processing::CountChannels(*img, got[0], got[1], got[2], way);
                    ASSERT_TRUE(std::equal(&got[0][0], &got[0][0] + 3 * 256, &want[0][0]))
                        << "format " << int(f) << " width " << w << " flat " << flatPercent << " way " << int(way);
                }
            }
}

// The lookup table has a SIMD path for one table over 8-bit and 24-bit
// rows; with three tables 24-bit pixels go their own way. Every path must
// give the table's bytes, at widths around the 32-byte steps, into a
// result and in place, and leave the row padding alone.
TEST(Tone, LookupTablePathsGiveTheTablesBytes) {
    std::mt19937 rng(4);
    uint8_t tables[3][256];
    for (auto& t : tables)
        for (uint8_t& v : t) v = uint8_t(rng());
    for (TzalImageFormat f : {IF_GREY8, IF_RGB24})
        for (int w : {1, 5, 10, 11, 31, 32, 33, 43, 64, 100})
            for (bool oneTable : {true, false})
                for (bool inPlace : {false, true})
                    for (bool simd : {false, true}) {
                        if (f == IF_GREY8 && !oneTable) continue;
                        const std::string where = "format " + std::to_string(int(f)) + " width " + std::to_string(w) +
                                                  (oneTable ? " one table" : " three") + (inPlace ? " in place" : "") +
                                                  (simd ? " simd" : " plain");
                        auto img = ToneImage(w, 3, f, unsigned(w + 7));
                        auto original = ToneImage(w, 3, f, unsigned(w + 7));
                        auto out = Make(w, 3, f);
                        std::fill_n(out->Bits(), out->BitmapInfo()->bmiHeader.biSizeImage, uint8_t(0xA5));
                        TzalImageColor color;
                        color.SetHasMMX(simd);
                        color.SetSourceImage(0, img.get());
                        color.SetResultImage(inPlace ? img.get() : out.get());
                        const uint8_t* blue = tables[0];
                        const uint8_t* green = oneTable ? blue : tables[1];
                        const uint8_t* red = oneTable ? blue : tables[2];
                        color.ApplyLUT(red, green, blue);
                        TzalImage& result = inPlace ? *img : *out;
                        const int step = f == IF_GREY8 ? 1 : 3;
                        for (int y = 0; y < 3; ++y) {
                            const uint8_t* in = original->ScanLine(y);
                            const uint8_t* row = result.ScanLine(y);
                            for (int i = 0; i < w * step; ++i) {
                                const uint8_t* t = step == 1 ? red : i % 3 == 0 ? blue : i % 3 == 1 ? green : red;
                                ASSERT_EQ(row[i], t[in[i]]) << where << " row " << y << " byte " << i;
                            }
                            const int padded = (w * step + 3) / 4 * 4;
                            for (int i = w * step; i < padded; ++i)
                                ASSERT_EQ(row[i], inPlace ? in[i] : 0xA5) << where << " padding " << i;
                        }
                    }
}

TEST(Tone, HistogramAndDepthErrors) {
    auto bw = Make(3, 3, IF_BW);
    TzalImageColor color;
    color.SetSourceImage(0, bw.get());
    color.SetResultImage(bw.get());
    color.ComputeHistogram();
    EXPECT_EQ(color.Error(), EC_COLORDEPTH);
    for (int i = 0; i < 256; ++i) ASSERT_EQ(color.RedHistogram()[i], 0u);

    auto img = Rgb24(2, 1, {10, 20, 30, 10, 50, 60});
    TzalImageColor h;
    h.SetSourceImage(0, img.get());
    h.SetResultImage(img.get());
    h.ComputeHistogram();
    EXPECT_EQ(h.RedHistogram()[10], 2u);
    EXPECT_EQ(h.GreenHistogram()[50], 1u);
    EXPECT_EQ(h.IntensityHistogram()[10], 0u);  // (2 + 0 + 0) div 3
}

TEST(Tone, MismatchedResultsAreLeftAlone) {
    auto img = Grey8(3, 1, {1, 2, 3});
    auto other = Make(2, 1, IF_GREY8);
    TzalImageColor color;
    color.SetSourceImage(0, img.get());
    color.SetResultImage(other.get());
    const uint8_t t[256] = {};
    color.ApplyLUT(t, t, t);
    color.Invert();
    EXPECT_EQ(other->ScanLine(0)[0], 0);
    EXPECT_EQ(other->ScanLine(0)[1], 0);
}

TEST(Tone, EqualizeLuminanceKeepsSlotsAndLayout) {
    auto img = ToneImage(5, 5, IF_RGBA32, 21);
    auto s1 = Make(1, 1, IF_GREY8), s2 = Make(1, 1, IF_GREY8);
    TzalImageColor color;
    color.SetSourceImage(0, img.get());
    color.SetSourceImage(1, s1.get());
    color.SetSourceImage(2, s2.get());
    color.SetResultImage(img.get());
    const uint8_t alpha = img->ScanLine(2)[7];
    color.EqualizeLuminance();
    EXPECT_EQ(color.SourceImage(1), s1.get());
    EXPECT_EQ(color.SourceImage(2), s2.get());
    EXPECT_EQ(img->BitCount(), 32);
    EXPECT_EQ(img->ScanLine(2)[7], alpha) << "32-bit pixels written as 32-bit";
}
