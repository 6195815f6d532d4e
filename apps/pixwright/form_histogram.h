#pragma once
// The histogram adjustment dialog ("Histogram"): shows one channel's
// histogram of the image with the transfer curve over it, and maps an input
// range linearly onto an output range per channel ("Intensity" maps all
// three colours at once). The image itself changes while the user edits,
// always rewritten from the copy taken when the dialog opened, so mappings
// never pile up; Cancel, Esc and the close box give that copy back.
#include "imaging/processing/image_color.h"

#include <QDialog>

#include <array>
#include <memory>

class QComboBox;
class QSpinBox;
class TzalImageCtrl;
class TzalRealSpin;
class TzalShape;

class TFormHistogram : public QDialog {
    Q_OBJECT
public:
    enum TChannel : int { chIntensity, chRed, chGreen, chBlue };
    // One channel's ranges and the mapping they give.
    struct TLimits {
        int inputMin = 0, outputMax = 255, inputMax = 255, outputMin = 0;
        double gain = 1.0, offset = 0.0;
    };

    explicit TFormHistogram(QWidget* parent = nullptr);
    ~TFormHistogram() override;

    // The image the dialog works on (the caller's, changed in place).
    void SetImage(TzalImage* image);

    const TLimits& Limits(TChannel channel) const { return limits_[channel]; }
    TChannel Channel() const;
    TzalImageCtrl* HistogramView() const { return histogramView_; }
    TzalShape* Shape() const { return zalShape_; }

    // The picture of the selected channel's histogram.
    void DrawHistogram();
    // The transfer curve of the selected channel.
    void UpdateShape();
    // Input range: the occupied bins of the selected channel; output 0..255.
    void AutoClick();
    // Every channel back to the identity.
    void ResetClick();

    void reject() override;

private:
    QSpinBox* LimitEdit(const char* name, int value);
    void ChannelChange();
    // The rules that keep each range at least one wide, then the mapping.
    void LimitEdited(QSpinBox* sender);
    void ShowLimits(const TLimits& limits);
    void StoreLimits();
    void ApplyMapping();
    const uint32_t* ChannelHistogram() const;

    TzalImageCtrl* histogramView_;
    TzalShape* zalShape_;
    QComboBox* cbChannel_;
    QSpinBox *seInputMin_, *seInputMax_, *seOutputMin_, *seOutputMax_;
    TzalRealSpin* rsGamma_;
    TzalImageColor engine_;
    TzalImage* image_ = nullptr;
    std::unique_ptr<TzalImage> copy_;
    // The engine could count the copy (1-bit and 16-bit images it cannot).
    bool counted_ = false;
    std::array<TLimits, 4> limits_{};
};
