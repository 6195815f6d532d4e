/*
 * Tests the save-options dialog (TFormFileCompress), the image information dialog (TFormImageInfo)
 * and two main-window commands that open modal boxes. Each test builds a bare TzalImage of a
 * chosen pixel format with MakeFormatImage, hands it to a dialog, and reads the dialog's named
 * child widgets through DialogChild. Remembered choices live in the registry-style ini under
 * SaveOptionsKey(), which StoreCompression and StoredCompression write and read directly. Each
 * test opens a testsupport::ScratchHome before anything reads that store, so a read such as
 * StoredCompression's -1 default can show that nothing was written. Dialogs opened by a menu
 * action are inspected from a zero-delay QTimer, which fires inside the dialog's own modal loop.
 */
#include "apps/pixwright/form_child.h"
#include "apps/pixwright/form_file_compress.h"
#include "apps/pixwright/form_image_info.h"
#include "apps/pixwright/form_main.h"
#include "apps/pixwright/save_choices.h"
#include "common/scratch_home.h"
#include "imaging/model/image.h"
#include "imaging/model/image_info.h"
#include "platform/registry.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTimer>
#include <gtest/gtest.h>

#include <memory>

namespace {

// Only the format and size are set, and these are what the dialogs under test are given to decide
// which controls are enabled and what the labels say.
std::unique_ptr<TzalImage> MakeFormatImage(int w, int h, TzalImageFormat format) {
    auto image = std::make_unique<TzalImage>();
    image->SetImageFormat(format);
    image->SetWidth(w);
    image->SetHeight(h);
    return image;
}

// Looks a child widget up by its object name and records a non-fatal failure naming the widget
// when it is missing. The null result is still handed back to the caller.
template <typename W>
W* DialogChild(QWidget& dialog, const char* name) {
    W* w = dialog.findChild<W*>(QString::fromLatin1(name));
    EXPECT_NE(w, nullptr) << name;
    return w;
}

// Keeps the names in the order given and drops each one whose radio button is disabled. The result
// is compared with a QStringList, so the order of the names passed in must match the order of the
// expected list.
QStringList EnabledChoices(TFormFileCompress& dialog, const QStringList& names) {
    QStringList on;
    for (const QString& n : names)
        if (dialog.findChild<QRadioButton*>(n)->isEnabled()) on << n;
    return on;
}

// Writes one integer into the same store the dialog reads, so a test can set up a remembered
// choice before the dialog opens.
void StoreCompression(const QString& section, const QString& name, int value) {
    platform::TRegistryIniFile ini(SaveOptionsKey(), platform::HKEY_LOCAL_MACHINE);
    ini.WriteInteger(section, name, value);
}

// A result of -1 is the default returned when section/name holds nothing, and the Cancel check
// relies on it.
int StoredCompression(const QString& section, const QString& name) {
    platform::TRegistryIniFile ini(SaveOptionsKey(), platform::HKEY_LOCAL_MACHINE);
    return ini.ReadInteger(section, name, -1);
}

// Object names of the TIFF page's radio buttons, listed in the same order as each case's expected
// enabled list.
const QStringList kTiffChoices{"rbTIFFFaxCcitt3", "rbTIFFFaxCcitt3_2D", "rbTIFFFaxCcitt4", "rbTIFFHuffmanRLE",
                               "rbTIFFLZW",       "rbTIFFPackBits",     "rbTIFFUncompress"};

}  // namespace

// The set of enabled TIFF buttons narrows as the pixel format changes, down to uncompressed alone
// for 32-bit RGBA. In every case uncompressed is the checked button.
TEST(PixwrightSaveOptions, TiffChoicesFollowThePixelFormat) {
    testsupport::ScratchHome home;
    struct Case {
        TzalImageFormat format;
        QStringList enabled;
    };
    const Case cases[] = {
        {IF_BW,
         {"rbTIFFFaxCcitt3", "rbTIFFFaxCcitt3_2D", "rbTIFFFaxCcitt4", "rbTIFFHuffmanRLE", "rbTIFFPackBits",
          "rbTIFFUncompress"}},
        {IF_RGB24, {"rbTIFFPackBits", "rbTIFFUncompress"}},
        {IF_RGBA32, {"rbTIFFUncompress"}},
    };
    for (const Case& c : cases) {
        auto image = MakeFormatImage(4, 4, c.format);
        // A new dialog for each case, so no enabling or checked state carries over from one format
        // to the next.
        TFormFileCompress dialog;
        EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Compress"));
        dialog.SetFileFormat(image.get(), FF_TIFF);
        // The format is streamed as an int so that a failing case can be told apart in the log.
        EXPECT_EQ(EnabledChoices(dialog, kTiffChoices), c.enabled) << int(c.format);
        EXPECT_TRUE(DialogChild<QRadioButton>(dialog, "rbTIFFUncompress")->isChecked());
    }
}

// A stored choice is used only when the image's format allows it. Confirming with OK stores the
// picked button's tag, and Cancel stores nothing.
TEST(PixwrightSaveOptions, StoredChoicesComeBackPerFormat) {
    testsupport::ScratchHome home;
    // Group 3 stored, shown for an 8-bit image: not allowed, so 0.
    StoreCompression("TIFF", "C", 16);
    auto grey = MakeFormatImage(4, 4, IF_GREY8);
    {
        // Each dialog lives in its own block, so the second one is built only after the first has
        // stored its choice.
        TFormFileCompress dialog;
        dialog.SetFileFormat(grey.get(), FF_TIFF);
        EXPECT_EQ(int(dialog.Compression()), 0);
        EXPECT_FALSE(DialogChild<QRadioButton>(dialog, "rbTIFFFaxCcitt3")->isChecked());
        // Pack bits chosen and confirmed is where the next opening starts.
        DialogChild<QRadioButton>(dialog, "rbTIFFPackBits")->click();
        DialogChild<QPushButton>(dialog, "btnOK")->click();
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
        // The dialog reports 13 for the Pack bits button, and the next block sees that same 13
        // restored.
        EXPECT_EQ(int(dialog.Compression()), 13);
    }
    {
        // A second dialog on the same grey image starts from the stored 13 and checks the matching
        // button.
        TFormFileCompress dialog;
        dialog.SetFileFormat(grey.get(), FF_TIFF);
        EXPECT_EQ(int(dialog.Compression()), 13);
        EXPECT_TRUE(DialogChild<QRadioButton>(dialog, "rbTIFFPackBits")->isChecked());
    }
    // PBM without a stored value starts at Binary for a 1-bit image.
    auto bw = MakeFormatImage(4, 4, IF_BW);
    // Nothing has been stored for PBM, so the 7 below is the dialog's own starting value for a
    // 1-bit image.
    TFormFileCompress pbm;
    pbm.SetFileFormat(bw.get(), FF_PBM);
    EXPECT_EQ(int(pbm.Compression()), 7);
    EXPECT_TRUE(DialogChild<QRadioButton>(pbm, "rbPBMBinary")->isChecked());
    // Cancel stores nothing.
    DialogChild<QRadioButton>(pbm, "rbPBMASCII")->click();
    DialogChild<QPushButton>(pbm, "btnCancel")->click();
    // The -1 here is StoredCompression's default, so the Cancel left the PBM entry unwritten.
    EXPECT_EQ(StoredCompression("PBM", "C"), -1);
}

// With nothing stored, every page starts on the button it shows checked,
// and the dialog's compression is that button's: what a save made without
// the dialog writes too.
TEST(PixwrightSaveOptions, EveryPageStartsOnItsCheckedButton) {
    testsupport::ScratchHome home;
    const std::pair<TzalFileFormat, TzalImageFormat> pages[] = {
        {FF_CRI, IF_RGB24}, {FF_JPEG, IF_RGB24}, {FF_TIFF, IF_RGB24}, {FF_TGA, IF_RGB24}, {FF_BMP, IF_RGB24},
        {FF_GIF, IF_PAL8},  {FF_PBM, IF_BW},     {FF_PGM, IF_GREY8},  {FF_PPM, IF_RGB24}, {FF_PNG, IF_RGB24},
        {FF_SGI, IF_RGB24},
    };
    for (const auto& [format, imageFormat] : pages) {
        SCOPED_TRACE(OptionsSection(format));
        auto image = MakeFormatImage(4, 4, imageFormat);
        TFormFileCompress dialog;
        dialog.SetFileFormat(image.get(), format);
        // Stays -1 when no button on the page is checked, so both checks below would then fail
        // against any real tag.
        int checked = -1;
        // SaveChoices gives every radio button with the page it sits on and its tag. Only the
        // buttons belonging to the current page are looked at.
        for (const TSaveChoice& choice : SaveChoices())
            if (choice.page == format && DialogChild<QRadioButton>(dialog, choice.name)->isChecked()) checked = choice.tag;
        EXPECT_EQ(int(dialog.Compression()), checked);
        // DefaultCompression must agree with the dialog's checked button, so a save made without
        // the dialog and one made through it begin from the same tag.
        EXPECT_EQ(int(DefaultCompression(format)), checked);
    }
}

// What a save keeps for a format, without the dialog, is where the
// dialog starts for that format next time.
TEST(PixwrightSaveOptions, OptionsKeptForAFormatComeBackInTheDialog) {
    testsupport::ScratchHome home;
    // Stores options the same way a save made without the dialog keeps them. The JPEG entry's 60
    // comes back below as the quality spin box value.
    StoreSaveOptions(FF_JPEG, {CP_JPEG_PROGRESSIVE, 60, false});
    StoreSaveOptions(FF_TGA, {CP_TGA_RLE, 100, false});
    auto image = MakeFormatImage(4, 4, IF_RGB24);
    TFormFileCompress jpeg;
    jpeg.SetFileFormat(image.get(), FF_JPEG);
    EXPECT_EQ(jpeg.Compression(), CP_JPEG_PROGRESSIVE);
    EXPECT_TRUE(DialogChild<QRadioButton>(jpeg, "rbJPEGProgressive")->isChecked());
    EXPECT_EQ(DialogChild<QSpinBox>(jpeg, "seQuality")->value(), 60);
    EXPECT_FALSE(jpeg.Interlaced());
    TFormFileCompress targa;
    targa.SetFileFormat(image.get(), FF_TGA);
    EXPECT_EQ(targa.Compression(), CP_TGA_RLE);
    EXPECT_TRUE(DialogChild<QRadioButton>(targa, "rbTGACompress")->isChecked());
}

// A stored quality of 40 is shown as the Medium entry. Choosing index 2 and confirming stores 75,
// so the combo box maps its entries to stored numbers and does not store the index.
TEST(PixwrightSaveOptions, PngQualityAndCompression) {
    testsupport::ScratchHome home;
    StoreCompression("PNG", "Q", 40);
    auto image = MakeFormatImage(4, 4, IF_RGB24);
    TFormFileCompress dialog;
    dialog.SetFileFormat(image.get(), FF_PNG);
    auto* quality = DialogChild<QComboBox>(dialog, "cbPNGQuality");
    EXPECT_EQ(quality->currentText(), QStringLiteral("Medium"));
    EXPECT_FALSE(DialogChild<QRadioButton>(dialog, "rbPNGProgressive")->isEnabled());
    // The never-enabled progressive button of the same value does not undo
    // the standard one.
    EXPECT_EQ(int(dialog.Compression()), 26);
    EXPECT_TRUE(dialog.Interlaced());
    quality->setCurrentIndex(2);
    // setCurrentIndex never emits activated, which Qt sends only for a user's pick, so the signal
    // is emitted by hand here as a user would cause it.
    emit quality->activated(2);
    DialogChild<QPushButton>(dialog, "btnOK")->click();
    EXPECT_EQ(dialog.Quality(), 75);
    EXPECT_EQ(StoredCompression("PNG", "Q"), 75);
    EXPECT_EQ(StoredCompression("PNG", "C"), 26);
}

// The 11811 set below is shown as 300.0 dpi. At that resolution, 300 pixels make 1.00 inch and 200
// pixels make 200 / 300 = 0.67 inch.
TEST(PixwrightImageInfo, InformationTexts) {
    testsupport::ScratchHome home;
    auto image = MakeFormatImage(300, 200, IF_RGB24);
    image->SetXResolution(11811);
    image->SetYResolution(11811);
    TFormImageInfo dialog;
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Image Infomation"));
    dialog.SetImage(image.get());
    EXPECT_EQ(DialogChild<QLabel>(dialog, "lDimensionVal")->text(), QStringLiteral("300 x 200 Pixels"));
    EXPECT_EQ(DialogChild<QLabel>(dialog, "lDimensionDpi")->text(), QStringLiteral("1.00 x 0.67 inch"));
    EXPECT_EQ(DialogChild<QLabel>(dialog, "lResolutionVal")->text(), QStringLiteral("300.0 dpi"));
    EXPECT_EQ(DialogChild<QLabel>(dialog, "lPixelColorVal")->text(), QStringLiteral("24 / 16 Million"));
    EXPECT_EQ(DialogChild<QLabel>(dialog, "lUsedColoursVal")->text(), QStringLiteral("1"));

    // A grey image with no resolution set shows Unknown for both of its inch sizes.
    auto plain = MakeFormatImage(10, 10, IF_GREY8);
    TFormImageInfo noResolution;
    noResolution.SetImage(plain.get());
    EXPECT_EQ(DialogChild<QLabel>(noResolution, "lDimensionDpi")->text(), QStringLiteral("Unknown x Unknown inch"));

    // PixelColorText pairs the bit depth with its number of colours, and both 24 and 32 bits read
    // 16 Million.
    const std::pair<int, const char*> depths[] = {{1, "1 / 2"}, {8, "8 / 256"}, {16, "16 / 65536"},
                                                  {24, "24 / 16 Million"}, {32, "32 / 16 Million"}};
    for (auto [bits, text] : depths) EXPECT_EQ(TFormImageInfo::PixelColorText(bits), QString::fromLatin1(text));
    // FileSizeText stays in bytes up to 1024 and switches to KB with three decimals above that
    // (1025 / 1024 = 1.001). It moves to MB only past 1024 KB: 1048576 still reads 1024.000 KB,
    // while 2097152 reads 2.000 MB.
    const std::pair<uint32_t, const char*> sizes[] = {
        {1024, "1024 bytes"}, {1025, "1.001 KB"}, {1048576, "1024.000 KB"}, {2097152, "2.000 MB"}};
    for (auto [bytes, text] : sizes) EXPECT_EQ(TFormImageInfo::FileSizeText(bytes), QString::fromLatin1(text));
}

// Three dialogs edit the same image info in turn. Cancel drops the edit, WriteBack with an
// unreadable page number changes no field, and OK writes the edited fields while the untouched
// artist keeps its value.
TEST(PixwrightImageInfo, OkWritesTheTextsAndABadPageNumberWritesNothing) {
    testsupport::ScratchHome home;
    auto image = MakeFormatImage(8, 8, IF_GREY8);
    TzalImageInfo* info = image->ImageInfo();
    info->SetArtist("Ann");
    info->SetPageNumber(3);
    {
        TFormImageInfo dialog;
        dialog.SetImage(image.get());
        DialogChild<QLineEdit>(dialog, "eArtist")->setText("Bo");
        DialogChild<QPushButton>(dialog, "btnCancel")->click();
        EXPECT_EQ(info->Artist(), "Ann");
    }
    {
        TFormImageInfo dialog;
        dialog.SetImage(image.get());
        DialogChild<QLineEdit>(dialog, "eArtist")->setText("Bo");
        DialogChild<QLineEdit>(dialog, "ePageNumber")->setText("x7");
        // WriteBack is called directly so its false result can be seen. The artist typed beside
        // the bad page number is not written either, so the check comes before any field is
        // stored.
        EXPECT_FALSE(dialog.WriteBack());
        EXPECT_EQ(info->Artist(), "Ann");
        EXPECT_EQ(info->PageNumber(), 3);
    }
    {
        TFormImageInfo dialog;
        dialog.SetImage(image.get());
        // A description spanning several lines must come back unchanged, line break included.
        DialogChild<QPlainTextEdit>(dialog, "mDescription")->setPlainText("two\nlines");
        DialogChild<QLineEdit>(dialog, "ePageNumber")->setText("12");
        DialogChild<QPushButton>(dialog, "btnOK")->click();
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
        EXPECT_EQ(info->Description(), "two\nlines");
        EXPECT_EQ(info->PageNumber(), 12);
        EXPECT_EQ(info->Artist(), "Ann");
    }
}

// The timer is queued before trigger because the dialog runs its own modal loop. The lambda fires
// inside that loop, reads the label and rejects the dialog, which lets trigger return.
TEST(PixwrightImageInfo, InformationCommandShowsTheActiveImage) {
    testsupport::ScratchHome home;
    TFormMain form;
    form.show();
    // CreateChild is given the caption, then the width, the format and the height, as the 40 x 30
    // label below confirms.
    TFormChild* child = form.CreateChild(QStringLiteral("Info"), 40, IF_RGB24, 30);
    ASSERT_NE(child, nullptr);
    QAction* item = form.Action("InformationItem");
    ASSERT_NE(item, nullptr);
    // Brings the action's enabled state up to date with the new child window before it is checked.
    form.UpdateMenus();
    ASSERT_TRUE(item->isEnabled());
    QString shown;
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<TFormImageInfo*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        shown = dialog->findChild<QLabel*>("lDimensionVal")->text();
        dialog->reject();
    });
    item->trigger();
    EXPECT_EQ(shown, QStringLiteral("40 x 30 Pixels"));
}

// Of the four formats tried, only the 1-bit image has the JPEG buttons and the quality box
// disabled.
TEST(PixwrightSaveOptions, JpegQualityOnlyForImagesJpegTakes) {
    testsupport::ScratchHome home;
    for (auto [format, on] : {std::pair{IF_BW, false}, {IF_GREY8, true}, {IF_RGB24, true}, {IF_RGBA32, true}}) {
        SCOPED_TRACE(int(format));
        auto image = MakeFormatImage(4, 4, format);
        TFormFileCompress dialog;
        dialog.SetFileFormat(image.get(), FF_JPEG);
        EXPECT_EQ(DialogChild<QRadioButton>(dialog, "rbJPEGStandard")->isEnabled(), on);
        EXPECT_EQ(DialogChild<QRadioButton>(dialog, "rbJPEGProgressive")->isEnabled(), on);
        EXPECT_EQ(DialogChild<QSpinBox>(dialog, "seQuality")->isEnabled(), on);
    }
}

// A short report still shows the whole title above it.
TEST(PixwrightMessages, TheBoxIsWideEnoughForItsTitle) {
    testsupport::ScratchHome home;
    TFormMain form;
    form.show();
    // For a 4 x 4 grey image the used-colours report is a single short line, so the box's width
    // has to come from its title.
    form.CreateChild(QStringLiteral("Colours"), 4, IF_GREY8, 4);
    QString text;
    int width = 0, titleWidth = 0;
    // Reads the message box from inside its own modal loop and measures the title in the box's
    // font.
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        text = box->text();
        width = box->width();
        titleWidth = box->fontMetrics().horizontalAdvance(box->windowTitle());
        box->accept();
    });
    form.UpdateMenus();
    form.Action("UsedColorsItem")->trigger();
    EXPECT_EQ(text, QStringLiteral("Used colors: 1"));
    EXPECT_GT(width, titleWidth);
}
