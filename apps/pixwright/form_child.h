#pragma once
// TFormChild: the MDI child window that shows one image. Its display control
// sits in a scroll area and owns the image; a picture of a new size refits
// the window to the largest whole reduction that fits the room it has in
// the main window's area, while a change that keeps the size keeps the
// window's size and zoom. A
// selection region over the image marks a rectangle (the select tool) or
// floats a pasted image until a right click pastes it in.
//
// The region is a child of the display control, so it scrolls with the
// picture and its bounds are positions in the scaled picture.
#include "imaging/components/image_ctrl.h"
#include "imaging/components/region.h"
#include "platform/gdi_types.h"

#include <QMdiSubWindow>
#include <QPoint>
#include <QRect>
#include <functional>
#include <memory>

class QScrollArea;

class TFormChild : public QMdiSubWindow {
    Q_OBJECT
public:
    using TNotifyEvent = std::function<void(TFormChild* sender)>;
    using TCloseQueryEvent = std::function<void(TFormChild* sender, bool& canClose)>;
    using TMouseMoveEvent =
        std::function<void(TFormChild* sender, Qt::KeyboardModifiers shift, int x, int y)>;
    using TRegionChangedEvent = std::function<void(TFormChild* sender, QRect rect)>;

    // The tools the mouse works with on the image.
    enum TTool : uint8_t { ToolPick = 0, ToolSelect = 1 };

    explicit TFormChild(QWidget* owner = nullptr);

    TNotifyEvent OnChildActivate;
    TCloseQueryEvent OnChildClose;
    // Positions in the scaled picture (scroll position included), also for
    // moves over the region.
    TMouseMoveEvent OnImageMouseMove;
    TRegionChangedEvent OnRegionChanged;
    // The size of the main window's area for child windows; without it the
    // window keeps its scale and size when the image changes.
    std::function<QSize()> MainClientSize;

    TzalImageCtrl* ImageCtrl() const { return imageCtrl_; }
    TzalRegion* Region() const { return region_; }
    QScrollArea* ScrollArea() const { return scrollArea_; }
    TzalImage* Image() { return imageCtrl_->Image(); }
    // The display control takes the image and its ownership. A picture a
    // window takes is work that no file holds (a command's result, a paste,
    // a scan) until MarkUnchanged says otherwise, whichever command made it.
    void SetImage(TzalImage* image);
    void SetImage(std::unique_ptr<TzalImage> image) { SetImage(image.release()); }
    // The picture is what a file holds (just read or written), or a blank
    // with nothing in it to lose, until it changes again.
    void MarkUnchanged();
    // Whether closing the window would lose work, so that it asks first.
    bool HoldsUnsavedWork() { return Image()->Modified() && !Image()->Empty(); }
    double Scale() { return imageCtrl_->Scale(); }
    void SetScale(double value);
    void SetFitToWindow(bool fit);
    // The scrollable area is the picture at the current scale.
    void UpdateScrollRanges();

    uint8_t Tool() const { return tool_; }
    void SetTool(uint8_t tool);
    bool Selecting() const { return selecting_; }
    // The region floats the image (and owns it from now on) until a right
    // click on it pastes it into this window's image.
    void PasteAsSelection(TzalImage* image);
    void PasteAsSelection(std::unique_ptr<TzalImage> image) { PasteAsSelection(image.release()); }
    // The selection in image pixels (right and bottom one past the last
    // pixel); the whole image while no region is shown.
    platform::TRect GetSelectionRect();
    // The region's right-button release: pastes a floating image and hides
    // the region; a region placed here by anyone else is removed and freed.
    void RegionMouseUp(TzalRegion* sender, Qt::MouseButton button);

    // The size of the area inside the frame (the scroll area's size).
    QSize ClientSize() const { return clientSize_; }
    void SetClientSize(QSize size);
    // How far each new or cascaded window lies below and right of the one
    // before: a title bar and a frame.
    int StaircaseStep() const;

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void ImageCtrlChange();
    void ImageCtrlMouseDown(Qt::MouseButton button, int x, int y);
    void ImageCtrlMouseMove(Qt::KeyboardModifiers shift, int x, int y);
    void ImageCtrlMouseUp(Qt::MouseButton button, int x, int y);
    void DragSelectionTo(int x, int y);
    // Scale and client size for the picture: the largest whole reduction
    // that fits the room the window has in the area.
    void FitToImage();
    QSize FreeClientSize() const;
    // Brings every region's scale and limits to the control's scale without
    // letting a region stick out of its limits on the way.
    void FollowScale(double newScale);
    void FormActivate();
    bool NormalState() const;
    QSize FrameExtra() const;
    void PlaceInMdiArea();

    QScrollArea* scrollArea_;
    TzalImageCtrl* imageCtrl_;
    TzalRegion* region_;
    QSize clientSize_{50, 50};
    // The picture size the window was last fitted to.
    QSize fittedImage_{-1, -1};
    // Until an image sizes the window, it takes the size the MDI area gives
    // a new child when it is first shown there.
    bool sizeSet_ = false;
    bool placed_ = false;
    uint8_t tool_ = ToolPick;
    bool selecting_ = false;
    QPoint anchor_;
};
