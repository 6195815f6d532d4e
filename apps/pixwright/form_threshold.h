#pragma once
// The threshold dialog ("Threshold"): the image on the left, its two-level
// 8-bit grey preview on the right, by one of six methods; the tiled methods
// ("Background Symmetry" and after) also take a grid of columns and rows.
// Colour images are thresholded on their luminance.
#include "apps/pixwright/form_preview_dialog.h"

#include <memory>

class QComboBox;
class QSpinBox;

class TFormThreshold : public TPreviewDialog {
    Q_OBJECT
public:
    explicit TFormThreshold(QWidget* parent = nullptr);
    ~TFormThreshold() override;

    // The left view shows image; the preview is made from it, or from its
    // luminance when it is not 8-bit grey.
    void SetSourceImage(TzalImage* image);

    // Selects the method without its change handling (limits and enabling).
    void SetMethod(int index);
    int GetMethod() const;
    int Level() const;
    void SetLevel(int value);
    int GetCols() const;
    int GetRows() const;

    // The luminance image made for a source that is not 8-bit grey.
    TzalImage* Luminance() const { return luminance_.get(); }

protected:
    std::unique_ptr<TzalImage> MakePreview(TzalImage& source) override;
    void Compute() override;

private:
    void MethodChange();

    QComboBox* cbMethod_;
    QSpinBox* seLevel_;
    QSpinBox* seCols_;
    QSpinBox* seRows_;
    std::unique_ptr<TzalImage> luminance_;
};
