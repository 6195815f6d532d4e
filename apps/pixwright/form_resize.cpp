/*
 * Keeps one model of the resize: the original pixel size, the new pixel size, the aspect ratio,
 * and the resolution stored in pixels per inch. Each change handler reads its own field into the
 * model, derives the other dimension when the ratio is kept, and calls UpdateFields to rewrite
 * every other field from the model. UpdateFields sets updating_ while it writes, so the change
 * notifications from its own writes return early instead of re-entering the handlers. Centimetre
 * displays are converted from the inch value only when shown.
 */
#include "apps/pixwright/form_resize.h"

#include "apps/pixwright/dialog_buttons.h"
#include "apps/pixwright/dialog_fields.h"
#include "imaging/components/controls/real_edit.h"
#include "imaging/model/image.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QSpinBox>
#include <QStandardItemModel>
#include <QVBoxLayout>
#include <cmath>

namespace {

// Centimetres per inch, used for every conversion between cm and inch units.
constexpr double kCmPerInch = 2.54;
// These indexes match the item order of both unit lists, cbMeasure_ and cbActualRes_.
constexpr int kUnitCm = 0, kUnitInch = 1;
// The index of "Smart resize" in the method list.
constexpr int kSmartResize = 5;

int Round(double value) { return int(std::lrint(value)); }

QComboBox* Choices(const char* name, const QStringList& items, QWidget* parent) {
    auto* list = new QComboBox(parent);
    list->setObjectName(QString::fromLatin1(name));
    list->addItems(items);
    return list;
}

// Handlers skip a blank field, so clearing an edit while typing leaves the model unchanged.
bool Empty(const TzalRealEdit* edit) { return edit->text().trimmed().isEmpty(); }

}  // namespace

TFormResize::TFormResize(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("FormResize"));
    setWindowTitle(QStringLiteral("Scale / Stretch"));
    auto* grid = new QGridLayout;
    grid->addWidget(BuildPixelGroup(), 0, 0);
    grid->addWidget(BuildPercentGroup(), 0, 1);
    grid->addWidget(BuildActualGroup(), 1, 0);
    grid->addWidget(BuildResizeGroup(), 1, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addLayout(OkCancelRow(*this, [this] { accept(); }));
    cbMethod_->setCurrentIndex(method_);
    cbMeasure_->setCurrentIndex(kUnitInch);
    cbActualRes_->setCurrentIndex(kUnitInch);
    // Signals are connected only after the initial unit and method indexes are set, so those
    // settings trigger no handler.
    Connect();
    UpdateFields(nullptr);
}

QWidget* TFormResize::BuildPixelGroup() {
    auto* group = new QGroupBox(QStringLiteral("Pixel size"), this);
    auto* form = new QFormLayout(group);
    // Pixel sizes are limited to 1..65536.
    sePixelWidth_ = MakeSpin(group, "sePixelWidth", 1, 65536, 1);
    sePixelHeight_ = MakeSpin(group, "sePixelHeight", 1, 65536, 1);
    form->addRow(QStringLiteral("Width:"), sePixelWidth_);
    form->addRow(QStringLiteral("Height:"), sePixelHeight_);
    return group;
}

QWidget* TFormResize::BuildPercentGroup() {
    auto* group = new QGroupBox(QStringLiteral("Percentage of original"), this);
    auto* form = new QFormLayout(group);
    rsPercentWidth_ = MakeRealSpin(group, "rsPercentWidth", 0, 1, 10000);
    rsPercentHeight_ = MakeRealSpin(group, "rsPercentHeight", 0, 1, 10000);
    form->addRow(QStringLiteral("Width:"), rsPercentWidth_);
    form->addRow(QStringLiteral("Height:"), rsPercentHeight_);
    return group;
}

QWidget* TFormResize::BuildActualGroup() {
    auto* group = new QGroupBox(QStringLiteral("Actual size"), this);
    auto* form = new QFormLayout(group);
    rsActualWidth_ = MakeRealSpin(group, "rsActualWidth", 2, 0.1L, 10000);
    rsActualHeight_ = MakeRealSpin(group, "rsActualHeight", 2, 0.1L, 10000);
    for (TzalRealSpin* edit : {rsActualWidth_, rsActualHeight_}) edit->setMaxLength(6);
    cbMeasure_ = Choices("cbMeasure", {QStringLiteral("cm"), QStringLiteral("inch")}, group);
    rsActualRes_ = MakeRealSpin(group, "rsActualRes", 2, 0.01L, 0);
    cbActualRes_ = Choices("cbActualRes", {QStringLiteral("pixel / cm"), QStringLiteral("pixel / inch")}, group);
    form->addRow(QStringLiteral("Width:"), rsActualWidth_);
    form->addRow(QStringLiteral("Height:"), rsActualHeight_);
    form->addRow(QString(), cbMeasure_);
    form->addRow(QStringLiteral("Resolution:"), rsActualRes_);
    form->addRow(QString(), cbActualRes_);
    return group;
}

QWidget* TFormResize::BuildResizeGroup() {
    auto* group = new QGroupBox(QStringLiteral("Resize"), this);
    cbMethod_ = Choices("cbMethod",
                        {QStringLiteral("Nearest Neighbour"), QStringLiteral("Bilinear"), QStringLiteral("Biquadratic"),
                         QStringLiteral("Bicubic"), QStringLiteral("Hermite"), QStringLiteral("Smart resize")},
                        group);
    // Listed but never chosen: the transform engine has no such method and
    // would only answer it with an error.
    qobject_cast<QStandardItemModel*>(cbMethod_->model())->item(kSmartResize)->setEnabled(false);
    cbAspectRatio_ = new QCheckBox(QStringLiteral("Maintain aspect ratio"), group);
    cbAspectRatio_->setObjectName(QStringLiteral("cbAspectRatio"));
    // Keeping the aspect ratio is on by default.
    cbAspectRatio_->setChecked(true);
    rsAspectRatio_ = MakeRealSpin(group, "rsAspectRatio", 4, 1, 10000);
    auto* ratio = new QHBoxLayout;
    ratio->addWidget(rsAspectRatio_);
    ratio->addWidget(new QLabel(QStringLiteral("to 1"), group));
    auto* form = new QFormLayout(group);
    form->addRow(QStringLiteral("Method:"), cbMethod_);
    form->addRow(cbAspectRatio_);
    form->addRow(ratio);
    return group;
}

void TFormResize::Connect() {
    connect(sePixelWidth_, &QSpinBox::valueChanged, this, [this] { PixelWidthChange(); });
    connect(sePixelHeight_, &QSpinBox::valueChanged, this, [this] { PixelHeightChange(); });
    rsPercentWidth_->OnChange = [this](TzalRealEdit*) { PercentWidthChange(); };
    rsPercentHeight_->OnChange = [this](TzalRealEdit*) { PercentHeightChange(); };
    rsActualWidth_->OnChange = [this](TzalRealEdit*) { ActualWidthChange(); };
    rsActualHeight_->OnChange = [this](TzalRealEdit*) { ActualHeightChange(); };
    rsActualRes_->OnChange = [this](TzalRealEdit*) { ActualResChange(); };
    rsAspectRatio_->OnChange = [this](TzalRealEdit*) { AspectRatioChange(); };
    // A unit change only re-renders the fields; because cbMeasure_ is not one of the edits, every
    // edit is rewritten.
    connect(cbMeasure_, &QComboBox::currentIndexChanged, this, [this] { UpdateFields(cbMeasure_); });
    connect(cbActualRes_, &QComboBox::currentIndexChanged, this, [this] { ActualResUnitChange(); });
    connect(cbAspectRatio_, &QCheckBox::toggled, this, [this] { AspectRatioClick(); });
    // method_ follows the list, including changes made by SetImage and SetMethod.
    connect(cbMethod_, &QComboBox::currentIndexChanged, this, [this](int index) { method_ = index; });
}

void TFormResize::SetImage(TzalImage* image) {
    // A null or empty image leaves the dialog's previous state as it was.
    if (!image || image->Empty()) return;
    image_ = image;
    // For palette images the method is forced to index 0, Nearest Neighbour, and the list is
    // locked.
    if (image->ImageFormat() == IF_PAL8) {
        // Palette indices cannot be blended: only whole pixels are moved.
        cbMethod_->setCurrentIndex(0);
        cbMethod_->setEnabled(false);
        method_ = 0;
    }
    oldWidth_ = newWidth_ = image->Width();
    oldHeight_ = newHeight_ = image->Height();
    // For example, 800x600 gives a ratio of 1.3333.
    aspectRatio_ = double(oldWidth_) / oldHeight_;
    // Multiplying by 2.54/100 turns a per-metre count into a per-inch one; for example, 3937 gives
    // about 100 pixels per inch.
    resolution_ = image->XResolution() * kCmPerInch / 100;
    UpdateFields(nullptr);
}

void TFormResize::SetMethod(int index) {
    // The call is ignored while the list is locked, for an index out of range, or for Smart
    // resize.
    if (!cbMethod_->isEnabled() || index < 0 || index >= cbMethod_->count() || index == kSmartResize) return;
    method_ = index;
    cbMethod_->setCurrentIndex(index);
}

// This reverses the conversion in SetImage: 100 pixels per inch gives 100*100/2.54 ≈ 3937.01,
// which rounds to 3937.
int32_t TFormResize::GetResolution() const { return Round(resolution_ * 100 / kCmPerInch); }

bool TFormResize::KeepRatio() const { return cbAspectRatio_->isChecked(); }

bool TFormResize::HasResolution() const { return resolution_ > 0; }

void TFormResize::HeightFromWidth() {
    // For example, width 1000 at ratio 1.5 gives 666.67, which rounds to 667; a non-positive ratio
    // leaves the height unchanged.
    if (aspectRatio_ > 0) newHeight_ = std::max(1, Round(newWidth_ / aspectRatio_));
}

// For example, height 3 at ratio 0.1 gives 0.3, which rounds to 0; the max then makes it 1.
void TFormResize::WidthFromHeight() { newWidth_ = std::max(1, Round(newHeight_ * aspectRatio_)); }

int TFormResize::PixelsOf(long double length) const {
    // For example, 10 cm at 100 pixels per inch gives 3.937 inches, which is 394 pixels.
    const double inches = cbMeasure_->currentIndex() == kUnitCm ? double(length) / kCmPerInch : double(length);
    return std::max(1, Round(inches * resolution_));
}

void TFormResize::PixelWidthChange() {
    // This returns early when the value change comes from UpdateFields rather than from the user.
    if (updating_) return;
    newWidth_ = sePixelWidth_->value();
    if (KeepRatio()) HeightFromWidth();
    UpdateFields(sePixelWidth_);
}

void TFormResize::PixelHeightChange() {
    if (updating_) return;
    newHeight_ = sePixelHeight_->value();
    if (KeepRatio()) WidthFromHeight();
    UpdateFields(sePixelHeight_);
}

void TFormResize::PercentWidthChange() {
    if (updating_ || Empty(rsPercentWidth_)) return;
    percentWidth_ = double(rsPercentWidth_->Value());
    // For example, an original width of 640 at 50 percent gives 320.
    newWidth_ = std::max(1, Round(oldWidth_ * percentWidth_ / 100));
    if (KeepRatio()) HeightFromWidth();
    UpdateFields(rsPercentWidth_);
}

void TFormResize::PercentHeightChange() {
    if (updating_ || Empty(rsPercentHeight_)) return;
    percentHeight_ = double(rsPercentHeight_->Value());
    newHeight_ = std::max(1, Round(oldHeight_ * percentHeight_ / 100));
    if (KeepRatio()) WidthFromHeight();
    UpdateFields(rsPercentHeight_);
}

void TFormResize::ActualWidthChange() {
    // Without a resolution a length has no pixel equivalent, so the edit is ignored.
    if (updating_ || Empty(rsActualWidth_) || !HasResolution()) return;
    newWidth_ = PixelsOf(rsActualWidth_->Value());
    if (KeepRatio()) HeightFromWidth();
    UpdateFields(rsActualWidth_);
}

void TFormResize::ActualHeightChange() {
    if (updating_ || Empty(rsActualHeight_) || !HasResolution()) return;
    newHeight_ = PixelsOf(rsActualHeight_->Value());
    if (KeepRatio()) WidthFromHeight();
    UpdateFields(rsActualHeight_);
}

void TFormResize::ActualResChange() {
    if (updating_ || Empty(rsActualRes_)) return;
    const double value = double(rsActualRes_->Value());
    // A value per cm is converted to per inch; for example, 40 pixels per cm gives 101.6 pixels
    // per inch.
    resolution_ = cbActualRes_->currentIndex() == kUnitCm ? value * kCmPerInch : value;
    UpdateFields(rsActualRes_);
}

void TFormResize::ActualResUnitChange() {
    // Only the display is converted; resolution_ stays the same, and updating_ stops
    // ActualResChange from reading back the rounded text.
    updating_ = true;
    rsActualRes_->SetValue(cbActualRes_->currentIndex() == kUnitCm ? resolution_ / kCmPerInch : resolution_);
    updating_ = false;
}

void TFormResize::AspectRatioClick() {
    if (!KeepRatio()) return;
    // Re-checking the box takes the ratio from the current new size, not from the original one.
    aspectRatio_ = double(newWidth_) / newHeight_;
    updating_ = true;
    rsAspectRatio_->SetValue(aspectRatio_);
    updating_ = false;
}

void TFormResize::AspectRatioChange() {
    // A ratio of zero or less is ignored.
    if (updating_ || Empty(rsAspectRatio_) || !(rsAspectRatio_->Value() > 0)) return;
    aspectRatio_ = double(rsAspectRatio_->Value());
    HeightFromWidth();
    // The pixel height shown is the one the dialog will answer.
    UpdateFields(rsAspectRatio_);
}

void TFormResize::UpdateFields(QWidget* sender) {
    updating_ = true;
    // The percentages are always recomputed from the model, so values typed earlier never drift.
    percentWidth_ = newWidth_ * 100.0 / oldWidth_;
    percentHeight_ = newHeight_ * 100.0 / oldHeight_;
    // With the ratio kept, the width percentage shown equals the height's; for example, 640x480 to
    // 321x240 shows 50 for both.
    if (KeepRatio()) percentWidth_ = percentHeight_;
    const auto show = [sender](TzalRealSpin* edit, double value) {
        // The edit the user is typing in is left alone, so it is not overwritten with a rounded
        // value.
        if (edit != sender) edit->SetValue(value);
    };
    if (sePixelWidth_ != sender) sePixelWidth_->setValue(newWidth_);
    if (sePixelHeight_ != sender) sePixelHeight_->setValue(newHeight_);
    show(rsPercentWidth_, percentWidth_);
    show(rsPercentHeight_, percentHeight_);
    // Without a resolution a physical size means no number of pixels: its
    // fields wait, disabled, until one is typed.
    rsActualWidth_->setEnabled(HasResolution());
    rsActualHeight_->setEnabled(HasResolution());
    if (HasResolution()) {
        // For example, 100 pixels per inch shown in cm is 39.37 per cm, so 800 pixels displays as
        // 20.32 cm.
        const double perUnit = cbMeasure_->currentIndex() == kUnitCm ? resolution_ / kCmPerInch : resolution_;
        show(rsActualWidth_, newWidth_ / perUnit);
        show(rsActualHeight_, newHeight_ / perUnit);
    }
    show(rsActualRes_, cbActualRes_->currentIndex() == kUnitCm ? resolution_ / kCmPerInch : resolution_);
    show(rsAspectRatio_, aspectRatio_);
    // Handlers respond to user edits again from here on.
    updating_ = false;
}
