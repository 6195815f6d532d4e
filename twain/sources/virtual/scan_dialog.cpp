/*
 * The virtual scanner's settings window. Its combo boxes are filled from the capabilities' offered
 * pixel types and from the profile's resolutions. Each change of pixel type or resolution first
 * writes all of the window's settings back to the source, then redraws the preview from NextImage,
 * so the preview shows what the next scan delivers. Scan applies the settings and starts a scan.
 * Cancel and the close box ask the source to close instead of closing the window; after Detach
 * every handler does nothing, and closing is plain QDialog.
 */
#include "twain/sources/virtual/scan_dialog.h"

#include "twain/protocol/twain_constants.h"
#include "twain/sources/virtual/virtual_source.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace virtual_scanner {
namespace {

// The preview's fixed height in pixels; its width follows the page's aspect.
constexpr int kPreviewHeight = 280;

struct PixelTypeName {
    TW_UINT16 type;
    const char* caption;
};
// The order of the pixel type entries; only those the capability offers appear.
constexpr PixelTypeName kPixelTypes[] = {
    {TWPT_BW, "Black and white"}, {TWPT_GRAY, "Grey"}, {TWPT_RGB, "Colour"}, {TWPT_PALETTE, "Palette"}};

std::vector<double> ResolutionChoices(const Profile& profile) {
    // A positive step counts from min to max: 100 to 300 by 100 gives 100, 200, 300.
    if (profile.resolutionStep <= 0) return profile.resolutions;
    std::vector<double> choices;
    for (double r = profile.minResolution; r <= profile.maxResolution; r += profile.resolutionStep) choices.push_back(r);
    return choices;
}

// The page position a preview pixel shows: the start of its span of page
// pixels, or the grid line inside the span, so that plain sampling does not
// drop the one-pixel grid lines.
int PagePosition(int preview, int previewSize, int pageSize) {
    const int first = int(int64_t(preview) * pageSize / previewSize);
    // When the preview is larger than the page, the span is still at least one pixel wide.
    const int end = std::max(first + 1, int(int64_t(preview + 1) * pageSize / previewSize));
    const int line = (first + kGridStep - 1) / kGridStep * kGridStep;
    return line < end ? line : first;
}

// The preview shows the next page as scanned, shrunk to the preview's
// height.
QImage PreviewOf(const ScanImage& image) {
    const int height = kPreviewHeight;
    // 850 x 1100 at height 280 gives width 216, and never less than 1.
    const int width = std::max(1, int(int64_t(image.width) * height / image.height));
    QImage preview(width, height, QImage::Format_RGB888);
    for (int y = 0; y < height; ++y) {
        uint8_t* out = preview.scanLine(y);
        const int sy = PagePosition(y, height, image.height);
        for (int x = 0; x < width; ++x, out += 3) {
            // ColourAt reduces each pixel to the pixel type, so the preview looks grey, bilevel or
            // paletted as the scan will.
            const Rgb c = image.ColourAt(PagePosition(x, width, image.width), sy);
            out[0] = c.red;
            out[1] = c.green;
            out[2] = c.blue;
        }
    }
    return preview;
}

}  // namespace

ScanDialog::ScanDialog(VirtualSource& source, QWidget* parent) : QDialog(parent), source_(&source) {
    setObjectName("VirtualScanDialog");
    setWindowTitle(QString::fromStdString(source.ThisProfile().productName));
    setModal(false);
    // Closing never deletes the window; deleting it is left to the source.
    setAttribute(Qt::WA_DeleteOnClose, false);

    CapabilityStore& caps = source.Caps();
    pixelType_ = new QComboBox(this);
    pixelType_->setObjectName("PixelType");
    const auto& offered = caps.Choices(ICAP_PIXELTYPE);
    for (const PixelTypeName& name : kPixelTypes) {
        if (std::find(offered.begin(), offered.end(), double(name.type)) == offered.end()) continue;
        pixelType_->addItem(tr(name.caption), name.type);
        if (caps.Current(ICAP_PIXELTYPE) == name.type) pixelType_->setCurrentIndex(pixelType_->count() - 1);
    }
    resolution_ = new QComboBox(this);
    resolution_->setObjectName("Resolution");
    for (double r : ResolutionChoices(source.ThisProfile())) {
        resolution_->addItem(tr("%1 dpi").arg(r), r);
        // The 0.01 tolerance absorbs rounding; if no entry matches, the first one added stays
        // current.
        if (std::abs(caps.Current(ICAP_XRESOLUTION) - r) < 0.01) resolution_->setCurrentIndex(resolution_->count() - 1);
    }
    pages_ = new QSpinBox(this);
    pages_->setObjectName("Pages");
    pages_->setRange(1, 500);
    pages_->setValue(source.Sheets());
    // The page count can only be changed when the profile has a feeder.
    pages_->setEnabled(source.ThisProfile().feeder);
    size_ = new QLabel(this);
    size_->setObjectName("ImageSize");

    auto* form = new QFormLayout;
    form->addRow(tr("&Pixel type:"), pixelType_);
    form->addRow(tr("&Resolution:"), resolution_);
    form->addRow(tr("P&ages:"), pages_);
    form->addRow(tr("Image size:"), size_);

    preview_ = new QLabel(this);
    preview_->setObjectName("Preview");
    preview_->setFrameShape(QFrame::StyledPanel);
    preview_->setMinimumSize(kPreviewHeight * 3 / 4, kPreviewHeight);
    preview_->setAlignment(Qt::AlignCenter);

    auto* buttons = new QDialogButtonBox(this);
    QPushButton* scan = buttons->addButton(tr("&Scan"), QDialogButtonBox::AcceptRole);
    scan->setObjectName("Scan");
    scan->setDefault(true);
    QPushButton* cancel = buttons->addButton(QDialogButtonBox::Cancel);
    cancel->setObjectName("Cancel");
    connect(scan, &QPushButton::clicked, this, &ScanDialog::OnScan);
    connect(cancel, &QPushButton::clicked, this, &ScanDialog::reject);

    auto* settings = new QVBoxLayout;
    settings->addLayout(form);
    settings->addStretch();
    auto* top = new QHBoxLayout;
    top->addWidget(preview_);
    top->addLayout(settings);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(buttons);

    // Connected only after filling, so setting the current items above does not redraw before
    // preview_ and size_ exist.
    connect(pixelType_, &QComboBox::currentIndexChanged, this, &ScanDialog::UpdatePreview);
    connect(resolution_, &QComboBox::currentIndexChanged, this, &ScanDialog::UpdatePreview);
    // Besides drawing, this writes the window's current choices back to the capabilities.
    UpdatePreview();
}

void ScanDialog::ApplySettings() {
    // source_ is null after Detach.
    if (!source_) return;
    CapabilityStore& caps = source_->Caps();
    // The item data holds the TWAIN pixel type; both resolutions come from one choice, so x and y
    // stay equal.
    caps.SetCurrent(ICAP_PIXELTYPE, pixelType_->currentData().toDouble());
    caps.SetCurrent(ICAP_XRESOLUTION, resolution_->currentData().toDouble());
    caps.SetCurrent(ICAP_YRESOLUTION, resolution_->currentData().toDouble());
    source_->SetSheets(pages_->value());
}

void ScanDialog::UpdatePreview() {
    if (!source_) return;
    ApplySettings();
    // Computed after ApplySettings, so it reflects the choices just made.
    const ScanImage next = source_->NextImage();
    preview_->setPixmap(QPixmap::fromImage(PreviewOf(next)));
    size_->setText(tr("%1 x %2 pixels").arg(next.width).arg(next.height));
}

void ScanDialog::OnScan() {
    if (!source_) return;
    // Settings are applied first, so the transfer matches what the window shows.
    ApplySettings();
    source_->Scan();
}

void ScanDialog::reject() {
    // The application decides: it is asked to close the source, which then
    // disables it and deletes this window.
    if (source_) source_->RequestClose();
}

void ScanDialog::closeEvent(QCloseEvent* event) {
    if (source_) {
        // Ignored so the window stays while the source decides whether to close.
        event->ignore();
        source_->RequestClose();
        return;
    }
    QDialog::closeEvent(event);
}

}  // namespace virtual_scanner
