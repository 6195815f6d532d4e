/*
 * Runs the brightness and contrast dialog on top of the tone preview base: two spin boxes whose
 * changes ask the base for a new preview. RunTone hands the current values to the base's engine.
 * Contrast is turned from percent into the engine's level first.
 */
#include "apps/pixwright/form_bright_contrast.h"

#include "apps/pixwright/dialog_fields.h"
#include "platform/rounding.h"

#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QSpinBox>

TFormBrightContrast::TFormBrightContrast(QWidget* parent) : TTonePreviewDialog(parent) {
    setObjectName(QStringLiteral("FormBrightContrast"));
    setWindowTitle(QStringLiteral("Brightnees / Contrast"));
    QGroupBox* group = ValueGroup();
    seBrightness_ = MakeSpin(group, "seBrightness", -255, 255, 0);
    seContrast_ = MakeSpin(group, "seContrast", -100, 100, 0);
    auto* form = new QFormLayout(group);
    auto* brightnessLabel = new QLabel(QStringLiteral("&Brightness:"), group);
    brightnessLabel->setBuddy(seBrightness_);
    form->addRow(brightnessLabel, seBrightness_);
    auto* contrastLabel = new QLabel(QStringLiteral("Contrast:"), group);
    contrastLabel->setBuddy(seContrast_);
    form->addRow(contrastLabel, seContrast_);
    // A cleared edit has no value and emits nothing: only a number recomputes.
    connect(seBrightness_, &QSpinBox::valueChanged, this, &TFormBrightContrast::RequestPreview);
    // valueChanged fires only when the value really changes, so setting an equal value asks for no
    // preview.
    connect(seContrast_, &QSpinBox::valueChanged, this, &TFormBrightContrast::RequestPreview);
}

int TFormBrightContrast::Brightness() const { return seBrightness_->value(); }
int TFormBrightContrast::Contrast() const { return seContrast_->value(); }
void TFormBrightContrast::SetBrightness(int value) { seBrightness_->setValue(value); }
void TFormBrightContrast::SetContrast(int value) { seContrast_->setValue(value); }

// Maps -100..100 percent onto -255..255, matching the brightness range: 100 gives 255, and 33
// gives 84.15, rounded to 84.
int TFormBrightContrast::ContrastLevel(int percent) { return int(platform::Round(percent * 2.55)); }

TzalImage* TFormBrightContrast::RunTone() {
    return Engine().BrightnessContrast(Brightness(), ContrastLevel(Contrast()));
}
