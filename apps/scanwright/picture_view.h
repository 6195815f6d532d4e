#pragma once
// Scanwright's picture control: shows one image, stretched to the control's
// size or at its own size. The image is drawn from its own rows: a scanned
// page is large, and the control keeps no copy of it. The form places and sizes it (TFormTWAIN::LayoutImage).
#include <QImage>
#include <QWidget>
#include <memory>

class TzalImage;

class TPictureView : public QWidget {
    Q_OBJECT
public:
    explicit TPictureView(QWidget* parent = nullptr);
    ~TPictureView() override;

    // The image shown (never null; empty until a picture arrives).
    TzalImage& Picture() { return *picture_; }
    const TzalImage& Picture() const { return *picture_; }
    // Shows image instead of the current picture, which is freed.
    void SetPicture(std::unique_ptr<TzalImage> image);
    // Call after the picture's pixels changed in place.
    void PictureChanged();

    bool Stretch() const { return stretch_; }
    void SetStretch(bool value);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::unique_ptr<TzalImage> picture_;
    // While stretched, the picture at the control's size, made when first
    // painted at that size: reduced_ when the control is smaller both ways,
    // else enlarged_.
    std::unique_ptr<TzalImage> reduced_;
    QImage enlarged_;
    bool stretch_ = true;
};
