#pragma once
// The filter browser ("Filter Browser"): every filter kind in a list, each
// previewed on a reduced copy of the image as it is chosen, with the window
// size and hysteresis for the kinds that take them.
#include <QDialog>
#include <cstdint>
#include <memory>

class QListWidget;
class QPushButton;
class QSpinBox;
class TzalImage;
class TzalImageCtrl;
class TzalImageFilter;

class TFormFilterBrowser : public QDialog {
    Q_OBJECT
public:
    // The preview's side; the reduced copy fits inside its border.
    static constexpr int kPreviewSide = 185;

    explicit TFormFilterBrowser(QWidget* parent = nullptr);
    ~TFormFilterBrowser() override;

    // Shows image reduced to fit the preview (never enlarged).
    void SetImage(TzalImage* image);
    // The kind of the selected entry; 0 without a selection.
    uint8_t GetFilter() const;
    int GetFilterSize() const;
    int GetHysteresis() const;

    // Sets the edits by the selected kind and filters the preview.
    void lbFilterClick();

    TzalImageCtrl* Preview() const { return zalImageCtrl_; }

private:
    QListWidget* lbFilter_;
    TzalImageCtrl* zalImageCtrl_;
    QSpinBox* seFilterSize_;
    QSpinBox* seHysteresis_;
    QPushButton* btnOK_ = nullptr;
    // The unfiltered reduced copy the preview is filtered from.
    std::unique_ptr<TzalImage> previewCopy_;
    std::unique_ptr<TzalImageFilter> filter_;
};
