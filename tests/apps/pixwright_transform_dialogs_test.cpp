// The resize, rotate and affine dialogs as classes and through their
// Transform commands.
#include "apps/pixwright/form_affine.h"
#include "apps/pixwright/form_resize.h"
#include "apps/pixwright/form_rotate.h"
#include "pixwright_process_fixture.h"

#include "imaging/components/dual_view.h"
#include "imaging/components/controls/real_edit.h"
#include "imaging/processing/image_transform.h"

#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStandardItemModel>
#include <QTest>

using testsupport::Find;
using testsupport::PixwrightProcess;
using testsupport::SamePicture;
using testsupport::SeededImage;
using testsupport::WhenModal;

namespace {

// Returns the displayed text, so checks compare the dialog's rounding (e.g. "72.01") and not the
// stored number.
QString Shown(QWidget& dialog, const char* name) { return Find<TzalRealSpin>(dialog, name)->text(); }

// Sets the text directly, without focus or keys; the tests rely on the dialog recomputing its
// linked fields from that alone.
void Type(QWidget& dialog, const char* name, const QString& text) { Find<TzalRealSpin>(dialog, name)->setText(text); }

// What a user does to replace a field's number: click into it, select its
// text with the keys, type.
void ReplaceTyped(QWidget* edit, const QString& text) {
    // The click, 4 pixels from the left edge at mid-height, gives the field focus. End then
    // Shift+Home selects the whole text, so the typed keys replace it.
    QTest::mouseClick(edit, Qt::LeftButton, {}, QPoint(4, edit->height() / 2));
    QTest::keyClick(edit, Qt::Key_End);
    QTest::keyClick(edit, Qt::Key_Home, Qt::ShiftModifier);
    QTest::keyClicks(edit, text);
}

// 640 x 480 at 72 dots per inch.
std::unique_ptr<TzalImage> Photo(TzalImageFormat format = IF_RGB24) {
    auto image = testsupport::MakeImage(640, 480, format);
    // 2835 pixels per metre is 72.009 per inch (2835 x 0.0254).
    image->SetXResolution(2835);
    image->SetYResolution(2835);
    return image;
}

}  // namespace

TEST(PixwrightResize, LinkedFieldsFollowEachOther) {
    testsupport::ScratchHome home;
    auto photo = Photo();
    TFormResize dialog;
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Scale / Stretch"));
    dialog.SetImage(photo.get());
    // 640 / 72.009 = 8.89 inches and 480 / 72.009 = 6.666, shown as 6.67; 640 / 480 gives the
    // ratio 1.3333.
    EXPECT_EQ(Shown(dialog, "rsActualRes"), QStringLiteral("72.01"));
    EXPECT_EQ(Shown(dialog, "rsActualWidth"), QStringLiteral("8.89"));
    EXPECT_EQ(Shown(dialog, "rsActualHeight"), QStringLiteral("6.67"));
    EXPECT_EQ(Shown(dialog, "rsAspectRatio"), QStringLiteral("1.3333"));
    // With a true-colour image the default method is index 1.
    EXPECT_EQ(dialog.GetMethod(), 1);

    // Half the width keeps the ratio.
    Type(dialog, "rsPercentWidth", QStringLiteral("50"));
    // 50 percent of 640 is 320, and the kept ratio gives 320 / 1.3333 = 240 rows.
    EXPECT_EQ(dialog.GetNewWidth(), 320);
    EXPECT_EQ(dialog.GetNewHeight(), 240);
    EXPECT_EQ(Find<QSpinBox>(dialog, "sePixelWidth")->value(), 320);
    EXPECT_EQ(Shown(dialog, "rsPercentHeight"), QStringLiteral("50"));
    Find<QComboBox>(dialog, "cbMeasure")->setCurrentIndex(0);  // cm
    // Index 0 is centimetres: 320 pixels at 28.35 per cm is 11.29 cm, and 240 / 28.35 = 8.466,
    // shown as 8.47.
    EXPECT_EQ(Shown(dialog, "rsActualWidth"), QStringLiteral("11.29"));
    EXPECT_EQ(Shown(dialog, "rsActualHeight"), QStringLiteral("8.47"));

    // A physical width in inches at 72.009 pixels per inch.
    Find<QComboBox>(dialog, "cbMeasure")->setCurrentIndex(1);
    Type(dialog, "rsActualWidth", QStringLiteral("5"));
    // 5 inches x 72.009 = 360.04, rounded to 360; the ratio gives 270.
    EXPECT_EQ(dialog.GetNewWidth(), 360);
    EXPECT_EQ(dialog.GetNewHeight(), 270);

    // Without the ratio the other side stays; pixels count directly.
    Find<QCheckBox>(dialog, "cbAspectRatio")->setChecked(false);
    Find<QSpinBox>(dialog, "sePixelHeight")->setValue(100);
    // Unchecking the aspect ratio decouples the sides: setting the height to 100 leaves the width
    // at 360.
    EXPECT_EQ(dialog.GetNewWidth(), 360);
    EXPECT_EQ(dialog.GetNewHeight(), 100);

    // The resolution in pixels per centimetre comes back as pixels per metre.
    Find<QComboBox>(dialog, "cbActualRes")->setCurrentIndex(0);
    // Resolution index 0 is per centimetre: 2835 / 100 = 28.35.
    EXPECT_EQ(Shown(dialog, "rsActualRes"), QStringLiteral("28.35"));
    Type(dialog, "rsActualRes", QStringLiteral("40"));
    // 40 per centimetre is returned as 4000 per metre, while the pixel width stays 360.
    EXPECT_EQ(dialog.GetResolution(), 4000);
    EXPECT_EQ(dialog.GetNewWidth(), 360);
}

TEST(PixwrightResize, PaletteImagesAreResizedByWholePixels) {
    testsupport::ScratchHome home;
    auto photo = Photo(IF_PAL8);
    testsupport::FillRandom(*photo, 1);
    TFormResize dialog;
    dialog.SetImage(photo.get());
    auto* methods = Find<QComboBox>(dialog, "cbMethod");
    // Palette images have no method choice: the combo is disabled and shows Nearest Neighbour.
    EXPECT_FALSE(methods->isEnabled());
    EXPECT_EQ(methods->currentText(), QStringLiteral("Nearest Neighbour"));
    dialog.SetMethod(3);
    // SetMethod(3) is overridden for a palette image, and GetMethod still reports 0.
    EXPECT_EQ(dialog.GetMethod(), 0);
}

TEST_F(PixwrightProcess, StretchToTheSameSizeChangesOnlyTheResolution) {
    // Open returns the child window of the picture; WhenModal runs its lambda once the named
    // dialog is shown modally by Run.
    TFormChild* child = Open(*Photo());
    WhenModal<TFormResize>([](TFormResize& dialog) {
        Type(dialog, "rsActualRes", QStringLiteral("300"));
        QTest::mouseClick(Find<QPushButton>(dialog, "btnOK"), Qt::LeftButton);
    });
    Run("StretchItem");
    // Keeping 640 x 480 makes no new window: only the open image's resolution changes.
    EXPECT_EQ(WindowCount(), 1);
    EXPECT_EQ(child->Image()->Width(), 640);
    // 300 per inch is 300 / 0.0254 = 11811 per metre.
    EXPECT_EQ(child->Image()->XResolution(), 11811);
    EXPECT_EQ(child->Image()->YResolution(), 11811);
}

TEST_F(PixwrightProcess, StretchOpensTheResizedImageOrShowsTheError) {
    auto picture = SeededImage(40, 30, IF_PAL8, 5);
    testsupport::FillRandom(*picture, 5);
    picture->SetXResolution(2835);
    Open(*picture);
    WhenModal<TFormResize>([](TFormResize& dialog) {
        Type(dialog, "rsPercentWidth", QStringLiteral("150"));
        QTest::mouseClick(Find<QPushButton>(dialog, "btnOK"), Qt::LeftButton);
    });
    Run("StretchItem");
    // 150 percent of 40 x 30 is 60 x 45, opened in a second window named Stretch_.
    ASSERT_EQ(WindowCount(), 2);
    EXPECT_TRUE(Active()->windowTitle().startsWith(QStringLiteral("Stretch_")));
    // Nearest neighbour, as the palette requires.
    TzalImageTransform transform;
    // The expected result is pre-sized at 60 x 45 with the source's palette, because Resize writes
    // into the result image given to the engine.
    auto expected = testsupport::MakeImage(60, 45, IF_PAL8);
    expected->SetPalette(picture->Palette());
    transform.SetSourceImage(0, picture.get());
    transform.SetResultImage(expected.get());
    transform.Resize(TzalImageTransform::IP_NEAREST);
    EXPECT_TRUE(SamePicture(*Active()->Image(), *expected));
    // The source's X resolution of 2835 is carried to the result.
    EXPECT_EQ(Active()->Image()->XResolution(), 2835);

    // "Smart resize" is listed, but the engine has no such method: it cannot be chosen.
    Open(*SeededImage(40, 30, IF_GREY8, 6));
    bool smartEnabled = true;
    int lastChoice = -1, afterSetMethod = -1;
    WhenModal<TFormResize>([&](TFormResize& dialog) {
        auto* methods = Find<QComboBox>(dialog, "cbMethod");
        EXPECT_EQ(methods->itemText(5), QStringLiteral("Smart resize"));
        smartEnabled = qobject_cast<QStandardItemModel*>(methods->model())->item(5)->isEnabled();
        methods->setFocus();
        // End moves the combo to its last item that can be chosen, so the disabled Smart resize is
        // skipped.
        QTest::keyClick(methods, Qt::Key_End);
        lastChoice = dialog.GetMethod();
        // SetMethod(5) is also ignored, leaving method 4.
        dialog.SetMethod(5);
        afterSetMethod = dialog.GetMethod();
        Type(dialog, "rsPercentWidth", QStringLiteral("50"));
        QTest::mouseClick(Find<QPushButton>(dialog, "btnOK"), Qt::LeftButton);
    });
    Run("StretchItem");
    EXPECT_FALSE(smartEnabled);
    EXPECT_EQ(lastChoice, 4) << "the last method that can be chosen is Hermite";
    EXPECT_EQ(afterSetMethod, 4);
    EXPECT_TRUE(messages_.isEmpty()) << messages_.join("; ").toStdString();
    // Four windows: the palette source, its stretch, the grey source and its 50 percent result, 20
    // wide.
    EXPECT_EQ(WindowCount(), 4);
    EXPECT_EQ(Active()->Image()->Width(), 20);
}

// A picture without a resolution (a PGM, say) has no physical size: what is
// typed there cannot make pixels until a resolution is typed too.
TEST_F(PixwrightProcess, StretchWithoutAResolutionTakesNoActualSize) {
    auto picture = SeededImage(40, 30, IF_GREY8, 3);
    // A resolution of 0 means the picture has no physical size.
    ASSERT_EQ(picture->XResolution(), 0);
    Open(*picture);
    bool enabledAtFirst = true;
    int widthAfterTyping = 0, heightAfterTyping = 0;
    QString percentAfterTyping;
    WhenModal<TFormResize>([&](TFormResize& dialog) {
        auto* actual = Find<TzalRealSpin>(dialog, "rsActualWidth");
        // The physical-width field starts disabled while the resolution is 0.
        enabledAtFirst = actual->isEnabled();
        ReplaceTyped(actual, QStringLiteral("5"));
        QTest::keyClick(actual, Qt::Key_Tab);
        // The typed 5 does not change the pixel size or the 100 percent.
        widthAfterTyping = Find<QSpinBox>(dialog, "sePixelWidth")->value();
        heightAfterTyping = Find<QSpinBox>(dialog, "sePixelHeight")->value();
        percentAfterTyping = Shown(dialog, "rsPercentWidth");
        // Once a resolution is typed, the physical size counts.
        ReplaceTyped(Find<TzalRealSpin>(dialog, "rsActualRes"), QStringLiteral("10"));
        ReplaceTyped(actual, QStringLiteral("6"));
        QTest::mouseClick(Find<QPushButton>(dialog, "btnOK"), Qt::LeftButton);
    });
    Run("StretchItem");
    EXPECT_FALSE(enabledAtFirst);
    EXPECT_EQ(widthAfterTyping, 40);
    EXPECT_EQ(heightAfterTyping, 30);
    EXPECT_EQ(percentAfterTyping, QStringLiteral("100"));
    ASSERT_EQ(WindowCount(), 2);
    // The height follows by the kept ratio: 60 x 30 / 40 = 45.
    EXPECT_EQ(Active()->Image()->Width(), 60);  // 6 inches at 10 pixels an inch
    EXPECT_EQ(Active()->Image()->Height(), 45);
}

TEST(PixwrightRotate, AnglesAndDirection) {
    testsupport::ScratchHome home;
    TFormRotate dialog;
    dialog.show();
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Rotate"));
    // The defaults are clockwise by 90 degrees.
    EXPECT_TRUE(dialog.GetClockwise());
    EXPECT_EQ(dialog.GetDegrees(), 90);
    QTest::mouseClick(Find<QRadioButton>(dialog, "rb180"), Qt::LeftButton);
    EXPECT_EQ(dialog.GetDegrees(), 180);
    // Clicking the free-angle field also selects the free-angle radio button.
    QTest::mouseClick(Find<TzalRealSpin>(dialog, "rsDegree"), Qt::LeftButton);
    EXPECT_TRUE(Find<QRadioButton>(dialog, "rbFree")->isChecked());
    Find<QRadioButton>(dialog, "rbLeft")->setChecked(true);
    EXPECT_FALSE(dialog.GetClockwise());
    dialog.SetMethod(3);
    EXPECT_EQ(dialog.GetMethod(), 3);
    auto palette = testsupport::MakeImage(4, 4, IF_PAL8);
    testsupport::FillRandom(*palette, 2);
    dialog.SetImage(palette.get());
    // Setting a palette image forces method 0, and a later SetMethod(2) cannot change it.
    EXPECT_EQ(dialog.GetMethod(), 0);
    dialog.SetMethod(2);
    EXPECT_EQ(dialog.GetMethod(), 0);
}

TEST_F(PixwrightProcess, RotateLeftNinetyTurnsCounterClockwise) {
    auto picture = SeededImage(30, 20, IF_RGB24, 8);
    Open(*picture);
    WhenModal<TFormRotate>([](TFormRotate& dialog) {
        Find<QRadioButton>(dialog, "rbLeft")->setChecked(true);
        QTest::mouseClick(Find<QPushButton>(dialog, "btnOK"), Qt::LeftButton);
    });
    Run("RotateItem");
    ASSERT_EQ(WindowCount(), 2);
    // Rotating 30 x 20 by 90 degrees swaps the sides to 20 x 30 in a new Rotate_ window.
    TzalImage* result = Active()->Image();
    EXPECT_TRUE(Active()->windowTitle().startsWith(QStringLiteral("Rotate_")));
    ASSERT_EQ(result->Width(), 20);
    ASSERT_EQ(result->Height(), 30);
    // The top-right pixel ends at the top left.
    EXPECT_EQ(result->Pixel(0, 0), picture->Pixel(29, 0));
    // The bottom-left pixel (0, 19) lands at the bottom right (19, 29), as a counter-clockwise
    // quarter turn maps it.
    EXPECT_EQ(result->Pixel(19, 29), picture->Pixel(0, 19));
}

// A free angle erased with BackSpace and left (Tab, or Enter for OK) comes
// back: the picture turns by the angle shown before, not by the field's
// lowest value.
TEST_F(PixwrightProcess, RotateByAnAngleErasedAndLeftTurnsByTheAngleShownBefore) {
    auto picture = SeededImage(30, 20, IF_RGB24, 8);
    TzalImageTransform transform;
    transform.SetSourceImage(0, picture.get());
    transform.SetBackgroundColor(platform::RGB(255, 255, 255));
    // The reference is 13 degrees clockwise on white, matching the dialog's default direction.
    transform.Rotate(true, 13);
    const std::unique_ptr<TzalImage> expected = transform.TakeResult();
    ASSERT_NE(expected, nullptr);
    for (const bool byEnter : {false, true}) {
        SCOPED_TRACE(byEnter ? "Enter" : "Tab, OK");
        // Each pass opens a fresh source window, so the result check finds a new window per pass.
        TFormChild* source = Open(*picture);
        QString shownWhenLeft;
        WhenModal<TFormRotate>([&](TFormRotate& dialog) {
            dialog.activateWindow();
            ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
            auto* degrees = Find<TzalRealSpin>(dialog, "rsDegree");
            ReplaceTyped(degrees, QStringLiteral("13"));
            // Tab commits 13 before the field is cleared, so 13 is the angle shown before.
            QTest::keyClick(degrees, Qt::Key_Tab);
            QTest::mouseClick(degrees, Qt::LeftButton, {}, QPoint(4, degrees->height() / 2));
            QTest::keyClick(degrees, Qt::Key_Backspace);
            ASSERT_EQ(degrees->text(), QString());
            if (byEnter) {
                // Return both leaves the field and accepts the dialog, so this pass clicks no OK.
                QTest::keyClick(degrees, Qt::Key_Return);
                shownWhenLeft = degrees->text();
                return;
            }
            QTest::keyClick(degrees, Qt::Key_Tab);
            shownWhenLeft = degrees->text();
            QTest::mouseClick(Find<QPushButton>(dialog, "btnOK"), Qt::LeftButton);
        });
        Run("RotateItem");
        // The erased field shows the last committed angle again, formatted with one decimal.
        EXPECT_EQ(shownWhenLeft, QStringLiteral("13.0"));
        ASSERT_NE(Active(), source) << "a result window";
        EXPECT_TRUE(SamePicture(*Active()->Image(), *expected));
    }
    EXPECT_TRUE(messages_.isEmpty()) << messages_.join("; ").toStdString();
}

TEST(PixwrightAffine, OkOnlyAwayFromTheIdentity) {
    testsupport::ScratchHome home;
    auto picture = SeededImage(200, 120, IF_GREY8, 9);
    TFormAffine dialog;
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Affine transformation"));
    auto* ok = Find<QPushButton>(dialog, "btnOK");
    // OK is disabled from the start and again whenever every parameter is back at the identity.
    EXPECT_FALSE(ok->isEnabled());
    dialog.SetImage(picture.get());
    dialog.show();
    auto* rotate = Find<QSpinBox>(dialog, "seRotate");
    rotate->setValue(10);
    EXPECT_TRUE(ok->isEnabled());
    rotate->setValue(0);
    EXPECT_FALSE(ok->isEnabled());
    Type(dialog, "rsxTrans", QStringLiteral("2.5"));
    EXPECT_TRUE(ok->isEnabled());
    EXPECT_EQ(dialog.GetXTranslate(), 2.5);
    // The preview is the thumbnail moved right: its first columns are the
    // white background.
    EXPECT_EQ(dialog.PreviewResult()->Pixel(0, 50), platform::RGB(255, 255, 255));
    // Moved 2.5 right, the preview's first column is white background, while column 60 shows
    // picture and not the grey 192.
    EXPECT_NE(dialog.PreviewResult()->Pixel(60, 50), platform::RGB(192, 192, 192));
}

TEST(PixwrightAffine, ThePreviewFollowsTheVisiblePart) {
    testsupport::ScratchHome home;
    auto picture = SeededImage(400, 300, IF_GREY8, 11);
    TFormAffine dialog;
    dialog.SetImage(picture.get());
    dialog.show();
    // The copy is taken after scaling x to 50 percent, so the zoom is the only later change to the
    // preview.
    Find<QSpinBox>(dialog, "sexScale")->setValue(50);
    auto before = std::make_unique<TzalImage>();
    before->Assign(dialog.PreviewResult());
    // Zooming in shows a smaller part of the image, and the preview follows.
    dialog.DualView()->ZoomIn();
    EXPECT_FALSE(SamePicture(*dialog.PreviewResult(), *before));
    dialog.DualView()->ZoomOut();
    // Zooming back out must reproduce the same preview, so it is recomputed from the visible part
    // alone.
    EXPECT_TRUE(SamePicture(*dialog.PreviewResult(), *before));
}

TEST_F(PixwrightProcess, AffineOpensTheTransformedImage) {
    auto picture = SeededImage(40, 30, IF_GREY8, 10);
    Open(*picture);
    WhenModal<TFormAffine>([](TFormAffine& dialog) {
        // An x scale of 200 percent is the engine's SetXScale(2).
        Find<QSpinBox>(dialog, "sexScale")->setValue(200);
        QTest::mouseClick(Find<QPushButton>(dialog, "btnOK"), Qt::LeftButton);
    });
    Run("AffineItem");
    ASSERT_EQ(WindowCount(), 2);
    EXPECT_TRUE(Active()->windowTitle().startsWith(QStringLiteral("Affine_")));
    TzalImageTransform transform;
    transform.SetSourceImage(0, picture.get());
    transform.SetXScale(2);
    transform.SetBackgroundColor(platform::RGB(255, 255, 255));
    transform.Affine();
    auto expected = transform.TakeResult();
    ASSERT_NE(expected, nullptr);
    EXPECT_TRUE(SamePicture(*Active()->Image(), *expected));
    // Doubling the x scale makes the 40-pixel width 80.
    EXPECT_EQ(Active()->Image()->Width(), 80);
}
