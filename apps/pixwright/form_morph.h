#pragma once
// The morphology dialog ("Morphing"): an operation of the morphology
// engine with its iterations, coefficients, object colour and whether
// objects are kept apart, computed on the whole image and shown beside it.
// OK leaves the result for the command to take; Cancel frees it.
#include <QDialog>
#include <cstdint>
#include <memory>

class QCheckBox;
class QComboBox;
class QRadioButton;
class QSpinBox;
class TzalImage;
class TzalImageDualView;
class TzalImageMorph;

class TFormMorph : public QDialog {
    Q_OBJECT
public:
    explicit TFormMorph(QWidget* parent = nullptr);
    ~TFormMorph() override;

    void SetSourceImage(TzalImage* image);
    // The result shown on the right (nullptr before the first preview).
    TzalImage* GetResultImage() const { return result_.get(); }
    // Hands the result over and forgets it.
    std::unique_ptr<TzalImage> TakeResultImage();
    // The counter readings around the last computation.
    int64_t StartCount() const { return startCount_; }
    int64_t StopCount() const { return stopCount_; }
    TzalImageMorph& Morph() { return *morph_; }
    TzalImageDualView* DualView() const { return dualView_; }

    void UpdatePreview();
    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    QWidget* BuildOperation();
    QWidget* BuildFeatures();
    void MethodChange();

    QComboBox* cbMethod_;
    QSpinBox *seIterations_, *seCoefEven_, *seCoefOdd_;
    QRadioButton *rbBlack_, *rbWhite_;
    QCheckBox* cbKeepSep_;
    TzalImageDualView* dualView_;
    std::unique_ptr<TzalImageMorph> morph_;
    std::unique_ptr<TzalImage> result_;
    int64_t startCount_ = 0, stopCount_ = 0;
};
