#pragma once
// TzalImageCtrl: shows one image that it owns, at a scale or scaled to fit,
// optionally centred and framed by a sunken border. A Color of clNone paints
// no background, so the parent shows through around the image. Changes of
// the image repaint only the area inside the border, without erasing.
#include "imaging/model/image.h"
#include "imaging/model/image_types.h"
#include "platform/gdi_types.h"

#include <QWidget>

#include <functional>
#include <memory>

class QPainter;

class TzalImageCtrl : public QWidget {
    Q_OBJECT
public:
    using TNotifyEvent = std::function<void(TzalImageCtrl* sender)>;
    using TMouseEvent = std::function<void(TzalImageCtrl* sender, Qt::MouseButton button,
                                           Qt::KeyboardModifiers shift, int x, int y)>;
    using TMouseMoveEvent =
        std::function<void(TzalImageCtrl* sender, Qt::KeyboardModifiers shift, int x, int y)>;

    // 64 x 64, no background, scale 1, no image, no border.
    explicit TzalImageCtrl(QWidget* owner = nullptr);
    ~TzalImageCtrl() override;

    TNotifyEvent OnChange;
    // Mouse positions are control coordinates; OnMouseMove reports them
    // relative to the image's origin while the image is centred.
    TMouseMoveEvent OnMouseMove;
    TMouseEvent OnMouseDown;
    TMouseEvent OnMouseUp;
    TNotifyEvent OnClick;
    TNotifyEvent OnDblClick;

    // The owned image, made empty on first read. Every read points the
    // image's OnChange at this control.
    virtual TzalImage* Image();
    // Frees the current image and takes ownership of the given one
    // (nullptr leaves the control without an image and repaints nothing).
    // Given the image it already owns, the control keeps it.
    virtual void SetImage(TzalImage* image);
    // The same hand-over, shown in the type.
    void SetImage(std::unique_ptr<TzalImage> image) { SetImage(image.release()); }
    bool HasImage() const { return image_ != nullptr; }

    // With an image and ScaleToFit, the fitted scale (stored); without an
    // image the scale falls back to 1.
    virtual double Scale();
    // Switches ScaleToFit off.
    virtual void SetScale(double value);
    bool ScaleToFit() const { return scaleToFit_; }
    void SetScaleToFit(bool value);
    bool Center() const { return center_; }
    void SetCenter(bool value);
    TzalBorderStyle BorderStyle() const { return borderStyle_; }
    void SetBorderStyle(TzalBorderStyle value);
    platform::TColor Color() const { return color_; }
    void SetColor(platform::TColor value);
    // The image's flag (false without an image).
    bool Transparent() const;
    void SetTransparent(bool value);

    // The painter of the paint in progress; nullptr outside Paint.
    QPainter* PaintDC() const { return paintDC_; }
    // Repaints the image's area (inside the border) without erasing.
    void InvalidateImage();

Q_SIGNALS:
    // Fires with OnChange, each time the shown image changes. The control
    // takes the image's own OnChange back at every read of Image, so
    // histograms, previews and status lines watch this, never the image.
    void changed();

protected:
    virtual void ImageChanged(TzalImage* sender);
    virtual void Paint();
    virtual void FreeImage();
    virtual void MouseMove(Qt::KeyboardModifiers shift, int x, int y);

    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

    // Width over image width or height over image height, whichever is
    // smaller, inside the border; never negative.
    double FittedScale() const;
    void WatchImage();

    std::unique_ptr<TzalImage> image_;
    double scale_ = 1.0;
    bool scaleToFit_ = false;
    bool center_ = false;
    TzalBorderStyle borderStyle_ = BS_NONE;
    platform::TColor color_ = platform::clNone;

private:
    void PaintBorder(QPainter& painter);

    QPainter* paintDC_ = nullptr;
    bool pressed_ = false;
};
