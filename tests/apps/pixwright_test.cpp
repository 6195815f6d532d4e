/*
 * Tests the Pixwright main window and the pure helpers it uses to size and place child windows.
 * The fit and placement helpers are checked as plain functions against tables of cases, each with
 * its arithmetic worked in the trailing comment. The form tests first create a ScratchHome so that
 * settings and registry values start empty and are thrown away afterwards. They then replace
 * ShowMessage with a lambda that collects the text instead of showing a box, and they check
 * windows, captions and messages after OpenImageFile or a shell message. Some cases build their
 * input files with command-line image tools and skip themselves when a tool is missing.
 */
#include "apps/pixwright/child_fit.h"
#include "apps/pixwright/command_runner.h"
#include "apps/pixwright/form_main.h"
#include "imaging/formats/image_file_mgr.h"
#include "platform/registry.h"
#include "common/scratch_home.h"
#include "common/rgb_picture.h"
#include "common/test_support.h"

#include <QApplication>
#include <QMdiArea>
#include <QMenu>
#include <QLabel>
#include <QMenuBar>
#include <gtest/gtest.h>
#include <stdexcept>

namespace {

// reduction is the whole divisor ChildReduction should return: 0 for an image with no pixels,
// nullopt when no divisor the function tries makes the image fit the client area.
struct FitCase {
    int64_t width, height;
    QSize client;
    std::optional<int> reduction;
};

// Worked case: 3000 x 2000 in 800 x 600 fails at 1/3 (1000 is wider than 800) and first fits at
// 1/4 (750 x 500). 5601 / 7 is about 800.1, which still overflows, so it gets nullopt.
TEST(PixwrightChildFit, SmallestWholeReductionThatFits) {
    const FitCase cases[] = {
        {3000, 2000, {800, 600}, 4},         // 750 x 500 at 1/4
        {800, 600, {800, 600}, 1},           // exactly the client area
        {801, 10, {800, 600}, 2},            // one pixel too wide
        {0, 0, {800, 600}, 0},               // no pixels: scale 1
        {5600, 100, {800, 600}, 7},          // the last divisor tried
        {5601, 100, {800, 600}, std::nullopt},  // needs 8: keeps its scale
        {100, 100, {0, 0}, std::nullopt},    // a collapsed frame fits nothing
    };
    for (const FitCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height);
        // SCOPED_TRACE tags any failure with the image size, so a mismatch in the table points at
        // its row.
        EXPECT_EQ(ChildReduction(c.width, c.height, c.client), c.reduction);
    }
    // A reduction of 0, as given for an empty image, maps to scale 1 and not to a division by
    // zero.
    EXPECT_EQ(ReductionScale(0), 1.0);
    EXPECT_EQ(ReductionScale(4), 0.25);
    EXPECT_EQ(ScaledClientSize(3000, 2000, 0.25), QSize(750, 500));
    EXPECT_EQ(ScaledClientSize(5, 3, 0.5), QSize(2, 2));  // 2.5 and 1.5 round to even
}

// With a 620 x 380 area and spacing 25, each window is the area less five steps (620 - 125 = 495,
// 380 - 125 = 255). The open-window count n puts it at n * 25 on both axes, and it wraps back to
// the corner after the fifth step.
TEST(PixwrightChildFit, NewWindowsStepDownTheAreaAndFillMostOfIt) {
    struct Case {
        QSize area;
        int spacing, open;
        QRect expected;
    };
    const Case cases[] = {
        {{620, 380}, 25, 0, {0, 0, 495, 255}},      // five steps fit a third of 380
        {{620, 380}, 25, 1, {25, 25, 495, 255}},
        {{620, 380}, 25, 5, {125, 125, 495, 255}},  // the last step
        {{620, 380}, 25, 6, {0, 0, 495, 255}},      // back at the corner
        {{100, 50}, 25, 3, {0, 0, 100, 50}},        // no room for a step
        {{0, 0}, 0, 0, {0, 0, 1, 1}},               // a collapsed area
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.area.width() << "x" << c.area.height() << " open " << c.open);
        // The collapsed case expects a 1 x 1 rectangle, so the result never has an empty size even
        // when the area and spacing are 0.
        EXPECT_EQ(DefaultChildGeometry(c.area, c.spacing, c.open), c.expected);
    }
}

// RunCommand catches the exception, hands its what() text to the show callback and returns false.
// The override cursor must be cleared afterwards, even on the throwing path.
TEST(PixwrightCommandRunner, ShowsTheExceptionAndRestoresTheCursor) {
    QString shown;
    const bool ok = RunCommand([] { throw std::runtime_error("disk on fire"); },
                               [&](const QString& text) { shown = text; });
    EXPECT_FALSE(ok);
    EXPECT_EQ(shown, QStringLiteral("disk on fire"));
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    // A command that does not throw returns true, even with an empty show callback.
    EXPECT_TRUE(RunCommand([] {}, {}));
}

TEST(PixwrightMainForm, BoundsRoundTripThroughTheSettingsStore) {
    // ScratchHome gives an empty settings store, so the first read returns the built-in default
    // bounds.
    testsupport::ScratchHome home;
    EXPECT_EQ(ReadMainBounds(), QRect(10, 10, 640, 480));  // first start
    WriteMainBounds(QRect(30, 40, 700, 500));
    EXPECT_EQ(ReadMainBounds(), QRect(30, 40, 700, 500));
    {
        // The block scope destroys the form before the last read. The test depends on the size set
        // by resize reaching the store by then.
        TFormMain form;
        EXPECT_EQ(form.size(), QSize(700, 500));
        form.resize(720, 530);
    }
    EXPECT_EQ(ReadMainBounds().size(), QSize(720, 530));
}

// Before any image is open, Edit stays enabled while Image and Morphing are greyed out. The third
// status panel shows a placeholder time.
TEST(PixwrightMainForm, MenusStartWithoutImageCommands) {
    testsupport::ScratchHome home;
    TFormMain form;
    QStringList captions;
    for (QAction* a : form.menuBar()->actions()) captions << a->text();
    EXPECT_EQ(captions, (QStringList{"&File", "&Edit", "&Image", "&Color", "&Histogram", "Fi&lter",
                                     "&Transform", "&Math", "Morphing", "&Window", "&Help"}));
    EXPECT_TRUE(form.Menu("EditMenu")->menuAction()->isEnabled());
    EXPECT_FALSE(form.Menu("ImageMenu")->menuAction()->isEnabled());
    EXPECT_FALSE(form.Menu("MorphingMenu")->menuAction()->isEnabled());
    EXPECT_EQ(form.StatusPanel(2)->text(), QStringLiteral("Time: -  [ms]"));
    // The open dialog's filter must list PNG among the readable types.
    EXPECT_TRUE(form.OpenFilter().contains("*.png"));
}

TEST(PixwrightMainForm, OpeningAFileMakesAChildFittedToTheFrame) {
    testsupport::ScratchHome home;
    testsupport::TempDir dir;
    const std::string path = dir.file("wide.png");
    {
        TzalImage image;
        image.SetImageFormat(IF_RGB24);
        image.SetWidth(1200);
        image.SetHeight(300);
        image.FileSave(path);
        // ErrorMessages is indexed by the manager's last error code, so a failed save prints its
        // text.
        ASSERT_EQ(ImageFileMgr().Error(), EC_OK) << ErrorMessages[ImageFileMgr().Error()];
    }
    TFormMain form;
    QStringList messages;
    form.ShowMessage = [&](const QString& text) { messages << text; };
    form.resize(900, 700);
    form.show();
    // The client width is held between 600 and 1200, so the 1200-pixel image needs halving: scale
    // 0.5 and a 600 x 150 client.
    ASSERT_GT(form.ClientSize().width(), 600);
    ASSERT_LT(form.ClientSize().width(), 1200);

    form.OpenImageFile(QString::fromStdString(path));
    ASSERT_EQ(form.MdiArea()->subWindowList().size(), 1);
    TFormChild* child = form.CurrentChild();
    ASSERT_NE(child, nullptr);
    EXPECT_EQ(child->windowTitle(), QString::fromStdString(path));
    EXPECT_EQ(child->Image()->Width(), 1200);
    EXPECT_EQ(child->Scale(), 0.5);
    EXPECT_EQ(child->ClientSize(), QSize(600, 150));
    EXPECT_TRUE(messages.isEmpty());
    // Opening an image enables the image menus such as Filter, but Morphing stays disabled.
    EXPECT_TRUE(form.Menu("FilterMenu")->menuAction()->isEnabled());
    EXPECT_FALSE(form.Menu("MorphingMenu")->menuAction()->isEnabled());
    // After an open the time panel holds a measured value instead of the placeholder, so only its
    // prefix is checked.
    EXPECT_TRUE(form.StatusPanel(2)->text().startsWith("Time: "));
}

TEST(PixwrightMainForm, ReadErrorOpensNothingAndSaysWhy) {
    testsupport::ScratchHome home;
    testsupport::TempDir dir;
    // A file with a .png name but text content: the reader must fail on the content and not trust
    // the extension.
    const std::string path = dir.file("junk.png");
    const std::string junk = "not an image at all";
    testsupport::WriteFileBytes(path, std::vector<uint8_t>(junk.begin(), junk.end()));
    TFormMain form;
    QStringList messages;
    form.ShowMessage = [&](const QString& text) { messages << text; };
    form.OpenImageFile(QString::fromStdString(path));
    EXPECT_TRUE(form.MdiArea()->subWindowList().isEmpty());
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].startsWith("Error reading image: "));
    // The message must carry a reason after the fixed prefix, not the prefix alone.
    EXPECT_GT(messages[0].size(), QString("Error reading image: ").size());
}

// Files the readers know but cannot decode name what is missing. An LZW
// TIFF and an arithmetic-coded JPEG give the same code to the caller, each
// with its own text; Deflate and JPEG TIFFs give the code of any unknown
// compression, and name theirs.
TEST(PixwrightMainForm, UnsupportedCompressionsAreNamed) {
    for (const char* tool : {"pnmtotiff", "tiffcp", "cjpeg"})
        if (!testsupport::HaveTool(tool)) GTEST_SKIP() << tool << " missing";
    testsupport::ScratchHome home;
    testsupport::TempDir dir;
    // A 16 x 8 pattern written as binary PPM is the source for every file made below.
    testsupport::WriteP6(dir.file("c.ppm"), testsupport::PatternPicture(16, 8));
    // True colour: JPEG takes no palette.
    ASSERT_EQ(testsupport::Run("pnmtotiff -truecolor " + dir.file("c.ppm") + " > " + dir.file("c.tif") + " 2>/dev/null"),
              0);
    // tiffcp rewrites the same TIFF with each named compression into lzw.tif, zip.tif and
    // jpeg.tif.
    for (const char* compression : {"lzw", "zip", "jpeg"})
        ASSERT_EQ(testsupport::Run(std::string("tiffcp -c ") + compression + " " + dir.file("c.tif") + " " +
                                   dir.file(std::string(compression) + ".tif")),
                  0);
    // cjpeg -arithmetic writes the arithmetic-coded JPEG case.
    ASSERT_EQ(testsupport::Run("cjpeg -arithmetic " + dir.file("c.ppm") + " > " + dir.file("arith.jpg")), 0);
    TFormMain form;
    QStringList messages;
    form.ShowMessage = [&](const QString& text) { messages << text; };
    const struct {
        const char* file;
        TzalErrorCode code;
        const char* text;
    } cases[] = {
        {"lzw.tif", EC_ARITHMETIC, "Error reading image: LZW compression is not supported."},
        {"zip.tif", EC_COMPRESSION, "Error reading image: Deflate compression is not supported."},
        {"jpeg.tif", EC_COMPRESSION, "Error reading image: JPEG compression is not supported."},
        {"arith.jpg", EC_ARITHMETIC,
         "Error reading image: Arithmetic coding is covered by patents, and is therefore not supported."},
    };
    for (const auto& c : cases) {
        // Messages are cleared per file, so each case expects exactly one message, its own.
        messages.clear();
        form.OpenImageFile(QString::fromStdString(dir.file(c.file)));
        // The error code is read from ImageFileMgr after OpenImageFile returns, so the failed read
        // leaves it set.
        EXPECT_EQ(ImageFileMgr().Error(), c.code) << c.file;
        EXPECT_TRUE(form.MdiArea()->subWindowList().isEmpty()) << c.file;
        EXPECT_EQ(messages, QStringList{QString::fromUtf8(c.text)}) << c.file;
    }
}

}  // namespace

namespace {

// Saves a blank grey image of the given size. With append the image is added as a new page through
// FileAppend. The result is the message text for the manager's last error, so callers compare it
// with ErrorMessages[EC_OK] and a failure prints its reason.
std::string SaveGrey(const std::string& path, int width, int height, bool append) {
    TzalImage image;
    image.SetImageFormat(IF_GREY8);
    image.SetWidth(width);
    image.SetHeight(height);
    append ? image.FileAppend(path) : image.FileSave(path);
    return ErrorMessages[ImageFileMgr().Error()];
}

// Three pages 30, 40 and 50 pixels wide are written into one TIFF.
TEST(PixwrightMainForm, EveryPageOfAFileGetsAWindowNamedForIt) {
    testsupport::ScratchHome home;
    testsupport::TempDir dir;
    const std::string path = dir.file("Scan.TIF");  // the case of the name is kept
    ASSERT_EQ(SaveGrey(path, 30, 20, false), ErrorMessages[EC_OK]);
    ASSERT_EQ(SaveGrey(path, 40, 20, true), ErrorMessages[EC_OK]);
    ASSERT_EQ(SaveGrey(path, 50, 20, true), ErrorMessages[EC_OK]);
    TFormMain form;
    QStringList messages;
    form.ShowMessage = [&](const QString& text) { messages << text; };
    form.show();
    form.OpenImageFile(QString::fromStdString(path));
    EXPECT_TRUE(messages.isEmpty()) << messages.join("; ").toStdString();
    const QString base = QString::fromStdString(dir.file("Scan"));
    // Only the first window takes the file's own name. Later pages get _2, _3 before the
    // extension, which keeps its upper case.
    const QStringList expected{QString::fromStdString(path), base + "_2.TIF", base + "_3.TIF"};
    QStringList captions, names;
    QList<int> widths;
    for (QMdiSubWindow* w : form.MdiArea()->subWindowList()) {
        auto* child = qobject_cast<TFormChild*>(w);
        ASSERT_NE(child, nullptr);
        captions << child->windowTitle();
        widths << child->Image()->Width();
        // Only from the second window on must the image's own file name match the caption.
        if (captions.size() > 1) names << QString::fromStdString(child->Image()->ImageInfo()->FileName());
    }
    EXPECT_EQ(captions, expected);
    EXPECT_EQ(widths, (QList<int>{30, 40, 50}));
    EXPECT_EQ(names, expected.mid(1));
}

TEST(PixwrightMainForm, ShellHookOpensTheNamedFileAndForgetsIt) {
    testsupport::ScratchHome home;
    testsupport::TempDir dir;
    const std::string path = dir.file("shell.bmp");
    ASSERT_EQ(SaveGrey(path, 8, 8, false), ErrorMessages[EC_OK]);
    const QString key = QString::fromLatin1(kPixwrightKey);
    {
        // The Shell value under the application key holds the path the hook should open.
        platform::TRegistry registry(platform::HKEY_CURRENT_USER);
        ASSERT_TRUE(registry.OpenKey(key, true));
        registry.WriteString("Shell", QString::fromStdString(path));
    }
    TFormMain form;
    form.show();
    // Only kShellMessage is handled: another message returns false.
    EXPECT_FALSE(form.AppWindowHook(0, 1));  // WM_NULL never triggers it
    // With a second argument of 0 the message is handled but opens nothing.
    EXPECT_TRUE(form.AppWindowHook(kShellMessage, 0));  // no file asked for
    EXPECT_TRUE(form.MdiArea()->subWindowList().isEmpty());
    EXPECT_TRUE(form.AppWindowHook(kShellMessage, 1));
    ASSERT_EQ(form.MdiArea()->subWindowList().size(), 1);
    EXPECT_EQ(form.CurrentChild()->windowTitle(), QString::fromStdString(path));
    platform::TRegistry registry(platform::HKEY_CURRENT_USER);
    ASSERT_TRUE(registry.OpenKey(key, false));
    // Opening the file deletes the Shell value, so the next message finds nothing and the window
    // count stays at 1.
    EXPECT_FALSE(registry.ValueExists("Shell"));
    EXPECT_TRUE(form.AppWindowHook(kShellMessage, 1));  // once only
    EXPECT_EQ(form.MdiArea()->subWindowList().size(), 1);
}

TEST(PixwrightMainForm, FilterItemsCarryTheFilterKind) {
    testsupport::ScratchHome home;
    TFormMain form;
    // The fixed filters are spread over the three submenus.
    qsizetype items = 0;
    for (const char* menu : {"SmoothingMenu", "SharpeningMenu", "SpecialMenu"})
        items += form.Menu(menu)->actions().size();
    // The three submenus together hold 29 filter actions.
    ASSERT_EQ(items, 29);
    const struct {
        const char* name;
        int tag;
    } cases[] = {{"AverageItem", 1}, {"HighpassItem", 10}, {"LaplacianItem", 13}, {"MinimumItem", 19},
                 {"SmoothCircluarItem", 26}, {"UnsharpMaskItem", 33}};
    for (const auto& c : cases) {
        QAction* item = form.Action(c.name);
        ASSERT_NE(item, nullptr) << c.name;
        // Each filter action carries its filter kind as an integer in its data(), which the tags
        // here check for a sample of items.
        EXPECT_EQ(item->data().toInt(), c.tag) << c.name;
    }
}

}  // namespace
