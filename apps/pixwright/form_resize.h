#pragma once
// The resize dialog ("Scale / Stretch"): the new size as pixels, as
// percentages of the old size or as a physical size at a resolution, the
// fields kept in step with each other (and with the aspect ratio while it
// is kept), and the resampling method.
#include <QDialog>
#include <cstdint>

class QCheckBox;
class QComboBox;
class QSpinBox;
class TzalImage;
class TzalRealEdit;
class TzalRealSpin;

class TFormResize : public QDialog {
    Q_OBJECT
public:
    explicit TFormResize(QWidget* parent = nullptr);

    // Takes the image's size and resolution; a palette image can only be
    // resized by nearest neighbour.
    void SetImage(TzalImage* image);
    int GetMethod() const { return method_; }
    // Only while the method list can be changed.
    void SetMethod(int index);
    int GetNewWidth() const { return newWidth_; }
    int GetNewHeight() const { return newHeight_; }
    // Pixels per metre.
    int32_t GetResolution() const;

private:
    QWidget* BuildPixelGroup();
    QWidget* BuildPercentGroup();
    QWidget* BuildActualGroup();
    QWidget* BuildResizeGroup();
    void Connect();
    void PixelWidthChange();
    void PixelHeightChange();
    void PercentWidthChange();
    void PercentHeightChange();
    void ActualWidthChange();
    void ActualHeightChange();
    void ActualResChange();
    void ActualResUnitChange();
    void AspectRatioClick();
    void AspectRatioChange();
    bool KeepRatio() const;
    // The actual-size fields give pixels only at a resolution above 0.
    bool HasResolution() const;
    // Pixels of a physical length in the chosen unit.
    int PixelsOf(long double length) const;
    void HeightFromWidth();
    void WidthFromHeight();
    // Shows every value but the one in sender, without the shown values
    // counting as the user's changes.
    void UpdateFields(QWidget* sender);

    QSpinBox *sePixelWidth_, *sePixelHeight_;
    TzalRealSpin *rsPercentWidth_, *rsPercentHeight_, *rsActualWidth_, *rsActualHeight_, *rsActualRes_;
    TzalRealSpin* rsAspectRatio_;
    QComboBox *cbMeasure_, *cbActualRes_, *cbMethod_;
    QCheckBox* cbAspectRatio_;

    TzalImage* image_ = nullptr;
    int oldWidth_ = 1, oldHeight_ = 1, newWidth_ = 1, newHeight_ = 1;
    double aspectRatio_ = 1;
    double resolution_ = 0;  // pixels per inch
    int method_ = 1;
    double percentWidth_ = 100, percentHeight_ = 100;
    bool updating_ = false;
};
