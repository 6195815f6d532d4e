// The image arithmetic dialog as a class and through the Math command.
#include "apps/pixwright/form_math.h"
#include "pixwright_process_fixture.h"

#include "imaging/components/image_ctrl.h"
#include "imaging/components/controls/real_edit.h"
#include "imaging/model/image_info.h"
#include "imaging/processing/image_math.h"

#include <QComboBox>
#include <QGroupBox>
#include <QPushButton>
#include <QTest>

using testsupport::Find;
using testsupport::PixwrightProcess;
using testsupport::SamePicture;
using testsupport::SeededImage;
using testsupport::WhenModal;

namespace {

// Builds a square grey image whose file name sits under a directory; the dialog is expected to
// list only the base name, such as "a.pgm".
std::unique_ptr<TzalImage> Named(int side, uint32_t seed, const char* name) {
    auto image = SeededImage(side, side, IF_GREY8, seed);
    image->ImageInfo()->SetFileName(std::string("/pictures/") + name);
    return image;
}

// Collects the combo box texts in list order.
QStringList Entries(QComboBox* list) {
    QStringList names;
    for (int i = 0; i < list->count(); ++i) names << list->itemText(i);
    return names;
}

void ChooseMethod(TFormMath& dialog, const char* caption) {
    auto* methods = Find<QComboBox>(dialog, "cbMethod");
    const int index = methods->findText(QString::fromLatin1(caption));
    // A missing caption fails here instead of setting index -1.
    ASSERT_GE(index, 0) << caption;
    methods->setCurrentIndex(index);
}

// Adds a (256), small (128) and b (256) in that order. dialog_ is declared last, so it is
// destroyed before the images it was given.
class PixwrightMath : public ::testing::Test {
protected:
    PixwrightMath() {
        dialog_.AddImage(a_.get());
        dialog_.AddImage(small_.get());
        dialog_.AddImage(b_.get());
        dialog_.show();
    }
    testsupport::ScratchHome home_;
    std::unique_ptr<TzalImage> a_ = Named(256, 1, "a.pgm"), small_ = Named(128, 2, "small.pgm"),
                               b_ = Named(256, 3, "b.pgm");
    TFormMath dialog_;
};

}  // namespace

TEST_F(PixwrightMath, SecondSourcesMatchTheFirst) {
    EXPECT_EQ(dialog_.windowTitle(), QStringLiteral("Image compute"));
    EXPECT_EQ(Entries(Find<QComboBox>(dialog_, "cbImage1")), QStringList({"a.pgm", "small.pgm", "b.pgm"}));
    EXPECT_EQ(dialog_.GetSourceImage(0), a_.get());
    // The second list holds only images with the first source's size, excluding the first itself:
    // a is 256, so only b.
    EXPECT_EQ(Entries(Find<QComboBox>(dialog_, "cbImage2")), QStringList({"b.pgm"}));
    EXPECT_EQ(dialog_.GetSourceImage(1), b_.get());
    // Choosing small (128) leaves no other image of its size, so there is no second source.
    Find<QComboBox>(dialog_, "cbImage1")->setCurrentIndex(1);
    EXPECT_TRUE(Entries(Find<QComboBox>(dialog_, "cbImage2")).isEmpty());
    EXPECT_EQ(dialog_.GetSourceImage(1), nullptr);
    // Index 2 is outside the two sources and reads null.
    EXPECT_EQ(dialog_.GetSourceImage(2), nullptr);
}

TEST_F(PixwrightMath, TheOperationDecidesTheControlsAndOk) {
    auto* ok = Find<QPushButton>(dialog_, "btnOK");
    auto* source2 = Find<QGroupBox>(dialog_, "gbSource2");
    auto* factor1 = Find<TzalRealSpin>(dialog_, "rsBlendFactor1");
    auto* factor2 = Find<TzalRealSpin>(dialog_, "rsBlendFactor2");
    EXPECT_FALSE(ok->isEnabled());  // "Select Method"
    EXPECT_FALSE(factor1->isEnabled());
    struct Case {
        const char* method;
        bool source2, factor1, factor2;
        long double maximum, increment;
    };
    // Each method sets the limit and step of factor 1: Blend is a 0 to 100 percentage in steps of
    // 1, Divide and Multiply go up to 255 in steps of 0.1, and Add keeps 255 with a step of 1.
    const Case cases[] = {
        {"Divide", false, true, false, 255, 0.1L},
        {"Blend", true, true, true, 100, 1},
        {"Multiply", false, true, false, 255, 0.1L},
        {"Add", true, false, false, 255, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.method);
        ChooseMethod(dialog_, c.method);
        EXPECT_EQ(source2->isEnabled(), c.source2);
        EXPECT_EQ(factor1->isEnabled(), c.factor1);
        EXPECT_EQ(factor2->isEnabled(), c.factor2);
        EXPECT_EQ(factor1->MaxValue(), c.maximum);
        EXPECT_EQ(factor1->Increment(), c.increment);
        EXPECT_TRUE(ok->isEnabled());
    }
    // Add reads a second image: without one there is nothing to compute.
    Find<QComboBox>(dialog_, "cbImage1")->setCurrentIndex(1);
    EXPECT_FALSE(ok->isEnabled());
    ChooseMethod(dialog_, "Divide");
    EXPECT_TRUE(ok->isEnabled());
}

TEST_F(PixwrightMath, PreviewsTheOperationOnTheReducedCopies) {
    TzalImage* first = Find<TzalImageCtrl>(dialog_, "icSource1")->Image();
    TzalImageCtrl* result = Find<TzalImageCtrl>(dialog_, "icResult");
    // Blend 100 / 0 is source 1 itself.
    ChooseMethod(dialog_, "Blend");
    Find<TzalRealSpin>(dialog_, "rsBlendFactor1")->SetValue(100);
    Find<TzalRealSpin>(dialog_, "rsBlendFactor2")->SetValue(0);
    // Source 1 is a reduced copy: 256 becomes 136.
    EXPECT_EQ(first->Width(), 136);
    EXPECT_TRUE(SamePicture(*result->Image(), *first));
    // Divide reads source 1 and factor 1 only.
    ChooseMethod(dialog_, "Divide");
    Find<TzalRealSpin>(dialog_, "rsBlendFactor1")->SetValue(2);
    EXPECT_EQ(dialog_.GetMethod(), TzalImageMath::OP_DIVIDE);
    // The reference divides the same reduced copy by factor 2.
    TzalImageMath math;
    math.SetSourceImage(0, first);
    math.SetFactor(0, 2);
    math.Execute(TzalImageMath::OP_DIVIDE);
    auto halved = math.TakeResult();
    ASSERT_NE(halved, nullptr);
    EXPECT_TRUE(SamePicture(*result->Image(), *halved));
    // The result must also differ from source 1, so the match above is not the unfiltered picture
    // by chance.
    EXPECT_FALSE(SamePicture(*result->Image(), *first));

    // Rejecting clears all three previews.
    dialog_.reject();
    for (const char* name : {"icSource1", "icSource2", "icResult"})
        EXPECT_FALSE(Find<TzalImageCtrl>(dialog_, name)->HasImage()) << name;
}

TEST_F(PixwrightProcess, MathOpensTheEngineResultInANewWindow) {
    auto a = SeededImage(50, 40, IF_GREY8, 21);
    auto b = SeededImage(50, 40, IF_GREY8, 22);
    auto palette = testsupport::MakeImage(8, 8, IF_PAL8);
    testsupport::FillRandom(*palette, 23);
    // The palette image is opened first but is not listed, so cbImage1 holds only a and b.
    Open(*palette);  // not offered
    Open(*a);
    Open(*b);
    WhenModal<TFormMath>([](TFormMath& dialog) {
        EXPECT_EQ(Find<QComboBox>(dialog, "cbImage1")->count(), 2);
        Find<QComboBox>(dialog, "cbImage1")->setCurrentIndex(0);
        // Index 0 is a; the second source is the first other same-size image, b.
        ChooseMethod(dialog, "Subtract");
        QTest::mouseClick(Find<QPushButton>(dialog, "btnOK"), Qt::LeftButton);
    });
    Run("MathItem");
    // There are four windows: the palette image, a, b and the result.
    ASSERT_EQ(WindowCount(), 4);
    EXPECT_TRUE(Active()->windowTitle().startsWith(QStringLiteral("Math_")));
    TzalImageMath math;
    math.SetSourceImage(0, a.get());
    math.SetSourceImage(1, b.get());
    math.Execute(TzalImageMath::OP_SUBTRACT);
    auto expected = math.TakeResult();
    ASSERT_NE(expected, nullptr);
    EXPECT_TRUE(SamePicture(*Active()->Image(), *expected));
    EXPECT_TRUE(messages_.isEmpty());
}

// The pictures are listed as the user knows their windows, also after a
// fixed rotation gave a window a new image without a file name.
TEST_F(PixwrightProcess, MathListsTheWindowsByTheirCaptions) {
    // This picture's name is set on its image info, while the second window gets only a caption.
    TFormChild* first = Open(*SeededImage(30, 30, IF_GREY8, 31));
    first->Image()->ImageInfo()->SetFileName("/pictures/first.pgm");
    TFormChild* second = Open(*SeededImage(30, 30, IF_GREY8, 32));
    second->setWindowTitle(QStringLiteral("/pictures/second.pgm"));
    form_.MdiArea()->setActiveSubWindow(first);
    // Rotating the first window gives it a new image without a file name, so its entry must come
    // from the window caption.
    Run("Rotate90Item");
    QStringList listed;
    WhenModal<TFormMath>([&](TFormMath& dialog) {
        listed = Entries(Find<QComboBox>(dialog, "cbImage1"));
        dialog.reject();
    });
    Run("MathItem");
    // The listed names must equal the window captions, in window order.
    EXPECT_EQ(listed, QStringList({first->windowTitle(), second->windowTitle()}));
    for (const QString& name : listed) EXPECT_FALSE(name.isEmpty());
}
