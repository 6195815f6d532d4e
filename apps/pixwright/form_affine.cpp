/*
 * Runs the affine dialog: spin boxes for scale, rotation and shear, two real edits for translation
 * and an interpolation list drive one transform engine that maps a square thumbnail of the image
 * into a square preview result. Both squares are owned here, and the engine is pointed at them in
 * the constructor. SetImage must come first: until it sets image_, UpdatePreview and ImageMoved do
 * nothing. After that, every value change, list change, show and view pan recomputes the preview.
 * Value changes also decide whether OK is enabled.
 */
#include "apps/pixwright/form_affine.h"

#include "apps/pixwright/dialog_buttons.h"
#include "apps/pixwright/dialog_fields.h"
#include "apps/pixwright/form_rotate.h"
#include "imaging/components/dual_view.h"
#include "imaging/components/controls/real_edit.h"
#include "imaging/model/image.h"
#include "imaging/model/image_canvas.h"
#include "imaging/processing/image_transform.h"

#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPainter>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>
#include <algorithm>
#include <limits>

namespace {

// The background of the preview where no part of the image lands.
constexpr uint8_t kPreviewGrey = 192;
constexpr platform::TColor kWhite = platform::RGB(255, 255, 255);

// Scale and shear take any whole number.
QSpinBox* Unlimited(const char* name, int value, QWidget* parent) {
    // The range is -999999..999999, not really unlimited; the scale default is 100 (percent) and
    // the shear default is 0.
    return MakeSpin(parent, name, -999999, 999999, value);
}

// A titled group with one or two labelled rows; a null b gives a single row, as for Rotate and
// Interpolate.
QGroupBox* Pair(const QString& title, const QString& first, QWidget* a, const QString& second, QWidget* b,
                QWidget* parent) {
    auto* group = new QGroupBox(title, parent);
    auto* form = new QFormLayout(group);
    form->addRow(first, a);
    if (b) form->addRow(second, b);
    return group;
}

// Only the side is set here; SetImage later copies the format and palette of the real image into
// both squares.
std::unique_ptr<TzalImage> SquareImage() {
    auto image = std::make_unique<TzalImage>();
    image->SetWidth(TFormAffine::kThumbSide);
    image->SetHeight(TFormAffine::kThumbSide);
    return image;
}

}  // namespace

TFormAffine::TFormAffine(QWidget* parent)
    : QDialog(parent),
      dualView_(new TzalImageDualView(this)),
      thumbnail_(SquareImage()),
      previewResult_(SquareImage()),
      transform_(std::make_unique<TzalImageTransform>()) {
    setObjectName(QStringLiteral("FormAffine"));
    setWindowTitle(QStringLiteral("Affine transformation"));
    dualView_->setObjectName(QStringLiteral("DualView"));
    dualView_->SetMoveScaleResult(false);
    dualView_->setFixedSize(dualView_->size());
    // Panning the left view repaints the thumbnail from what it now shows.
    dualView_->OnImageMoved = [this](TzalImageDualView*) { ImageMoved(); };
    transform_->SetSourceImage(0, thumbnail_.get());
    transform_->SetResultImage(previewResult_.get());

    auto* top = new QHBoxLayout;
    top->addWidget(BuildParameters());
    top->addWidget(dualView_, 0, Qt::AlignTop);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    // Enter or the button accepts only while OK is enabled, so an unchanged dialog cannot be
    // accepted.
    layout->addLayout(OkCancelRow(*this, [this] {
        if (btnOK_->isEnabled()) accept();
    }));
    // Found by object name after the row is built, so the row's OK button must be named btnOK.
    btnOK_ = findChild<QPushButton*>(QStringLiteral("btnOK"));
    btnOK_->setEnabled(false);

    for (QSpinBox* spin : {sexScale_, seyScale_, seRotate_, sexShear_, seyShear_})
        connect(spin, &QSpinBox::valueChanged, this, [this] { ParameterChange(); });
    for (TzalRealSpin* edit : {rsxTrans_, rsyTrans_})
        edit->OnChange = [this](TzalRealEdit* sender) {
            // A cleared edit does not recompute, so a half-typed empty value does not turn into a
            // zero transform.
            if (!sender->text().trimmed().isEmpty()) ParameterChange();
        };
    // The method alone never leaves the identity, so it refreshes the preview without touching OK.
    connect(cbMethod_, &QComboBox::currentIndexChanged, this, [this] { UpdatePreview(); });
}

TFormAffine::~TFormAffine() {
    // The engine forgets the images before they go.
    transform_->SetResultImage(nullptr);
    transform_->SetSourceImage(0, nullptr);
}

QWidget* TFormAffine::BuildParameters() {
    auto* panel = new QWidget(this);
    sexScale_ = Unlimited("sexScale", 100, panel);
    seyScale_ = Unlimited("seyScale", 100, panel);
    seRotate_ = MakeSpin(panel, "seRotate", -359, 359, 0);
    sexShear_ = Unlimited("sexShear", 0, panel);
    seyShear_ = Unlimited("seyShear", 0, panel);
    rsxTrans_ = MakeRealSpin(panel, "rsxTrans", 2, 1, 0);
    rsyTrans_ = MakeRealSpin(panel, "rsyTrans", 2, 1, 0);
    cbMethod_ = new QComboBox(panel);
    cbMethod_->setObjectName(QStringLiteral("cbMethod"));
    cbMethod_->addItems(InterpolationNames());
    const QString horiz = QStringLiteral("Horiz [Pixel]:"), vert = QStringLiteral("Vert [Pixel]:");
    auto* grid = new QGridLayout(panel);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->addWidget(Pair(QStringLiteral("&Scale/Stretch"), QStringLiteral("Horiz [%]:"), sexScale_,
                         QStringLiteral("Vert [%]:"), seyScale_, panel),
                    0, 0);
    grid->addWidget(Pair(QStringLiteral("Rotate"), QStringLiteral("&Degree:"), seRotate_, {}, nullptr, panel), 0, 1);
    grid->addWidget(Pair(QStringLiteral("S&hear"), horiz, sexShear_, vert, seyShear_, panel), 1, 0);
    grid->addWidget(Pair(QStringLiteral("&Translate"), horiz, rsxTrans_, vert, rsyTrans_, panel), 1, 1);
    grid->addWidget(Pair(QStringLiteral("&Interpolate"), QString(), cbMethod_, {}, nullptr, panel), 2, 0, 1, 2);
    return panel;
}

void TFormAffine::SetImage(TzalImage* image) {
    // Null or empty images are ignored, and any previous image stays in use.
    if (!image || image->Empty()) return;
    image_ = image;
    dualView_->SetSourceImage(image);
    // With a palette image the first method is forced and the list is disabled; SetMethod then
    // ignores calls.
    if (image->ImageFormat() == IF_PAL8) {
        cbMethod_->setCurrentIndex(0);
        cbMethod_->setEnabled(false);
    }
    for (TzalImage* square : {thumbnail_.get(), previewResult_.get()}) {
        square->SetImageFormat(image->ImageFormat());
        square->SetPalette(image->Palette());
    }
    previewResult_->FillAll(kPreviewGrey);
    // The image is fitted into the square by its longer side: 612x306 gives min(153/612, 153/306)
    // = 0.25.
    const double scale = std::min(double(kThumbSide) / image->Width(), double(kThumbSide) / image->Height());
    // Nothing is drawn when the canvas gives no painter; the context is freed either way.
    if (QPainter* painter = thumbnail_->Canvas()->Handle()) image->Draw(painter, scale);
    thumbnail_->FreeContext();
    transform_->SetSourceImage(0, thumbnail_.get());
    dualView_->SetResultImage(previewResult_.get());
    dualView_->UpdateResultView();
}

void TFormAffine::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    UpdatePreview();
}

void TFormAffine::UpdatePreview() {
    if (!dualView_->SourceImage() || !image_) return;
    TzalImageTransform& t = *transform_;
    // Keeps the preview at 153x153 whatever the scale, so out-of-square parts are clipped and
    // empty parts show the background.
    t.SetKeepResultSize(true);
    t.SetDegree(GetRotate());
    t.SetXScale(GetXScale() / 100.0);
    t.SetYScale(GetYScale() / 100.0);
    // Without rotation a scaled preview stays centred on the view.
    double cx = 0, cy = 0;
    if (GetRotate() == 0) {
        // Half the growth is taken back: a 200% X scale gives 153 * (2 - 1) * 0.5 = 76.5, so the
        // offset becomes translate - 76.5.
        if (t.XScale() != 1) cx = kThumbSide * (t.XScale() - 1) * 0.5;
        if (t.YScale() != 1) cy = kThumbSide * (t.YScale() - 1) * 0.5;
    }
    t.SetXOffset(GetXTranslate() - cx);
    t.SetYOffset(GetYTranslate() - cy);
    // Shear is typed in pixels of the full image and given to the engine as a ratio: 50 on a
    // 500-wide image gives 0.1.
    t.SetXShear(double(GetXShear()) / image_->Width());
    t.SetYShear(double(GetYShear()) / image_->Height());
    t.SetBackgroundColor(kWhite);
    t.SetInterpolation(uint8_t(GetMethod()));
    t.Affine();
    dualView_->UpdateResultView();
}

void TFormAffine::ParameterChange() {
    // OK stays off without an image, and while every value sits at its neutral default.
    const bool identity = GetXScale() == 100 && GetYScale() == 100 && GetXShear() == 0 && GetYShear() == 0 &&
                          GetXTranslate() == 0 && GetYTranslate() == 0 && GetRotate() == 0;
    btnOK_->setEnabled(image_ && !identity);
    UpdatePreview();
}

void TFormAffine::ImageMoved() {
    if (thumbnail_->Empty() || !image_) return;
    // The preview follows the part of the image the left view shows.
    thumbnail_->FillAll(kPreviewGrey);
    dualView_->PaintSourceTo(thumbnail_.get());
    UpdatePreview();
}

int TFormAffine::GetMethod() const { return cbMethod_->currentIndex(); }

void TFormAffine::SetMethod(int index) {
    if (cbMethod_->isEnabled() && index >= 0 && index < cbMethod_->count()) cbMethod_->setCurrentIndex(index);
}

int TFormAffine::GetRotate() const { return seRotate_->value(); }
double TFormAffine::GetXTranslate() const { return double(rsxTrans_->Value()); }
double TFormAffine::GetYTranslate() const { return double(rsyTrans_->Value()); }
int TFormAffine::GetXScale() const { return sexScale_->value(); }
int TFormAffine::GetYScale() const { return seyScale_->value(); }
int TFormAffine::GetXShear() const { return sexShear_->value(); }
int TFormAffine::GetYShear() const { return seyShear_->value(); }
