/*
 * Lists every filter kind of kEntries, each item carrying its kind as user data, beside a preview
 * of a reduced copy of the image. SetImage makes the preview control hold the reduced image and
 * keeps previewCopy_ from it as the filter's source, so each run filters that unfiltered copy into
 * the shown image and never stacks on an earlier result. Any change of the selection or of the two
 * spin boxes runs lbFilterClick, which enables the edits the kind reads and filters the preview
 * again. The OK button is enabled only while an entry is selected.
 */
#include "apps/pixwright/form_filter_browser.h"

#include "apps/pixwright/dialog_buttons.h"
#include "apps/pixwright/dialog_fields.h"
#include "apps/pixwright/preview_image.h"
#include "imaging/components/image_ctrl.h"
#include "imaging/model/image.h"
#include "imaging/processing/image_filter.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QStyle>
#include <QVBoxLayout>
#include <algorithm>

namespace {

struct TBrowserEntry {
    const char* caption;
    // The kind handed to the filter; the list shows entries in this array's order, not by kind.
    uint8_t kind;
};
constexpr TBrowserEntry kEntries[] = {
    {"Average", 1},
    {"Average more", 2},
    {"Blur", 3},
    {"Blur more", 4},
    {"Degrain", 7},
    {"Degrain (Bright grains)", 17},
    {"Degrain (Dark grains)", 18},
    {"Edge", 5},
    {"Edge Prewitt", 6},
    {"Emboss", 8},
    {"Gauss blur", 9},
    {"Highpass", 10},
    {"Maximum", 14},
    {"Max Min", 15},
    {"Median", 16},
    {"Minimum", 19},
    {"Mosaic", 20},
    {"Laplacian", 13},
    {"Prewitt North South", 21},
    {"Prewitt East West", 22},
    {"Sharpen", 23},
    {"Sharpen more", 24},
    {"Smooth", 25},
    {"Smooth Circular", 26},
    {"Smooth Cone", 27},
    {"Smooth Pyramidal", 28},
    {"Sobel North South", 29},
    {"Sobel East West", 30},
    {"Horizontal Line Mask", 31},
    {"Vertical Line Mask", 32},
    {"Unsharp Mask", 33},
};

// How a kind takes its window: fixed at 3 or 5, or the size edit's.
enum class TWindow { Fixed3, Fixed5, Sized, SizedWithHysteresis };

// Kinds not named here take a fixed 3 x 3 window; only kind 15 also reads the hysteresis.
TWindow WindowOf(uint8_t kind) {
    switch (kind) {
    case 2: case 4: case 9: case 11: case 26: case 27: case 28: return TWindow::Fixed5;
    case 7: case 14: case 16: case 17: case 18: case 19: case 20: return TWindow::Sized;
    case 15: return TWindow::SizedWithHysteresis;
    default: return TWindow::Fixed3;
    }
}

// Both edits wait for a kind that reads them.
QSpinBox* Disabled(QSpinBox* spin) {
    spin->setEnabled(false);
    return spin;
}

}  // namespace

TFormFilterBrowser::TFormFilterBrowser(QWidget* parent)
    : QDialog(parent), previewCopy_(std::make_unique<TzalImage>()), filter_(std::make_unique<TzalImageFilter>()) {
    setObjectName(QStringLiteral("FormFilterBrowser"));
    setWindowTitle(QStringLiteral("Filter Browser"));

    lbFilter_ = new QListWidget(this);
    lbFilter_->setObjectName(QStringLiteral("lbFilter"));
    for (const TBrowserEntry& entry : kEntries) {
        auto* item = new QListWidgetItem(QString::fromLatin1(entry.caption), lbFilter_);
        item->setData(Qt::UserRole, entry.kind);
    }
    // Wide enough for the longest name beside the scroll bar, so the list
    // never scrolls sideways.
    lbFilter_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    const int textWidth = lbFilter_->sizeHintForColumn(0) + 2 * lbFilter_->frameWidth() +
                          lbFilter_->style()->pixelMetric(QStyle::PM_ScrollBarExtent) + 4;
    // For example, a 140-pixel text, a 1-pixel frame and a 16-pixel scroll bar give 140 + 2 + 16 +
    // 4 = 162, wider than the 153 minimum.
    lbFilter_->setFixedSize(std::max(153, textWidth), kPreviewSide);
    zalImageCtrl_ = new TzalImageCtrl(this);
    zalImageCtrl_->setObjectName(QStringLiteral("zalImageCtrl"));
    zalImageCtrl_->setFixedSize(kPreviewSide, kPreviewSide);
    zalImageCtrl_->SetBorderStyle(BS_SINGLE);
    zalImageCtrl_->SetCenter(true);
    zalImageCtrl_->SetScaleToFit(false);
    seFilterSize_ = Disabled(MakeSpin(this, "seFilterSize", 3, 15, 3));
    seHysteresis_ = Disabled(MakeSpin(this, "seHysteresis", 1, 255, 3));

    auto* top = new QHBoxLayout;
    top->addWidget(lbFilter_);
    top->addWidget(zalImageCtrl_);
    auto* edits = new QFormLayout;
    edits->setFieldGrowthPolicy(QFormLayout::FieldsStayAtSizeHint);
    edits->addRow(QStringLiteral("Filter &size:"), seFilterSize_);
    edits->addRow(QStringLiteral("Hysteresis:"), seHysteresis_);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addLayout(edits);
    layout->addLayout(OkCancelRow(*this, [this] {
        // Without a selected kind the OK press does nothing and the dialog stays open.
        if (GetFilter() != 0) accept();
    }));
    // Nothing to apply until a filter is chosen.
    btnOK_ = findChild<QPushButton*>(QStringLiteral("btnOK"));
    btnOK_->setEnabled(false);

    // The selection, not the current row: a mouse press makes the row current
    // (and says so) before it selects it, and the list makes its first row
    // current, unselected, when it takes the focus.
    connect(lbFilter_, &QListWidget::itemSelectionChanged, this, [this] { lbFilterClick(); });
    // A new size or hysteresis filters the preview again with the same kind.
    connect(seFilterSize_, &QSpinBox::valueChanged, this, [this] { lbFilterClick(); });
    connect(seHysteresis_, &QSpinBox::valueChanged, this, [this] { lbFilterClick(); });
    // At least 370 by 299, larger if the layout needs more, and then fixed.
    setFixedSize(sizeHint().expandedTo(QSize(370, 299)));
}

TFormFilterBrowser::~TFormFilterBrowser() {
    // The filter points at the preview's images; it goes first.
    filter_.reset();
}

void TFormFilterBrowser::SetImage(TzalImage* image) {
    // A null or empty image leaves the preview and the filter's images as they were.
    if (!image || image->Empty()) return;
    ShowReduced(*zalImageCtrl_, *image);
    TzalImage* shown = zalImageCtrl_->Image();
    // previewCopy_ takes the shown reduced image as the filter's unfiltered source, while the
    // shown image becomes the result each run overwrites.
    previewCopy_->Assign(shown);
    filter_->SetResultImage(shown);
    filter_->SetSourceImage(0, previewCopy_.get());
    zalImageCtrl_->InvalidateImage();
}

uint8_t TFormFilterBrowser::GetFilter() const {
    const QListWidgetItem* item = lbFilter_->currentItem();
    // A current item that is not selected, as after the list takes the focus, gives 0.
    return item && item->isSelected() ? uint8_t(item->data(Qt::UserRole).toInt()) : 0;
}

int TFormFilterBrowser::GetFilterSize() const { return seFilterSize_->value(); }

int TFormFilterBrowser::GetHysteresis() const { return seHysteresis_->value(); }

void TFormFilterBrowser::lbFilterClick() {
    const uint8_t kind = GetFilter();
    btnOK_->setEnabled(kind != 0);
    // With nothing selected the edits and the preview keep their last state.
    if (kind == 0) return;
    const TWindow window = WindowOf(kind);
    const bool sized = window == TWindow::Sized || window == TWindow::SizedWithHysteresis;
    seFilterSize_->setEnabled(sized);
    seHysteresis_->setEnabled(window == TWindow::SizedWithHysteresis);
    if (!sized) {
        // Showing the fixed size is no change of the user's.
        const QSignalBlocker quiet(seFilterSize_);
        // For example Blur more (kind 4) is Fixed5: the size edit shows 5, disabled, and the
        // filter gets size 5.
        seFilterSize_->setValue(window == TWindow::Fixed5 ? 5 : 3);
    }
    filter_->SetFilterSize(uint16_t(seFilterSize_->value()));
    // The hysteresis reaches the filter only for kind 15; other kinds leave the filter's last
    // value in place.
    if (window == TWindow::SizedWithHysteresis) filter_->SetHysteresis(seHysteresis_->value());
    // ResultImage is set only after SetImage took an image; without one nothing is filtered.
    if (filter_->ResultImage()) filter_->Filter(kind);
    zalImageCtrl_->InvalidateImage();
}
