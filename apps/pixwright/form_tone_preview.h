#pragma once
// The frame the brightness/contrast and gamma dialogs share: a preview
// dialog whose values sit in a group box at the lower left and whose
// preview's intensity histogram is drawn at the lower right.
#include "apps/pixwright/form_preview_dialog.h"

#include <array>
#include <cstdint>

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
    // The preview's intensity counts the view shows (nullptr when the
    // preview could not be counted).
    const uint32_t* PreviewIntensity() const { return previewCounted_ ? previewIntensity_.data() : nullptr; }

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
    using TCounts = std::array<uint32_t, 256>;
    // The preview is the source through one table per value, so its counts
    // follow from the source's, counted once, without a pass over the
    // preview's pixels; the image is counted only when the table is unknown.
    void CountPreview();
    bool CountSource();
    bool ToneTable(uint8_t table[256]);
    void CountPreviewPixels();

    TzalImageCtrl* histogramView_;
    QGroupBox* valueGroup_;
    bool sourceCounted_ = false;
    std::array<TCounts, 3> sourceCounts_{};  // red, green, blue
    int sourceLow_ = 0, sourceHigh_ = 0;     // the values the source holds lie between
    bool previewCounted_ = false;
    TCounts previewIntensity_{};
};
