#pragma once
// TFormChild: the MDI child window that shows one image. Its display control
// fills it and owns the image; every change of the image refits the window
// to a whole reduction of the main window's client area.
#include "imaging/components/image_ctrl.h"

#include <QMdiSubWindow>
#include <functional>

class TFormChild : public QMdiSubWindow {
    Q_OBJECT
public:
    using TNotifyEvent = std::function<void(TFormChild* sender)>;
    using TCloseQueryEvent = std::function<void(TFormChild* sender, bool& canClose)>;
    using TMouseMoveEvent =
        std::function<void(TFormChild* sender, Qt::KeyboardModifiers shift, int x, int y)>;

    explicit TFormChild(QWidget* owner = nullptr);

    TNotifyEvent OnChildActivate;
    TCloseQueryEvent OnChildClose;
    TMouseMoveEvent OnImageMouseMove;
    // The main window's client size; without it the window keeps its scale
    // and size when the image changes.
    std::function<QSize()> MainClientSize;

    TzalImageCtrl* ImageCtrl() const { return imageCtrl_; }
    TzalImage* Image() { return imageCtrl_->Image(); }
    // The display control takes the image and its ownership.
    void SetImage(TzalImage* image);
    double Scale() { return imageCtrl_->Scale(); }
    void SetScale(double value);
    void SetFitToWindow(bool fit);

    // The size of the area inside the frame (the display control's size).
    QSize ClientSize() const { return clientSize_; }
    void SetClientSize(QSize size);

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void ImageCtrlChange();
    void FormActivate();
    bool NormalState() const;
    QSize FrameExtra() const;

    TzalImageCtrl* imageCtrl_;
    QSize clientSize_{50, 50};
};
