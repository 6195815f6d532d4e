/*
 * Checks how TzalImage pictures reach a QPainter: PlanDrawBands splits the stored rows into
 * horizontal bands whose byte size is capped, Draw paints those bands at a scale and origin, and
 * DrawVisible paints only what the painter's target and clip can show. Images come from MakeImage
 * and FillRandom, and every target starts filled with one background colour. Expected pixels are
 * read back through Pixel and ToQRgb, so any pixel still at the background shows what was not
 * drawn. Transparency tests also watch the cached mask handle, and one test bounds resident memory
 * growth during reduced drawing.
 */
#include "common/image_fixtures.h"
#include "common/resident_peak.h"
#include "imaging/model/image_draw.h"

#include <QBuffer>
#include <QPainter>
#include <QPdfWriter>
#include <gtest/gtest.h>

using namespace platform;
using testsupport::FillRandom;
using testsupport::MakeImage;
using testsupport::ToQRgb;

namespace {

// Every pixel depth the draw tests loop over.
constexpr int kDrawBitCounts[] = {1, 4, 8, 16, 24, 32};
// Colour each target is filled with before drawing, so any pixel still equal to it was not
// painted.
constexpr QRgb kBackground = 0xFF123456;

// The default RGB32 format has no alpha, so drawn pixels read back opaque; tests that pass an ARGB
// format check alpha handling as well.
QImage Target(int w, int h, QImage::Format format = QImage::Format_RGB32) {
    QImage target(w, h, format);
    target.fill(kBackground);
    return target;
}

// The painter ends when it leaves scope at return, so the target holds the finished drawing once
// DrawOn returns.
void DrawOn(TzalImage& image, QImage& target, double scale) {
    QPainter painter(&target);
    image.Draw(&painter, scale);
}

}  // namespace

TEST(DrawBands, SixtyFourKilobytesPerBand) {
    // 100 x 1000 at 24 bits: 300 bytes per row.
    auto heights = [](const std::vector<TzalDrawBand>& bands) {
        std::vector<int> out;
        for (const auto& b : bands) out.push_back(b.rows);
        return out;
    };
    // At scale 1 a band holds 65520 div 300 = 218 rows, so 1000 rows make four full bands and a
    // last one of 1000 - 4 * 218 = 128.
    const auto one = PlanDrawBands(100, 1000, 300, 1.0, TPoint{});
    EXPECT_EQ(heights(one), (std::vector<int>{218, 218, 218, 218, 128}));
    // Rows are stored bottom-up, so the first band, the picture's top 218 rows, starts at memory
    // row 782, and the last band starts at row 0.
    EXPECT_EQ(one.front().memoryRow, 1000 - 218);  // the top of the picture first
    EXPECT_EQ(one.back().memoryRow, 0);
    // Destination rectangles run top to bottom with exclusive right and bottom: band 1 covers
    // target rows 218 to 435.
    EXPECT_EQ(one[1].dest, (TRect{0, 218, 100, 436}));

    // At scale 2 the budget is charged per scaled row, 300 * 2 = 600 bytes, and each 109-row band
    // covers 218 target rows starting at the origin (5, 7).
    const auto two = PlanDrawBands(100, 1000, 300, 2.0, TPoint{5, 7});
    ASSERT_EQ(two.size(), 10u);  // 65520 div 600 = 109 rows, the last band 19
    EXPECT_EQ(two[0].rows, 109);
    EXPECT_EQ(two[0].dest, (TRect{5, 7, 205, 7 + 218}));
    EXPECT_EQ(two[1].dest.Top, 7 + 218);
    EXPECT_EQ(two.back().rows, 1000 - 9 * 109);

    // Rows wider than a band still give one row per band.
    EXPECT_EQ(PlanDrawBands(20000, 3, 80000, 1.0, TPoint{}).size(), 3u);
    // Zero, negative, NaN and infinite scales all give an empty plan.
    for (double bad : {0.0, -1.0, std::nan(""), HUGE_VAL})
        EXPECT_TRUE(PlanDrawBands(10, 10, 40, bad, TPoint{}).empty());
}

// Under BT_PRINTER the budget counts unscaled source rows: 4194304 div 6000 = 699, giving four
// full bands and a last one of 3000 - 2796 = 204 rows.
TEST(DrawBands, PrinterBandsCountSourceRowsOnly) {
    // 6000 bytes per row: 4 MB hold 699 rows, at any scale.
    for (double scale : {0.5, 1.0, 3.0}) {
        const auto bands = PlanDrawBands(2000, 3000, 6000, scale, TPoint{}, BT_PRINTER);
        ASSERT_EQ(bands.size(), 5u) << scale;
        EXPECT_EQ(bands[0].rows, 699);
        EXPECT_EQ(bands.back().rows, 3000 - 4 * 699);
        EXPECT_EQ(bands.back().memoryRow, 0);
    }
}

// The test expects a painter on a QPdfWriter to take the printer plan, so 1500 rows of 3000 bytes
// split into 1398 and 102 rows, each embedded as one PDF image object.
TEST(Draw, PdfGetsFewLargeImages) {
    // 3000 bytes per row: two printer bands, where screen bands would be 72.
    auto image = MakeImage(1000, 1500, 24);
    FillRandom(*image, 5);
    QByteArray pdf;
    QBuffer buffer(&pdf);
    buffer.open(QIODevice::WriteOnly);
    {
        // Writer and painter live in this block so the PDF is finished and written into the buffer
        // before it is searched.
        QPdfWriter writer(&buffer);
        writer.setResolution(300);
        QPainter painter(&writer);
        image->Draw(&painter, 0.75);
    }
    EXPECT_EQ(pdf.count("/Subtype /Image"), 2);
}

// At 32 bits, 280 bytes per row give bands of 234 rows, so the 300 rows cross a band seam, and a
// misplaced band would show as a mismatch.
TEST(Draw, ScaleOneEqualsMemoryWithTopRowOnTop) {
    for (int bits : kDrawBitCounts) {
        // Tall enough for several bands.
        auto image = MakeImage(70, 300, bits);
        FillRandom(*image, uint32_t(bits));
        // Origin (3, 4) puts the picture at target columns 3 to 72 and rows 4 to 303; every other
        // pixel must stay background.
        image->SetOrigin(TPoint{3, 4});
        QImage target = Target(80, 310);
        DrawOn(*image, target, 1.0);
        for (int y = 0; y < 310; ++y) {
            for (int x = 0; x < 80; ++x) {
                const bool inside = x >= 3 && x < 73 && y >= 4 && y < 304;
                const QRgb expected = inside ? ToQRgb(image->Pixel(x - 3, y - 4)) : kBackground;
                ASSERT_EQ(target.pixel(x, y), expected) << bits << " bits at " << x << "," << y;
            }
        }
    }
}

// Random fourth bytes must not act as alpha: on both ARGB targets and at scales 1, 0.5 and 3, each
// drawn pixel must equal the opaque colour of a source pixel.
TEST(Draw, FourthByteOfThirtyTwoBitPixelsNeverShows) {
    auto image = MakeImage(9, 300, 32);
    FillRandom(*image, 2);  // random fourth bytes
    for (auto format : {QImage::Format_ARGB32_Premultiplied, QImage::Format_ARGB32}) {
        for (double scale : {1.0, 0.5, 3.0}) {
            // 900 rows fit the tallest case, 300 * 3.
            QImage target = Target(30, 900, format);
            DrawOn(*image, target, scale);
            // Every pixel is the opaque colour of a source pixel it may
            // sample (Qt's paths round sampling positions differently).
            for (int y = 0; y < int(300 * scale); ++y)
                for (int x = 0; x < int(9 * scale); ++x) {
                    bool found = false;
                    // The search spans one source pixel either side of the exact mapping; at scale
                    // 0.5, target row 10 checks source rows 19 to 22.
                    for (int sy = int(y / scale) - 1; sy <= int((y + 1) / scale) && !found; ++sy)
                        for (int sx = int(x / scale) - 1; sx <= int((x + 1) / scale) && !found; ++sx)
                            found = sx >= 0 && sy >= 0 && sx < 9 && sy < 300 &&
                                    target.pixel(x, y) == ToQRgb(image->Pixel(sx, sy));
                    ASSERT_TRUE(found) << format << " scale " << scale << " at " << x << "," << y;
                }
        }
    }
}

// At scale 2 and 24 bits each scaled row counts 900 bytes, so the 120 rows split into bands of 72
// and 48, and the seam between them is checked.
TEST(Draw, TwiceEnlargesByNearestNeighbour) {
    for (int bits : {1, 4, 8, 24, 32}) {
        auto image = MakeImage(150, 120, bits);  // several bands at scale 2
        FillRandom(*image, 9);
        QImage target = Target(300, 240);
        DrawOn(*image, target, 2.0);
        // Nearest neighbour: target (x, y) shows source (x / 2, y / 2), so target (5, 3) repeats
        // source (2, 1).
        for (int y = 0; y < 240; ++y)
            for (int x = 0; x < 300; ++x)
                ASSERT_EQ(target.pixel(x, y), ToQRgb(image->Pixel(x / 2, y / 2))) << bits << ": " << x << "," << y;
    }
}

// An image with no pixels, a null painter, and scales 0 and -2 each leave every target pixel at
// the background.
TEST(Draw, NothingWithoutSectionPainterOrScale) {
    TzalImage empty;
    QImage target = Target(4, 4);
    DrawOn(empty, target, 1.0);
    auto image = MakeImage(4, 4, 24);
    image->Draw(nullptr, 1.0);
    DrawOn(*image, target, 0.0);
    DrawOn(*image, target, -2.0);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) EXPECT_EQ(target.pixel(x, y), kBackground);
}

// With no SetTransparentColor call the test expects white to be the key, so the white 10 x 10
// square lets the background through while every other pixel draws.
TEST(Draw, TransparentColourKeepsTheDestination) {
    for (int bits : {4, 8, 16, 24, 32}) {
        for (double scale : {1.0, 2.0, 0.5}) {
            auto image = MakeImage(40, 30, bits);
            FillRandom(*image, 5);
            // A white square in the middle (index 1 made white for palettes).
            if (bits <= 8) {
                LOGPALETTE palette;
                image->GetPaletteEntries(&palette);
                palette.palPalEntry[1] = {255, 255, 255, 0};
                palette.palPalEntry[0] = {0, 0, 0, 0};
                image->SetPaletteEntries(&palette);
            }
            for (int y = 0; y < 30; ++y)
                for (int x = 0; x < 40; ++x) {
                    const bool white = x >= 10 && x < 20 && y >= 10 && y < 20;
                    uint8_t* row = image->ScanLine(y);
                    switch (bits) {
                    // 4-bit rows pack the even pixel in the high nibble and the odd one in the low
                    // nibble, and each write keeps the neighbour's nibble.
                    case 4: row[x / 2] = uint8_t((x & 1) ? ((row[x / 2] & 0xF0) | (white ? 1 : 0))
                                                          : ((row[x / 2] & 0x0F) | (white ? 0x10 : 0))); break;
                    case 8: row[x] = white ? 1 : 0; break;
                    // 16-bit pixels take two bytes, low byte first.
                    case 16: row[2 * x] = white ? 0xFF : 0x00; row[2 * x + 1] = white ? 0x7F : 0x00; break;
                    // At 24 and 32 bits the first three bytes of each pixel are written; the
                    // fourth byte of 32-bit pixels stays random.
                    default:
                        for (int i = 0; i < 3; ++i) row[x * bits / 8 + i] = white ? 0xFF : 0x20;
                    }
                }
            image->SetTransparent(true);
            // At scale 0.5 the target is 20 x 15, and target (x, y) samples source (2x, 2y).
            const int w = int(40 * scale), h = int(30 * scale);
            QImage target = Target(w, h);
            DrawOn(*image, target, scale);
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x) {
                    const int sx = int(x / scale), sy = int(y / scale);
                    const bool white = sx >= 10 && sx < 20 && sy >= 10 && sy < 20;
                    const QRgb expected = white ? kBackground : ToQRgb(image->Pixel(sx, sy));
                    ASSERT_EQ(target.pixel(x, y), expected) << bits << " bits, scale " << scale << " at " << x << "," << y;
                }
        }
    }
}

// MaskHandle exposes the cached transparency mask: the first transparent draw builds it, later
// draws keep it, turning transparency off drops it, and a new key colour or Changed() makes the
// next draw build it again.
TEST(Draw, MaskIsBuiltOnceAndRebuiltAfterChanges) {
    auto image = MakeImage(16, 16, 24);
    image->FillRGB(clWhite);
    image->SetTransparent(true);
    QImage target = Target(16, 16);
    DrawOn(*image, target, 1.0);
    const HBITMAP first = image->MaskHandle();
    ASSERT_TRUE(first);
    DrawOn(*image, target, 1.0);
    EXPECT_EQ(image->MaskHandle(), first);  // cached

    // Turning transparency off releases the mask; turning it back on builds a new handle at the
    // next draw.
    image->SetTransparent(false);
    EXPECT_FALSE(image->MaskHandle());
    image->SetTransparent(true);
    DrawOn(*image, target, 1.0);
    const HBITMAP second = image->MaskHandle();
    EXPECT_TRUE(second);
    EXPECT_NE(second, first);

    // Another transparent colour: white pixels now show.
    image->SetTransparentColor(clBlack);
    // With black as the key the white picture draws in full, so target (3, 3) is white.
    DrawOn(*image, target, 1.0);
    EXPECT_NE(image->MaskHandle(), second);
    EXPECT_EQ(target.pixel(3, 3), 0xFFFFFFFF);

    // Changed pixels: the mask follows.
    const HBITMAP third = image->MaskHandle();
    image->FillRGB(clBlack);
    // Changed() after the refill makes the next draw build a fresh mask, which now hides the
    // all-black picture.
    image->Changed();
    target.fill(kBackground);
    DrawOn(*image, target, 1.0);
    EXPECT_NE(image->MaskHandle(), third);
    EXPECT_EQ(target.pixel(3, 3), kBackground);
}

// DrawVisible must match banded Draw pixel for pixel at whole scales, for every depth and both
// target formats, with origins that push the picture past the target's edges.
TEST(DrawVisible, ShowsWhatDrawShowsAtWholeScales) {
    // Origins that put the picture partly off the target on each side.
    const TPoint origins[] = {{3, 4}, {-25, -40}, {20, -7}};
    for (int bits : kDrawBitCounts)
        for (double scale : {1.0, 2.0, 3.0})
            for (TPoint origin : origins)
                for (auto format : {QImage::Format_RGB32, QImage::Format_ARGB32_Premultiplied}) {
                    auto image = MakeImage(50, 230, bits);
                    FillRandom(*image, uint32_t(bits + 100));  // random fourth bytes too
                    image->SetOrigin(origin);
                    // Both targets start the same, so any pixel the two calls paint differently
                    // breaks the image equality.
                    QImage banded = Target(90, 120, format), visible = Target(90, 120, format);
                    DrawOn(*image, banded, scale);
                    {
                        QPainter painter(&visible);
                        DrawVisible(*image, painter, scale);
                    }
                    ASSERT_EQ(visible, banded) << bits << " bits, scale " << scale << ", origin " << origin.X << ","
                                               << origin.Y << ", format " << format;
                }
}

// At scale 1/4 the 400 x 300 picture covers 100 x 75 target pixels from (5, 6), and the clip to x
// < 60 keeps columns 60 and beyond untouched.
TEST(DrawVisible, ShrinksByPickingPixelsAndKeepsToTheClip) {
    for (int bits : {4, 24, 32}) {
        auto image = MakeImage(400, 300, bits);
        FillRandom(*image, 3);
        image->SetOrigin(TPoint{5, 6});
        QImage target = Target(120, 100, QImage::Format_ARGB32_Premultiplied);
        {
            QPainter painter(&target);
            painter.setClipRect(QRect(0, 0, 60, 100));
            DrawVisible(*image, painter, 1.0 / 4);
        }
        for (int y = 0; y < 100; ++y)
            for (int x = 0; x < 120; ++x) {
                const bool inside = x >= 5 && x < 60 && y >= 6 && y < 6 + 75;
                if (!inside) {
                    ASSERT_EQ(target.pixel(x, y), kBackground) << bits << ": " << x << "," << y;
                    continue;
                }
                // One of the pixels of its 4 x 4 block, opaque.
                bool found = false;
                // Target (x, y) must equal one pixel of source columns 4*(x-5) to 4*(x-5)+3 and
                // the matching rows; at (5, 6) that is the block from (0, 0) to (3, 3).
                for (int sy = (y - 6) * 4; sy < (y - 6) * 4 + 4 && !found; ++sy)
                    for (int sx = (x - 5) * 4; sx < (x - 5) * 4 + 4 && !found; ++sx)
                        found = target.pixel(x, y) == ToQRgb(image->Pixel(sx, sy));
                ASSERT_TRUE(found) << bits << " bits at " << x << "," << y;
            }
    }
}

// An empty image, bad scales, and an origin wholly past the 4 x 4 target must each paint nothing.
TEST(DrawVisible, NothingWithoutPixelsOrScale) {
    TzalImage empty;
    QImage target = Target(4, 4);
    QPainter painter(&target);
    DrawVisible(empty, painter, 1.0);
    auto image = MakeImage(4, 4, 24);
    for (double bad : {0.0, -1.0, std::nan("")}) DrawVisible(*image, painter, bad);
    image->SetOrigin(TPoint{10, 10});  // entirely off the target
    DrawVisible(*image, painter, 1.0);
    // The painter is ended before the pixels are read because it is still active on the target.
    painter.end();
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) EXPECT_EQ(target.pixel(x, y), kBackground);
}

// Origin = 50 - 20 * zoom; at zoom 1000 that is -19950, so target x 0 maps to 19950 / 1000 = 19
// and x 50 maps to 20, the first column of pixel 20.
TEST(DrawVisible, FarInEveryPixelIsAnExactSquare) {
    // Picture pixel (20, 17) starts at (50, 40) of the target; at these
    // zooms the target shows a few pixels, whose edges must fall on whole
    // multiples of the zoom from there.
    for (int bits : kDrawBitCounts)
        for (bool transparent : {false, true})
            for (int zoom : {32, 1000})
                for (bool visibleOnly : {false, true}) {
                    auto image = MakeImage(64, 48, bits);
                    FillRandom(*image, uint32_t(bits * 3 + zoom));
                    // The key is pixel (21, 17), shown at zoom 32 in target columns 82 to 113 and
                    // off the target at zoom 1000.
                    const TColor key = image->Pixel(21, 17);
                    if (transparent) {
                        image->SetTransparent(true);
                        image->SetTransparentColor(key);
                    }
                    const TPoint origin{50 - 20 * zoom, 40 - 17 * zoom};
                    image->SetOrigin(origin);
                    QImage target = Target(120, 90, QImage::Format_ARGB32_Premultiplied);
                    {
                        QPainter painter(&target);
                        if (visibleOnly)
                            DrawVisible(*image, painter, zoom);
                        else
                            image->Draw(&painter, zoom);
                    }
                    for (int y = 0; y < 90; ++y)
                        for (int x = 0; x < 120; ++x) {
                            const TColor colour = image->Pixel((x - origin.X) / zoom, (y - origin.Y) / zoom);
                            const QRgb expected = transparent && colour == key ? kBackground : ToQRgb(colour);
                            ASSERT_EQ(target.pixel(x, y), expected)
                                << bits << " bits, transparent " << transparent << ", zoom " << zoom
                                << (visibleOnly ? ", visible only" : ", banded") << " at " << x << "," << y;
                        }
                }
}

// At 4 bits the 6000 x 4000 picture holds 12 MB; shrunk 20 times into 300 x 200, it must draw
// without a widened 8-bit copy, which resident growth would reveal.
TEST(DrawVisible, ReducedFourBitPicturesAreNeverWidenedWhole) {
    // 24 MB of pixels once widened to 8 bits, shown in 300 x 200.
    constexpr int kWidth = 6000, kHeight = 4000, kShrink = 20;
    auto image = MakeImage(kWidth, kHeight, 4);
    FillRandom(*image, 11);
    for (bool transparent : {false, true}) {
        image->SetTransparent(transparent);
        image->SetTransparentColor(image->Pixel(0, 0));
        QImage target = Target(kWidth / kShrink, kHeight / kShrink, QImage::Format_ARGB32_Premultiplied);
        auto draw = [&] {
            QPainter painter(&target);
            DrawVisible(*image, painter, 1.0 / kShrink);
        };
        draw();  // the transparency mask is made once, and kept
        // The peak is measured only after the first draw, so only the second draw's growth counts,
        // bounded at 6 MiB (6 << 20).
        const testsupport::ResidentPeak resident;
        draw();
        EXPECT_LE(resident.Added(), int64_t(6) << 20) << "transparent " << transparent;
        // Each target pixel shows a pixel of its block (or, transparent,
        // what was there).
        for (QPoint at : {QPoint(0, 0), QPoint(150, 100), QPoint(299, 199)}) {
            // Three pixels, at two corners and the centre, are checked against their 20 x 20
            // source block, or against the background where the key hid the pixel.
            bool found = false;
            for (int sy = at.y() * kShrink; sy < (at.y() + 1) * kShrink && !found; ++sy)
                for (int sx = at.x() * kShrink; sx < (at.x() + 1) * kShrink && !found; ++sx)
                    found = target.pixel(at) == ToQRgb(image->Pixel(sx, sy));
            EXPECT_TRUE(found || (transparent && target.pixel(at) == kBackground))
                << "transparent " << transparent << " at " << at.x() << "," << at.y();
        }
    }
}
