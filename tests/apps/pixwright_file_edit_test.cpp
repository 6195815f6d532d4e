// Pixwright's File and Edit commands run as the user runs them: through
// their actions, with a timer acting on the dialog each one opens.
#include "apps/pixwright/commands_edit.h"
#include "apps/pixwright/form_file_compress.h"
#include "apps/pixwright/form_image_info.h"
#include "apps/pixwright/form_main.h"
#include "apps/pixwright/save_types.h"
#include "apps/save_dialog_steps.h"
#include "apps/when_modal.h"
#include "common/image_fixtures.h"
#include "common/scratch_home.h"
#include "imaging/formats/image_file_mgr.h"
#include "imaging/model/clipboard.h"
#include "platform/registry.h"
#include "platform/unique_section.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QTest>
#include <QMimeData>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

using testsupport::RawPixel;

using testsupport::WhenModal;
using testsupport::WhenModalShows;

// Answers the question box that shows while the next step runs, after
// then (which may wait for the dialog the answer leads to), and records
// what it asked. Nothing happens when no question comes.
void AnswerIfAsked(QMessageBox::StandardButton answer, QStringList& asked, std::function<void()> then = {}) {
    // Queued before the step that shows the box, so the lambda runs inside that box's modal loop.
    // It calls then before clicking, so a dialog the answer opens can be prepared for first. asked
    // is captured by reference and must outlive the step.
    QTimer::singleShot(0, [&asked, answer, then] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        // When the timer fires and no message box is up, nothing is done, and the rows that never
        // ask rely on this.
        if (!box) return;
        asked << box->text();
        if (then) then();
        // The answer has to be one of the box's buttons, because QMessageBox::button returns null
        // for any other.
        box->button(answer)->click();
    });
}

using testsupport::Accept;
using testsupport::ChooseTypeAndName;

// Checks both RawPixel and Pixel at each position, so the two images must agree in what is stored
// and in the colour read back. A failed ASSERT here leaves only this helper.
void ExpectSamePixels(TzalImage& a, TzalImage& b) {
    ASSERT_EQ(a.Width(), b.Width());
    ASSERT_EQ(a.Height(), b.Height());
    ASSERT_EQ(a.ImageFormat(), b.ImageFormat());
    for (int y = 0; y < a.Height(); ++y)
        for (int x = 0; x < a.Width(); ++x) {
            ASSERT_EQ(RawPixel(a, x, y), RawPixel(b, x, y)) << x << "," << y;
            ASSERT_EQ(a.Pixel(x, y), b.Pixel(x, y)) << x << "," << y;
        }
}

// Loads index 0, 1, 2 and so on until a load gives nothing back. Each result is wrapped in
// UniqueSection and tested, so the count is the number of pages that load.
int PageCount(const std::string& fileName) {
    TzalImageFileMgr mgr;
    int pages = 0;
    while (platform::UniqueSection(mgr.LoadImageIndex(fileName, FF_DETECT, pages))) ++pages;
    return pages;
}

// Fixture with one shown main window whose ShowMessage and Confirm hooks are replaced. Messages go
// into messages_, and questions go into questions_ and are answered with answer_ instead of
// opening boxes. The clipboard is cleared before and after each test so that one test's copy
// cannot feed another's paste.
class PixwrightFileEdit : public testing::Test {
protected:
    PixwrightFileEdit() {
        QGuiApplication::clipboard()->clear();
        form_.ShowMessage = [this](const QString& text) { messages_ << text; };
        form_.Confirm = [this](const QString& text) {
            questions_ << text;
            return answer_;
        };
        form_.resize(900, 700);
        form_.show();
        // Key clicks such as Ctrl+N go to the active window, so the main form is made active.
        QApplication::setActiveWindow(&form_);
    }
    ~PixwrightFileEdit() override { QGuiApplication::clipboard()->clear(); }

    // A window showing image, captioned name.
    TFormChild* Show(std::unique_ptr<TzalImage> image, const QString& name = QStringLiteral("Test_")) {
        // The child is created empty and then given the image. A name ending in an underscore
        // keeps the form's own numbered caption (Test_1 in the Duplicate test), while any other
        // name becomes the caption as it is.
        TFormChild* child = form_.CreateChild(name, 0, IF_NONE, 0);
        child->SetImage(std::move(image));
        if (!name.endsWith(u'_')) child->setWindowTitle(name);
        // Lets the new subwindow's pending events run before the test looks at it.
        QApplication::processEvents();
        return child;
    }
    // The same seed always fills the same pixels, so each test's images can be repeated.
    std::unique_ptr<TzalImage> Random(int w, int h, TzalImageFormat format, uint32_t seed = 7) {
        auto image = testsupport::MakeImage(w, h, format);
        testsupport::FillRandom(*image, seed);
        return image;
    }
    // Runs a command as a user would: it refreshes enabling, requires the action to be enabled,
    // triggers it and drains events. A dialog the command opens must already have a WhenModal set
    // up before the call, because trigger blocks until that dialog closes.
    void Run(const char* command) {
        QAction* action = form_.Action(command);
        ASSERT_NE(action, nullptr) << command;
        form_.UpdateMenus();
        ASSERT_TRUE(action->isEnabled()) << command;
        action->trigger();
        QApplication::processEvents();
    }
    int Windows() const { return int(form_.MdiArea()->subWindowList().size()); }
    QString Folder() const { return QString::fromStdString(dir_.path().string()); }

    // Members are built in declaration order and destroyed in reverse, so the form is torn down
    // before the temp folder and the scratch home.
    testsupport::ScratchHome home_;
    testsupport::TempDir dir_;
    TFormMain form_;
    QStringList messages_, questions_;
    bool answer_ = true;
};

TEST(PixwrightSaveTypes, FilterEntriesNameTheirFormats) {
    testsupport::ScratchHome home;
    TFormMain form;
    const TzalFileFormat expected[] = {FF_CRI, FF_JPEG, FF_PBM, FF_PGM, FF_PNG, FF_PPM,
                                       FF_SGI, FF_TIFF, FF_TGA, FF_BMP, FF_DIB, FF_PCX};
    const QString filter = form.FileState().saveFilter;
    // Filter entries count from 1, so entry i + 1 must name expected[i]. The index given is the
    // one the save dialog's filter reports.
    for (int i = 0; i < 12; ++i) EXPECT_EQ(SaveTypeFormat(filter, i + 1), expected[i]) << i + 1;
    EXPECT_EQ(SaveTypeFormat(filter, 0), FF_UNKNOWN);
    EXPECT_EQ(SaveTypeFormat(filter, 13), FF_UNKNOWN) << "no icon entry in the save dialog";

    struct Case {
        TzalFileFormat format;
        TzalImageFormat image;
        const char* extension;
        bool options;
    };
    // For SGI the extension follows the pixel format: grey gives bw, both 32-bit formats give
    // rgba, and 24-bit and palette images give rgb. A false in the last field marks a type whose
    // Option button is disabled.
    const Case cases[] = {
        {FF_GIF, IF_PAL8, "gif", true},    {FF_CRI, IF_GREY8, "cri", false},  {FF_JPEG, IF_RGB24, "jpg", true},
        {FF_SGI, IF_GREY8, "bw", true},    {FF_SGI, IF_RGB24, "rgb", true},   {FF_SGI, IF_RGB32, "rgba", true},
        {FF_SGI, IF_RGBA32, "rgba", true}, {FF_SGI, IF_PAL8, "rgb", true},    {FF_TIFF, IF_BW, "tif", true},
        {FF_ICO, IF_PAL4, "ico", false},   {FF_DIB, IF_RGB24, "dib", true},   {FF_PCX, IF_PAL8, "pcx", false},
        {FF_UNKNOWN, IF_RGB24, "", false},
    };
    for (const Case& c : cases) {
        const TSaveType type = SaveTypeOf(c.format, c.image);
        EXPECT_EQ(type.extension, QString::fromLatin1(c.extension)) << int(c.format) << "/" << int(c.image);
        EXPECT_EQ(type.hasOptions, c.options) << int(c.format);
    }
}

// Only the text after the last dot of the last path part counts as an extension. A dot in a folder
// name is kept, a double extension loses only its last part, and upper case is recognised too.
TEST(PixwrightSaveTypes, ExtensionsAreTheLastPartsOwn) {
    struct Case {
        const char *name, *without, *replaced;
    };
    const Case cases[] = {
        {"/img/photo.bmp", "/img/photo", "/img/photo.png"},
        {"/img/photo", "/img/photo", "/img/photo.png"},
        {"/my.pics/photo", "/my.pics/photo", "/my.pics/photo.png"},
        {"/img/scan.tar.BMP", "/img/scan.tar", "/img/scan.tar.png"},
        {"New Image", "New Image", "New Image.png"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(WithoutExtension(c.name), QString::fromUtf8(c.without)) << c.name;
        EXPECT_EQ(ReplaceExtension(c.name, "png"), QString::fromUtf8(c.replaced)) << c.name;
    }
    // An empty new extension leaves the name as it is instead of ending it with a dot.
    EXPECT_EQ(ReplaceExtension("/img/photo.bmp", ""), "/img/photo.bmp");
}

// New opens one 512 x 512 grey window that is not marked as modified and does not use up a number
// from the window numbering.
TEST_F(PixwrightFileEdit, NewMakesABlankGreyImageWithoutANumber) {
    Run("NewItem");
    ASSERT_EQ(Windows(), 1);
    TFormChild* child = form_.CurrentChild();
    EXPECT_EQ(child->windowTitle(), "New Image");
    TzalImage* image = child->Image();
    EXPECT_EQ(image->Width(), 512);
    EXPECT_EQ(image->Height(), 512);
    EXPECT_EQ(image->ImageFormat(), IF_GREY8);
    EXPECT_EQ(RawPixel(*image, 511, 511), 0u);
    EXPECT_EQ(image->Pixel(511, 511), platform::TColor(0));
    EXPECT_FALSE(image->Modified()) << "untouched, it closes without a question";
    EXPECT_EQ(image->ImageInfo()->Artist(), "Veltrane");
    EXPECT_EQ(image->ImageInfo()->Software(), "Pictorion for Delphi");
    EXPECT_EQ(image->ImageInfo()->Description(), "Pictorion for Delphi");
    EXPECT_EQ(image->ImageInfo()->Version(), 1.0);
    // The running number was not used: the next numbered window takes 1.
    Run("DuplicateItem");
    EXPECT_EQ(form_.CurrentChild()->windowTitle(), "Duplicate_1");
}

// A new picture starts black and takes what is done to it: inverted it
// shows white, on the screen and in the status bar's colour under the mouse.
TEST_F(PixwrightFileEdit, NewThenInvertShowsWhite) {
    // Ctrl+N is sent as a key press, so the shortcut is what opens the window, not a direct action
    // call.
    QTest::keyClick(&form_, Qt::Key_N, Qt::ControlModifier);
    QApplication::processEvents();
    ASSERT_EQ(Windows(), 1);
    TFormChild* child = form_.CurrentChild();
    TzalImageCtrl* view = child->ImageCtrl();
    QPoint spot(20, 15);
    // Grabs the view and reads the colour drawn at spot.
    const auto shown = [&] { return view->grab().toImage().pixelColor(spot); };
    const auto underMouse = [&] {
        QTest::mouseMove(view, spot);
        spot += QPoint(1, 1);  // the next look is a move too
        return form_.StatusPanel(1)->text();
    };
    EXPECT_EQ(shown(), QColor(Qt::black));
    EXPECT_EQ(underMouse(), QStringLiteral("Color [R,G,B]: 0,0,0"));
    Run("InvertItem");
    EXPECT_EQ(shown(), QColor(Qt::white));
    EXPECT_EQ(underMouse(), QStringLiteral("Color [R,G,B]: 255,255,255"));
    // The far corner's raw value is checked as well, so the change reached the image data and not
    // only the drawing.
    EXPECT_EQ(RawPixel(*child->Image(), 511, 511), 255u);
}

// Inside the file dialog's loop the lambda reads the title, the proposed name and the Option
// button's hint. It steps the type list through three entries, recording the default suffix and
// whether Option is enabled, then types a name with no extension and accepts. The last type
// chosen, index 4, decides, so the file becomes photo.png and the window takes that path as its
// caption.
TEST_F(PixwrightFileEdit, SaveWritesTheChosenTypeAndRenamesTheWindow) {
    const QString bmp = Folder() + "/photo.bmp";
    Show(Random(9, 5, IF_RGB24), bmp);

    QString proposed, hint, title;
    struct TypeSeen {
        QString extension;
        bool options;
    };
    std::vector<TypeSeen> seen;
    WhenModal<QFileDialog>([&](QFileDialog* dialog) {
        title = dialog->windowTitle();
        proposed = dialog->findChild<QLineEdit*>("fileNameEdit")->text();
        auto* option = dialog->findChild<QPushButton*>("OptionButton");
        hint = option->toolTip();
        auto* types = dialog->findChild<QComboBox*>("fileTypeCombo");
        for (int index : {11, 6, 4}) {  // PCX, SGI, PNG
            types->setCurrentIndex(index);
            seen.push_back({dialog->defaultSuffix(), option->isEnabled()});
        }
        // No extension is typed, so the png suffix of the selected type is added.
        dialog->selectFile(Folder() + "/photo");
        Accept(dialog);
    });
    Run("SaveItem");
    EXPECT_EQ(title, "Save Image");
    EXPECT_EQ(proposed, "photo");
    EXPECT_EQ(hint, "Option");
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0].extension, "pcx");
    EXPECT_FALSE(seen[0].options);
    EXPECT_EQ(seen[1].extension, "rgb");
    EXPECT_EQ(seen[2].extension, "png");
    EXPECT_TRUE(seen[2].options);

    EXPECT_TRUE(messages_.isEmpty()) << messages_.join("; ").toStdString();
    const QString png = Folder() + "/photo.png";
    EXPECT_EQ(form_.CurrentChild()->windowTitle(), png);
    TzalImage written;
    written.FileOpen(png.toStdString());
    ExpectSamePixels(written, *form_.CurrentChild()->Image());

    platform::TRegistryIniFile ini(QString::fromLatin1(kPixwrightKey), platform::HKEY_LOCAL_MACHINE);
    // The type chosen was combo index 4 and the stored filter is 5, so the stored number counts
    // from 1 like SaveTypeFormat.
    EXPECT_EQ(ini.ReadInteger(QString(), "wFilter", 0), 5);
    EXPECT_EQ(ini.ReadString(QString(), "Path", QString()), Folder());
    // A second main form reads the stored type and folder when it is constructed.
    TFormMain next;
    EXPECT_EQ(next.FileState().saveFilterIndex, 5) << "the stored type is read at start";
    EXPECT_EQ(next.FileState().path, Folder());
}

// saveFilterIndex 0 leaves the first filter entry, CRI, in force, so the file is written with a
// .cri extension.
TEST_F(PixwrightFileEdit, WithoutAStoredTypeTheFirstTypeDecides) {
    ASSERT_EQ(form_.FileState().saveFilterIndex, 0);
    Show(Random(6, 4, IF_RGB24));
    WhenModal<QFileDialog>([&](QFileDialog* dialog) {
        dialog->selectFile(Folder() + "/first");
        Accept(dialog);
    });
    Run("SaveItem");
    EXPECT_TRUE(messages_.isEmpty()) << messages_.join("; ").toStdString();
    EXPECT_TRUE(QFileInfo::exists(Folder() + "/first.cri"));
}

// A typed extension the program does not write (.v1) is kept, and the type's extension is appended
// after it. The question names that appended path. Declining keeps the 3-byte file and the old
// caption, while accepting overwrites the file and renames the window.
TEST_F(PixwrightFileEdit, SaveAsksBeforeReplacingAFileItsTypeRenamedTo) {
    TFormChild* child = Show(Random(6, 4, IF_GREY8));
    const QString typed = Folder() + "/photo.v1";
    const QString png = Folder() + "/photo.v1.png";
    testsupport::WriteFileBytes(png.toStdString(), {1, 2, 3});
    const QString caption = child->windowTitle();

    for (bool replace : {false, true}) {
        SCOPED_TRACE(replace);
        answer_ = replace;
        questions_.clear();
        WhenModal<QFileDialog>([&](QFileDialog* dialog) {
            ChooseTypeAndName(dialog, 4, typed);  // PNG, and a name whose extension is none of ours
            Accept(dialog);
        });
        Run("SaveItem");
        ASSERT_EQ(questions_.size(), 1);
        EXPECT_TRUE(questions_[0].contains(png));
        // The name exactly as typed is never written, whichever answer is given.
        EXPECT_FALSE(QFileInfo::exists(typed));
        // The 3-byte file survives only when replacing is declined.
        EXPECT_EQ(QFileInfo(png).size() == 3, !replace);
        EXPECT_EQ(child->windowTitle(), replace ? png : caption);
    }
    // A new name needs no question.
    questions_.clear();
    WhenModal<QFileDialog>([&](QFileDialog* dialog) {
        ChooseTypeAndName(dialog, 4, Folder() + "/other.v1");
        Accept(dialog);
    });
    Run("SaveItem");
    EXPECT_TRUE(questions_.isEmpty());
    EXPECT_TRUE(QFileInfo::exists(Folder() + "/other.v1.png"));
}

// A name typed with the extension of a type the program writes is saved
// as typed and in that type, whatever type the list shows.
TEST_F(PixwrightFileEdit, ATypedExtensionDecidesTheFormat) {
    Show(Random(6, 4, IF_RGB24));
    // Each row types a name with a known extension while the list shows some other type. The
    // written file's first bytes must then match the typed extension's format, which is why the
    // .cri row expects the same leading bytes as the .tif row.
    const struct {
        const char* typed;
        int type;  // the type shown in the list
        std::string signature;  // what the written file starts with
    } cases[] = {
        {"t1.bmp", 0, "BM"},        {"t2.PNG", 0, "\x89PNG"}, {"t3.tif", 4, "II*"},
        {"t4.jpeg", 9, "\xFF\xD8"}, {"t5.ppm", 1, "P6"},      {"t6.cri", 4, "II*"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        const QString typed = Folder() + "/" + c.typed;
        WhenModal<QFileDialog>([&](QFileDialog* dialog) {
            ChooseTypeAndName(dialog, c.type, typed);
            Accept(dialog);
        });
        Run("SaveItem");
        EXPECT_TRUE(messages_.isEmpty()) << messages_.join("; ").toStdString();
        EXPECT_EQ(form_.CurrentChild()->windowTitle(), typed);
        const std::vector<uint8_t> bytes = testsupport::ReadFileBytes(typed.toStdString());
        // At most the signature's length is compared, so a file shorter than the signature is
        // compared as it is and not read past its end.
        EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + std::min(bytes.size(), c.signature.size())),
                  c.signature);
    }
    // Six rows produce six files, so no extra copy was written under the listed type's extension.
    EXPECT_EQ(QDir(Folder()).entryList(QDir::Files).size(), 6) << "no file under another name";
}

// The options dialog opens from the file dialog's Option button, so its WhenModal is set up first,
// inside the outer lambda. The choice made there is kept in the form's file state, set on the
// image and found in the written TIFF.
TEST_F(PixwrightFileEdit, SaveOptionsChosenInTheDialogAreWritten) {
    Show(Random(16, 16, IF_RGB24));
    TzalFileFormat optionsFormat = FF_UNKNOWN;
    WhenModal<QFileDialog>([&](QFileDialog* dialog) {
        ChooseTypeAndName(dialog, 7, Folder() + "/packed");  // TIFF
        WhenModal<TFormFileCompress>([&](TFormFileCompress* options) {
            optionsFormat = options->FileFormat();
            options->findChild<QRadioButton*>("rbTIFFPackBits")->click();
            options->findChild<QPushButton*>("btnOK")->click();
        });
        dialog->findChild<QPushButton*>("OptionButton")->click();
        Accept(dialog);
    });
    Run("SaveItem");
    EXPECT_EQ(optionsFormat, FF_TIFF);
    EXPECT_EQ(form_.FileState().saveCompression, CP_PACKBITS);
    EXPECT_EQ(form_.CurrentChild()->Image()->Compression(), CP_PACKBITS);
    TzalImageFileMgr mgr;
    platform::UniqueSection read(mgr.LoadImage(Folder().toStdString() + "/packed.tif", FF_DETECT));
    ASSERT_TRUE(read);
    EXPECT_EQ(mgr.Compression(), CP_PACKBITS);
}

// Append opens a dialog that accepts only existing files and suggests the tif suffix, and its
// Option button opens the TIFF page. The chosen file gains one page, and the window keeps its
// caption.
TEST_F(PixwrightFileEdit, AppendAddsAPageToAnExistingTiff) {
    const std::string tiff = Folder().toStdString() + "/scan.tif";
    Random(8, 8, IF_GREY8)->FileSave(tiff);
    // The file starts with exactly one page, so 2 after the append means one page was added.
    ASSERT_EQ(PageCount(tiff), 1);
    TFormChild* child = Show(Random(10, 6, IF_RGB24));
    const QString caption = child->windowTitle();

    QString title, suffix;
    TzalFileFormat optionsFormat = FF_UNKNOWN;
    QFileDialog::FileMode mode = QFileDialog::AnyFile;
    WhenModal<QFileDialog>([&](QFileDialog* dialog) {
        title = dialog->windowTitle();
        suffix = dialog->defaultSuffix();
        mode = dialog->fileMode();
        WhenModal<TFormFileCompress>([&](TFormFileCompress* options) {
            optionsFormat = options->FileFormat();
            // Rejecting the options dialog does not stop the append.
            options->reject();
        });
        dialog->findChild<QPushButton*>("OptionButton")->click();
        dialog->selectFile(QString::fromStdString(tiff));
        Accept(dialog);
    });
    Run("AppendItem");
    EXPECT_EQ(title, "Append image");
    EXPECT_EQ(suffix, "tif");
    EXPECT_EQ(mode, QFileDialog::ExistingFile) << "only an existing file takes a page";
    EXPECT_EQ(optionsFormat, FF_TIFF) << "whatever type the save dialog had";
    EXPECT_TRUE(messages_.isEmpty()) << messages_.join("; ").toStdString();
    EXPECT_EQ(PageCount(tiff), 2);
    EXPECT_EQ(child->windowTitle(), caption);
}

// The pixels a window shows come back from the clipboard as they went.
TEST_F(PixwrightFileEdit, ClipboardRoundTripsKeepDepthAndColours) {
    for (TzalImageFormat format : {IF_BW, IF_PAL8, IF_GREY8, IF_RGB24}) {
        SCOPED_TRACE(int(format));
        // The format's own value seeds the pixels, so each format gets different data.
        TFormChild* source = Show(Random(13, 7, format, uint32_t(format)));
        Run("CopyItem");
        EXPECT_TRUE(QGuiApplication::clipboard()->mimeData()->hasFormat(kClipboardBmpMime));
        // As another program sees it.
        const QImage other = QGuiApplication::clipboard()->image();
        ASSERT_EQ(other.size(), QSize(13, 7));
        for (int y = 0; y < 7; ++y)
            for (int x = 0; x < 13; ++x)
                ASSERT_EQ(other.pixel(x, y) & 0xFFFFFF, testsupport::ToQRgb(source->Image()->Pixel(x, y)) & 0xFFFFFF);

        const int before = Windows();
        Run("PasteItem");
        ASSERT_EQ(Windows(), before + 1);
        TFormChild* pasted = form_.CurrentChild();
        EXPECT_TRUE(pasted->windowTitle().startsWith("Paste_"));
        // The pasted image's file name is set to the new window's caption.
        EXPECT_EQ(pasted->Image()->ImageInfo()->FileName(), pasted->windowTitle().toStdString());
        ExpectSamePixels(*pasted->Image(), *source->Image());
    }
}

TEST_F(PixwrightFileEdit, CopySectionTakesExactlyTheSelectedPixels) {
    TFormChild* child = Show(Random(12, 9, IF_RGB24));
    child->SetTool(TFormChild::ToolSelect);
    child->Region()->SetBounds(3, 2, 4, 5);  // pixels 3..6 by 2..6 at scale 1
    // The region is set in view coordinates, which match image pixels only at scale 1.
    ASSERT_DOUBLE_EQ(child->Scale(), 1.0);
    Run("CopySectionItem");
    TzalImage section;
    ASSERT_TRUE(PasteImageFromClipboard(section));
    ASSERT_EQ(section.Width(), 4);
    ASSERT_EQ(section.Height(), 5);
    // Section pixel (x, y) must equal image pixel (x + 3, y + 2).
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 4; ++x) ASSERT_EQ(section.Pixel(x, y), child->Image()->Pixel(x + 3, y + 2));

    // Without a region shown the section is the whole image.
    child->SetTool(TFormChild::ToolPick);
    Run("CopySectionItem");
    ASSERT_TRUE(PasteImageFromClipboard(section));
    ExpectSamePixels(section, *child->Image());
}

// A copy whose format differs from the target gives the mismatch message and no question. A
// palette copy onto a palette target asks first and floats the selection only on yes, while a
// matching RGB copy floats without asking.
TEST_F(PixwrightFileEdit, PasteAsSelectionChecksFormatAndPalette) {
    struct Case {
        TzalImageFormat copied, target;
        bool asked, answer, floated;
        bool mismatch;
    };
    const Case cases[] = {
        {IF_RGB24, IF_GREY8, false, true, false, true},
        {IF_PAL8, IF_PAL8, true, false, false, false},
        {IF_PAL8, IF_PAL8, true, true, true, false},
        {IF_RGB24, IF_RGB24, false, true, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.copied) << "->" << int(c.target) << " answer " << c.answer);
        messages_.clear();
        questions_.clear();
        answer_ = c.answer;
        // The copy is placed on the clipboard directly, not through a window.
        ASSERT_TRUE(CopyImageToClipboard(*Random(5, 4, c.copied, 3)));
        TFormChild* target = Show(Random(20, 16, c.target, 9));
        Run("PasteSectionItem");
        EXPECT_EQ(questions_.size(), c.asked ? 1 : 0);
        if (c.asked) { EXPECT_EQ(questions_[0], QString::fromUtf8(commands::kPastePaletteWarning)); }
        EXPECT_EQ(messages_.size(), c.mismatch ? 1 : 0);
        if (c.mismatch) { EXPECT_EQ(messages_[0], QString::fromUtf8(commands::kPasteFormatMismatch)); }
        // Whether the region holds an image and whether it is shown must both match whether
        // anything was floated.
        EXPECT_EQ(target->Region()->HasImage(), c.floated);
        EXPECT_EQ(!target->Region()->isHidden(), c.floated);
        if (c.floated) { EXPECT_EQ(target->Region()->Image()->ImageFormat(), c.copied); }
    }
}

// The name ending in an underscore makes Show take the numbered caption 1, so the duplicate takes
// the next number, 2, and must get its own pixel buffer.
TEST_F(PixwrightFileEdit, DuplicateCopiesPixelsAndMetadataUnderANewNumber) {
    auto image = Random(7, 6, IF_PAL8);
    image->ImageInfo()->SetArtist("someone");
    TFormChild* source = Show(std::move(image));  // Test_1
    Run("DuplicateItem");
    TFormChild* copy = form_.CurrentChild();
    ASSERT_NE(copy, source);
    EXPECT_EQ(copy->windowTitle(), "Duplicate_2");
    ExpectSamePixels(*copy->Image(), *source->Image());
    EXPECT_EQ(copy->Image()->ImageInfo()->Artist(), "someone");
    EXPECT_EQ(copy->Image()->ImageInfo()->FileName(), "Duplicate_2");
    // Different Bits pointers show the pixels were copied into a separate buffer.
    EXPECT_NE(copy->Image()->Bits(), source->Image()->Bits());
}

// Edit commands follow whether a window exists and what the clipboard holds. After Copy and Empty
// the state is read without calling UpdateMenus, because the clipboard's change is expected to
// have refreshed it.
TEST_F(PixwrightFileEdit, EditCommandsFollowTheClipboard) {
    const auto enabled = [this](const char* name) {
        form_.UpdateMenus();
        return form_.Action(name)->isEnabled();
    };
    EXPECT_FALSE(enabled("CopyItem"));
    EXPECT_FALSE(enabled("PasteItem"));
    EXPECT_FALSE(enabled("EmptyClipboardItem"));
    // The Paste submenu's enabled state is read through its menu action.
    EXPECT_FALSE(form_.Menu("PasteMenu")->menuAction()->isEnabled());

    Show(Random(4, 4, IF_RGB24));
    EXPECT_TRUE(enabled("CopyItem"));
    EXPECT_TRUE(enabled("DuplicateItem"));
    EXPECT_FALSE(enabled("PasteSectionItem"));
    Run("CopyItem");
    // The clipboard's own signal brought the menus up to date.
    EXPECT_TRUE(form_.Action("PasteItem")->isEnabled());
    EXPECT_TRUE(form_.Action("PasteSectionItem")->isEnabled());
    EXPECT_TRUE(form_.Action("EmptyClipboardItem")->isEnabled());
    EXPECT_TRUE(form_.Menu("PasteMenu")->menuAction()->isEnabled());

    Run("EmptyClipboardItem");
    EXPECT_FALSE(ClipboardHasImage());
    EXPECT_FALSE(form_.Action("PasteItem")->isEnabled());
    EXPECT_FALSE(form_.Action("EmptyClipboardItem")->isEnabled());

    // Text from another program can be emptied but not pasted.
    QGuiApplication::clipboard()->setText("words");
    EXPECT_TRUE(enabled("EmptyClipboardItem"));
    EXPECT_FALSE(enabled("PasteItem"));
    // A paste without a picture opens nothing.
    const int before = Windows();
    // The handler is called directly because the action is disabled, and Run would refuse a
    // disabled action.
    commands::PasteItemClick(form_, *form_.Action("PasteItem"));
    EXPECT_EQ(Windows(), before);
}

// A save that writes nothing leaves the window named after the file its
// picture came from.
TEST_F(PixwrightFileEdit, AFailedSaveKeepsTheWindowsName) {
    // Two targets fail: a folder without write permission and a folder that does not exist. Each
    // must give one error message, write no file and leave the caption as it was.
    const QString readOnly = Folder() + "/read-only";
    const QString missing = Folder() + "/missing";  // a folder that is not there
    QDir().mkpath(readOnly);
    QFile::setPermissions(readOnly, QFile::ReadOwner | QFile::ExeOwner);
    // The superuser writes into a read-only folder all the same.
    QFile probe(readOnly + "/probe");
    // If the probe file can be opened anyway, the read-only row is skipped below.
    const bool readOnlyHolds = !probe.open(QIODevice::WriteOnly);
    probe.remove();
    const QString caption = Folder() + "/photo.bmp";
    TFormChild* child = Show(Random(6, 4, IF_RGB24), caption);
    for (const QString& folder : {readOnly, missing}) {
        SCOPED_TRACE(folder.toStdString());
        if (folder == readOnly && !readOnlyHolds) continue;
        messages_.clear();
        WhenModal<QFileDialog>([&](QFileDialog* dialog) {
            ChooseTypeAndName(dialog, 4, folder + "/photo");  // the PNG type makes it photo.png
            Accept(dialog);
        });
        Run("SaveItem");
        ASSERT_EQ(messages_.size(), 1);
        EXPECT_TRUE(messages_[0].startsWith("Error writing image: ")) << messages_[0].toStdString();
        EXPECT_EQ(child->windowTitle(), caption);
        EXPECT_FALSE(QFileInfo(folder + "/photo.png").isFile());
    }
    // Write permission is restored so that the last save into this folder can succeed.
    QFile::setPermissions(readOnly, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // The next save that works names the window after its file.
    WhenModal<QFileDialog>([&](QFileDialog* dialog) {
        ChooseTypeAndName(dialog, 4, readOnly + "/photo");
        Accept(dialog);
    });
    Run("SaveItem");
    EXPECT_EQ(child->windowTitle(), readOnly + "/photo.png");
}

// "Modified" tells whether the picture was changed since it was opened.
TEST_F(PixwrightFileEdit, InformationSaysModifiedOnceThePictureChanges) {
    // Each change is made on a freshly opened copy of the same file. The information dialog must
    // show No before the change and Yes after it.
    const QString file = Folder() + "/photo.jpg";
    Random(16, 12, IF_RGB24)->FileSave(file.toStdString());
    const auto modifiedShown = [this] {
        QString shown;
        WhenModal<TFormImageInfo>([&](TFormImageInfo* dialog) {
            shown = dialog->findChild<QLabel*>("lModifiedVal")->text();
            dialog->reject();
        });
        Run("InformationItem");
        return shown;
    };
    // tbText is among the changes too, and using it must also mark the picture as modified.
    for (const char* change : {"InvertItem", "FlipItem", "MirrorItem", "Rotate90Item", "tbText"}) {
        SCOPED_TRACE(change);
        // Opening the file again gives a current window with an unchanged picture, and Run below
        // acts on that window.
        form_.OpenImageFile(file);
        QApplication::processEvents();
        ASSERT_EQ(form_.CurrentChild()->windowTitle(), file);
        EXPECT_EQ(modifiedShown(), "No");
        Run(change);
        EXPECT_EQ(modifiedShown(), "Yes");
    }
    EXPECT_TRUE(messages_.isEmpty()) << messages_.join("; ").toStdString();
}

TEST_F(PixwrightFileEdit, OpenOffersTiffNamesAmongAllFormats) {
    const QString tiff = Folder() + "/scan.tiff";
    Random(8, 6, IF_RGB24)->FileSave(tiff.toStdString());
    QStringList filters;
    WhenModal<QFileDialog>([&](QFileDialog* dialog) {
        filters = dialog->nameFilters();
        dialog->selectNameFilter(filters.last());
        dialog->selectFile(tiff);
        Accept(dialog);
    });
    Run("OpenItem");
    ASSERT_FALSE(filters.isEmpty());
    // The last name filter is the all-formats entry, and it must include *.tiff so that the saved
    // file can be picked through it.
    EXPECT_TRUE(filters.last().startsWith("All image file formats")) << filters.last().toStdString();
    EXPECT_TRUE(filters.last().contains("*.tiff")) << filters.last().toStdString();
    ASSERT_NE(form_.CurrentChild(), nullptr);
    EXPECT_EQ(form_.CurrentChild()->windowTitle(), tiff);
}

// Closing a window whose picture changed since it was opened or saved asks
// whether to save it first; an unchanged window closes at once.
TEST_F(PixwrightFileEdit, ClosingAChangedPictureAsksToSaveItFirst) {
    const QString file = Folder() + "/photo.bmp";
    Random(8, 6, IF_RGB24)->FileSave(file.toStdString());
    const std::vector<uint8_t> original = testsupport::ReadFileBytes(file.toStdString());
    enum class Way { CtrlF4, CloseEvent };
    enum class Save { None, Cancelled, Written, Failed };
    // Each row gives whether the picture is changed first, how the close is asked for, the answer
    // to the save question, what happens in the save dialog a Yes opens, and whether the window
    // ends up closed. A save that is cancelled or fails keeps the window open.
    const struct {
        const char* name;
        bool change;
        Way way;
        QMessageBox::StandardButton answer;
        Save save;
        bool closed;
    } cases[] = {
        {"unchanged", false, Way::CtrlF4, QMessageBox::Cancel, Save::None, true},
        {"cancel", true, Way::CtrlF4, QMessageBox::Cancel, Save::None, false},
        {"discard", true, Way::CloseEvent, QMessageBox::No, Save::None, true},
        {"save cancelled", true, Way::CtrlF4, QMessageBox::Yes, Save::Cancelled, false},
        {"save failed", true, Way::CloseEvent, QMessageBox::Yes, Save::Failed, false},
        {"saved", true, Way::CtrlF4, QMessageBox::Yes, Save::Written, true},
    };
    const QString saved = Folder() + "/saved.bmp";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        form_.OpenImageFile(file);
        QApplication::processEvents();
        QPointer<TFormChild> child = form_.ActiveImageChild();
        ASSERT_TRUE(child);
        if (c.change) Run("InvertItem");
        const int before = Windows();
        messages_.clear();
        QStringList asked;
        // The callback runs while the question is still showing, so the save dialog that a Yes
        // opens is awaited with WhenModalShows before the answer is clicked.
        AnswerIfAsked(c.answer, asked, [&] {
            if (c.save == Save::None) return;
            WhenModalShows<QFileDialog>([&](QFileDialog* dialog) {
                if (c.save == Save::Cancelled) return dialog->reject();
                // Combo index 9 is the BMP type. The failing path points into a folder that does
                // not exist.
                ChooseTypeAndName(dialog, 9, c.save == Save::Written ? saved : Folder() + "/missing/photo.bmp");
                Accept(dialog);
            });
        });
        // Back from the last dialog (no window manager gives the frame the focus back).
        QApplication::setActiveWindow(&form_);
        if (c.way == Way::CtrlF4)
            QTest::keyClick(child->widget(), Qt::Key_F4, Qt::ControlModifier);
        else
            child->close();
        QApplication::processEvents();
        // Sending the posted DeferredDelete events removes a closed subwindow now, so the QPointer
        // is already null when it is checked.
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

        EXPECT_EQ(asked, c.change ? QStringList{"Save changes to " + file + "?"} : QStringList{});
        EXPECT_EQ(child.isNull(), c.closed);
        EXPECT_EQ(Windows(), before - (c.closed ? 1 : 0));
        EXPECT_EQ(messages_.size(), c.save == Save::Failed ? 1 : 0) << messages_.join("; ").toStdString();
        EXPECT_EQ(testsupport::ReadFileBytes(file.toStdString()), original) << "the opened file stays";
        // A window left open is closed with No, so no window from this row is carried into the
        // next.
        if (!c.closed) {
            EXPECT_TRUE(child->Image()->Modified()) << "still changed, and asked again next time";
            AnswerIfAsked(QMessageBox::No, asked);
            child->close();
            QApplication::processEvents();
        }
    }
    // The saved file holds the changed picture.
    TzalImage written, first;
    written.FileOpen(saved.toStdString());
    first.FileOpen(file.toStdString());
    ASSERT_FALSE(written.Empty());
    // Only the "saved" row writes this file, after one invert, so its first pixel must be the
    // 24-bit complement of the original's.
    EXPECT_EQ(written.Pixel(0, 0), platform::TColor(0xFFFFFF & ~first.Pixel(0, 0)));
}

// File > Exit asks once for each changed picture, in front in turn; a
// Cancel keeps the program and every window.
TEST_F(PixwrightFileEdit, ExitAsksOnceForEachChangedPicture) {
    QStringList files;
    for (const char* name : {"a.bmp", "b.bmp", "c.bmp"}) {
        files << Folder() + "/" + name;
        Random(8, 6, IF_RGB24)->FileSave(files.back().toStdString());
        form_.OpenImageFile(files.back());
        QApplication::processEvents();
        // Only a and c are inverted, so exactly two questions are expected, in the order the
        // windows were opened.
        if (files.size() != 2) Run("InvertItem");  // b stays unchanged
    }
    // The first answer goes to the question about a. The nested WhenModalShows catches the second
    // box, and the window in front is recorded for each question.
    const auto exitAnswering = [&](QMessageBox::StandardButton first, QMessageBox::StandardButton second) {
        QStringList asked, inFront;
        AnswerIfAsked(first, asked, [&, second] {
            inFront << form_.ActiveImageChild()->windowTitle();
            WhenModalShows<QMessageBox>([&, second](QMessageBox* box) {
                asked << box->text();
                inFront << form_.ActiveImageChild()->windowTitle();
                box->button(second)->click();
            });
        });
        Run("ExitItem");
        EXPECT_EQ(inFront, (QStringList{files[0], files[2]}));
        return asked;
    };
    const QStringList questions{"Save changes to " + files[0] + "?", "Save changes to " + files[2] + "?"};
    // Cancel on the second question stops the exit, so the form stays visible with all three
    // windows.
    EXPECT_EQ(exitAnswering(QMessageBox::No, QMessageBox::Cancel), questions);
    EXPECT_TRUE(form_.isVisible());
    EXPECT_EQ(Windows(), 3);
    // Both questions are asked again on the second exit, because the earlier No saved nothing and
    // left a still marked as changed.
    EXPECT_EQ(exitAnswering(QMessageBox::No, QMessageBox::No), questions);
    EXPECT_FALSE(form_.isVisible()) << "the program ends";
}

}  // namespace
