/*
 * Combines one or two open images with an image-math operation and previews the result. AddImage
 * fills the first list. Choosing an image there refills the second list with the other images of
 * the same size and format, and each choice runs through cbImage1Change, cbImage2Change and
 * cbMethodChange, which recomputes the preview. Changing the operation or a blend factor reruns
 * cbMethodChange, and UpdateOk keeps OK enabled only while every image the operation reads is
 * chosen. Callers read the choice back through GetSourceImage and GetBlendFactor.
 */
#include "apps/pixwright/form_math.h"

#include "apps/pixwright/dialog_buttons.h"
#include "apps/pixwright/dialog_fields.h"
#include "apps/pixwright/preview_image.h"
#include "imaging/components/image_ctrl.h"
#include "imaging/components/controls/real_edit.h"
#include "imaging/model/image.h"
#include "imaging/model/image_info.h"
#include "imaging/processing/image_math.h"

#include <QComboBox>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// A method-list entry: its caption and the operation stored as the item's data.
struct TMethod {
    const char* caption;
    uint8_t operation;
};
// The first entry chooses nothing.
constexpr TMethod kMethods[] = {
    {"Select Method", 0},
    {"Add", TzalImageMath::OP_ADD},
    {"And", TzalImageMath::OP_AND},
    {"Average", TzalImageMath::OP_AVERAGE},
    {"Bitwise And", TzalImageMath::OP_BITWISE_AND},
    {"Bitwise Or", TzalImageMath::OP_BITWISE_OR},
    {"Bitwise Xor", TzalImageMath::OP_BITWISE_XOR},
    {"Blend", TzalImageMath::OP_BLEND},
    {"Difference", TzalImageMath::OP_DIFFERENCE},
    {"Divide", TzalImageMath::OP_DIVIDE},
    {"Equal", TzalImageMath::OP_EQUAL},
    {"Greater-Than", TzalImageMath::OP_GREATER_THAN},
    {"Multiply", TzalImageMath::OP_MULTIPLY},
    {"Subtract", TzalImageMath::OP_SUBTRACT},
};
// Each preview is a fixed 140 x 140 square.
constexpr int kPreviewSide = 140;

TzalImage* ImageOf(const QComboBox* list) {
    // No selection gives null; otherwise the pointer stored by AddImage, turned back from void*.
    if (list->currentIndex() < 0) return nullptr;
    return static_cast<TzalImage*>(list->currentData().value<void*>());
}

TzalImageCtrl* PreviewControl(const char* name, QWidget* parent) {
    auto* control = new TzalImageCtrl(parent);
    control->setObjectName(QString::fromLatin1(name));
    control->setFixedSize(kPreviewSide, kPreviewSide);
    control->SetBorderStyle(BS_SINGLE);
    control->SetCenter(true);
    control->SetScaleToFit(false);
    return control;
}

// The preview of a list's image, or none.
void ShowChoice(TzalImageCtrl& control, const QComboBox& list) {
    if (TzalImage* image = ImageOf(&list))
        ShowReduced(control, *image);
    else
        control.SetImage(nullptr);
}

}  // namespace

// SourceGroup runs before the connects because it sets cbImage1_, rsBlendFactor1_ and the other
// members those connects use.
TFormMath::TFormMath(QWidget* parent) : QDialog(parent), math_(std::make_unique<TzalImageMath>()) {
    setObjectName(QStringLiteral("FormMath"));
    setWindowTitle(QStringLiteral("Image compute"));

    auto* result = new QGroupBox(QStringLiteral("Result"), this);
    icResult_ = PreviewControl("icResult", result);
    cbMethod_ = new QComboBox(result);
    cbMethod_->setObjectName(QStringLiteral("cbMethod"));
    for (const TMethod& method : kMethods) cbMethod_->addItem(QString::fromLatin1(method.caption), method.operation);
    auto* resultColumn = new QVBoxLayout(result);
    resultColumn->addWidget(icResult_);
    resultColumn->addWidget(cbMethod_);
    resultColumn->addStretch();

    auto* groups = new QHBoxLayout;
    groups->addWidget(SourceGroup(0));
    groups->addWidget(SourceGroup(1));
    groups->addWidget(result);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(groups);
    // The accept path checks btnOK_, so accepting follows the same rule as UpdateOk.
    layout->addLayout(OkCancelRow(*this, [this] {
        if (btnOK_->isEnabled()) accept();
    }));
    // btnOK_ is found by name among the widgets OkCancelRow built, and it must exist before
    // UpdateOk runs.
    btnOK_ = findChild<QPushButton*>(QStringLiteral("btnOK"));

    connect(cbImage1_, &QComboBox::currentIndexChanged, this, [this] { cbImage1Change(); });
    connect(cbImage2_, &QComboBox::currentIndexChanged, this, [this] { cbImage2Change(); });
    connect(cbMethod_, &QComboBox::currentIndexChanged, this, [this] { cbMethodChange(); });
    rsBlendFactor1_->OnChange = [this](TzalRealEdit*) { cbMethodChange(); };
    rsBlendFactor2_->OnChange = [this](TzalRealEdit*) { cbMethodChange(); };
    // Index 0 is the entry that chooses nothing, so UpdateOk leaves OK disabled.
    cbMethod_->setCurrentIndex(0);
    UpdateOk();
}

TFormMath::~TFormMath() = default;

QGroupBox* TFormMath::SourceGroup(int index) {
    const bool first = index == 0;
    auto* group = new QGroupBox(first ? QStringLiteral("Source 1") : QStringLiteral("Source 2"), this);
    TzalImageCtrl* control = PreviewControl(first ? "icSource1" : "icSource2", group);
    auto* list = new QComboBox(group);
    list->setObjectName(first ? QStringLiteral("cbImage1") : QStringLiteral("cbImage2"));
    auto* label = new QLabel(QStringLiteral("Blend factor:"), group);
    label->setObjectName(first ? QStringLiteral("lBlendFactor1") : QStringLiteral("lBlendFactor2"));
    label->setEnabled(false);
    TzalRealSpin* factor = MakeRealSpin(group, first ? "rsBlendFactor1" : "rsBlendFactor2", 1, 1, 255, 50);
    factor->setEnabled(false);
    auto* factorRow = new QHBoxLayout;
    factorRow->addWidget(label);
    factorRow->addWidget(factor);
    auto* column = new QVBoxLayout(group);
    column->addWidget(control);
    column->addWidget(list);
    column->addLayout(factorRow);
    column->addStretch();
    if (first) {
        // Source 2's group is kept so that cbMethodChange can disable it for operations that read
        // one image only.
        icSource1_ = control, cbImage1_ = list, lBlendFactor1_ = label, rsBlendFactor1_ = factor;
    } else {
        group->setObjectName(QStringLiteral("gbSource2"));
        gbSource2_ = group;
        icSource2_ = control, cbImage2_ = list, lBlendFactor2_ = label, rsBlendFactor2_ = factor;
    }
    return group;
}

void TFormMath::AddImage(TzalImage* image, const QString& name) {
    if (!image) return;
    const QString shown =
        name.isEmpty() ? QFileInfo(QString::fromStdString(image->ImageInfo()->FileName())).fileName() : name;
    // Signals are blocked and the selection cleared, so images added before the dialog shows build
    // no preview; showEvent makes the first choice.
    const QSignalBlocker quiet(cbImage1_);
    cbImage1_->addItem(shown, QVariant::fromValue<void*>(image));
    cbImage1_->setCurrentIndex(-1);
}

void TFormMath::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (shownOnce_) return;
    shownOnce_ = true;
    const QSignalBlocker quiet(cbImage1_);
    // The first image or none is chosen with signals blocked, then cbImage1Change is called once
    // by hand, so the chain runs exactly once.
    cbImage1_->setCurrentIndex(cbImage1_->count() > 0 ? 0 : -1);
    cbImage1Change();
}

void TFormMath::cbImage1Change() {
    ShowChoice(*icSource1_, *cbImage1_);
    // Only images that match source 1 pixel for pixel can be combined with it.
    TzalImage* first = ImageOf(cbImage1_);
    {
        const QSignalBlocker quiet(cbImage2_);
        cbImage2_->clear();
        // The loop runs only when source 1 is chosen; with none, list 2 stays empty.
        for (int i = 0; first && i < cbImage1_->count(); ++i) {
            auto* other = static_cast<TzalImage*>(cbImage1_->itemData(i).value<void*>());
            // Source 1 itself, and any image that differs in width, height or format, are left
            // out.
            if (other == first || other->Width() != first->Width() || other->Height() != first->Height() ||
                other->ImageFormat() != first->ImageFormat())
                continue;
            cbImage2_->addItem(cbImage1_->itemText(i), cbImage1_->itemData(i));
        }
        // Signals stay blocked while the list is refilled, so cbImage2Change runs once below
        // rather than once per item.
        cbImage2_->setCurrentIndex(cbImage2_->count() > 0 ? 0 : -1);
    }
    cbImage2Change();
}

void TFormMath::cbImage2Change() {
    ShowChoice(*icSource2_, *cbImage2_);
    cbMethodChange();
}

bool TFormMath::UsesSource2() const {
    // Divide and Multiply read source 1 only; every other operation needs source 2 as well.
    return operation_ != TzalImageMath::OP_DIVIDE && operation_ != TzalImageMath::OP_MULTIPLY;
}

void TFormMath::cbMethodChange() {
    // Index 0, or no selection, clears the operation and the preview.
    if (cbMethod_->currentIndex() <= 0) {
        operation_ = 0;
        icResult_->SetImage(nullptr);
        UpdateOk();
        return;
    }
    operation_ = uint8_t(cbMethod_->currentData().toInt());
    const bool blend = operation_ == TzalImageMath::OP_BLEND;
    const bool scaled = !UsesSource2();
    gbSource2_->setEnabled(!scaled);
    lBlendFactor1_->setEnabled(blend || scaled);
    lBlendFactor2_->setEnabled(blend);
    // Blend factors go up to 100 and the others up to 255; factor 1 steps by 0.1 for Divide and
    // Multiply and by 1 otherwise.
    for (TzalRealSpin* factor : {rsBlendFactor1_, rsBlendFactor2_}) factor->SetMaxValue(blend ? 100 : 255);
    rsBlendFactor1_->SetIncrement(scaled ? 0.1L : 1.0L);
    rsBlendFactor1_->setEnabled(lBlendFactor1_->isEnabled());
    rsBlendFactor2_->setEnabled(lBlendFactor2_->isEnabled());
    UpdateOk();

    // A preview needs source 1 shown; the result takes source 1's format before the engine writes
    // into it.
    TzalImage* first = icSource1_->HasImage() ? icSource1_->Image() : nullptr;
    if (!first) return;
    TzalImage* result = icResult_->Image();
    result->CopyFormat(first);
    math_->SetSourceImage(0, first);
    math_->SetSourceImage(1, icSource2_->HasImage() ? icSource2_->Image() : nullptr);
    math_->SetFactor(0, double(rsBlendFactor1_->Value()));
    math_->SetFactor(1, double(rsBlendFactor2_->Value()));
    math_->SetResultImage(result);
    math_->Execute(operation_);
    // The engine drops the result after each run, so it keeps no pointer to the preview's image
    // between changes.
    math_->SetResultImage(nullptr);
    icResult_->InvalidateImage();
}

void TFormMath::UpdateOk() {
    // OK only with an operation and every image it reads.
    btnOK_->setEnabled(cbMethod_->currentIndex() > 0 && ImageOf(cbImage1_) && (!UsesSource2() || ImageOf(cbImage2_)));
}

// Any index other than 0 or 1 gives 0.
double TFormMath::GetBlendFactor(int index) const {
    if (index == 0) return double(rsBlendFactor1_->Value());
    if (index == 1) return double(rsBlendFactor2_->Value());
    return 0;
}

TzalImage* TFormMath::GetSourceImage(int index) const {
    if (index == 0) return ImageOf(cbImage1_);
    if (index == 1) return ImageOf(cbImage2_);
    return nullptr;
}

void TFormMath::reject() {
    // The engine and all three previews let go of the images before the dialog closes.
    math_->SetSourceImage(0, nullptr);
    math_->SetSourceImage(1, nullptr);
    for (TzalImageCtrl* control : {icSource1_, icSource2_, icResult_}) control->SetImage(nullptr);
    QDialog::reject();
}
