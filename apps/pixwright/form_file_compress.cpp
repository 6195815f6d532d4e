/*
 * Builds the save options dialog as a stack of pages, one per entry of kPages, each with a group
 * of radio buttons taken from SaveChoices() and, for JPEG, PNG and GIF, extra quality or
 * interlacing controls. Every button is recorded in choices_ with its choice, and checking one
 * copies its tag into compression_. SetFileFormat opens the settings key, shows the page for the
 * format, loads the stored values into the fields and controls, and with an image enables the
 * allowed choices and checks the button of the current compression. The OK button writes
 * compression_, quality_ and interlaced_ back under fileFormat_ before closing.
 */
#include "apps/pixwright/form_file_compress.h"

#include "apps/pixwright/dialog_buttons.h"
#include "apps/pixwright/save_choices.h"
#include "imaging/model/image.h"
#include "platform/registry.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>
#include <exception>

namespace {

// One page: the format whose choices it lists, its tab caption (also part of the page's object
// name) and the caption of its group.
struct TPageSpec {
    TzalFileFormat format;
    const char* caption;
    const char* box;
};

// In the order the pages are made; ICO has a page without choices.
constexpr TPageSpec kPages[] = {
    {FF_CRI, "CRI", "Encoding"},  {FF_JPEG, "JPEG", "Encoding"}, {FF_TIFF, "TIFF", "Encoding"},
    {FF_TGA, "Targa", "Encoding"}, {FF_BMP, "BMP", "Encoding"},   {FF_GIF, "GIF", "Version"},
    {FF_ICO, "ICO", "Encoding"},  {FF_PBM, "PBM", "Encoding"},   {FF_PGM, "PGM", "Encoding"},
    {FF_PPM, "PPM", "Encoding"},  {FF_PNG, "PNG", "Encoding"},   {FF_SGI, "SGI", "Encoding"},
};

}  // namespace

TFormFileCompress::TFormFileCompress(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("FormFileCompress"));
    setWindowTitle(QStringLiteral("Compress"));
    pages_ = new QTabWidget(this);
    pages_->setObjectName(QStringLiteral("pcCompress"));
    // One page shows at a time, chosen by the file type: no tabs to pick from.
    pages_->tabBar()->hide();
    BuildPages();

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(pages_);
    layout->addLayout(OkCancelRow(*this, [this] {
        SaveStored();
        accept();
    }));
    setMinimumSize(221, 223);
}

void TFormFileCompress::BuildPages() {
    for (const TPageSpec& spec : kPages) {
        QGroupBox* box = nullptr;
        QWidget* sheet = AddPage(QString::fromLatin1(spec.caption), QString::fromLatin1(spec.box), box);
        // Only choices whose page is this format go into this page's group, in SaveChoices order.
        for (const TSaveChoice& choice : SaveChoices())
            if (choice.page == spec.format) AddChoice(box, choice);
        // The format-to-page pairing that SetFileFormat searches.
        formatPages_.push_back({spec.format, {sheet, box}});
        auto* column = static_cast<QVBoxLayout*>(sheet->layout());
        // "Quality:" and its control, below the page's group.
        auto addQualityRow = [&](QWidget* control) {
            auto* row = new QHBoxLayout;
            row->addWidget(new QLabel(QStringLiteral("Quality:"), sheet));
            row->addWidget(control);
            row->addStretch();
            // Index 1 places the row after the group (index 0) and before the closing stretch that
            // AddPage added.
            column->insertLayout(1, row);
        };
        if (spec.format == FF_JPEG) {
            seQuality_ = new QSpinBox(sheet);
            seQuality_->setObjectName(QStringLiteral("seQuality"));
            seQuality_->setRange(1, 100);
            seQuality_->setValue(100);
            // Every change of the spin box, typed or set in code, updates quality_; SetQuality
            // blocks this signal and sets quality_ itself.
            connect(seQuality_, &QSpinBox::valueChanged, this, [this](int v) { quality_ = uint16_t(v); });
            addQualityRow(seQuality_);
        } else if (spec.format == FF_PNG) {
            cbPNGQuality_ = new QComboBox(sheet);
            cbPNGQuality_->setObjectName(QStringLiteral("cbPNGQuality"));
            cbPNGQuality_->addItems({"Low", "Medium", "High", "Maximum"});
            // activated fires only on a user's pick, so setCurrentIndex in LoadStored leaves
            // quality_ as loaded.
            connect(cbPNGQuality_, &QComboBox::activated, this, &TFormFileCompress::OnPngQualityChanged);
            addQualityRow(cbPNGQuality_);
        } else if (spec.format == FF_GIF) {
            auto* interlacing = new QGroupBox(QStringLiteral("Interlacing"), sheet);
            auto* inner = new QVBoxLayout(interlacing);
            rbGIFInterlaced_ = new QRadioButton(QStringLiteral("Interlaced"), interlacing);
            rbGIFInterlaced_->setObjectName(QStringLiteral("rbGIFInterlaced"));
            rbGIFNonInterlaced_ = new QRadioButton(QStringLiteral("Non-Interlaced"), interlacing);
            rbGIFNonInterlaced_->setObjectName(QStringLiteral("rbGIFNonInterlaced"));
            rbGIFInterlaced_->setChecked(true);
            for (QRadioButton* b : {rbGIFInterlaced_, rbGIFNonInterlaced_}) {
                // Both start disabled; EnableChoices enables them for images in kGifImages. They
                // report through clicked, so checking one in code changes the button but not
                // interlaced_.
                b->setEnabled(false);
                inner->addWidget(b);
                connect(b, &QRadioButton::clicked, this, [this] { interlaced_ = rbGIFInterlaced_->isChecked(); });
            }
            column->insertWidget(1, interlacing);
        }
    }
    // Looked up by object name once all choices exist; these buttons come from the SaveChoices
    // table, not from code here.
    rbPNGStandard_ = findChild<QRadioButton*>(QStringLiteral("rbPNGStandard"));
    rbPNGProgressive_ = findChild<QRadioButton*>(QStringLiteral("rbPNGProgressive"));
}

QWidget* TFormFileCompress::AddPage(const QString& caption, const QString& boxCaption, QGroupBox*& box) {
    auto* sheet = new QWidget;
    sheet->setObjectName(QStringLiteral("ts") + caption);
    auto* column = new QVBoxLayout(sheet);
    box = new QGroupBox(boxCaption, sheet);
    new QVBoxLayout(box);
    column->addWidget(box);
    column->addStretch();
    pages_->addTab(sheet, caption);
    return sheet;
}

QRadioButton* TFormFileCompress::AddChoice(QGroupBox* box, const TSaveChoice& choice) {
    auto* button = new QRadioButton(QString::fromLatin1(choice.caption), box);
    button->setObjectName(QString::fromLatin1(choice.name));
    button->setEnabled(choice.enabledAtStart);
    button->setChecked(choice.checkedAtStart);
    box->layout()->addWidget(button);
    choices_.push_back({button, &choice});
    // A programmatic check runs the handler as a click does.
    connect(button, &QRadioButton::toggled, this, [this, button](bool on) {
        if (on) OnChoiceClicked(button);
    });
    return button;
}

void TFormFileCompress::OnChoiceClicked(QRadioButton* button) {
    for (const auto& [b, choice] : choices_)
        if (b == button) {
            compression_ = TzalCompress(choice->tag);
            // For choices tagged 26, interlaced_ is true unless the progressive PNG button is the
            // one checked.
            if (choice->tag == 26) interlaced_ = button != rbPNGProgressive_;
        }
}

void TFormFileCompress::OnPngQualityChanged(int index) {
    static constexpr uint16_t kQualities[] = {25, 50, 75, 100};
    // Index 0 to 3 gives 25, 50, 75 or 100; any other index leaves quality_ unchanged.
    if (index >= 0 && index < 4) quality_ = kQualities[index];
}

void TFormFileCompress::SetQuality(uint16_t value) {
    quality_ = value;
    // Blocked so the spin box's handler does not run for a value set in code.
    QSignalBlocker quiet(seQuality_);
    seQuality_->setValue(value);
}

void TFormFileCompress::LoadStored(TzalFileFormat format) {
    // When OptionsSection gives an empty name nothing is read and the starting values stay.
    if (!*OptionsSection(format)) return;
    // The current values are passed as the defaults for anything not stored.
    const TSaveOptions stored = StoredSaveOptions(format, {compression_, quality_, interlaced_});
    compression_ = stored.compression;
    quality_ = stored.quality;
    interlaced_ = stored.interlaced;
    if (format == FF_JPEG) SetQuality(quality_);
    if (format == FF_GIF) (interlaced_ ? rbGIFInterlaced_ : rbGIFNonInterlaced_)->setChecked(true);
    if (format == FF_PNG) {
        (interlaced_ ? rbPNGStandard_ : rbPNGProgressive_)->setChecked(true);
        // Maps a stored quality to the first entry at or above it: up to 25 is Low, 26 to 50
        // Medium, 51 to 75 High, anything above Maximum; for example 60 shows High, and each value
        // OnPngQualityChanged sets maps back to its own entry.
        cbPNGQuality_->setCurrentIndex(quality_ < 26 ? 0 : quality_ <= 50 ? 1 : quality_ <= 75 ? 2 : 3);
    }
}

void TFormFileCompress::SetFileFormat(TzalImage* image, TzalFileFormat format) {
    image_ = image;
    fileFormat_ = format;
    try {
        platform::TRegistry registry(platform::HKEY_LOCAL_MACHINE);
        // The key is opened under HKEY_LOCAL_MACHINE with creation allowed; if that fails, the
        // page, the values and the choices are all left as they were.
        if (!registry.OpenKey(QString::fromLatin1(SaveOptionsKey()), true)) return;
        registry.CloseKey();
        QGroupBox* box = nullptr;
        for (auto& [f, page] : formatPages_)
            if (f == OptionsPageOf(format)) {
                pages_->setCurrentWidget(page.sheet);
                box = page.box;
            }
        // Values load by the format itself, not by the format of its page.
        LoadStored(format);
        if (image && box) {
            EnableChoices(image->ImageFormat());
            SelectCompressionButton(box);
        }
    } catch (const std::exception& e) {
        // A std::exception from the registry or the stored values is shown in a message box
        // instead of leaving this method.
        QMessageBox::information(this, windowTitle(), QString::fromUtf8(e.what()));
    }
}

void TFormFileCompress::EnableChoices(TzalImageFormat format) {
    // Every recorded button is enabled by ChoiceAllows for this pixel format, on every page, not
    // only the shown one.
    for (auto& [button, choice] : choices_) button->setEnabled(ChoiceAllows(*choice, format));
    const bool gif = kGifImages.Contains(format);
    rbGIFInterlaced_->setEnabled(gif);
    rbGIFNonInterlaced_->setEnabled(gif);
    // A quality means nothing for an image no JPEG encoding takes.
    seQuality_->setEnabled(kJpegImages.Contains(format));
}

// Checks the page's button of the current compression. A stored choice the
// image cannot take falls back to 0, but only when no button of that value
// can be chosen (PNG has two buttons of one value, one of them never enabled).
void TFormFileCompress::SelectCompressionButton(QGroupBox* box) {
    // matched means the page has a button of compression_'s value; enabledMatch means one of them
    // was enabled and is now checked. Only the first enabled match is checked, and a value with no
    // button on the page leaves compression_ as it is.
    bool matched = false, enabledMatch = false;
    for (auto& [button, choice] : choices_) {
        if (button->parent() != box || choice->tag != int(compression_)) continue;
        matched = true;
        if (button->isEnabled() && !enabledMatch) {
            button->setChecked(true);
            enabledMatch = true;
        }
    }
    if (matched && !enabledMatch) compression_ = TzalCompress(0);
}

void TFormFileCompress::SaveStored() {
    try {
        // Stores under fileFormat_, the format last passed to SetFileFormat; on failure the
        // message shows and the OK handler still accepts.
        StoreSaveOptions(fileFormat_, {compression_, quality_, interlaced_});
    } catch (const std::exception& e) {
        QMessageBox::information(this, windowTitle(), QString::fromUtf8(e.what()));
    }
}
