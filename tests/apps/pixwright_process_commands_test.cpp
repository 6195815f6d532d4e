// Pixwright's processing commands without dialogs: the fixed filters, the
// fixed rotations, flip, quick morphology, the text tool and the Window
// menu, each checked against the engine it drives or the layout it makes.
#include "apps/pixwright/commands_window.h"
#include "pixwright_process_fixture.h"

#include "imaging/processing/image_filter.h"
#include "imaging/processing/image_morph.h"
#include "imaging/processing/image_transform.h"

#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <vector>

using testsupport::PixwrightProcess;
using testsupport::SamePicture;
using testsupport::SeededImage;

namespace {

// What the filter engine makes of the image on its own, the way the
// command sets it up.
std::unique_ptr<TzalImage> EngineFilter(TzalImage& source, uint8_t kind) {
    // The result takes the source's format before filtering, and the hysteresis is set to 9 as the
    // command sets it.
    TzalImageFilter filter;
    auto result = std::make_unique<TzalImage>();
    result->CopyFormat(&source);
    filter.SetHysteresis(9);
    filter.SetSourceImage(0, &source);
    filter.SetResultImage(result.get());
    filter.Filter(kind);
    return result;
}

// Separators are listed as "-" so that menu layouts can be compared as plain strings.
QStringList Captions(QMenu* menu) {
    QStringList captions;
    for (QAction* item : menu->actions()) captions << (item->isSeparator() ? QStringLiteral("-") : item->text());
    return captions;
}

}  // namespace

TEST_F(PixwrightProcess, FilterItemsOpenTheEngineResultInANewWindow) {
    struct Case {
        const char* item;
        uint8_t kind;
        TzalImageFormat format;
    };
    // Gauss blur sets its own 5 x 5 window although the menu passes 3 x 3;
    // Max Min reads the hysteresis of 9; a colour image is filtered channel
    // by channel.
    const Case cases[] = {
        {"GaussBlurItem", FK_GAUSS_BLUR, IF_GREY8},
        {"MaxMinItem", FK_MAX_MIN, IF_GREY8},
        {"GaussBlurItem", FK_GAUSS_BLUR, IF_RGB24},
        {"SobelNWItem", FK_SOBEL_NORTH_SOUTH, IF_RGBA32},
    };
    // The seed grows with each case, so every case filters a different picture.
    uint32_t seed = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.item);
        auto picture = SeededImage(23, 17, c.format, seed++);
        TFormChild* source = Open(*picture);
        // Windows pile up from case to case, so the count is taken just before the command runs.
        const int before = WindowCount();
        Run(c.item);
        ASSERT_EQ(WindowCount(), before + 1);
        TFormChild* result = Active();
        ASSERT_NE(result, source);
        EXPECT_TRUE(result->windowTitle().startsWith(QStringLiteral("Filter_")));
        // The new image's file name is the same as the window title.
        EXPECT_EQ(QString::fromStdString(result->Image()->ImageInfo()->FileName()), result->windowTitle());
        EXPECT_EQ(result->Image()->ImageFormat(), picture->ImageFormat());
        auto expected = EngineFilter(*picture, c.kind);
        EXPECT_TRUE(SamePicture(*result->Image(), *expected));
        // The result must differ from the source, so a filter that left its input unchanged would
        // not pass the comparison with the engine.
        EXPECT_FALSE(SamePicture(*result->Image(), *picture));
        // The source window keeps its picture.
        EXPECT_TRUE(SamePicture(*source->Image(), *picture));
    }
    // After all the runs, the main form's filter engine still holds a hysteresis of 9.
    EXPECT_EQ(form_.FilterEngine().Hysteresis(), 9);
}

// Each channel is copied into a grey plane, blurred alone, and compared with byte 3x + channel of
// the result; channel 1 of pixel x = 2, for example, is byte 7.
TEST_F(PixwrightProcess, GaussBlurOfAColourImageIsTheBlurOfEachChannel) {
    auto colour = SeededImage(19, 13, IF_RGB24, 7);
    Open(*colour);
    Run("GaussBlurItem");
    TzalImage* result = Active()->Image();
    for (int channel = 0; channel < 3; ++channel) {
        SCOPED_TRACE(channel);
        auto plane = testsupport::MakeImage(19, 13, IF_GREY8);
        plane->CreateGreyPalette();
        for (int y = 0; y < 13; ++y)
            for (int x = 0; x < 19; ++x) plane->ScanLine(y)[x] = colour->ScanLine(y)[3 * x + channel];
        auto blurred = EngineFilter(*plane, FK_GAUSS_BLUR);
        for (int y = 0; y < 13; ++y)
            for (int x = 0; x < 19; ++x)
                ASSERT_EQ(result->ScanLine(y)[3 * x + channel], blurred->ScanLine(y)[x]) << x << "," << y;
    }
}

TEST_F(PixwrightProcess, FilterMenuHasItsSubmenusInOrder) {
    EXPECT_EQ(Captions(form_.Menu("FilterMenu")),
              QStringList({"Filter browser...", "S&moothing", "S&harpening", "&Special", "&User defined..."}));
    EXPECT_EQ(Captions(form_.Menu("SmoothingMenu")),
              QStringList({"Average", "Average heavy", "Blur", "Blur heavy", "Gauss blur", "Smooth",
                           "Smooth circluar", "Smooth cone", "Smooth pyramidal"}));
    // Only the number of sharpening items is checked.
    EXPECT_EQ(Captions(form_.Menu("SharpeningMenu")).size(), 11);
    EXPECT_EQ(Captions(form_.Menu("SpecialMenu")),
              QStringList({"Degrain", "Emboss", "Maximum", "Max Min", "Median", "Minimum", "Mosaic",
                           "Line mask horizontal", "Line mask vertical"}));
    EXPECT_EQ(Captions(form_.Menu("TransformMenu")),
              QStringList({"&Affine", "&Stretch...", "&Flip", "&Mirror", "&Rotate...", "Rotate 90", "Rotate 180",
                           "Rotate 270"}));
    EXPECT_EQ(Captions(form_.Menu("MorphingMenu")),
              QStringList({"Wizard...", "-", "Close", "Dilate", "Erode", "Open", "Outline"}));
}

// A 30 x 20 picture: Rotate 90 moves its top-left pixel to (19, 0), the top-right corner, so it is
// a clockwise quarter turn, and 270 moves it to (0, 29).
TEST_F(PixwrightProcess, FixedRotationsTurnTheImageInItsOwnWindow) {
    auto picture = SeededImage(30, 20, IF_RGB24, 3);
    struct Case {
        const char* item;
        int width, height;
        // Where the source's top-left pixel ends up.
        int x, y;
    };
    const Case cases[] = {
        {"Rotate90Item", 20, 30, 19, 0},
        {"Rotate180Item", 30, 20, 29, 19},
        {"Rotate270Item", 20, 30, 0, 29},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.item);
        // A fresh copy is opened for each case, so the turns do not add up, and the window count
        // stays the same because the image is turned in its own window.
        TFormChild* child = Open(*picture);
        const int before = WindowCount();
        Run(c.item);
        EXPECT_EQ(WindowCount(), before);
        EXPECT_EQ(Active(), child);
        ASSERT_EQ(child->Image()->Width(), c.width);
        ASSERT_EQ(child->Image()->Height(), c.height);
        EXPECT_EQ(child->Image()->Pixel(c.x, c.y), picture->Pixel(0, 0));
        EXPECT_TRUE(messages_.isEmpty());
    }
}

TEST_F(PixwrightProcess, FlipAndMirrorWorkInPlace) {
    auto picture = SeededImage(9, 5, IF_GREY8, 4);
    TFormChild* child = Open(*picture);
    Run("FlipItem");
    // Flip is vertical: on 5 rows, row 0 ends up in row 4.
    EXPECT_EQ(child->Image()->Pixel(2, 4), picture->Pixel(2, 0));
    Run("MirrorItem");
    // Mirror then maps column 2 to 9 - 1 - 2 = 6 in the flipped image.
    EXPECT_EQ(child->Image()->Pixel(6, 4), picture->Pixel(2, 0));
    EXPECT_EQ(WindowCount(), 1);
}

TEST_F(PixwrightProcess, MirrorIsOfferedForWholeBytesOnly) {
    // With 4-bit pixels two pixels share a byte; Mirror is disabled there while Flip stays
    // enabled.
    Open(*testsupport::MakeImage(8, 8, IF_PAL4));
    EXPECT_FALSE(form_.Action("MirrorItem")->isEnabled());
    EXPECT_TRUE(form_.Action("FlipItem")->isEnabled());
    Open(*testsupport::MakeImage(8, 8, IF_PAL8));
    EXPECT_TRUE(form_.Action("MirrorItem")->isEnabled());
}

TEST_F(PixwrightProcess, QuickMorphologyChangesTheImageInPlace) {
    // One white dot on black: dilation grows it, erosion of the dot leaves
    // nothing, outline keeps the dot.
    auto dot = testsupport::MakeImage(7, 7, IF_GREY8);
    dot->CreateGreyPalette();
    dot->FillAll(0);
    dot->ScanLine(3)[3] = 255;
    struct Case {
        const char* item;
        TzalImage* (TzalImageMorph::*expected)(uint16_t);
        bool countsAllNeighbours;
    };
    const Case cases[] = {
        {"MorphDilateItem", &TzalImageMorph::Dilate, false},
        {"MorphErodeItem", &TzalImageMorph::Erode, false},
        {"MorphCloseItem", &TzalImageMorph::Close, true},
        {"MorphOpenItem", &TzalImageMorph::Open, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.item);
        TFormChild* child = Open(*dot);
        Run(c.item);
        // Each case adds one window through Open and none through the command, so after case index
        // 2 there are 3 windows.
        EXPECT_EQ(WindowCount(), int(&c - cases) + 1);
        TzalImageMorph morph;
        // Close and Open are compared with coefficient (1, 0); Dilate and Erode use the engine's
        // default.
        if (c.countsAllNeighbours) morph.SetCoefficient(1, 0);
        morph.SetSourceImage(0, dot.get());
        (morph.*c.expected)(1);
        auto expected = morph.TakeResult();
        ASSERT_NE(expected, nullptr);
        EXPECT_TRUE(SamePicture(*child->Image(), *expected));
    }
}

TEST_F(PixwrightProcess, CloseOnAPaletteImageChangesNothing) {
    auto picture = SeededImage(8, 8, IF_PAL8, 5);
    testsupport::FillRandom(*picture, 5);
    TFormChild* child = Open(*picture);
    Run("MorphCloseItem");
    // Close leaves the 8-bit palette picture unchanged.
    EXPECT_TRUE(SamePicture(*child->Image(), *picture));
}

TEST_F(PixwrightProcess, TextToolWritesIntoThePixels) {
    auto white = testsupport::MakeImage(120, 40, IF_RGB24);
    white->FillAll(255);
    TFormChild* child = Open(*white);
    Run("tbText");
    int dark = 0;
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 120; ++x) dark += child->Image()->Pixel(x, y) != platform::RGB(255, 255, 255);
    EXPECT_GT(dark, 20);
    // Nothing above or left of (10, 10) is touched.
    for (int x = 0; x < 120; ++x) EXPECT_EQ(child->Image()->Pixel(x, 5), platform::RGB(255, 255, 255));
}

// A pure layout function. Five windows in 600 x 400 make two 300-wide columns: the left one holds
// two windows of 200 high, the right one three of 133 high, starting at y = 0, 133 and 266.
TEST(PixwrightTiling, VerticalTilingFillsColumnsFromTheLeft) {
    const QRect area(0, 0, 600, 400);
    struct Case {
        int count;
        std::vector<QRect> places;
    };
    const Case cases[] = {
        {0, {}},
        {1, {QRect(0, 0, 600, 400)}},
        {2, {QRect(0, 0, 300, 400), QRect(300, 0, 300, 400)}},
        {3, {QRect(0, 0, 200, 400), QRect(200, 0, 200, 400), QRect(400, 0, 200, 400)}},
        {4, {QRect(0, 0, 300, 200), QRect(0, 200, 300, 200), QRect(300, 0, 300, 200), QRect(300, 200, 300, 200)}},
        // The last column takes the window left over.
        {5,
         {QRect(0, 0, 300, 200), QRect(0, 200, 300, 200), QRect(300, 0, 300, 133), QRect(300, 133, 300, 133),
          QRect(300, 266, 300, 133)}},
    };
    for (const Case& c : cases) EXPECT_EQ(commands::TileVertically(c.count, area), c.places) << c.count;
}

TEST_F(PixwrightProcess, TileAndTheWindowListFollowTheOpenWindows) {
    auto picture = SeededImage(40, 30, IF_GREY8, 6);
    TFormChild* first = Open(*picture, "A_");
    TFormChild* second = Open(*picture, "B_");
    form_.MdiArea()->setActiveSubWindow(first);
    // The first window is maximised so that tiling has to bring it back to normal size.
    first->showMaximized();
    Run("WindowTileItem");
    // Tiles are placed in the MDI area's viewport, so the expected halves are taken from its size.
    const QRect area = form_.MdiArea()->viewport()->rect();
    // The active window comes first, on the left.
    EXPECT_FALSE(first->isMaximized());
    EXPECT_EQ(first->geometry(), QRect(0, 0, area.width() / 2, area.height()));
    EXPECT_EQ(second->geometry(), QRect(area.width() / 2, 0, area.width() / 2, area.height()));

    QMenu* menu = form_.Menu("WindowsMenu");
    // The signal is emitted by hand so the window list is rebuilt as it would be when the menu
    // opens.
    emit menu->aboutToShow();
    EXPECT_EQ(Captions(menu), QStringList({"Cascade", "Tile", "-", "&1 A_1", "&2 B_2"}));
    // Second window's entry; it is unchecked because the first window is active.
    QAction* listed = menu->findChild<QAction*>("WindowListItem2");
    ASSERT_NE(listed, nullptr);
    EXPECT_FALSE(listed->isChecked());
    listed->trigger();
    EXPECT_EQ(form_.MdiArea()->activeSubWindow(), second);
    second->close();
    // Deferred deletion is run so the closed window is gone before the list is rebuilt.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    emit menu->aboutToShow();
    EXPECT_EQ(Captions(menu), QStringList({"Cascade", "Tile", "-", "&1 A_1"}));
    // The only window left is the active one, so its entry is checked.
    EXPECT_TRUE(menu->findChild<QAction*>("WindowListItem1")->isChecked());
}
