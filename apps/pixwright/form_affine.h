#pragma once
// The affine dialog ("Affine transformation"): scale, rotation, shear and
// translation with a live preview of the visible part of the image beside
// it. OK is offered once a parameter leaves the identity.
#include <QDialog>
#include <memory>

class QComboBox;
class QPushButton;
class QSpinBox;
class TzalImage;
class TzalImageDualView;
class TzalImageTransform;
class TzalRealSpin;

class TFormAffine : public QDialog {
    Q_OBJECT
public:
    // The side of the preview images (the dual view's views).
    static constexpr int kThumbSide = 153;

    explicit TFormAffine(QWidget* parent = nullptr);
    ~TFormAffine() override;

    void SetImage(TzalImage* image);
    int GetMethod() const;
    // Only while the method list can be changed.
    void SetMethod(int index);
    int GetRotate() const;
    double GetXTranslate() const;
    double GetYTranslate() const;
    int GetXScale() const;
    int GetYScale() const;
    int GetXShear() const;
    int GetYShear() const;

    TzalImageDualView* DualView() const { return dualView_; }
    TzalImage* PreviewResult() const { return previewResult_.get(); }
    // Transforms the thumbnail into the preview with the dialog's values.
    void UpdatePreview();

protected:
    void showEvent(QShowEvent* event) override;

private:
    QWidget* BuildParameters();
    void ParameterChange();
    void ImageMoved();

    QSpinBox *sexScale_, *seyScale_, *seRotate_, *sexShear_, *seyShear_;
    TzalRealSpin *rsxTrans_, *rsyTrans_;
    QComboBox* cbMethod_;
    QPushButton* btnOK_ = nullptr;
    TzalImageDualView* dualView_;
    TzalImage* image_ = nullptr;
    // The visible part of the image, and its transformed preview.
    std::unique_ptr<TzalImage> thumbnail_, previewResult_;
    std::unique_ptr<TzalImageTransform> transform_;
};
