// The Image, Colour and Histogram commands on the window at hand: a command
// that makes an image opens it as "<prefix><next number>" with exactly what
// the colour engine makes and leaves its source alone; an in-place command
// changes the window's image and opens nothing.
#include "apps/pixwright/command_table.h"
#include "apps/pixwright/form_main.h"
#include "common/image_fixtures.h"
#include "common/scratch_home.h"
#include "imaging/processing/image_color.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QMdiArea>
#include <QMenu>
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>

namespace {

using testsupport::FillRandom;
using testsupport::MakeImage;

// Returns a new image filled from the given one through Assign. It keeps a snapshot of a source
// before a command runs, and it is the starting point of the expected results that change or keep
// the source.
std::unique_ptr<TzalImage> Copy(TzalImage& image) {
    auto copy = std::make_unique<TzalImage>();
    copy->Assign(&image);
    return copy;
}

// Same size, depth, colour table and pixel bytes (row padding left out).
::testing::AssertionResult SamePictureAndTable(TzalImage& a, TzalImage& b) {
    // Size and depth are compared first, because the row length and the table length below both
    // come from a's values.
    if (a.Width() != b.Width() || a.Height() != b.Height() || a.BitCount() != b.BitCount())
        return ::testing::AssertionFailure() << a.Width() << "x" << a.Height() << "x" << a.BitCount() << " vs "
                                             << b.Width() << "x" << b.Height() << "x" << b.BitCount();
    // Bits per row are rounded up to whole bytes, so the padding at the end of each scan line is
    // never compared. For example, 24 pixels at 1 bit give (24 + 7) / 8 = 3 bytes, and at 24 bits
    // give (576 + 7) / 8 = 72.
    const size_t rowBytes = (size_t(a.Width()) * size_t(a.BitCount()) + 7) / 8;
    for (int y = 0; y < a.Height(); ++y)
        if (std::memcmp(a.ScanLine(y), b.ScanLine(y), rowBytes) != 0)
            return ::testing::AssertionFailure() << "row " << y << " differs";
    // Only depths up to 8 bits have a colour table: 2 entries at 1 bit and 256 at 8 bits. Deeper
    // images give 0, so the memcmp compares zero bytes and the tables play no part.
    const int colours = a.BitCount() <= 8 ? 1 << a.BitCount() : 0;
    if (std::memcmp(a.BitmapInfo()->bmiColors, b.BitmapInfo()->bmiColors, sizeof(platform::RGBQUAD) * colours))
        return ::testing::AssertionFailure() << "colour tables differ";
    return ::testing::AssertionSuccess();
}

using TOperation = std::function<void(TzalImageColor&)>;
// What the command must give for a source, computed here on a copy.
using TExpected = std::function<std::unique_ptr<TzalImage>(TzalImage& source)>;

// The engine's own result for a fresh engine on the source.
TExpected Made(TOperation operation) {
    // This suits operations whose result image the engine makes itself, such as channel splits and
    // conversions. The caller takes that image with TakeResult.
    return [operation](TzalImage& source) {
        TzalImageColor engine;
        engine.SetSourceImage(0, &source);
        operation(engine);
        return engine.TakeResult();
    };
}

// The engine writes into a result image made here, of the given format and the source's size. With
// an empty operation this is just a blank image of that size, which is what a colour source given
// to a Bayer command must produce.
TExpected MadeInto(TzalImageFormat format, TOperation operation) {
    return [format, operation](TzalImage& source) {
        auto result = MakeImage(source.Width(), source.Height(), format);
        TzalImageColor engine;
        engine.SetSourceImage(0, &source);
        engine.SetResultImage(result.get());
        operation(engine);
        return result;
    };
}

// A copy is both source and result, so the engine changes it in place the way an in-place command
// changes a window's image. The source passed in is left as it was.
TExpected InPlace(TOperation operation) {
    return [operation](TzalImage& source) {
        auto copy = Copy(source);
        TzalImageColor engine;
        engine.SetSourceImage(0, copy.get());
        engine.SetResultImage(copy.get());
        operation(engine);
        return copy;
    };
}

// The expectation for a command that leaves this format alone: the picture as it was before the
// command.
TExpected Unchanged() {
    return [](TzalImage& source) { return Copy(source); };
}

// Only the palette entries are inverted and the pixel indices stay the same. The loop covers 1 <<
// BitCount entries, 256 for an 8-bit palette image, so it is used only with palette formats.
TExpected InvertedTable() {
    return [](TzalImage& source) {
        auto copy = Copy(source);
        platform::RGBQUAD* table = copy->BitmapInfo()->bmiColors;
        for (int i = 0; i < 1 << copy->BitCount(); ++i) {
            table[i].rgbRed = uint8_t(255 - table[i].rgbRed);
            table[i].rgbGreen = uint8_t(255 - table[i].rgbGreen);
            table[i].rgbBlue = uint8_t(255 - table[i].rgbBlue);
        }
        return copy;
    };
}

class PixwrightColorCommands : public testing::Test {
protected:
    PixwrightColorCommands() {
        // Every message is collected; each test ends by requiring none were shown.
        form_.ShowMessage = [this](const QString& text) { messages_ << text; };
        // Windows closed here are not asked about: their changes are thrown away.
        form_.AskYesNoCancel = [](const QString&) { return TAnswer::No; };
        // The form is shown and made active so that the actions work on its current MDI child.
        form_.resize(900, 700);
        form_.show();
        QApplication::setActiveWindow(&form_);
    }

    // A window "Source_<n>" with random pixels in the format; returns n.
    int OpenSource(TzalImageFormat format, uint32_t seed = 7) {
        // The window's caption is the prefix followed by the next window number. mid(7) skips the
        // seven characters of "Source_", so "Source_3" returns 3.
        TFormChild* child = form_.CreateChild(QStringLiteral("Source_"), 0, IF_NONE, 0);
        auto image = MakeImage(24, 16, format);
        FillRandom(*image, seed);
        // Random colours would make a grey image a palette one.
        if (format == IF_GREY4 || format == IF_GREY8) image->CreateGreyPalette();
        // UpdateMenus runs after the image is set so that each action's enabled state matches the
        // new format before a test checks or triggers it.
        child->SetImage(std::move(image));
        form_.UpdateMenus();
        return child->windowTitle().mid(7).toInt();
    }

    void CloseAll() {
        // AskYesNoCancel answers No, so these closes throw changes away without a question.
        // processEvents runs before the next case opens its source.
        form_.MdiArea()->closeAllSubWindows();
        QApplication::processEvents();
    }

    int Windows() const { return int(form_.MdiArea()->subWindowList().size()); }

    testsupport::ScratchHome home_;
    TFormMain form_;
    QStringList messages_;
};

TEST_F(PixwrightColorCommands, EachCommandOpensItsResultOrChangesTheImage) {
    struct Case {
        const char* item;
        TzalImageFormat format;
        const char* prefix;  // nullptr: in place
        TExpected expected;
    };
    // The pattern numbers 1 to 4 go with the items OddOdd, OddEven, EvenOdd and EvenEven, as the
    // table below pairs them.
    const auto bayer = [](uint8_t pattern) {
        return MadeInto(IF_RGB24, [pattern](TzalImageColor& e) { e.BayerToRGB(pattern); });
    };
    // The second argument is false because the Windows-palette check mark starts unchecked; the
    // check-mark test covers true.
    const auto convert = [](TzalImageFormat f) { return Made([f](TzalImageColor& e) { e.ConvertTo(f, false); }); };
    // This takes a pointer to a channel-extracting member. Its returned pointer is ignored, and
    // the result comes from TakeResult inside Made.
    const auto split = [](TzalImage* (TzalImageColor::*op)()) {
        return Made([op](TzalImageColor& e) { (e.*op)(); });
    };
    using C = TzalImageColor;
    const Case cases[] = {
        {"GreyScaleItem", IF_RGB24, "Grey_", split(&C::GetIntensityChannel)},
        {"BayerOddOddItem", IF_GREY8, "Bayer_", bayer(1)},
        {"BayerOddEvenItem", IF_GREY8, "Bayer_", bayer(2)},
        {"BayerEvenOddItem", IF_GREY8, "Bayer_", bayer(3)},
        {"BayerEvenEvenItem", IF_GREY8, "Bayer_", bayer(4)},
        // A colour image is no mosaic: a blank colour window.
        {"BayerOddOddItem", IF_RGB24, "Bayer_", MadeInto(IF_RGB24, [](C&) {})},
        {"Dec2Colors", IF_RGB24, "DecTo2Bit_", convert(IF_BW)},
        {"Dec16Colors", IF_RGB24, "DecTo4Bit_", convert(IF_PAL4)},
        {"Dec256Colors", IF_RGB24, "DecTo8Bit_", convert(IF_PAL8)},
        {"Dec32KColors", IF_RGB32, "DecTo15Bit_", convert(IF_RGB15)},
        {"Inc16Colors", IF_BW, "IncTo4Bit_", convert(IF_PAL4)},
        {"Inc256Colors", IF_PAL4, "IncTo8Bit_", convert(IF_PAL8)},
        {"Inc32KColors", IF_PAL8, "IncTo15Bit_", convert(IF_RGB15)},
        {"Inc16MillColors", IF_RGB16, "IncTo24Bit_", convert(IF_RGB24)},
        {"CIEXD65Item", IF_RGB24, "X_", split(&C::GetCIEXChannel)},
        {"CIEYD65Item", IF_RGB24, "Y_", split(&C::GetCIEYChannel)},
        {"CIEZD65Item", IF_RGB24, "Z_", split(&C::GetCIEZChannel)},
        {"CyanItem", IF_RGB24, "Cyan_", split(&C::GetCyanChannel)},
        {"MagentaItem", IF_RGB24, "Magenta_", split(&C::GetMagentaChannel)},
        {"YellowItem", IF_RGB24, "Yellow_", split(&C::GetYellowChannel)},
        {"BlackItem", IF_RGB24, "Black_", split(&C::GetBlackChannel)},
        {"HueItem", IF_RGB24, "Hue_", split(&C::GetHueChannel)},
        {"SaturationItem", IF_RGB24, "Saturation_", split(&C::GetSaturationChannel)},
        {"ValueItem", IF_RGB24, "Value_", split(&C::GetValueChannel)},
        {"RedChannelItem", IF_RGB24, "Red_", split(&C::GetRedChannel)},
        {"GreenChannelItem", IF_RGB24, "Green_", split(&C::GetGreenChannel)},
        {"BlueChannelItem", IF_RGB24, "Blue_", split(&C::GetBlueChannel)},
        {"YChannelItem", IF_RGB24, "Y_Luminance_", split(&C::GetYChannel)},
        {"YIQYChannelItem", IF_RGB24, "Y_Luminance_", split(&C::GetYChannel)},
        {"YUVYChannelItem", IF_RGB32, "Y_Luminance_", split(&C::GetYChannel)},
        {"CbChannelItem", IF_RGB24, "Cb_", split(&C::GetCbChannel)},
        {"CrChannelItem", IF_RGB24, "Cr_", split(&C::GetCrChannel)},
        {"IChannelItem", IF_RGB24, "I_", split(&C::GetIChannel)},
        {"QChannelItem", IF_RGB24, "Q_", split(&C::GetQChannel)},
        {"UChannelItem", IF_RGB24, "U_", split(&C::GetUChannel)},
        {"VChannelItem", IF_RGB24, "V_", split(&C::GetVChannel)},
        {"InvertItem", IF_RGB24, nullptr, InPlace([](C& e) { e.Invert(); })},
        {"InvertItem", IF_PAL8, nullptr, InPlace([](C& e) { e.Invert(); })},
        {"InvertPaletteItem", IF_PAL8, nullptr, InvertedTable()},
        {"InvertPaletteItem", IF_RGB24, nullptr, Unchanged()},
        {"EqualizeItem", IF_RGB24, nullptr, InPlace([](C& e) { e.Equalize(); })},
        {"EqualizeLumItem", IF_RGB24, nullptr, InPlace([](C& e) { e.EqualizeLuminance(); })},
        {"EqualizeLumItem", IF_GREY8, nullptr, InPlace([](C& e) { e.EqualizeLuminance(); })},
        {"EqualizeLumItem", IF_PAL8, nullptr, Unchanged()},
        {"StretchColorItem", IF_GREY8, nullptr, InPlace([](C& e) { e.Stretch(); })},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.item) + " on format " + std::to_string(int(c.format)));
        // The result window takes the next window number, so its caption is expected to end in
        // number + 1.
        const int number = OpenSource(c.format);
        TFormChild* source = form_.CurrentChild();
        // The snapshot serves two purposes. It is the input for the expected result, so computing
        // that result never touches the window. It also proves later that a command which opens a
        // window left its source as it was.
        const auto before = Copy(*source->Image());
        const auto expected = c.expected(*before);
        ASSERT_NE(expected, nullptr);
        QAction* item = form_.Action(c.item);
        ASSERT_NE(item, nullptr);
        // Enabled only because OpenSource ran UpdateMenus after setting the image.
        ASSERT_TRUE(item->isEnabled());
        item->trigger();
        if (c.prefix) {
            // Exactly two windows, the source and the one result; any shown message is printed to
            // explain a failure here.
            ASSERT_EQ(Windows(), 2) << messages_.join("; ").toStdString();
            TFormChild* opened = form_.CurrentChild();
            ASSERT_NE(opened, source);
            const QString caption = QString::fromLatin1(c.prefix) + QString::number(number + 1);
            EXPECT_EQ(opened->windowTitle(), caption);
            // The new image carries the window's caption as its file name, e.g. "Grey_2".
            EXPECT_EQ(opened->Image()->ImageInfo()->FileName(), caption.toStdString());
            EXPECT_TRUE(SamePictureAndTable(*opened->Image(), *expected));
            EXPECT_TRUE(SamePictureAndTable(*source->Image(), *before));
        } else {
            EXPECT_EQ(Windows(), 1);
            EXPECT_EQ(form_.CurrentChild(), source);
            EXPECT_TRUE(SamePictureAndTable(*source->Image(), *expected));
        }
        // Each command, whether in place or not, reports its timing in the third status panel.
        EXPECT_TRUE(form_.StatusPanel(2)->text().startsWith("Time: "));
        CloseAll();
    }
    EXPECT_TRUE(messages_.isEmpty()) << messages_.join("; ").toStdString();
}

TEST_F(PixwrightColorCommands, TheWindowsPaletteCheckMarkReachesTheReduction) {
    const int number = OpenSource(IF_RGB24);
    QAction* check = form_.Action("InclWindowsPalItem");
    ASSERT_TRUE(check->isCheckable());
    EXPECT_FALSE(check->isChecked());
    check->trigger();
    EXPECT_TRUE(check->isChecked());
    // Both reductions are computed on the same picture, with the Windows palette included and
    // without it.
    const auto expected = Made([](TzalImageColor& e) { e.ConvertTo(IF_PAL8, true); })(*form_.CurrentChild()->Image());
    const auto without = Made([](TzalImageColor& e) { e.ConvertTo(IF_PAL8, false); })(*form_.CurrentChild()->Image());
    // The fixture must tell the two apart.
    ASSERT_FALSE(SamePictureAndTable(*expected, *without));
    form_.Action("Dec256Colors")->trigger();
    EXPECT_EQ(form_.CurrentChild()->windowTitle(), QStringLiteral("DecTo8Bit_%1").arg(number + 1));
    EXPECT_TRUE(SamePictureAndTable(*form_.CurrentChild()->Image(), *expected));
}

TEST_F(PixwrightColorCommands, TwoConversionsInARowOpenTwoWindows) {
    const int number = OpenSource(IF_RGB24);
    TFormChild* source = form_.CurrentChild();
    form_.Action("Dec2Colors")->trigger();
    // After the first conversion its result window is current, so the source is made active again
    // before the second.
    form_.MdiArea()->setActiveSubWindow(source);
    form_.Action("Dec2Colors")->trigger();
    ASSERT_EQ(Windows(), 3);
    // The first result took number + 1, so the second is number + 2.
    EXPECT_EQ(form_.CurrentChild()->windowTitle(), QStringLiteral("DecTo2Bit_%1").arg(number + 2));
    // Each window has its own image: closing one leaves the other whole.
    TFormChild* second = form_.CurrentChild();
    // With the source first, index 1 is the first conversion's window. Closing it must leave the
    // second window's 1-bit image whole.
    form_.MdiArea()->subWindowList()[1]->close();
    QApplication::processEvents();
    EXPECT_EQ(second->Image()->BitCount(), 1);
    EXPECT_FALSE(second->Image()->Empty());
}

TEST_F(PixwrightColorCommands, UsedColorsTellsTheCount) {
    OpenSource(IF_GREY8);
    TzalImage* image = form_.CurrentChild()->Image();
    // All pixels hold 3 except the first byte of row 0, which is 9 in an 8-bit grey image, so
    // exactly two values are used.
    image->FillAll(3);
    image->ScanLine(0)[0] = 9;
    form_.Action("UsedColorsItem")->trigger();
    EXPECT_EQ(messages_, QStringList{QStringLiteral("Used colors: 2")});
}

// The depth submenus follow the image's colour depth: down to what lies
// below it, up to what lies above.
TEST(PixwrightDepthMenus, ItemsFollowTheColourDepth) {
    // The check-mark item is listed first, so it is checked with the same rule as the reduction
    // items.
    const char* decrease[] = {"InclWindowsPalItem", "Dec2Colors", "Dec16Colors", "Dec256Colors", "Dec32KColors"};
    const char* increase[] = {"Inc16Colors", "Inc256Colors", "Inc32KColors", "Inc16MillColors"};
    struct Case {
        TzalImageFormat format;
        // One character per item of the list, where '1' means allowed. For IF_GREY8, "11100"
        // allows the check mark, 2 colours and 16 colours, but neither 256 colours nor 32K.
        const char* decrease;  // per item of decrease[]; the check mark goes with 2 colours
        const char* increase;
    };
    const Case cases[] = {
        {IF_BW, "00000", "1111"},    {IF_GREY4, "11000", "0111"}, {IF_PAL4, "11000", "0111"},
        {IF_GREY8, "11100", "0011"}, {IF_PAL8, "11100", "0011"},  {IF_RGB15, "11110", "0001"},
        {IF_RGB16, "11110", "0001"}, {IF_RGB24, "11111", "0000"}, {IF_RGB32, "11111", "0000"},
        {IF_RGBA32, "11111", "0000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.format));
        // The rules come straight from the command table, so no window or form is needed.
        for (int i = 0; i < 5; ++i)
            EXPECT_EQ(FindCommand(decrease[i])->rule.Allows(c.format), c.decrease[i] == '1') << decrease[i];
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(FindCommand(increase[i])->rule.Allows(c.format), c.increase[i] == '1') << increase[i];
    }
}

TEST_F(PixwrightColorCommands, MenusOpenOnlyWithAnImage) {
    const char* menus[] = {"ImageMenu", "ColorMenu", "HistogramMenu"};
    // No window is open yet, so all three menus must start disabled.
    for (const char* menu : menus) EXPECT_FALSE(form_.Menu(menu)->menuAction()->isEnabled()) << menu;
    OpenSource(IF_RGB32);
    for (const char* menu : menus) EXPECT_TRUE(form_.Menu(menu)->menuAction()->isEnabled()) << menu;
    // A 32-bit image can only go down.
    EXPECT_TRUE(form_.Menu("DecColorDepthMenu")->menuAction()->isEnabled());
    EXPECT_FALSE(form_.Menu("IncColorDepthMenu")->menuAction()->isEnabled());
    CloseAll();
    OpenSource(IF_BW);
    // For a 1-bit image the histogram is unavailable and the depth can only go up.
    EXPECT_FALSE(form_.Menu("HistogramMenu")->menuAction()->isEnabled());
    EXPECT_FALSE(form_.Menu("DecColorDepthMenu")->menuAction()->isEnabled());
    EXPECT_TRUE(form_.Menu("IncColorDepthMenu")->menuAction()->isEnabled());
}

}  // namespace
