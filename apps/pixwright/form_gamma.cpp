#include "apps/pixwright/form_gamma.h"

#include "imaging/components/real_edit.h"

#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>

TFormGamma::TFormGamma(QWidget* parent) : TTonePreviewDialog(parent) {
    setObjectName(QStringLiteral("FormGamma"));
    setWindowTitle(QStringLiteral("Gamma"));
    QGroupBox* group = ValueGroup();
    rsGamma_ = new TzalRealSpin(group);
    rsGamma_->setObjectName(QStringLiteral("rsGamma"));
    // Wide enough for "10.00"; a stretched edit leaves its arrows mid-field.
    rsGamma_->setFixedWidth(64);
    rsGamma_->SetMinValue(0.001L);
    rsGamma_->SetMaxValue(10.0L);
    rsGamma_->SetDecimals(2);
    rsGamma_->SetIncrement(0.01L);
    rsGamma_->SetValue(0.45L);
    auto* form = new QFormLayout(group);
    auto* label = new QLabel(QStringLiteral("&Gamma:"), group);
    label->setBuddy(rsGamma_);
    form->addRow(label, rsGamma_);
    rsGamma_->OnChange = [this](TzalRealEdit* edit) {
        if (!edit->text().isEmpty()) RequestPreview();
    };
}

double TFormGamma::Gamma() const { return double(rsGamma_->CheckValue(rsGamma_->Value())); }

void TFormGamma::SetGamma(double value) { rsGamma_->SetValue(value); }

TzalImage* TFormGamma::RunTone() { return Engine().Gamma(Gamma()); }
