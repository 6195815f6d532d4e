/*
 * Draws through an image's canvas with the platform's GDI-style helpers and checks the result in
 * the image's own pixel memory. The canvas hands out a QPainter from Handle(), and the drawing
 * lands in the pixels when the context is freed: directly, through the image's FreeContext, or by
 * drawing the image, which flushes first. Pixel memory is bottom-up, so picture row y lives at
 * memory row height - 1 - y.
 */
#include "common/image_fixtures.h"
#include "imaging/model/image_canvas.h"
#include "platform/gdi_paint.h"

#include <QPainter>
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

using namespace platform;
using testsupport::FillRandom;
using testsupport::MakeImage;
using testsupport::RawPixel;

namespace {

// Black pixels; palette images get black at 0 and white at their last index.
std::unique_ptr<TzalImage> BlackImage(int w, int h, int bits) {
    auto image = MakeImage(w, h, bits);
    if (bits <= 8) {
        LOGPALETTE palette;
        // There are 1 << bits entries: 2 for 1 bit, 16 for 4 and 256 for 8. Entry 0 is black and
        // the last one is white, which is index 1 at 1 bit.
        palette.palNumEntries = uint16_t(1 << bits);
        for (int i = 0; i < palette.palNumEntries; ++i) palette.palPalEntry[i] = {0, 0, 0, 0};
        palette.palPalEntry[palette.palNumEntries - 1] = {255, 255, 255, 0};
        image->SetPaletteEntries(&palette);
    }
    return image;
}

}  // namespace

TEST(ImageCanvas, LineLandsInTheRightMemoryRowAtEveryBitCount) {
    for (int bits : {1, 4, 8, 16, 24, 32}) {
        auto image = BlackImage(21, 7, bits);
        QPainter* painter = image->Canvas()->Handle();
        ASSERT_NE(painter, nullptr);
        painter->setPen(GdiPen(Qt::white));
        GdiLine(*painter, 2, 2, 9, 2);  // picture row 2, pixels 2..8
        // The line reaches the pixels only once the context is freed, so the checks below must
        // come after this call.
        image->Canvas()->FreeContext();
        EXPECT_FALSE(image->Canvas()->HasContext());
        for (int y = 0; y < 7; ++y) {
            // Row 2 of the picture is memory row 7 - 1 - 2.
            EXPECT_EQ(image->ScanLine(y), image->Bits() + (6 - y) * image->LongWidth());
            for (int x = 0; x < 21; ++x) {
                // Only x 2 to 8 of row 2 turn white, because the end point x = 9 is not drawn.
                // This holds at the direct-colour bit counts as well as the palette ones.
                const bool lit = y == 2 && x >= 2 && x < 9;
                EXPECT_EQ(image->Pixel(x, y), lit ? clWhite : clBlack) << bits << " bits at " << x << "," << y;
            }
        }
    }
}

TEST(ImageCanvas, TextOnPaletteImageKeepsUntouchedIndices) {
    auto image = MakeImage(120, 40, 8);
    FillRandom(*image, 8);
    // The raw indices, biSizeImage bytes of them, are copied before drawing so that each pixel can
    // be compared afterwards.
    const std::vector<uint8_t> before(image->Bits(), image->Bits() + image->BitmapInfo()->bmiHeader.biSizeImage);
    TzalImageCanvas* canvas = image->Canvas();
    QFont font;
    font.setPixelSize(14);
    canvas->SetFont(font);
    canvas->SetBrush(Qt::NoBrush);
    canvas->SetFontColor(QColor(0, 0, 0));
    canvas->TextOut(10, 10, "VELTRANE");
    image->FreeContext();  // the image lets the canvas write back

    int changed = 0;
    const QFontMetrics metrics(font);
    const QRect box(10, 10, metrics.horizontalAdvance("VELTRANE"), metrics.height());
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 120; ++x) {
            // At 8 bits a pixel is one byte, so picture row y, column x is byte x of memory row 39
            // - y.
            const uint8_t was = before[(39 - y) * image->LongWidth() + x];
            const uint8_t now = uint8_t(RawPixel(*image, x, y));
            if (was == now) continue;
            ++changed;
            // Text may change only pixels inside its own box; everywhere else the random indices
            // must stay as they were.
            EXPECT_TRUE(box.contains(x, y)) << "changed outside the text at " << x << "," << y;
        }
    EXPECT_GT(changed, 20);
}

TEST(ImageCanvas, RectangleAndStateAcrossContexts) {
    auto image = BlackImage(8, 6, 24);
    TzalImageCanvas* canvas = image->Canvas();
    canvas->SetPen(QPen(Qt::NoPen));
    canvas->SetBrush(QBrush(Qt::white));
    canvas->FreeContext();  // no context yet: nothing happens
    QPainter* painter = canvas->Handle();
    ASSERT_TRUE(painter);
    EXPECT_EQ(painter->brush().color(), QColor(Qt::white));  // state survives new contexts
    GdiRectangle(*painter, TRect{1, 1, 4, 4});
    // Drawing the image flushes the canvas first.
    QImage target(8, 6, QImage::Format_RGB32);
    QPainter out(&target);
    image->Draw(&out, 1.0);
    out.end();
    EXPECT_FALSE(canvas->HasContext());
    EXPECT_EQ(target.pixel(1, 1), 0xFFFFFFFF);
    EXPECT_EQ(target.pixel(2, 2), 0xFFFFFFFF);
    EXPECT_EQ(target.pixel(3, 3), 0xFF000000);  // no pen: one less
    EXPECT_EQ(image->Pixel(2, 2), clWhite);
}

TEST(ImageCanvas, NoContextWithoutPixelsAndDrawingOntoAnotherImage) {
    TzalImage empty;
    EXPECT_EQ(empty.Canvas()->Handle(), nullptr);

    // One image drawn onto another's canvas (thumbnails, previews).
    auto source = MakeImage(4, 3, 24);
    source->FillRGB(RGB(255, 0, 0));
    auto dest = BlackImage(10, 10, 8);
    LOGPALETTE palette;
    dest->GetPaletteEntries(&palette);
    palette.palPalEntry[7] = {255, 0, 0, 0};
    dest->SetPaletteEntries(&palette);
    source->SetOrigin(TPoint{2, 5});
    source->Draw(dest->Canvas()->Handle(), 1.0);
    dest->FreeContext();
    // The red source, placed at origin (2,5), covers x 2..5 and y 5..7 of dest and maps to the red
    // entry 7. The points (6,7) and (5,8) lie just outside it.
    EXPECT_EQ(RawPixel(*dest, 2, 5), 7u);
    EXPECT_EQ(RawPixel(*dest, 5, 7), 7u);
    EXPECT_EQ(RawPixel(*dest, 6, 7), 0u);
    EXPECT_EQ(RawPixel(*dest, 5, 8), 0u);
}
