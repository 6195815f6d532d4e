// The preview, histogram and channel dialogs as classes (their values,
// limits and every way out), and once each through the command that opens
// them, acting on the modal dialog from a timer.
#include "apps/pixwright/form_bright_contrast.h"
#include "apps/pixwright/form_combine_image.h"
#include "apps/pixwright/form_gamma.h"
#include "apps/pixwright/form_histogram.h"
#include "apps/pixwright/form_main.h"
#include "apps/pixwright/form_threshold.h"
#include "common/image_fixtures.h"
#include "common/scratch_home.h"
#include "imaging/components/dual_view.h"
#include "imaging/components/image_ctrl.h"
#include "imaging/components/controls/real_edit.h"
#include "imaging/components/shape.h"
#include "imaging/processing/image_color.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QMdiArea>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

namespace {

using testsupport::FillRandom;
using testsupport::MakeImage;

// Finds a child by object name. If none is found it records a failure naming it and still returns
// what findChild gave.
template <typename W>
W* ColorChild(QWidget& parent, const char* name) {
    W* w = parent.findChild<W*>(QString::fromLatin1(name));
    EXPECT_NE(w, nullptr) << name;
    return w;
}

// A fixed seed makes equal arguments give equal pixels. The brightness test relies on this when it
// compares its source with a second call.
std::unique_ptr<TzalImage> RandomImage(TzalImageFormat format, int w = 32, int h = 24, uint32_t seed = 5) {
    auto image = MakeImage(w, h, format);
    FillRandom(*image, seed);
    // Grey stays grey; a 1-bit image is black and white.
    if (format == IF_GREY8 || format == IF_GREY4 || format == IF_BW) image->CreateGreyPalette();
    return image;
}

std::unique_ptr<TzalImage> CopyOf(const TzalImage& image) {
    auto copy = std::make_unique<TzalImage>();
    copy->Assign(&image);
    return copy;
}

bool SamePixels(const TzalImage& a, const TzalImage& b) {
    if (a.Width() != b.Width() || a.Height() != b.Height() || a.BitCount() != b.BitCount()) return false;
    // The same row-length rule as in the commands test: bits rounded up to bytes, so padding is
    // never compared.
    const size_t rowBytes = (size_t(a.Width()) * size_t(a.BitCount()) + 7) / 8;
    for (int y = 0; y < a.Height(); ++y)
        if (std::memcmp(a.ScanLine(y), b.ScanLine(y), rowBytes) != 0) return false;
    return true;
}

// A fresh engine's result for the operation, written into a copy of format.
std::unique_ptr<TzalImage> EngineInto(TzalImage& source, const std::function<void(TzalImageColor&)>& op) {
    // The result has the source's format through CopyFormat and the engine writes into it. This is
    // the value each dialog's preview must equal.
    auto result = std::make_unique<TzalImage>();
    result->CopyFormat(&source);
    TzalImageColor engine;
    engine.SetSourceImage(0, &source);
    engine.SetResultImage(result.get());
    op(engine);
    return result;
}

// Non-white pixels of the histogram picture.
int InkedPixels(TzalImageCtrl& view) {
    TzalImage* picture = view.Image();
    int inked = 0;
    for (int y = 0; y < picture->Height(); ++y)
        for (int x = 0; x < picture->Width(); ++x) inked += picture->Pixel(x, y) != platform::clWhite;
    return inked;
}

// The three ways out of a dialog that are not OK.
enum class Leave { CancelButton, Escape, CloseBox };
void LeaveWithout(QDialog& dialog, Leave how) {
    // The dialog is shown first, so Escape and the close box act on a visible window. All three
    // ways must end Rejected.
    dialog.show();
    switch (how) {
    case Leave::CancelButton: ColorChild<QPushButton>(dialog, "btnCancel")->click(); break;
    case Leave::Escape: QTest::keyClick(&dialog, Qt::Key_Escape); break;
    case Leave::CloseBox: dialog.close(); break;
    }
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
}

class PixwrightToneDialogs : public testing::Test {
protected:
    testsupport::ScratchHome home_;
};

TEST_F(PixwrightToneDialogs, BrightnessContrastPreviewsAndClamps) {
    auto source = RandomImage(IF_RGB24);
    TFormBrightContrast dialog;
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Brightnees / Contrast"));
    dialog.SetSourceImage(source.get());
    dialog.SetBrightness(0);
    dialog.SetContrast(0);
    // UpdatePreview computes at once, without waiting for the event loop.
    dialog.UpdatePreview();
    ASSERT_NE(dialog.GetResultImage(), nullptr);
    // With zero brightness and zero contrast the preview equals the source pixel for pixel.
    EXPECT_TRUE(SamePixels(*dialog.GetResultImage(), *source));
    EXPECT_GT(InkedPixels(*dialog.HistogramView()), 0);
    EXPECT_EQ(dialog.DualView()->ResultImage(), dialog.GetResultImage());

    // The edits keep their ranges.
    dialog.SetBrightness(300);
    // Values outside the edits' ranges are clamped: brightness 300 becomes 255, and contrast -150
    // becomes -100.
    dialog.SetContrast(-150);
    EXPECT_EQ(dialog.Brightness(), 255);
    EXPECT_EQ(dialog.Contrast(), -100);
    // These pairs pin the percent-to-level mapping at both ends, at zero, and at two middle
    // values.
    const std::pair<int, int> levels[] = {{100, 255}, {-100, -255}, {50, 127}, {1, 3}, {0, 0}};
    for (auto [percent, level] : levels) EXPECT_EQ(TFormBrightContrast::ContrastLevel(percent), level) << percent;

    // Rapid edits make one recomputation with the last values.
    dialog.SetBrightness(10);
    dialog.SetBrightness(40);
    // The three edits leave one recomputation pending rather than three.
    dialog.SetContrast(20);
    EXPECT_TRUE(dialog.PreviewPending());
    QApplication::processEvents();
    EXPECT_FALSE(dialog.PreviewPending());
    // The last values are brightness 40 and contrast 20 percent. The mapping above turns 20
    // percent into level 51.
    auto expected = EngineInto(*source, [](TzalImageColor& e) { e.BrightnessContrast(40, 51); });
    EXPECT_TRUE(SamePixels(*dialog.GetResultImage(), *expected));
    // The preview work must not change the source. A second RandomImage with the same defaults
    // reproduces its original pixels.
    EXPECT_TRUE(SamePixels(*source, *RandomImage(IF_RGB24)));

    // A cleared edit computes nothing; a typed number does.
    auto* edit = ColorChild<QSpinBox>(dialog, "seBrightness")->findChild<QLineEdit*>();
    edit->clear();
    EXPECT_FALSE(dialog.PreviewPending());
    QTest::keyClicks(edit, "7");
    EXPECT_TRUE(dialog.PreviewPending());
}

// The histogram shown is the preview's, whether counted from its pixels or
// worked out from the source's counts.
TEST_F(PixwrightToneDialogs, TheHistogramCountsThePreview) {
    // Recounts a preview by running the engine on it as both source and result. The 256 intensity
    // counts are what the dialog's histogram must report.
    auto directCounts = [](TzalImage& preview) {
        TzalImageColor engine;
        engine.SetSourceImage(0, &preview);
        engine.SetResultImage(&preview);
        engine.ComputeHistogram();
        return std::vector<uint32_t>(engine.IntensityHistogram(), engine.IntensityHistogram() + 256);
    };
    // The settings cover zero, both brightness extremes, and contrast at 100, -100 and odd values.
    const std::pair<int, int> settings[] = {{0, 0}, {40, -60}, {-255, 100}, {100, 100}, {-20, -100}, {0, 37}};
    for (TzalImageFormat format : {IF_RGB24, IF_GREY8, IF_PAL8, IF_RGBA32}) {
        SCOPED_TRACE(int(format));
        // Values kept to the middle, so that the contrast's centre is no
        // accident of a full range.
        auto source = RandomImage(format, 40, 30, uint32_t(format));
        if (format == IF_GREY8)
            for (int y = 0; y < source->Height(); ++y)
                for (int x = 0; x < source->Width(); ++x) source->ScanLine(y)[x] = uint8_t(60 + (x * y) % 90);
        TFormBrightContrast dialog;
        dialog.SetSourceImage(source.get());
        for (auto [brightness, contrast] : settings) {
            dialog.SetBrightness(brightness);
            dialog.SetContrast(contrast);
            dialog.UpdatePreview();
            ASSERT_NE(dialog.PreviewIntensity(), nullptr);
            // The counts the dialog reports must equal a fresh count of its own preview for every
            // setting and format.
            EXPECT_EQ(std::vector<uint32_t>(dialog.PreviewIntensity(), dialog.PreviewIntensity() + 256),
                      directCounts(*dialog.GetResultImage()))
                << brightness << " " << contrast;
        }
        TFormGamma gamma;
        gamma.SetSourceImage(source.get());
        // A gamma preview is checked the same way on each format.
        gamma.SetGamma(0.3);
        gamma.UpdatePreview();
        ASSERT_NE(gamma.PreviewIntensity(), nullptr);
        EXPECT_EQ(std::vector<uint32_t>(gamma.PreviewIntensity(), gamma.PreviewIntensity() + 256),
                  directCounts(*gamma.GetResultImage()));
    }
}

TEST_F(PixwrightToneDialogs, GammaStartsAtItsStoredValueAndStaysInRange) {
    auto source = RandomImage(IF_GREY8);
    TFormGamma dialog;
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Gamma"));
    // A dialog built directly starts at 0.45. Opened through the command, it starts at 1.0, as a
    // later test shows.
    EXPECT_DOUBLE_EQ(dialog.Gamma(), 0.45);
    dialog.SetSourceImage(source.get());
    dialog.SetGamma(20);
    // Gamma is clamped at 10 from above.
    EXPECT_DOUBLE_EQ(dialog.Gamma(), 10.0);
    // Shown as "0.00", read back as the smallest gamma rather than an error.
    dialog.SetGamma(0);
    EXPECT_DOUBLE_EQ(dialog.Gamma(), 0.001);
    dialog.SetGamma(2.2);
    dialog.UpdatePreview();
    auto expected = EngineInto(*source, [](TzalImageColor& e) { e.Gamma(2.2); });
    EXPECT_TRUE(SamePixels(*dialog.GetResultImage(), *expected));
}

TEST_F(PixwrightToneDialogs, EveryWayOutButOkFreesThePreview) {
    for (Leave how : {Leave::CancelButton, Leave::Escape, Leave::CloseBox}) {
        SCOPED_TRACE(int(how));
        auto source = RandomImage(IF_RGB24);
        TFormGamma dialog;
        dialog.SetSourceImage(source.get());
        LeaveWithout(dialog, how);
        EXPECT_EQ(dialog.GetResultImage(), nullptr);
        // Neither the current preview nor a taken result survives a way out other than OK.
        EXPECT_EQ(dialog.TakeResultImage(), nullptr);
    }
    // OK hands over the preview of the latest value, even one still waiting.
    auto source = RandomImage(IF_RGB24);
    TFormBrightContrast dialog;
    dialog.SetSourceImage(source.get());
    dialog.show();
    // OK is clicked with no processEvents after the edit, so the brightness -30 preview is still
    // pending when OK is clicked.
    dialog.SetBrightness(-30);
    ColorChild<QPushButton>(dialog, "btnOK")->click();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    std::unique_ptr<TzalImage> result = dialog.TakeResultImage();
    ASSERT_NE(result, nullptr);
    // The handed-over result matches brightness -30 with contrast 0.
    EXPECT_TRUE(SamePixels(*result, *EngineInto(*source, [](TzalImageColor& e) { e.BrightnessContrast(-30, 0); })));
    // The dialog's start count must not exceed its stop count after OK.
    EXPECT_LE(dialog.StartCount(), dialog.StopCount());
}

TEST_F(PixwrightToneDialogs, AnImageTheToneOperationsRefuseShowsUnchangedWithAnEmptyHistogram) {
    // The tone operations refuse a 16-bit colour image. The preview stays a copy of the source and
    // the histogram is drawn blank.
    auto source = RandomImage(IF_RGB16);
    TFormBrightContrast dialog;
    dialog.SetSourceImage(source.get());
    dialog.SetBrightness(50);
    dialog.UpdatePreview();
    ASSERT_NE(dialog.GetResultImage(), nullptr);
    EXPECT_TRUE(SamePixels(*dialog.GetResultImage(), *source));
    EXPECT_EQ(InkedPixels(*dialog.HistogramView()), 0);
}

TEST_F(PixwrightToneDialogs, ThresholdWorksOnTheLuminanceAndFollowsTheMethod) {
    auto source = RandomImage(IF_RGB24);
    TFormThreshold dialog;
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Threshold"));
    dialog.SetSourceImage(source.get());
    dialog.SetMethod(0);
    dialog.SetLevel(127);
    // Setting the method from outside leaves the tile edits as they were.
    EXPECT_TRUE(ColorChild<QSpinBox>(dialog, "seCols")->isEnabled());
    dialog.UpdatePreview();
    // The dual view shows the source on one side; the preview is a separate grey image.
    EXPECT_EQ(dialog.DualView()->SourceImage(), source.get());
    ASSERT_NE(dialog.Luminance(), nullptr);
    TzalImage* preview = dialog.GetResultImage();
    ASSERT_NE(preview, nullptr);
    EXPECT_EQ(preview->ImageFormat(), IF_GREY8);
    int dark = 0, light = 0;
    for (int y = 0; y < preview->Height(); ++y)
        for (int x = 0; x < preview->Width(); ++x) {
            const uint8_t v = preview->ScanLine(y)[x];
            const uint8_t luma = dialog.Luminance()->ScanLine(y)[x];
            // Each preview pixel is 255 where the dialog's luminance exceeds the level and 0
            // otherwise.
            EXPECT_EQ(v, luma > 127 ? 255 : 0) << x << "," << y;
            (v ? light : dark) += 1;
        }
    // At least one pixel of each kind, so the per-pixel check is not met by an all-black or
    // all-white preview.
    EXPECT_GT(dark, 0);
    EXPECT_GT(light, 0);

    auto* method = ColorChild<QComboBox>(dialog, "cbMethod");
    auto* level = ColorChild<QSpinBox>(dialog, "seLevel");
    // At index 2 the level is a percentage: its maximum drops to 100, and the level set earlier,
    // 127, is clamped to 100. The row and column edits are enabled.
    method->setCurrentIndex(2);  // background symmetry: a percentage
    EXPECT_EQ(level->maximum(), 100);
    EXPECT_EQ(dialog.Level(), 100);
    EXPECT_TRUE(ColorChild<QSpinBox>(dialog, "seRows")->isEnabled());
    // At index 1 the level maximum returns to 255 and the tile edits are disabled. FlushPreview
    // runs the pending preview, which finds a level of its own, different from 100.
    method->setCurrentIndex(1);  // ISO data finds and shows its level
    EXPECT_EQ(level->maximum(), 255);
    EXPECT_FALSE(ColorChild<QSpinBox>(dialog, "seCols")->isEnabled());
    dialog.FlushPreview();
    EXPECT_NE(dialog.Level(), 100);
    EXPECT_FALSE(dialog.PreviewPending());

    // Escape drops the preview, just as the gamma dialog does.
    LeaveWithout(dialog, Leave::Escape);
    EXPECT_EQ(dialog.GetResultImage(), nullptr);
}

// Depths the luma cannot be read from directly still threshold their
// picture, not a blank one.
TEST_F(PixwrightToneDialogs, ThresholdReadsEveryDepth) {
    for (TzalImageFormat format : {IF_BW, IF_PAL4, IF_GREY4, IF_RGB16}) {
        SCOPED_TRACE(int(format));
        auto source = RandomImage(format);
        TFormThreshold dialog;
        dialog.SetSourceImage(source.get());
        dialog.SetLevel(127);
        dialog.UpdatePreview();
        TzalImage* preview = dialog.GetResultImage();
        ASSERT_NE(preview, nullptr);
        for (int y = 0; y < preview->Height(); ++y)
            for (int x = 0; x < preview->Width(); ++x) {
                const platform::TColor c = source->Pixel(x, y);
                // Luma is computed from Pixel's colour with the 0.299, 0.587 and 0.114 weights
                // that the preview is expected to threshold by.
                const double luma = 0.299 * platform::GetRValue(c) + 0.587 * platform::GetGValue(c) +
                                    0.114 * platform::GetBValue(c);
                // Away from the level, where neither rounding nor the widening
                // of 5-bit samples (v << 3 against Pixel's own) can tip it.
                if (std::abs(luma - 127.5) < 8) continue;
                ASSERT_EQ(preview->ScanLine(y)[x], luma > 127.5 ? 255 : 0) << x << "," << y;
            }
    }
}

class PixwrightHistogramDialog : public testing::Test {
protected:
    // Grey values 20..200 only.
    static std::unique_ptr<TzalImage> Narrow() {
        // A grey image from RandomImage, with every pixel then overwritten by 20 + (x * 7 + y *
        // 13) % 181, which stays within 20..200.
        auto image = RandomImage(IF_GREY8);
        for (int y = 0; y < image->Height(); ++y)
            for (int x = 0; x < image->Width(); ++x) image->ScanLine(y)[x] = uint8_t(20 + (x * 7 + y * 13) % 181);
        return image;
    }
    // Sets a named spin box of the dialog; Value reads one back.
    static void Set(TFormHistogram& dialog, const char* edit, int value) {
        ColorChild<QSpinBox>(dialog, edit)->setValue(value);
    }
    static int Value(TFormHistogram& dialog, const char* edit) { return ColorChild<QSpinBox>(dialog, edit)->value(); }

    testsupport::ScratchHome home_;
};

TEST_F(PixwrightHistogramDialog, RangesStayOneWideAndEachChannelKeepsItsOwn) {
    auto image = RandomImage(IF_RGB24);
    const auto original = CopyOf(*image);
    TFormHistogram dialog;
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Histogram"));
    dialog.SetImage(image.get());
    EXPECT_TRUE(ColorChild<QComboBox>(dialog, "cbChannel")->isEnabled());
    EXPECT_GT(InkedPixels(*dialog.HistogramView()), 0);
    // From 0..255 each way: the value typed, and what the edit then shows.
    struct Case {
        const char* edit;
        int value, shown;
    };
    const Case cases[] = {
        {"seInputMin", 255, 254}, {"seInputMax", 0, 1},     {"seOutputMin", 255, 254},
        {"seOutputMax", 0, 1},    {"seInputMax", 300, 255}, {"seInputMin", 40, 40},
    };
    // Each case starts from reset, at 0..255. A minimum is pushed one below the maximum and a
    // maximum one above the minimum, so 255 shows as 254 and 0 as 1. A maximum of 300 stops at
    // 255.
    for (const Case& c : cases) {
        dialog.ResetClick();
        Set(dialog, c.edit, c.value);
        EXPECT_EQ(Value(dialog, c.edit), c.shown) << c.edit << " " << c.value;
    }

    // Red's limits change the image; green shows its own, untouched.
    dialog.ResetClick();
    ColorChild<QComboBox>(dialog, "cbChannel")->setCurrentIndex(TFormHistogram::chRed);
    // Red's input maximum of 100 is applied to the image at once, while the dialog is still open.
    Set(dialog, "seInputMax", 100);
    EXPECT_EQ(dialog.Limits(TFormHistogram::chRed).inputMax, 100);
    EXPECT_FALSE(SamePixels(*image, *original));
    const auto mapped = CopyOf(*image);
    ColorChild<QComboBox>(dialog, "cbChannel")->setCurrentIndex(TFormHistogram::chGreen);
    // Switching to green shows green's own limits, 0..255, and redraws nothing on the image.
    EXPECT_EQ(Value(dialog, "seInputMax"), 255);
    EXPECT_EQ(Value(dialog, "seInputMin"), 0);
    EXPECT_TRUE(SamePixels(*image, *mapped));
    // The curve follows the channel shown.
    const auto points = dialog.Shape()->Points();
    ASSERT_EQ(points.size(), 4u);
    EXPECT_EQ(points[2].X, 255);
}

TEST_F(PixwrightHistogramDialog, AutoStretchesTheOccupiedRange) {
    auto image = Narrow();
    TFormHistogram dialog;
    dialog.SetImage(image.get());
    // A grey image has a single channel, so the channel list is disabled.
    EXPECT_FALSE(ColorChild<QComboBox>(dialog, "cbChannel")->isEnabled());
    // Start from an input range that lies below the occupied one: the new
    // range must not bend against the old.
    Set(dialog, "seInputMax", 10);
    dialog.AutoClick();
    EXPECT_EQ(Value(dialog, "seInputMin"), 20);
    EXPECT_EQ(Value(dialog, "seInputMax"), 200);
    EXPECT_EQ(Value(dialog, "seOutputMin"), 0);
    EXPECT_EQ(Value(dialog, "seOutputMax"), 255);
    int lowest = 255, highest = 0;
    for (int y = 0; y < image->Height(); ++y)
        for (int x = 0; x < image->Width(); ++x) {
            lowest = std::min<int>(lowest, image->ScanLine(y)[x]);
            highest = std::max<int>(highest, image->ScanLine(y)[x]);
        }
    // After Auto the occupied 20..200 is stretched to the full 0..255.
    EXPECT_EQ(lowest, 0);
    EXPECT_EQ(highest, 255);
}

TEST_F(PixwrightHistogramDialog, EveryWayOutButOkGivesTheImageBack) {
    for (Leave how : {Leave::CancelButton, Leave::Escape, Leave::CloseBox}) {
        SCOPED_TRACE(int(how));
        auto image = Narrow();
        const auto original = CopyOf(*image);
        TFormHistogram dialog;
        dialog.SetImage(image.get());
        dialog.AutoClick();
        Set(dialog, "seOutputMax", 90);
        // The image is changed by Auto and the output limit before the dialog is left.
        ASSERT_FALSE(SamePixels(*image, *original));
        LeaveWithout(dialog, how);
        // Any way out other than OK restores the pixels held before the dialog changed them.
        EXPECT_TRUE(SamePixels(*image, *original));
    }
}

TEST_F(PixwrightHistogramDialog, AnImageWithoutCountsDrawsEmpty) {
    auto image = RandomImage(IF_RGB16);
    TFormHistogram dialog;
    dialog.SetImage(image.get());
    EXPECT_EQ(InkedPixels(*dialog.HistogramView()), 0);
    dialog.AutoClick();
    // Even with no counts, Auto leaves a minimum below the maximum.
    EXPECT_LT(Value(dialog, "seInputMin"), Value(dialog, "seInputMax"));
}

TEST(PixwrightCombineDialog, ListsTheWindowsOnceAndForgetsClosedOnes) {
    testsupport::ScratchHome home;
    TFormMain form;
    form.show();
    // The form numbers the windows in creation order, giving the captions "One_1" and "Two_2".
    TFormChild* first = form.CreateChild(QStringLiteral("One_"), 0, IF_NONE, 0);
    TFormChild* second = form.CreateChild(QStringLiteral("Two_"), 0, IF_NONE, 0);
    TFormCombineImage dialog;
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Combine images"));
    dialog.ListWindows({second, first});
    // Listing twice must not add entries: each list still holds two items, in the order passed.
    dialog.ListWindows({second, first});
    for (const char* name : {"cbChannel1", "cbChannel2", "cbChannel3", "cbChannel4"}) {
        auto* list = ColorChild<QComboBox>(dialog, name);
        ASSERT_EQ(list->count(), 2) << name;
        EXPECT_EQ(list->itemText(0), QStringLiteral("Two_2"));
        EXPECT_EQ(list->itemText(1), QStringLiteral("One_1"));
        EXPECT_EQ(list->currentIndex(), -1) << name << ": no window is chosen before the user chooses";
    }
    // The channel numbers start at 1. Nothing is chosen yet, so channel 1 gives nullptr.
    EXPECT_EQ(dialog.GetChannelWindow(1), nullptr);
    ColorChild<QComboBox>(dialog, "cbChannel1")->setCurrentIndex(1);
    ColorChild<QComboBox>(dialog, "cbChannel2")->setCurrentIndex(1);
    ColorChild<QComboBox>(dialog, "cbChannel3")->setCurrentIndex(0);
    EXPECT_EQ(dialog.GetChannelWindow(1), first);
    EXPECT_EQ(dialog.GetChannelWindow(2), first);
    EXPECT_EQ(dialog.GetChannelWindow(3), second);
    // Channels 0 and 5 are outside 1..4 and give nullptr.
    EXPECT_EQ(dialog.GetChannelWindow(0), nullptr);
    EXPECT_EQ(dialog.GetChannelWindow(5), nullptr);
    delete first;
    // Once a chosen window is deleted its channel gives nullptr, while the other choices stay.
    EXPECT_EQ(dialog.GetChannelWindow(1), nullptr);
    EXPECT_EQ(dialog.GetChannelWindow(3), second);

    dialog.SetColorSpaceName(QStringLiteral("CMYK"));
    EXPECT_EQ(ColorChild<QWidget>(dialog, "gbCombine")->property("title").toString(), QStringLiteral("Combine CMYK to RGB"));
    dialog.SetChannelCaption(4, QStringLiteral("Black"));
    // Channel 5 does not exist; only channel 4's label, "Black:", is checked.
    dialog.SetChannelCaption(5, QStringLiteral("None"));
    EXPECT_EQ(ColorChild<QWidget>(dialog, "lChannel4")->property("text").toString(), QStringLiteral("Black:"));
    dialog.SetChannelCount(4);
    // With four channels shown the dialog is taller; hiding the fourth row must shrink it.
    const int tall = dialog.height();
    dialog.SetChannelCount(3);
    dialog.show();
    EXPECT_FALSE(ColorChild<QWidget>(dialog, "cbChannel4")->isVisible());
    EXPECT_LT(dialog.height(), tall);
}

TEST(PixwrightCombineDialog, WithoutWindowsTheListsAreEmpty) {
    TFormCombineImage dialog;
    dialog.ListWindows({});
    EXPECT_EQ(ColorChild<QComboBox>(dialog, "cbChannel1")->count(), 0);
    EXPECT_EQ(dialog.GetChannelWindow(1), nullptr);
}

// Each dialog once through its command: a timer acts on the modal dialog.
class PixwrightDialogCommands : public testing::Test {
protected:
    PixwrightDialogCommands() {
        form_.ShowMessage = [this](const QString& text) { messages_ << text; };
        // Windows closed here are not asked about: their changes are thrown away.
        form_.AskYesNoCancel = [](const QString&) { return TAnswer::No; };
        form_.resize(900, 700);
        form_.show();
        QApplication::setActiveWindow(&form_);
    }
    TFormChild* Open(const QString& name, std::unique_ptr<TzalImage> image) {
        TFormChild* child = form_.CreateChild(name, 0, IF_NONE, 0);
        child->SetImage(std::move(image));
        form_.UpdateMenus();
        return child;
    }
    template <typename Dialog>
    void WhenModal(std::function<void(Dialog&)> act) {
        // A zero-delay timer fires inside the modal loop that trigger starts. It must therefore be
        // set before trigger, which returns only once the dialog closes. An ASSERT here only
        // leaves the lambda.
        QTimer::singleShot(0, [act] {
            auto* dialog = qobject_cast<Dialog*>(QApplication::activeModalWidget());
            ASSERT_NE(dialog, nullptr);
            act(*dialog);
        });
    }
    int Windows() const { return int(form_.MdiArea()->subWindowList().size()); }

    testsupport::ScratchHome home_;
    TFormMain form_;
    QStringList messages_;
};

TEST_F(PixwrightDialogCommands, ThresholdOkOpensTheGreyPreview) {
    Open(QStringLiteral("Source_"), RandomImage(IF_RGB24));
    int method = -1, level = -1;
    WhenModal<TFormThreshold>([&](TFormThreshold& d) {
        method = d.GetMethod();
        level = d.Level();
        ColorChild<QPushButton>(d, "btnOK")->click();
    });
    form_.Action("ThresholdItem")->trigger();
    // Opened by the command, the threshold dialog starts with method 0 and level 127.
    EXPECT_EQ(method, 0);
    EXPECT_EQ(level, 127);
    ASSERT_EQ(Windows(), 2);
    // The source took window number 1, so the result is "Threshold_2".
    EXPECT_EQ(form_.CurrentChild()->windowTitle(), QStringLiteral("Threshold_2"));
    EXPECT_EQ(form_.CurrentChild()->Image()->ImageFormat(), IF_GREY8);
}

TEST_F(PixwrightDialogCommands, BrightnessContrastCancelOpensNothing) {
    Open(QStringLiteral("Source_"), RandomImage(IF_RGB24));
    bool startsAtZero = false;
    WhenModal<TFormBrightContrast>([&](TFormBrightContrast& d) {
        startsAtZero = d.Brightness() == 0 && d.Contrast() == 0;
        d.SetBrightness(80);
        QTest::keyClick(&d, Qt::Key_Escape);
    });
    form_.Action("BrightnessContrastItem")->trigger();
    EXPECT_TRUE(startsAtZero);
    // Escape after an edit opens no window; only the source remains.
    EXPECT_EQ(Windows(), 1);
}

TEST_F(PixwrightDialogCommands, GammaStartsAtOneAndOkOpensItsPreview) {
    TFormChild* source = Open(QStringLiteral("Source_"), RandomImage(IF_RGB24));
    double gamma = 0;
    WhenModal<TFormGamma>([&](TFormGamma& d) {
        gamma = d.Gamma();
        ColorChild<QPushButton>(d, "btnOK")->click();
    });
    form_.Action("GammaCorrectionItem")->trigger();
    // Through the command gamma starts at 1.0, not the 0.45 a directly built dialog shows.
    EXPECT_DOUBLE_EQ(gamma, 1.0);
    ASSERT_EQ(Windows(), 2);
    EXPECT_EQ(form_.CurrentChild()->windowTitle(), QStringLiteral("Gamma_2"));
    auto expected = EngineInto(*source->Image(), [](TzalImageColor& e) { e.Gamma(1.0); });
    EXPECT_TRUE(SamePixels(*form_.CurrentChild()->Image(), *expected));
}

TEST_F(PixwrightDialogCommands, HistogramEditsTheImageAndEscapeGivesItBack) {
    TFormChild* child = Open(QStringLiteral("Source_"), RandomImage(IF_GREY8));
    const auto original = CopyOf(*child->Image());
    bool changedWhileOpen = false;
    WhenModal<TFormHistogram>([&](TFormHistogram& d) {
        d.findChild<QSpinBox*>("seOutputMax")->setValue(60);
        // The image already changes while the dialog is still open.
        changedWhileOpen = !SamePixels(*child->Image(), *original);
        QTest::keyClick(&d, Qt::Key_Escape);
    });
    form_.Action("HistogramItem")->trigger();
    EXPECT_TRUE(changedWhileOpen);
    EXPECT_TRUE(SamePixels(*child->Image(), *original));
    EXPECT_EQ(Windows(), 1);
}

TEST_F(PixwrightDialogCommands, CombineJoinsTheChosenWindowsAndNeedsEveryOne) {
    auto colour = RandomImage(IF_RGB24);
    TzalImageColor splitter;
    splitter.SetSourceImage(0, colour.get());
    std::unique_ptr<TzalImage> planes[3];
    // A single splitter yields all three planes in turn, and each is taken with TakeResult before
    // the next split.
    splitter.GetRedChannel();
    planes[0] = splitter.TakeResult();
    splitter.GetGreenChannel();
    planes[1] = splitter.TakeResult();
    splitter.GetBlueChannel();
    planes[2] = splitter.TakeResult();
    TFormChild* red = Open(QStringLiteral("Red_"), CopyOf(*planes[0]));
    TFormChild* green = Open(QStringLiteral("Green_"), CopyOf(*planes[1]));
    TFormChild* blue = Open(QStringLiteral("Blue_"), CopyOf(*planes[2]));
    // The lists run newest first: Blue_3, Green_2, Red_1. OK while a channel
    // is still unchosen makes nothing.
    WhenModal<TFormCombineImage>([&](TFormCombineImage& d) {
        EXPECT_EQ(d.GetChannelWindow(1), nullptr);
        // Index 2 is Red_1 and index 1 is Green_2. Channel 3 stays unchosen, so OK must make
        // nothing.
        ColorChild<QComboBox>(d, "cbChannel1")->setCurrentIndex(2);
        ColorChild<QComboBox>(d, "cbChannel2")->setCurrentIndex(1);
        EXPECT_EQ(d.GetChannelWindow(3), nullptr);
        ColorChild<QPushButton>(d, "btnOK")->click();
    });
    form_.Action("CombineRGBItem")->trigger();
    // Still three windows: the unfinished choice opened none.
    EXPECT_EQ(Windows(), 3);
    WhenModal<TFormCombineImage>([&](TFormCombineImage& d) {
        EXPECT_EQ(ColorChild<QWidget>(d, "gbCombine")->property("title").toString(), QStringLiteral("Combine RGB to RGB"));
        EXPECT_EQ(ColorChild<QWidget>(d, "lChannel1")->property("text").toString(), QStringLiteral("Red:"));
        // Red, green and blue planes in order rebuild the colour image exactly as "RGB-RGB_4".
        ColorChild<QComboBox>(d, "cbChannel1")->setCurrentIndex(2);
        ColorChild<QComboBox>(d, "cbChannel2")->setCurrentIndex(1);
        ColorChild<QComboBox>(d, "cbChannel3")->setCurrentIndex(0);
        EXPECT_EQ(d.GetChannelWindow(1), red);
        ColorChild<QPushButton>(d, "btnOK")->click();
    });
    form_.Action("CombineRGBItem")->trigger();
    ASSERT_EQ(Windows(), 4);
    EXPECT_EQ(form_.CurrentChild()->windowTitle(), QStringLiteral("RGB-RGB_4"));
    EXPECT_TRUE(SamePixels(*form_.CurrentChild()->Image(), *colour));

    // A window closed while it is chosen makes nothing.
    form_.MdiArea()->setActiveSubWindow(green);
    WhenModal<TFormCombineImage>([&](TFormCombineImage& d) {
        for (const char* name : {"cbChannel1", "cbChannel2", "cbChannel3"}) ColorChild<QComboBox>(d, name)->setCurrentIndex(0);
        // Blue_3, chosen for every channel, is deleted before OK. Its choices then give nullptr
        // and OK makes nothing, leaving Red_1, Green_2 and the combined window.
        delete blue;
        ColorChild<QPushButton>(d, "btnOK")->click();
    });
    form_.Action("CombineRGBItem")->trigger();
    EXPECT_EQ(Windows(), 3);
    EXPECT_TRUE(messages_.isEmpty()) << messages_.join("; ").toStdString();
}

}  // namespace
