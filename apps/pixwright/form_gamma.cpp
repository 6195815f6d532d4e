/*
 * Builds a one-field tone dialog on the preview base: a two-decimal gamma spin whose changes ask
 * the base for a new preview. The base then calls RunTone, which has the engine apply the value
 * returned by Gamma.
 */
#include "apps/pixwright/form_gamma.h"

#include "apps/pixwright/dialog_fields.h"
#include "imaging/components/controls/real_edit.h"

#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>

TFormGamma::TFormGamma(QWidget* parent) : TTonePreviewDialog(parent) {
    setObjectName(QStringLiteral("FormGamma"));
    setWindowTitle(QStringLiteral("Gamma"));
    QGroupBox* group = ValueGroup();
    rsGamma_ = MakeRealSpin(group, "rsGamma", 2, 0.01L, 10.0L, 0.45L);
    rsGamma_->SetMinValue(0.001L);
    // Wide enough for "10.00"; the field need not run across the box.
    rsGamma_->setFixedWidth(64);
    auto* form = new QFormLayout(group);
    auto* label = new QLabel(QStringLiteral("&Gamma:"), group);
    label->setBuddy(rsGamma_);
    form->addRow(label, rsGamma_);
    rsGamma_->OnChange = [this](TzalRealEdit* edit) {
        // An empty field holds no number yet, so no preview is asked for while the user clears the
        // field to type a new value.
        if (!edit->text().isEmpty()) RequestPreview();
    };
}

double TFormGamma::Gamma() const { return double(rsGamma_->CheckValue(rsGamma_->Value())); }

void TFormGamma::SetGamma(double value) { rsGamma_->SetValue(value); }

TzalImage* TFormGamma::RunTone() { return Engine().Gamma(Gamma()); }
