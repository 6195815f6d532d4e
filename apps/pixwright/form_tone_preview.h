#pragma once
// The frame the brightness/contrast and gamma dialogs share: a preview
// dialog whose values sit in a group box at the lower left and whose
// preview's intensity histogram is drawn at the lower right.
#include "apps/pixwright/form_preview_dialog.h"

class QGroupBox;
class TzalImageCtrl;

class TTonePreviewDialog : public TPreviewDialog {
    Q_OBJECT
public:
    // The image is shown on the left and is what the preview is made from.
    void SetSourceImage(TzalImage* image);

    TzalImageCtrl* HistogramView() const { return histogramView_; }
    // Draws the preview's intensity histogram into the histogram view.
    void DrawHistogram();

protected:
    explicit TTonePreviewDialog(QWidget* parent);
    QGroupBox* ValueGroup() const { return valueGroup_; }

    // Rewrites the preview from the source; nullptr when the engine refuses
    // the source's format.
    virtual TzalImage* RunTone() = 0;

    std::unique_ptr<TzalImage> MakePreview(TzalImage& source) override;
    void Compute() override;
    void Computed() override { DrawHistogram(); }

private:
    TzalImageCtrl* histogramView_;
    QGroupBox* valueGroup_;
};
