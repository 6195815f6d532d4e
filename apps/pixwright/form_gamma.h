#pragma once
// The gamma dialog ("Gamma"): a gamma of 0.001 to 10, previewed beside the
// image.
#include "apps/pixwright/form_tone_preview.h"

class TzalRealSpin;

class TFormGamma : public TTonePreviewDialog {
    Q_OBJECT
public:
    explicit TFormGamma(QWidget* parent = nullptr);

    // The edit's value, kept inside its range.
    double Gamma() const;
    // Puts the value into the edit, which asks for a new preview.
    void SetGamma(double value);

protected:
    TzalImage* RunTone() override;

private:
    TzalRealSpin* rsGamma_;
};
