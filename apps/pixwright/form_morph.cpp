/*
 * Builds the morphology dialog and recomputes its preview on the whole image after every control
 * change. The constructor puts the operation and feature groups beside a dual view, seeds the
 * colour buttons and the checkbox from the engine, and wires each control either to an engine
 * setter followed by UpdatePreview or to UpdatePreview directly. UpdatePreview creates the result
 * image on its first successful run, registers it with the engine and the view, and then
 * overwrites it on each later run. The dialog owns that image until TakeResultImage hands it over
 * or reject frees it, and both paths first detach it from the engine.
 */
#include "apps/pixwright/form_morph.h"

#include "apps/pixwright/command_runner.h"
#include "apps/pixwright/dialog_buttons.h"
#include "apps/pixwright/dialog_fields.h"
#include "imaging/components/dual_view.h"
#include "imaging/model/image.h"
#include "imaging/processing/image_morph.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace {

// The values must follow the order of the items added to cbMethod_ in BuildOperation, because
// currentIndex() is compared directly against them in MethodChange and UpdatePreview.
enum TMorphMethod : int {
    mmClose, mmDilate, mmErode, mmOpen, mmOutline, mmShrinkLut, mmSkeleton, mmSkeletonLut, mmThinLut
};
// The operations after Open take no iterations, coefficients or separation.
constexpr int kLastCounted = mmOpen;

// The hourglass for one computation, however it ends.
struct BusyCursor {
    // The destructor restores the cursor on every exit from the enclosing scope, including an
    // exception thrown by an engine call.
    BusyCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~BusyCursor() { QApplication::restoreOverrideCursor(); }
};

}  // namespace

TFormMorph::TFormMorph(QWidget* parent)
    : QDialog(parent), dualView_(new TzalImageDualView(this)), morph_(std::make_unique<TzalImageMorph>()) {
    setObjectName(QStringLiteral("FormMorph"));
    setWindowTitle(QStringLiteral("Morphing"));
    dualView_->setObjectName(QStringLiteral("DualView"));
    // Fixing the dual view at its default size keeps the layout from stretching it when the dialog
    // grows.
    dualView_->setFixedSize(dualView_->size());

    auto* controls = new QVBoxLayout;
    controls->addWidget(BuildOperation());
    controls->addWidget(BuildFeatures());
    controls->addStretch();
    auto* top = new QHBoxLayout;
    top->addLayout(controls);
    top->addWidget(dualView_, 0, Qt::AlignTop);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addLayout(OkCancelRow(*this, [this] { accept(); }));

    // The controls start from the engine's own settings, so the dialog opens showing what the
    // engine will actually use.
    cbKeepSep_->setChecked(morph_->KeepSeparated());
    (morph_->WhiteObjects() ? rbWhite_ : rbBlack_)->setChecked(true);
    // A method change goes through MethodChange, which enables or disables the counted controls
    // before it recomputes.
    connect(cbMethod_, &QComboBox::currentIndexChanged, this, [this] { MethodChange(); });
    // Every spin step recomputes the whole image at once; nothing gathers rapid changes into one
    // computation.
    for (QSpinBox* spin : {seIterations_, seCoefEven_, seCoefOdd_})
        connect(spin, &QSpinBox::valueChanged, this, [this] { UpdatePreview(); });
    // clicked is emitted only on user action, not by setChecked, so the initial state set above
    // triggers no computation.
    connect(cbKeepSep_, &QCheckBox::clicked, this, [this](bool on) {
        morph_->SetKeepSeparated(on);
        UpdatePreview();
    });
    connect(rbBlack_, &QRadioButton::clicked, this, [this] {
        morph_->SetWhiteObjects(false);
        UpdatePreview();
    });
    connect(rbWhite_, &QRadioButton::clicked, this, [this] {
        morph_->SetWhiteObjects(true);
        UpdatePreview();
    });
}

// result_ is declared after morph_ and is therefore destroyed first, so the engine is cleared here
// to avoid holding pointers to freed images.
TFormMorph::~TFormMorph() {
    morph_->SetResultImage(nullptr);
    morph_->SetSourceImage(0, nullptr);
}

QWidget* TFormMorph::BuildOperation() {
    auto* group = new QGroupBox(QStringLiteral("Operation"), this);
    cbMethod_ = new QComboBox(group);
    cbMethod_->setObjectName(QStringLiteral("cbMethod"));
    cbMethod_->addItems({QStringLiteral("Close"), QStringLiteral("Dilate"), QStringLiteral("Erode"),
                         QStringLiteral("Open"), QStringLiteral("Outline"), QStringLiteral("Shrinking (Look up table)"),
                         QStringLiteral("Skeleton"), QStringLiteral("Skeleton (Look up table)"),
                         QStringLiteral("Thinning (Look up table)")});
    // Iterations 1..255 and coefficients 0..8 keep the uint16_t and uint8_t casts in UpdatePreview
    // lossless.
    seIterations_ = MakeSpin(group, "seIterations", 1, 255, 1);
    seCoefEven_ = MakeSpin(group, "seCoefEven", 0, 8, 0);
    seCoefOdd_ = MakeSpin(group, "seCoefOdd", 0, 8, 0);
    auto* form = new QFormLayout(group);
    form->addRow(cbMethod_);
    form->addRow(QStringLiteral("&Iterations:"), seIterations_);
    form->addRow(QStringLiteral("Coef Even:"), seCoefEven_);
    form->addRow(QStringLiteral("Coef Odd:"), seCoefOdd_);
    return group;
}

QWidget* TFormMorph::BuildFeatures() {
    auto* group = new QGroupBox(QStringLiteral("Features"), this);
    rbBlack_ = new QRadioButton(QStringLiteral("&Black"), group);
    rbBlack_->setObjectName(QStringLiteral("rbBlack"));
    rbWhite_ = new QRadioButton(QStringLiteral("&White"), group);
    rbWhite_->setObjectName(QStringLiteral("rbWhite"));
    cbKeepSep_ = new QCheckBox(QStringLiteral("&Keep Separated"), group);
    cbKeepSep_->setObjectName(QStringLiteral("cbKeepSep"));
    auto* column = new QVBoxLayout(group);
    auto* colours = new QHBoxLayout;
    colours->addWidget(rbBlack_);
    colours->addWidget(rbWhite_);
    column->addLayout(colours);
    column->addWidget(cbKeepSep_);
    return group;
}

// The view and the engine receive the same image, and UpdatePreview reads the source back from the
// engine.
void TFormMorph::SetSourceImage(TzalImage* image) {
    dualView_->SetSourceImage(image);
    morph_->SetSourceImage(0, image);
}

// The first computation runs once the dialog is shown, with the controls at their initial values.
void TFormMorph::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    UpdatePreview();
}

void TFormMorph::MethodChange() {
    // Indexes 0..3 (Close to Open) count as counted; Outline, for example, is index 4, which is
    // above kLastCounted (3), so its controls are disabled.
    const bool counted = cbMethod_->currentIndex() <= kLastCounted;
    for (QWidget* control : std::initializer_list<QWidget*>{seIterations_, seCoefEven_, seCoefOdd_, cbKeepSep_})
        control->setEnabled(counted);
    UpdatePreview();
}

void TFormMorph::UpdatePreview() {
    TzalImage* source = morph_->SourceImage(0);
    // Without a source, or with an empty one, nothing is computed and result_ stays null.
    if (!source || source->Empty()) return;
    // The result image is created only once; later runs overwrite it in place.
    if (!result_) {
        result_ = std::make_unique<TzalImage>();
        result_->SetWidth(source->Width());
        result_->SetHeight(source->Height());
        // The result is always 8-bit grey, whatever the source's format, and it takes the source's
        // palette and resolution.
        result_->SetImageFormat(IF_GREY8);
        result_->SetPalette(source->Palette());
        result_->SetXResolution(source->XResolution());
        result_->SetYResolution(source->YResolution());
        morph_->SetResultImage(result_.get());
        dualView_->SetResultImage(result_.get());
    }
    morph_->SetCoefficient(0, uint8_t(seCoefEven_->value()));
    morph_->SetCoefficient(1, uint8_t(seCoefOdd_->value()));
    const auto iterations = uint16_t(seIterations_->value());
    BusyCursor busy;
    // The counter readings bracket only the engine call, not the coefficient setup above it.
    startCount_ = CounterNs();
    switch (cbMethod_->currentIndex()) {
    case mmClose: morph_->Close(iterations); break;
    case mmDilate: morph_->Dilate(iterations); break;
    case mmErode: morph_->Erode(iterations); break;
    case mmOpen: morph_->Open(iterations); break;
    case mmOutline: morph_->Outline(); break;
    // The look-up-table methods run until stable and ignore the iterations spin.
    case mmShrinkLut: morph_->ShrinkLUT(TzalImageMorph::kUntilStable); break;
    case mmSkeleton: morph_->Skeleton(); break;
    case mmSkeletonLut: morph_->SkeletonLUT(TzalImageMorph::kUntilStable); break;
    case mmThinLut: morph_->ThinLUT(TzalImageMorph::kUntilStable); break;
    }
    stopCount_ = CounterNs();
    dualView_->UpdateResultView();
}

// The engine is detached first so it no longer writes into an image the caller now owns; result_
// is left null, so the next UpdatePreview allocates a new image.
std::unique_ptr<TzalImage> TFormMorph::TakeResultImage() {
    morph_->SetResultImage(nullptr);
    return std::move(result_);
}

// Cancel and Esc detach and free the preview before the dialog closes.
void TFormMorph::reject() {
    morph_->SetResultImage(nullptr);
    result_.reset();
    QDialog::reject();
}
