/*
 * Builds the three-page image information dialog and moves data between it and the image. SetImage
 * fills the Information page from the image itself, then passes the image's metadata record to
 * SetImageInfo, which fills the other two pages and keeps the record. On OK, WriteBack copies the
 * edits into that record. On a bad page number the dialog stays open, shows the Document page and
 * warns. Date and time, file size and version are shown but never written back.
 */
#include "apps/pixwright/form_image_info.h"

#include "apps/pixwright/dialog_buttons.h"
#include "imaging/model/image.h"
#include "imaging/model/image_info.h"
#include "imaging/model/image_types.h"
#include "imaging/model/res_str.h"
#include "platform/date_time.h"
#include "platform/float_text.h"
#include "platform/registry.h"

#include <QComboBox>
#include <QDateTime>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

// Loads a string resource by id; used for the unit names and for yes and no.
QString Res(int id) { return QString::fromStdString(LoadResString(id)); }
QString Text(const std::string& s) { return QString::fromStdString(s); }
std::string Std(const QString& s) { return s.toStdString(); }

// Pixels per metre as inches of a side: "1.00", or "Unknown".
QString Inches(int32_t pixels, int32_t perMetre) {
    if (perMetre == 0) return QStringLiteral("Unknown");
    // There are 0.0254 metres in an inch, so pixels / (perMetre * 0.0254) is the side in inches;
    // 600 pixels at 11811 per metre give 2.00.
    return platform::FormatFixed(pixels / (perMetre * 0.0254L), 8, 2);
}

// The same conversion gives dots per inch to one decimal: 11811 per metre shows as 300.0.
QString Dpi(int32_t perMetre) { return platform::FormatFixed(perMetre * 0.0254L, 8, 1); }

}  // namespace

TFormImageInfo::TFormImageInfo(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("FormImageInfo"));
    setWindowTitle(QStringLiteral("Image Infomation"));
    pages_ = new QTabWidget(this);
    pages_->setObjectName(QStringLiteral("pcImageInfo"));
    pages_->addTab(BuildInformationPage(), QStringLiteral("Information"));
    pages_->addTab(BuildAdditionalPage(), QStringLiteral("Additional"));
    pages_->addTab(BuildDocumentPage(), QStringLiteral("Document"));
    pages_->setCurrentIndex(0);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(pages_);
    // OK runs WriteBack, and the dialog closes as accepted only when that succeeds.
    layout->addLayout(OkCancelRow(*this, [this] {
        if (WriteBack()) {
            accept();
            return;
        }
        // Only the page number can fail, so the Document page is shown and that edit focused
        // before the warning appears.
        pages_->setCurrentIndex(2);
        ePageNumber_->setFocus();
        QMessageBox::warning(this, windowTitle(),
                             QStringLiteral("'%1' is not a valid integer value").arg(ePageNumber_->text()));
    }));
}

QLabel* TFormImageInfo::ValueLabel(const char* name, QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setObjectName(QString::fromLatin1(name));
    // Values can be selected with the mouse for copying, but not edited.
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

QLineEdit* TFormImageInfo::Edit(const char* name, QWidget* parent) {
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(QString::fromLatin1(name));
    return edit;
}

QWidget* TFormImageInfo::BuildInformationPage() {
    auto* page = new QWidget;
    auto* group = new QGroupBox(QStringLiteral("Image"), page);
    auto* form = new QFormLayout(group);
    lDimensionVal_ = ValueLabel("lDimensionVal", group);
    lDimensionDpi_ = ValueLabel("lDimensionDpi", group);
    auto* dimension = new QVBoxLayout;
    dimension->addWidget(lDimensionVal_);
    dimension->addWidget(lDimensionDpi_);
    form->addRow(QStringLiteral("Dimension:"), dimension);
    form->addRow(QStringLiteral("Resolution:"), lResolutionVal_ = ValueLabel("lResolutionVal", group));
    form->addRow(QStringLiteral("Pixel bits / colours:"), lPixelColorVal_ = ValueLabel("lPixelColorVal", group));
    form->addRow(QStringLiteral("Used colours:"), lUsedColoursVal_ = ValueLabel("lUsedColoursVal", group));
    form->addRow(QStringLiteral("Modified:"), lModifiedVal_ = ValueLabel("lModifiedVal", group));
    form->addRow(QStringLiteral("Pixel width:"), lPixelWidthVal_ = ValueLabel("lPixelWidthVal", group));
    form->addRow(QStringLiteral("Pixel height:"), lPixelHeightVal_ = ValueLabel("lPixelHeightVal", group));
    auto* column = new QVBoxLayout(page);
    column->addWidget(group);
    column->addStretch();
    return page;
}

QWidget* TFormImageInfo::BuildAdditionalPage() {
    auto* page = new QWidget;
    auto* form = new QFormLayout(page);
    cbFileFormat_ = new QComboBox(page);
    cbFileFormat_->setObjectName(QStringLiteral("cbFileFormat"));
    // One item per format from 0 through FF_UNKNOWN, so each format's number is its combo index;
    // SetImageInfo and WriteBack rely on this.
    for (int f = 0; f <= FF_UNKNOWN; ++f) cbFileFormat_->addItem(Text(FileFormatNames[f]));
    form->addRow(QStringLiteral("File format:"), cbFileFormat_);
    form->addRow(QStringLiteral("Artist:"), eArtist_ = Edit("eArtist", page));
    form->addRow(QStringLiteral("Copyright:"), eCopyright_ = Edit("eCopyright", page));
    form->addRow(QStringLiteral("Date and time:"), eDateTime_ = Edit("eDateTime", page));
    mDescription_ = new QPlainTextEdit(page);
    mDescription_->setObjectName(QStringLiteral("mDescription"));
    form->addRow(QStringLiteral("Description:"), mDescription_);
    form->addRow(QStringLiteral("File size:"), lFileSizeValue_ = ValueLabel("lFileSizeValue", page));
    return page;
}

QWidget* TFormImageInfo::BuildDocumentPage() {
    auto* page = new QWidget;
    auto* document = new QGroupBox(QStringLiteral("Document"), page);
    auto* d = new QFormLayout(document);
    d->addRow(QStringLiteral("Document:"), eDocumentName_ = Edit("eDocumentName", document));
    d->addRow(QStringLiteral("Page name:"), ePageName_ = Edit("ePageName", document));
    d->addRow(QStringLiteral("Page number:"), ePageNumber_ = Edit("ePageNumber", document));
    auto* system = new QGroupBox(QStringLiteral("System Info"), page);
    auto* s = new QFormLayout(system);
    s->addRow(QStringLiteral("Host computer:"), eHostComputer_ = Edit("eHostComputer", system));
    s->addRow(QStringLiteral("Make:"), eMake_ = Edit("eMake", system));
    s->addRow(QStringLiteral("Model:"), eModel_ = Edit("eModel", system));
    s->addRow(QStringLiteral("Software:"), eSoftware_ = Edit("eSoftware", system));
    s->addRow(QStringLiteral("Version:"), eVersion_ = Edit("eVersion", system));
    auto* column = new QVBoxLayout(page);
    column->addWidget(document);
    column->addWidget(system);
    column->addStretch();
    return page;
}

QString TFormImageInfo::PixelColorText(int bitCount) {
    // The colour count is 2 to the power bitCount, except that 32 bits counts 16777216, the same
    // as 24. The shift is capped at 32, so the 64-bit value cannot overflow.
    const uint64_t colours = bitCount == 32 ? 16777216u : uint64_t(1) << std::min(bitCount, 32);
    QString count;
    // Up to 65536 colours are shown in full, below 1049600 in K, and from there on in Million. So
    // 16 bits shows "16 / 65536", 20 bits "20 / 1024 K" and 24 bits "24 / 16 Million".
    if (colours <= 65536)
        count = QString::number(colours);
    else if (colours < 1049600)
        count = QString::number(colours / 1024) + QStringLiteral(" K");
    else
        count = QString::number(colours / 1048576) + QStringLiteral(" Million");
    return QString::number(bitCount) + QStringLiteral(" / ") + count;
}

QString TFormImageInfo::FileSizeText(uint32_t bytes) {
    // Sizes over 1048576 bytes are shown in megabytes, 1025 bytes and up in kilobytes, and smaller
    // sizes in bytes. Exactly 1048576 shows as 1024.000 kilobytes, and 2048 as 2.000.
    if (bytes > 1048576) return platform::FormatFixed(bytes / 1048576.0L, 7, 3) + " " + Res(SMegaBytes);
    if (bytes < 1025) return QString::number(bytes) + " " + Res(SBytes);
    return platform::FormatFixed(bytes / 1024.0L, 7, 3) + " " + Res(SKiloBytes);
}

void TFormImageInfo::SetImage(TzalImage* image) {
    image_ = image;
    if (!image) return;
    // The Information page is filled from the image itself, not from its metadata record.
    lDimensionVal_->setText(QStringLiteral("%1 x %2 Pixels").arg(image->Width()).arg(image->Height()));
    lDimensionDpi_->setText(Inches(image->Width(), image->XResolution()) + QStringLiteral(" x ") +
                            Inches(image->Height(), image->YResolution()) + QStringLiteral(" inch"));
    // One figure when both axes agree, otherwise the x figure and then the y figure.
    if (image->XResolution() == image->YResolution())
        lResolutionVal_->setText(Dpi(image->XResolution()) + QStringLiteral(" dpi"));
    else
        lResolutionVal_->setText(Dpi(image->XResolution()) + QStringLiteral(", ") + Dpi(image->YResolution()) +
                                 QStringLiteral(" dpi"));
    lPixelColorVal_->setText(PixelColorText(image->BitCount()));
    lUsedColoursVal_->setText(QString::number(image->GetUniqueColors()));
    // SetImageInfo also sets lModifiedVal_ from the record, so the line below must come after it
    // to show the image's own flag.
    SetImageInfo(image->ImageInfo());
    // Every open copies the file's record into the metadata, which marks it
    // modified; whether the picture was changed is the image's own flag.
    lModifiedVal_->setText(Res(image->Modified() ? SYes : SNo));
}

void TFormImageInfo::SetImageInfo(TzalImageInfo* info) {
    info_ = info;
    if (!info) return;
    lPixelHeightVal_->setText(QString::number(info->PixelHeight()));
    lPixelWidthVal_->setText(QString::number(info->PixelWidth()));
    // A format number past the list gives index -1, no selection, and WriteBack then leaves the
    // record's format unchanged.
    cbFileFormat_->setCurrentIndex(int(info->FileFormat()) <= FF_UNKNOWN ? int(info->FileFormat()) : -1);
    eArtist_->setText(Text(info->Artist()));
    eCopyright_->setText(Text(info->Copyright()));
    eHostComputer_->setText(Text(info->HostComputer()));
    eMake_->setText(Text(info->Make()));
    eModel_->setText(Text(info->Model()));
    eSoftware_->setText(Text(info->Software()));
    eDocumentName_->setText(Text(info->DocumentName()));
    ePageName_->setText(Text(info->PageName()));
    mDescription_->setPlainText(Text(info->Description()));
    ePageNumber_->setText(QString::number(info->PageNumber()));
    int y, mo, d, h, mi, s, ms;
    QString when;
    // The field stays empty when the stored value does not decode; otherwise it shows the date and
    // time in the locale's short formats.
    if (platform::DecodeDateTime(info->DateTime(), y, mo, d, h, mi, s, ms)) {
        const QLocale locale;
        when = locale.toString(QDate(y, mo, d), QLocale::ShortFormat) + QStringLiteral(", ") +
               locale.toString(QTime(h, mi, s), QLocale::ShortFormat);
    }
    eDateTime_->setText(when);
    lFileSizeValue_->setText(FileSizeText(info->FileSize()));
    eVersion_->setText(platform::FormatFixed(info->Version(), 4, 2));
    lModifiedVal_->setText(Res(info->Modified() ? SYes : SNo));
}

bool TFormImageInfo::WriteBack() {
    // With no record there is nothing to write, and this counts as success so that OK still
    // closes.
    if (!info_) return true;
    // Checked first, so a bad number changes nothing at all.
    int32_t pageNumber = 0;
    // The text is trimmed, so spaces around the number are accepted.
    if (!platform::TryStrToInt(ePageNumber_->text().trimmed(), pageNumber)) return false;
    // With no selection (-1), the record's format is left unchanged.
    if (cbFileFormat_->currentIndex() >= 0) info_->SetFileFormat(TzalFileFormat(cbFileFormat_->currentIndex()));
    info_->SetArtist(Std(eArtist_->text()));
    info_->SetCopyright(Std(eCopyright_->text()));
    info_->SetDescription(Std(mDescription_->toPlainText()));
    info_->SetDocumentName(Std(eDocumentName_->text()));
    info_->SetPageName(Std(ePageName_->text()));
    info_->SetPageNumber(pageNumber);
    info_->SetHostComputer(Std(eHostComputer_->text()));
    info_->SetMake(Std(eMake_->text()));
    info_->SetModel(Std(eModel_->text()));
    info_->SetSoftware(Std(eSoftware_->text()));
    return true;
}
