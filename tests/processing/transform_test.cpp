// The transform component: whole-pixel moves against netpbm's pamflip,
// every interpolation against a double-precision evaluation of its formula,
// the SIMD path against the plain one, and the faults of reused results,
// wide resizes, negative scales and oversized boxes.
#include "imaging/processing/image_transform.h"
#include "imaging/processing/kernel_buffer.h"
#include "platform/dib_section.h"
#include "processing/processing_test_util.h"
#include "common/test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <numbers>
#include <sstream>
#include <string>
#include <vector>

using namespace proctest;

namespace {

// ---------------------------------------------------------------- images

std::unique_ptr<TzalImage> Grey(int w, int h) {
    // Gives a grey image a grey table, so that two grey images built here compare equal in
    // SamePixels, which also compares colour tables for depths of 8 bits or less.
    auto img = MakeImage(w, h, IF_GREY8);
    img->CreateGreyPalette();
    return img;
}

// Random bytes in every pixel (any depth, padding left alone).
std::unique_ptr<TzalImage> Noise(int w, int h, TzalImageFormat format, unsigned seed) {
    // Grey sources go through Grey so their table is the grey one. Other formats keep whatever
    // table MakeImage gives them.
    auto img = format == IF_GREY8 ? Grey(w, h) : MakeImage(w, h, format);
    std::mt19937 rng(seed);
    // Only the bytes that hold pixels are counted: (w × bits + 7) / 8. At 1 bit and width 13 that
    // is 2 bytes, so the three spare low bits of the second byte get random values too. Bytes past
    // that, up to the row's stored length, are not written.
    const size_t bytes = (size_t(w) * size_t(img->BitCount()) + 7) / 8;
    for (int y = 0; y < h; ++y)
        for (size_t i = 0; i < bytes; ++i) img->ScanLine(y)[i] = uint8_t(rng());
    return img;
}

// Smooth content, so that sampling a little off a position changes little.
std::unique_ptr<TzalImage> Smooth(int w, int h, TzalImageFormat format) {
    // A product of a sine across x and a cosine down y, with a different phase for each byte of
    // the pixel. Values stay within 128 ± 100 (28 to 228), so no interpolation of them is clamped
    // at 0 or 255.
    auto img = format == IF_GREY8 ? Grey(w, h) : MakeImage(w, h, format);
    const int bpp = img->BitCount() / 8;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < bpp; ++c)
                img->ScanLine(y)[x * bpp + c] =
                    uint8_t(128 + 100 * std::sin(0.21 * x + 0.9 * c) * std::cos(0.17 * y - 0.5 * c));
    return img;
}

// Table entry i is (i, 255 − i, 37i mod 256), so every index has its own red value. The seed
// changes only the pixels, which means any two Palette8 images have identical tables.
std::unique_ptr<TzalImage> Palette8(int w, int h, unsigned seed) {
    auto img = MakeImage(w, h, IF_PAL8);
    std::vector<Rgb> table(256);
    for (int i = 0; i < 256; ++i) table[i] = {i, 255 - i, (i * 37) & 255};
    SetTable(*img, table);
    std::mt19937 rng(seed);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) img->ScanLine(y)[x] = uint8_t(rng());
    return img;
}

// The byte of channel ch at x, in stored order: for 24 and 32 bits, channel 0 is blue (see
// ColorAt). It is meant only for whole-byte pixel formats.
int SampleAt(const TzalImage& img, int x, int y, int ch) { return img.ScanLine(y)[x * (img.BitCount() / 8) + ch]; }

// ------------------------------------------------ netpbm files, written here

// PAM for whole-byte pixels (the bytes as stored), PBM for 1 bit.
void WriteNetpbm(const TzalImage& img, const std::string& path) {
    // The bytes go out exactly as stored, so an RGB24 pixel is written as B, G, R under the tuple
    // type RGB. That causes no harm because pamflip moves whole tuples and never reads their
    // values.
    std::ofstream out(path, std::ios::binary);
    const int w = img.Width(), h = img.Height();
    if (img.BitCount() == 1) {
        // PBM raw packs 8 pixels per byte with the first pixel in the top bit, padded to a whole
        // byte per row. That is the layout PutValue writes for 1-bit rows, so rows can be written
        // without conversion.
        out << "P4\n" << w << " " << h << "\n";
    } else {
        const int depth = img.BitCount() / 8;
        out << "P7\nWIDTH " << w << "\nHEIGHT " << h << "\nDEPTH " << depth << "\nMAXVAL 255\nTUPLTYPE "
            << (depth == 1 ? "GRAYSCALE" : depth == 3 ? "RGB" : "RGB_ALPHA") << "\nENDHDR\n";
    }
    // Per-row padding bytes are left out: PAM and PBM rows carry no padding.
    const size_t bytes = (size_t(w) * size_t(img.BitCount()) + 7) / 8;
    for (int y = 0; y < h; ++y) out.write(reinterpret_cast<const char*>(img.ScanLine(y)), std::streamsize(bytes));
}

// Reads what WriteNetpbm writes (and what pamflip gives back for it) into
// an image of the given format.
std::unique_ptr<TzalImage> ReadNetpbm(const std::string& path, TzalImageFormat format) {
    std::ifstream in(path, std::ios::binary);
    std::string magic;
    in >> magic;
    int w = 0, h = 0;
    // P4 has only width and height. P7 is a list of key/value lines up to ENDHDR.
    if (magic == "P4") {
        in >> w >> h;
    } else {
        std::string key;
        while (in >> key && key != "ENDHDR") {
            if (key == "WIDTH") in >> w;
            else if (key == "HEIGHT") in >> h;
            else std::getline(in, key);
        }
    }
    // The extraction stops just before the newline after the height (P4) or after ENDHDR (P7).
    // That one byte must be consumed, or it would be taken as the first pixel byte.
    in.get();  // the single white-space byte before the data
    // A missing or malformed header leaves w or h at zero, and the caller's ASSERT_TRUE then stops
    // the test.
    if (w <= 0 || h <= 0) return nullptr;
    auto img = format == IF_GREY8 ? Grey(w, h) : MakeImage(w, h, format);
    const size_t bytes = (size_t(w) * size_t(img->BitCount()) + 7) / 8;
    // Each row fills only its pixel bytes, leaving the image's row padding as MakeImage left it.
    for (int y = 0; y < h; ++y) in.read(reinterpret_cast<char*>(img->ScanLine(y)), std::streamsize(bytes));
    // A short file sets the stream's fail state, and nullptr is returned instead of a partly read
    // image.
    return in ? std::move(img) : nullptr;
}

// The bits a 1-bit row shows: padding past the width does not count.
bool SameBits(const TzalImage& a, const TzalImage& b) {
    // Colour tables are not compared.
    if (a.Width() != b.Width() || a.Height() != b.Height()) return false;
    for (int y = 0; y < a.Height(); ++y)
        for (int x = 0; x < a.Width(); ++x)
            if (RawValue(a, x, y) != RawValue(b, x, y)) return false;
    return true;
}

enum class Move { Flip, Mirror, Clockwise, CounterClockwise };

TzalImage* ApplyMove(TzalImageTransform& t, Move move) {
    switch (move) {
    case Move::Flip: return t.Flip();
    case Move::Mirror: return t.Mirror();
    case Move::Clockwise: return t.Rotate90(true);
    case Move::CounterClockwise: return t.Rotate90(false);
    }
    // Reached only for a value outside the four enumerators.
    return nullptr;
}

}  // namespace

// ------------------------------------------------------- whole-pixel moves

TEST(ImageTransform, MovesEqualPamflip) {
    // This test runs the external pamflip program.
    REQUIRE_TOOL("pamflip");
    testsupport::TempDir dir;
    struct Case {
        Move move;
        const char* option;
    } moves[] = {{Move::Flip, "-tb"}, {Move::Mirror, "-lr"}, {Move::Clockwise, "-r270"},
                 {Move::CounterClockwise, "-r90"}};
    struct Shape {
        TzalImageFormat format;
        int w, h;
    } shapes[] = {{IF_GREY8, 13, 7}, {IF_RGB24, 17, 5}, {IF_RGBA32, 6, 11}, {IF_BW, 13, 7}};
    // A different seed for each shape gives each one its own content.
    int seed = 1;
    for (const Shape& s : shapes) {
        auto src = Noise(s.w, s.h, s.format, unsigned(seed++));
        // The same two file names are reused and overwritten for every shape and move.
        const std::string in = dir.file("in.pam"), out = dir.file("out.pam");
        WriteNetpbm(*src, in);
        for (const Case& c : moves) {
            // A non-zero exit status from the shell command ends the test.
            ASSERT_EQ(testsupport::Run("pamflip " + std::string(c.option) + " " + in + " > " + out), 0);
            auto expected = ReadNetpbm(out, s.format);
            ASSERT_TRUE(expected);
            // Both settings must give exactly what pamflip gives. SetHasMMX(false) forces the
            // plain path.
            for (bool simd : {true, false}) {
                TzalImageTransform t;
                t.SetHasMMX(simd);
                t.SetSourceImage(0, src.get());
                // No result image was given, so the transform makes one and the caller becomes its
                // owner.
                std::unique_ptr<TzalImage> got(ApplyMove(t, c.move));
                ASSERT_TRUE(got) << c.option;
                EXPECT_EQ(t.Error(), EC_OK);
                EXPECT_TRUE(SameBits(*got, *expected)) << c.option << " bits " << src->BitCount() << " simd " << simd;
            }
        }
    }
}

TEST(ImageTransform, OneBitMirrorEqualsPamflipAtEveryWidth) {
    REQUIRE_TOOL("pamflip");
    testsupport::TempDir dir;
    // Widths 1 and 7 fit in one byte, 8 fills it exactly, and 13 and 33 span several bytes with 3
    // and 7 spare bits.
    for (int w : {1, 7, 8, 13, 33}) {
        auto src = Noise(w, 3, IF_BW, unsigned(w));
        // Set padding bits must not come through.
        for (int y = 0; y < 3; ++y) src->ScanLine(y)[(w - 1) / 8] |= uint8_t(0xFF >> (1 + (w - 1) % 8));
        WriteNetpbm(*src, dir.file("in.pbm"));
        ASSERT_EQ(testsupport::Run("pamflip -lr " + dir.file("in.pbm") + " > " + dir.file("out.pbm")), 0);
        auto expected = ReadNetpbm(dir.file("out.pbm"), IF_BW);
        ASSERT_TRUE(expected);
        TzalImageTransform t;
        t.SetSourceImage(0, src.get());
        std::unique_ptr<TzalImage> got(t.Mirror());
        ASSERT_TRUE(got);
        EXPECT_TRUE(SameBits(*got, *expected)) << "width " << w;
        // A direct check that does not depend on pamflip: the mirror's last pixel is the source's
        // first.
        EXPECT_EQ(RawValue(*got, w - 1, 0), RawValue(*src, 0, 0));
        // The number of spare bits: for w = 13, (8 − 5) % 8 = 3, mask 0b111. For w = 8 it is 0 and
        // nothing is checked.
        const int unused = (8 - w % 8) % 8;
        EXPECT_EQ(got->ScanLine(0)[(w - 1) / 8] & ((1 << unused) - 1), 0) << "padding bits stay clear";
    }
}

TEST(ImageTransform, MovesOfFourAndSixteenBitPixels) {
    // pamflip is not used here. 4-bit indices and 16-bit words are checked against the index maps
    // directly, as raw values with no table.
    for (TzalImageFormat f : {IF_PAL4, IF_RGB16}) {
        auto src = Noise(9, 5, f, 3);
        TzalImageTransform t;
        t.SetSourceImage(0, src.get());
        std::unique_ptr<TzalImage> mirrored(t.Mirror());
        // The slot still holds the mirrored image, now owned by the test. It must be emptied so
        // the turn makes a new 5 × 9 image instead of writing into that one.
        t.SetResultImage(nullptr);
        std::unique_ptr<TzalImage> turned(t.Rotate90(true));
        ASSERT_TRUE(mirrored && turned);
        for (int y = 0; y < 5; ++y)
            for (int x = 0; x < 9; ++x) {
                // Mirroring a 9-wide image sends x to 8 − x.
                EXPECT_EQ(RawValue(*mirrored, 8 - x, y), RawValue(*src, x, y));
                // A clockwise quarter turn of a 5-high image sends (x, y) to (4 − y, x). The
                // result is 5 wide and 9 high.
                EXPECT_EQ(RawValue(*turned, 4 - y, x), RawValue(*src, x, y));
            }
    }
}

TEST(ImageTransform, ReusedAndInPlaceResults) {
    // A 1-bit quarter turn into a result holding set bits writes the clear
    // ones too.
    auto src = Noise(10, 10, IF_BW, 5);
    TzalImageTransform t;
    t.SetSourceImage(0, src.get());
    // A reference turn into a new image; the slot is then pointed at a result the test owns.
    std::unique_ptr<TzalImage> fresh(t.Rotate90(true));
    auto reused = MakeImage(10, 10, IF_BW);
    // Every bit is set first, so any bit the turn fails to clear would show up against the fresh
    // result.
    reused->FillAll(0xFF);
    t.SetResultImage(reused.get());
    ASSERT_EQ(t.Rotate90(true), reused.get());
    EXPECT_TRUE(SameBits(*reused, *fresh));

    // A square image turned into itself equals the turn into a new image.
    auto rgb = Noise(8, 8, IF_RGB24, 6);
    auto copy = MakeImage(8, 8, IF_RGB24);
    // Assign gives copy the content of rgb. Copy then serves as both source and result.
    copy->Assign(rgb.get());
    t.SetSourceImage(0, copy.get());
    // The slot still holds reused, so it must be emptied for turned to be a new image.
    t.SetResultImage(nullptr);
    std::unique_ptr<TzalImage> turned(t.Rotate90(false));
    // Source and result are the same 8 × 8 image, so every pixel must be read before it is
    // overwritten.
    t.SetResultImage(copy.get());
    ASSERT_EQ(t.Rotate90(false), copy.get());
    EXPECT_TRUE(SamePixels(*copy, *turned));

    // Flip and Mirror work in place; a result of another size is let go and
    // a new one made.
    t.SetSourceImage(0, copy.get());
    t.SetResultImage(copy.get());
    // Two flips and two mirrors cancel, so copy must come back unchanged and still equal turned.
    t.Flip();
    t.Mirror();
    t.Flip();
    t.Mirror();
    EXPECT_TRUE(SamePixels(*copy, *turned));
    auto wrong = MakeImage(3, 3, IF_RGB24);
    // A 3 × 3 result cannot hold an 8 × 8 flip. Wrong is still owned by the test's unique_ptr, and
    // the new image by made.
    t.SetResultImage(wrong.get());
    std::unique_ptr<TzalImage> made(t.Flip());
    ASSERT_TRUE(made);
    EXPECT_NE(made.get(), wrong.get());
    EXPECT_EQ(made->Width(), 8);
}

TEST(ImageTransform, QuarterTurnOfThreeByTwo) {
    auto src = Grey(3, 2);
    // Row 0 holds 10, 20, 30 and row 1 holds 40, 50, 60.
    for (int i = 0; i < 6; ++i) src->ScanLine(i / 3)[i % 3] = uint8_t(10 * (i + 1));
    TzalImageTransform t;
    t.SetSourceImage(0, src.get());
    std::unique_ptr<TzalImage> cw(t.Rotate(true, 90));
    ASSERT_TRUE(cw);
    EXPECT_EQ(cw->Width(), 2);
    EXPECT_EQ(cw->Height(), 3);
    // Clockwise, the 2-row, 3-column source becomes 2 wide and 3 high, and the source's
    // bottom-left 40 moves to the top-left.
    EXPECT_EQ(cw->ScanLine(0)[0], 40) << "bottom-left becomes top-left";
    // The same turn through the affine path with any interpolation.
    for (uint8_t ip = 1; ip <= 4; ++ip) {
        // Each run must make its own image; cw keeps the first.
        t.SetResultImage(nullptr);
        t.SetInterpolation(ip);
        std::unique_ptr<TzalImage> viaAffine(t.Rotate(true, 90));
        ASSERT_TRUE(viaAffine);
        // A quarter turn lands each sample on a whole source position, where every formula gives
        // back a single tap (Interp1 at fraction 0), so all interpolations must match exactly.
        EXPECT_TRUE(SamePixels(*viaAffine, *cw)) << int(ip);
    }
}

TEST(ImageTransform, HalfTurnEqualsFlipAndMirror) {
    // 9 × 6 puts the centre on a pixel across and between pixels down; 10 × 7 does the opposite.
    for (auto [w, h] : {std::pair{9, 6}, std::pair{10, 7}})
        for (TzalImageFormat f : {IF_GREY8, IF_RGB24, IF_RGBA32}) {
            auto src = Noise(w, h, f, unsigned(w * h));
            TzalImageTransform t;
            t.SetSourceImage(0, src.get());
            // Flipped is made here, then mirrored into itself, which leaves a half turn of src to
            // compare against.
            std::unique_ptr<TzalImage> flipped(t.Flip());
            t.SetSourceImage(0, flipped.get());
            t.SetResultImage(flipped.get());
            t.Mirror();
            // The original is put back as the source for the rotations.
            t.SetSourceImage(0, src.get());
            for (uint8_t ip = 0; ip <= 4; ++ip)
                for (bool clockwise : {true, false})
                    for (bool simd : {true, false}) {
                        t.SetHasMMX(simd);
                        // Each rotation must make a new image, since half owns the previous one.
                        t.SetResultImage(nullptr);
                        t.SetInterpolation(ip);
                        // A half turn is the same both ways round and for either sign, so 180 and
                        // −180 must give identical results.
                        std::unique_ptr<TzalImage> half(t.Rotate(clockwise, ip % 2 ? -180 : 180));
                        ASSERT_TRUE(half);
                        EXPECT_TRUE(SamePixels(*half, *flipped)) << w << " " << int(f) << " ip " << int(ip);
                    }
        }
}

// ------------------------------------------------------ the interpolations

namespace {

// The interpolation formulas in real numbers, t the fraction in pixels.
double Interp1(int kind, const double* p, double t) {
    switch (kind) {
    // Kind 1: a straight line between p[0] and p[1].
    case 1: return (1 - t) * p[0] + t * p[1];
    // Kind 2 fits a parabola through three taps, with p[1] at the position. It gives p[1] at t = 0
    // and p[2] at t = 1. Example: p = {10, 20, 40}, t = 0.5 gives 20 + (10 × 0.25 + 15) / 2 =
    // 28.75.
    case 2: return p[1] + ((p[0] + p[2] - 2 * p[1]) * t * t + t * (p[2] - p[0])) / 2;
    case 3:
        // Kind 3 is a cubic over four taps, with p[1] at the position. Working the terms out, it
        // gives p[1] at t = 0 and p[2] at t = 1.
        return p[1] + t * (p[2] - p[0]) + t * t * (2 * p[0] - 2 * p[1] + p[2] - p[3]) -
               t * t * t * (p[0] - p[1] + p[2] - p[3]);
    case 4: {
        // Kind 4 blends two taps with weight 2t³ − 3t² + 1, which is 1 at t = 0, 0.5 at t = 0.5
        // and 0 at t = 1.
        const double hx = 2 * t * t * t - 3 * t * t + 1;
        return hx * p[0] + (1 - hx) * p[1];
    }
    // Kind 0 (and any other) returns the tap it is given. InterpolationReference passes the floor
    // of the position, so nearest here means the pixel whose square contains the position.
    default: return p[0];
    }
}

// Source value at real position (sx, sy), taps clamped to the image; -1
// when the position is outside.
double InterpolationReference(const TzalImage& src, int kind, double sx, double sy, int ch) {
    const int w = src.Width(), h = src.Height();
    // Example: sx = 3.25 gives column 3 with a fraction of 0.25.
    const int c = int(std::floor(sx)), r = int(std::floor(sy));
    // A position outside the source stands for background, which the caller checks separately.
    if (c < 0 || c >= w || r < 0 || r >= h) return -1;
    // Kinds 1 and 4 use 2 taps, kind 2 uses 3, kind 3 uses 4 and kind 0 uses 1.
    const int taps = kind == 0 ? 1 : kind == 2 ? 3 : kind == 3 ? 4 : 2;
    // With 3 or 4 taps the window starts one column before c, so p[1] is the sample at c, matching
    // Interp1.
    const int first = taps > 2 ? -1 : 0;
    // Taps past an edge repeat the edge pixel.
    auto clamp = [](int v, int hi) { return v < 0 ? 0 : v > hi ? hi : v; };
    double rows[4];
    // Each tap row is interpolated across x first, then the row values down y.
    for (int ty = 0; ty < taps; ++ty) {
        double p[4];
        for (int tx = 0; tx < taps; ++tx)
            p[tx] = SampleAt(src, clamp(c + first + tx, w - 1), clamp(r + first + ty, h - 1), ch);
        rows[ty] = Interp1(kind, p, sx - c);
    }
    const double v = Interp1(kind, rows, sy - r);
    // Kinds 2 and 3 can overshoot, so the value is clamped to the byte range.
    return v < 0 ? 0 : v > 255 ? 255 : v;
}

// Compares every result pixel with the reference at the map's position;
// pixels whose position lies within a hair of the source's edge, or (for
// nearest) of a pixel boundary, are left out.
template <typename Map>
void ExpectMatchesReference(const TzalImage& src, const TzalImage& out, int kind, Map map, const std::string& what) {
    const int bpp = src.BitCount() / 8;
    int compared = 0, worst = 0;
    for (int y = 0; y < out.Height(); ++y)
        for (int x = 0; x < out.Width(); ++x) {
            double sx, sy;
            // The map gives the source position that result pixel (x, y) comes from.
            map(x, y, sx, sy);
            auto nearEdge = [](double v, int size) { return std::fabs(v) < 0.01 || std::fabs(v - size) < 0.01; };
            auto nearWhole = [](double v) { return std::fabs(v - std::round(v)) < 0.01; };
            // Within 0.01 of the source's edge, a rounding difference could put the pixel inside
            // or outside.
            if (nearEdge(sx, src.Width()) || nearEdge(sy, src.Height())) continue;
            // Near a whole number, floor can go either way, so nearest is not checked there.
            if (kind == 0 && (nearWhole(sx) || nearWhole(sy))) continue;
            for (int ch = 0; ch < bpp; ++ch) {
                const double ref = InterpolationReference(src, kind, sx, sy, ch);
                const int got = SampleAt(out, x, y, ch);
                if (ref < 0) {
                    // Uncovered pixels must hold the default background, 0.
                    EXPECT_EQ(got, 0) << what << " background at " << x << "," << y;
                    continue;
                }
                // The reference is floored, taking the result as truncated. The 1e-9 keeps an
                // exact 100 computed as 99.9999999 from becoming 99.
                const int diff = std::abs(got - int(std::floor(ref + 1e-9)));
                worst = std::max(worst, diff);
                ++compared;
            }
        }
    // Ensures the test compared at least one pixel.
    EXPECT_GT(compared, 0) << what;
    // Nearest must be exact; the interpolating kinds may differ by up to 2.
    EXPECT_LE(worst, kind == 0 ? 0 : 2) << what;
}

struct PathRun {
    std::unique_ptr<TzalImage> simd, plain;
};

// The same operation on both paths; they must agree to the byte.
template <typename Op>
PathRun BothPaths(TzalImage* src, Op op, int resultW = 0, int resultH = 0) {
    PathRun run;
    for (bool simd : {true, false}) {
        TzalImageTransform t;
        t.SetHasMMX(simd);
        t.SetSourceImage(0, src);
        std::unique_ptr<TzalImage> given;
        if (resultW) {
            // A given result is always RGB24 whatever the source. ResizeMatchesTheFormula expects
            // it to hold the source's depth afterwards.
            given = MakeImage(resultW, resultH, IF_RGB24);
            t.SetResultImage(given.get());
        }
        TzalImage* out = op(t);
        EXPECT_TRUE(out);
        EXPECT_EQ(t.Error(), EC_OK);
        // When the result is given, the returned pointer is not kept separately. When it is not,
        // the made image is taken over here.
        if (!given) given.reset(out);
        (simd ? run.simd : run.plain) = std::move(given);
    }
    // Only when both paths produced an image are they compared byte for byte, tables included.
    if (run.simd && run.plain) {
        EXPECT_TRUE(SamePixels(*run.simd, *run.plain));
    }
    return run;
}

}  // namespace

TEST(ImageTransform, ResizeMatchesTheFormula) {
    for (TzalImageFormat f : {IF_GREY8, IF_RGB24, IF_RGBA32})
        for (auto [dw, dh] : {std::pair{37, 29}, std::pair{9, 7}})
            for (uint8_t kind = 0; kind <= 4; ++kind) {
                auto src = Smooth(23, 17, f);
                PathRun run = BothPaths(
                    src.get(), [&](TzalImageTransform& t) { return t.Resize(kind); }, dw, dh);
                ASSERT_TRUE(run.simd);
                ASSERT_EQ(run.simd->BitCount(), src->BitCount());
                // The source position is x × 23 / dw, with no half-pixel shift. For dw = 37, x =
                // 10 reads position 6.216.
                const double kx = 23.0 / dw, ky = 17.0 / dh;
                ExpectMatchesReference(*src, *run.simd, kind,
                                       [&](int x, int y, double& sx, double& sy) {
                                           sx = x * kx;
                                           sy = y * ky;
                                       },
                                       "resize " + std::to_string(dw) + " kind " + std::to_string(kind));
            }
}

TEST(ImageTransform, RotationMatchesTheFormula) {
    for (TzalImageFormat f : {IF_GREY8, IF_RGB24, IF_RGBA32})
        for (double degree : {30.0, -112.5})
            for (uint8_t kind = 0; kind <= 4; ++kind) {
                auto src = Smooth(21, 14, f);
                PathRun run = BothPaths(src.get(), [&](TzalImageTransform& t) {
                    t.SetInterpolation(kind);
                    return t.Rotate(true, degree);
                });
                ASSERT_TRUE(run.simd);
                // Clockwise on the screen: the angle used is 360 - degree.
                const double th = (360 - degree) * std::numbers::pi / 180;
                const double c = std::cos(th), s = std::sin(th);
                // The result's centre maps to the source's centre, (21 − 1) / 2 = 10 and (14 − 1)
                // / 2 = 6.5.
                const double ci = (run.simd->Width() - 1) / 2.0, cj = (run.simd->Height() - 1) / 2.0;
                // For 30°: 21 × 0.866 + 14 × 0.5 = 25.19, so 25 columns.
                EXPECT_EQ(run.simd->Width(), std::lrint(std::fabs(21 * c) + std::fabs(14 * s)));
                ExpectMatchesReference(*src, *run.simd, kind,
                                       [&](int x, int y, double& sx, double& sy) {
                                           sx = c * (x - ci) - s * (y - cj) + 10;
                                           sy = s * (x - ci) + c * (y - cj) + 6.5;
                                       },
                                       "rotate " + std::to_string(degree) + " kind " + std::to_string(kind));
            }
}

TEST(ImageTransform, PathsAgreeOnNoise) {
    // Random samples drive the kernels' extremes (clamping at 0 and 255).
    for (TzalImageFormat f : {IF_GREY8, IF_RGB24, IF_RGBA32})
        for (uint8_t kind = 0; kind <= 4; ++kind) {
            auto src = Noise(31, 19, f, kind + 11u);
            // Only agreement between the two paths is checked here, for stretching one way while
            // shrinking the other.
            BothPaths(src.get(), [&](TzalImageTransform& t) { return t.Resize(kind); }, 50, 11);
            BothPaths(src.get(), [&](TzalImageTransform& t) { return t.Resize(kind); }, 7, 40);
            BothPaths(src.get(), [&](TzalImageTransform& t) {
                t.SetInterpolation(kind);
                // A negative scale with a shear covers the mirrored, sheared case on both paths.
                t.SetXScale(-1.5);
                t.SetYShear(0.25);
                return t.Affine();
            });
        }
}

TEST(ImageTransform, WideResizeLeavesNoBlankColumn) {
    auto src = Grey(4000, 2);
    // Values stay within 128 ± 90 (38 to 218), so a zero byte in the result can only be a pixel
    // that was not filled. Both rows are equal, so the vertical position does not matter.
    for (int x = 0; x < 4000; ++x) src->ScanLine(0)[x] = src->ScanLine(1)[x] = uint8_t(128 + 90 * std::sin(0.01 * x));
    for (uint8_t kind = 0; kind <= 4; ++kind)
        for (bool simd : {true, false}) {
            // 4000 to 6000 columns, and 2 rows to 3.
            auto out = Grey(6000, 3);
            TzalImageTransform t;
            t.SetHasMMX(simd);
            t.SetSourceImage(0, src.get());
            t.SetResultImage(out.get());
            ASSERT_EQ(t.Resize(kind), out.get());
            int blank = 0;
            for (int y = 0; y < 3; ++y)
                for (int x = 0; x < 6000; ++x) blank += out->ScanLine(y)[x] == 0;
            EXPECT_EQ(blank, 0) << "kind " << int(kind) << " simd " << simd;
            // The last column samples source position 5999 x 2/3 = 3999.33.
            if (kind == 0) {
                EXPECT_EQ(out->ScanLine(2)[5999], src->ScanLine(0)[3999]);
            }
        }
}

TEST(ImageTransform, ResizeMapsPositions) {
    // 4 x 4 to 8 x 8 nearest: (x, y) from (x div 2, y div 2).
    auto src = Noise(4, 4, IF_GREY8, 9);
    auto out = Grey(8, 8);
    TzalImageTransform t;
    t.SetSourceImage(0, src.get());
    t.SetResultImage(out.get());
    // Resize returns the result pointer, or nullptr on failure.
    ASSERT_TRUE(t.Resize(0));
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) ASSERT_EQ(out->ScanLine(y)[x], src->ScanLine(y / 2)[x / 2]);
    // 40 times smaller: column x from source column 40 x.
    auto big = Noise(400, 80, IF_GREY8, 10);
    auto small = Grey(10, 2);
    t.SetSourceImage(0, big.get());
    t.SetResultImage(small.get());
    // 400 to 10 columns and 80 to 2 rows is a factor of 40 both ways.
    ASSERT_TRUE(t.Resize(0));
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 10; ++x) EXPECT_EQ(small->ScanLine(y)[x], big->ScanLine(40 * y)[40 * x]);
}

TEST(ImageTransform, PaletteImagesTakeNearestPixels) {
    auto src = Palette8(11, 7, 4);
    for (uint8_t kind = 1; kind <= 4; ++kind) {
        // Both results start with the source's table, since Palette8's table does not depend on
        // the seed.
        auto nearest = Palette8(25, 16, 0), other = Palette8(25, 16, 0);
        // SamePixels compares tables too, so other must end up with the source's table.
        SetTable(*other, {{1, 2, 3}});  // a stale table is replaced by the source's
        TzalImageTransform t;
        t.SetSourceImage(0, src.get());
        t.SetResultImage(nearest.get());
        // Nearest gives the reference indices.
        t.Resize(0);
        t.SetResultImage(other.get());
        // Indices cannot be blended, so every kind must give the same indices as nearest.
        ASSERT_TRUE(t.Resize(kind));
        EXPECT_TRUE(SamePixels(*other, *nearest)) << int(kind);
    }
}

// -------------------------------------------------------- affine geometry

TEST(ImageTransform, BackgroundFillsUncoveredPixels) {
    auto src = Smooth(20, 10, IF_RGB24);
    // Rotating by 45: round(W 0.7071 + H 0.7071) each way, corners white.
    TzalImageTransform t;
    t.SetSourceImage(0, src.get());
    t.SetInterpolation(1);
    t.SetBackgroundColor(0xFFFFFF);
    std::unique_ptr<TzalImage> turned(t.Rotate(true, 45));
    ASSERT_TRUE(turned);
    EXPECT_EQ(turned->Width(), 21);
    EXPECT_EQ(turned->Height(), 21);
    // The corners fall outside the turned source and take the white background.
    EXPECT_EQ(ColorAt(*turned, 0, 0), (Rgb{255, 255, 255}));
    EXPECT_EQ(ColorAt(*turned, 20, 20), (Rgb{255, 255, 255}));

    // A black background clears a reused result too.
    t.SetBackgroundColor(0);
    // Pixels filled with 0x55 show whether the black background is actually written into a reused
    // result.
    turned->FillAll(0x55);
    // The slot still holds the image from the last rotation, so it is reused and returned.
    ASSERT_EQ(t.Rotate(true, 45), turned.get());
    EXPECT_EQ(ColorAt(*turned, 0, 0), (Rgb{0, 0, 0}));
    EXPECT_EQ(ColorAt(*turned, 20, 0), (Rgb{0, 0, 0}));
}

TEST(ImageTransform, ShearAndOffsetFollowTheForwardMap) {
    auto src = Noise(12, 8, IF_GREY8, 12);
    for (double offset : {3.0, 10.0}) {
        TzalImageTransform t;
        t.SetSourceImage(0, src.get());
        t.SetXShear(0.5);
        t.SetYOffset(offset);
        std::unique_ptr<TzalImage> out(t.Affine());
        ASSERT_TRUE(out);
        // The width is 12 + 0.5 × 8 = 16; the height stays 8.
        ASSERT_EQ(out->Width(), 16);
        ASSERT_EQ(out->Height(), 8);
        // x' = x + 0.5 y, y' = y + offset; the box keeps the unmoved size, so
        // rows pushed past its bottom are cut off and the top is background.
        for (int yr = 0; yr < 8; ++yr)
            for (int xr = 0; xr < 16; ++xr) {
                // Inverse map. For offset 3, pixel (5, 5) gives y = 2 and x = 4, so it must hold
                // source (4, 2).
                const double y = yr - offset, x = xr - 0.5 * y;
                const bool inside = y >= 0 && x >= 0 && x < 12;
                if (inside && y == std::floor(y) && x == std::floor(x)) {
                    EXPECT_EQ(out->ScanLine(yr)[xr], src->ScanLine(int(y))[int(x)]) << xr << "," << yr;
                } else if (!inside && x < -0.01) {
                    EXPECT_EQ(out->ScanLine(yr)[xr], 0) << xr << "," << yr;
                }
            }
    }
}

TEST(ImageTransform, NegativeScalesAndShearsStayInside) {
    auto src = Noise(9, 6, IF_RGB24, 13);
    TzalImageTransform t;
    t.SetSourceImage(0, src.get());
    // The mirror stays in the slot, so the slot is emptied before the flip makes a new image.
    std::unique_ptr<TzalImage> mirrored(t.Mirror());
    t.SetResultImage(nullptr);
    std::unique_ptr<TzalImage> flipped(t.Flip());
    for (bool simd : {true, false}) {
        t.SetHasMMX(simd);
        t.SetResultImage(nullptr);
        // A scale of −1 across must equal Mirror, and −1 down must equal Flip.
        t.SetXScale(-1);
        std::unique_ptr<TzalImage> a(t.Affine());
        ASSERT_TRUE(a);
        EXPECT_TRUE(SamePixels(*a, *mirrored));
        t.SetXScale(1);
        t.SetYScale(-1);
        t.SetResultImage(nullptr);
        std::unique_ptr<TzalImage> b(t.Affine());
        ASSERT_TRUE(b);
        EXPECT_TRUE(SamePixels(*b, *flipped));
        t.SetYScale(1);
        // x' = x - y + 5 for y = 0..5: every source pixel lands inside.
        t.SetXShear(-1);
        t.SetResultImage(nullptr);
        std::unique_ptr<TzalImage> c(t.Affine());
        ASSERT_TRUE(c);
        for (int y = 0; y < 6; ++y)
            for (int x = 0; x < 9; ++x) EXPECT_EQ(ColorAt(*c, x - y + 5, y), ColorAt(*src, x, y));
        // The shear is reset so the next path starts from the identity.
        t.SetXShear(0);
    }
}

TEST(ImageTransform, SingularMatrixGivesBackground) {
    auto src = Noise(6, 4, IF_GREY8, 14);
    TzalImageTransform t;
    t.SetSourceImage(0, src.get());
    // Both shears at 1 make the matrix singular. The box is still 6 + 4 = 10 each way.
    t.SetXShear(1);
    t.SetYShear(1);
    std::unique_ptr<TzalImage> out(t.Affine());
    ASSERT_TRUE(out);
    EXPECT_EQ(out->Width(), 10);
    EXPECT_EQ(out->Height(), 10);
    // Only the diagonal maps back into the source (onto its first pixel).
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 10; ++x) EXPECT_EQ(out->ScanLine(y)[x], x == y ? src->ScanLine(0)[0] : 0);
}

TEST(ImageTransform, Failures) {
    TzalImageTransform t;
    // With no source, each kind of operation fails with EC_NOSOURCE and returns nullptr.
    EXPECT_EQ(t.Affine(), nullptr);
    EXPECT_EQ(t.Error(), EC_NOSOURCE);
    EXPECT_EQ(t.Flip(), nullptr);
    EXPECT_EQ(t.Error(), EC_NOSOURCE);
    EXPECT_EQ(t.Rotate(true, 30), nullptr);
    EXPECT_EQ(t.Error(), EC_NOSOURCE);

    auto bw = Noise(8, 8, IF_BW, 1);
    t.SetSourceImage(0, bw.get());
    // Whole-pixel moves take 1-bit images, but a 30° rotation refuses them with EC_COLORDEPTH.
    EXPECT_EQ(t.Rotate(true, 30), nullptr);
    EXPECT_EQ(t.Error(), EC_COLORDEPTH);

    auto src = Noise(8, 8, IF_GREY8, 2);
    t.SetSourceImage(0, src.get());
    // Resize takes its size from a given result, so with none it fails with EC_NORESULT.
    EXPECT_EQ(t.Resize(1), nullptr);
    EXPECT_EQ(t.Error(), EC_NORESULT);
    t.SetInterpolation(5);
    // Interpolation 5 is not one of kinds 0 to 4; nothing is made and the slot stays empty.
    EXPECT_EQ(t.Affine(), nullptr);
    EXPECT_EQ(t.Error(), EC_INTERPOLATION);
    EXPECT_EQ(t.ResultImage(), nullptr);
    // Put back to 0 so later calls do not fail the interpolation check.
    t.SetInterpolation(0);

    // A default-constructed image with no pixels, refused with EC_FILEFORMAT.
    TzalImage empty;
    auto out = Grey(4, 4);
    t.SetSourceImage(0, &empty);
    t.SetResultImage(out.get());
    EXPECT_EQ(t.Resize(0), nullptr);
    EXPECT_EQ(t.Error(), EC_FILEFORMAT);

    // A box too large for any section: refused before anything is made,
    // the given result untouched.
    t.SetSourceImage(0, src.get());
    // 8 × 8 scaled by 8000 is 64000 pixels each way.
    t.SetXScale(8000);
    t.SetYScale(8000);
    EXPECT_EQ(t.Affine(), nullptr);
    EXPECT_EQ(t.Error(), EC_NORESULT);
    // The given result stays in the slot at its old size.
    EXPECT_EQ(t.ResultImage(), out.get());
    EXPECT_EQ(out->Width(), 4);
    t.SetResultImage(nullptr);
    // Without a given result, the refusal also leaves nothing in the slot.
    EXPECT_EQ(t.Affine(), nullptr);
    EXPECT_EQ(t.Error(), EC_NORESULT);
    EXPECT_EQ(t.ResultImage(), nullptr);

    // A NaN scale is refused with EC_UNKNOWNPARAMETER.
    t.SetXScale(std::nan(""));
    EXPECT_EQ(t.Affine(), nullptr);
    EXPECT_EQ(t.Error(), EC_UNKNOWNPARAMETER);
    t.SetXScale(1);
    t.SetYScale(1);

    // Out of memory inside the transform: the result it made is freed.
    t.SetDegree(10);
    // An allocation inside the transform is made to fail, and 0 turns this off again before
    // anything else allocates.
    processing::testhooks::FailNthAllocation(2);
    EXPECT_EQ(t.Affine(), nullptr);
    processing::testhooks::FailNthAllocation(0);
    EXPECT_EQ(t.Error(), EC_MEMORY);
    // The image the failed run made is not left in the slot.
    EXPECT_EQ(t.ResultImage(), nullptr);
}

TEST(ImageTransform, AffineIntoItsOwnSource) {
    auto src = Smooth(16, 12, IF_RGB24);
    auto copy = MakeImage(16, 12, IF_RGB24);
    copy->Assign(src.get());
    TzalImageTransform t;
    // Cubic interpolation reads neighbours on every side, so reading from a source already
    // overwritten would show.
    t.SetInterpolation(3);
    t.SetSourceImage(0, src.get());
    // A reference into a new image. By the width formula, a 16 × 12 image turned 20° is 19 wide,
    // so the result is a different size.
    std::unique_ptr<TzalImage> expected(t.Rotate(false, 20));
    t.SetSourceImage(0, copy.get());
    // The 16 × 12 copy is source and result at once. The source must be read in full before the
    // result is reshaped and written, and the same image is returned.
    t.SetResultImage(copy.get());
    ASSERT_EQ(t.Rotate(false, 20), copy.get());
    EXPECT_TRUE(SamePixels(*copy, *expected));
}
