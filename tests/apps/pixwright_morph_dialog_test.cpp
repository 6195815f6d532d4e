// The morphology dialog as a class and through the wizard command.
#include "apps/pixwright/form_morph.h"
#include "pixwright_process_fixture.h"

#include "imaging/processing/image_morph.h"

#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>

using testsupport::Find;
using testsupport::PixwrightProcess;
using testsupport::SamePicture;
using testsupport::WhenModal;

namespace {

// White squares on black.
std::unique_ptr<TzalImage> Blobs() {
    // A 24 x 16 grey picture, filled black, with two 6 x 6 white squares: rows 4..9, columns 3..8
    // and 13..18.
    auto image = testsupport::MakeImage(24, 16, IF_GREY8);
    image->CreateGreyPalette();
    image->FillAll(0);
    for (int y = 4; y < 10; ++y)
        for (int x = 3; x < 9; ++x) image->ScanLine(y)[x] = image->ScanLine(y)[x + 10] = 255;
    return image;
}

}  // namespace

// The spin boxes and the keep-separate box are disabled for Outline and enabled again for Dilate;
// each check is made right after the method changes in the combo box.
TEST(PixwrightMorph, CountedControlsFollowTheOperation) {
    testsupport::ScratchHome home;
    auto blobs = Blobs();
    TFormMorph dialog;
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Morphing"));
    // The source is set before show(), and a result image exists as soon as the dialog is shown.
    dialog.SetSourceImage(blobs.get());
    dialog.show();
    ASSERT_NE(dialog.GetResultImage(), nullptr);
    auto* methods = Find<QComboBox>(dialog, "cbMethod");
    const char* counted[] = {"seIterations", "seCoefEven", "seCoefOdd"};
    methods->setCurrentIndex(methods->findText(QStringLiteral("Outline")));
    for (const char* name : counted) EXPECT_FALSE(Find<QSpinBox>(dialog, name)->isEnabled()) << name;
    EXPECT_FALSE(Find<QCheckBox>(dialog, "cbKeepSep")->isEnabled());
    methods->setCurrentIndex(methods->findText(QStringLiteral("Dilate")));
    for (const char* name : counted) EXPECT_TRUE(Find<QSpinBox>(dialog, name)->isEnabled()) << name;
    EXPECT_TRUE(Find<QCheckBox>(dialog, "cbKeepSep")->isEnabled());

    // The preview is the engine's dilation of the whole image.
    Find<QSpinBox>(dialog, "seIterations")->setValue(2);
    TzalImageMorph morph;
    morph.SetCoefficient(1, 0);
    morph.SetSourceImage(0, blobs.get());
    morph.Dilate(2);
    auto expected = morph.TakeResult();
    ASSERT_NE(expected, nullptr);
    EXPECT_TRUE(SamePicture(*dialog.GetResultImage(), *expected));

    // Rejecting clears both the dialog's result and the result held by its morphology engine.
    dialog.reject();
    EXPECT_EQ(dialog.GetResultImage(), nullptr);
    EXPECT_EQ(dialog.Morph().ResultImage(), nullptr);
}

TEST_F(PixwrightProcess, MorphWizardOpensThePreviewedResult) {
    auto blobs = Blobs();
    TFormChild* source = Open(*blobs);
    TzalImage* previewed = nullptr;
    // The action is queued before Run, because the command only returns once the modal dialog has
    // closed.
    WhenModal<TFormMorph>([&previewed](TFormMorph& dialog) {
        auto* methods = Find<QComboBox>(dialog, "cbMethod");
        methods->setCurrentIndex(methods->findText(QStringLiteral("Outline")));
        // The preview's address is kept so the new window's image can be checked for being the
        // same object.
        previewed = dialog.GetResultImage();
        QTest::mouseClick(Find<QPushButton>(dialog, "btnOK"), Qt::LeftButton);
    });
    Run("MorphWizardItem");
    ASSERT_EQ(WindowCount(), 2);
    EXPECT_TRUE(Active()->windowTitle().startsWith(QStringLiteral("Morph_")));
    // The window shows the preview itself: nothing is computed again.
    EXPECT_EQ(Active()->Image(), previewed);
    // The reference outline uses the engine's default coefficients; only the dilation above sets
    // (1, 0).
    TzalImageMorph morph;
    morph.SetSourceImage(0, blobs.get());
    morph.Outline();
    auto expected = morph.TakeResult();
    ASSERT_NE(expected, nullptr);
    EXPECT_TRUE(SamePicture(*Active()->Image(), *expected));
    // The command leaves the source window's picture unchanged.
    EXPECT_TRUE(SamePicture(*source->Image(), *blobs));

    // Cancel opens nothing.
    form_.MdiArea()->setActiveSubWindow(source);
    WhenModal<TFormMorph>([](TFormMorph& dialog) { dialog.reject(); });
    Run("MorphWizardItem");
    EXPECT_EQ(WindowCount(), 2);
}
