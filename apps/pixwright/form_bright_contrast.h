#pragma once
// The brightness/contrast dialog ("Brightnees / Contrast"): brightness
// -255..255 and contrast -100..100 percent, previewed beside the image.
#include "apps/pixwright/form_tone_preview.h"

class QSpinBox;

class TFormBrightContrast : public TTonePreviewDialog {
    Q_OBJECT
public:
    explicit TFormBrightContrast(QWidget* parent = nullptr);

    int Brightness() const;
    int Contrast() const;
    // Put the value into its edit, which asks for a new preview.
    void SetBrightness(int value);
    void SetContrast(int value);

    // The contrast the engine is given: the percentage times 2.55, rounded.
    static int ContrastLevel(int percent);

protected:
    TzalImage* RunTone() override;

private:
    QSpinBox* seBrightness_;
    QSpinBox* seContrast_;
};
