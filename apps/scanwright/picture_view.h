#pragma once
// Scanwright's picture control: shows one image, stretched to the control's
// size or at its own size. The form places and sizes it (TFormTWAIN::LayoutImage).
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

    // What is drawn: a top-down copy of the picture (null when empty).
    const QImage& Shown() const { return shown_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::unique_ptr<TzalImage> picture_;
    QImage shown_;
    // shown_ at the control's size while stretched.
    QImage scaled_;
    bool stretch_ = true;
};
