#pragma once
// TzalImageDualView: two images side by side at one zoom and one scroll
// position, a source on the left and the result of an operation on it on
// the right, so that a dialog can preview the operation on the part of the
// image the user looks at. Three flat buttons between the views zoom in,
// open the navigator and zoom out (Alt++ and Alt+- zoom from the keyboard);
// dragging in either view pans both. The navigator shows the whole source
// with the visible part framed: drag the frame and let go to jump there.
//
// The control never copies or owns the caller's images: each view shows the
// caller's DIB section itself. The caller keeps both images alive while they
// are shown, sets an image again after giving it a new section (a new size
// or bit count), and calls UpdateResultView after recomputing the result in
// place. A section freed while shown leaves its view empty; the control
// never reads through the image pointers after the set call.
//
// Preview dialogs: make the result with the source's size and format
// (TzalImage::CopyFormat), SetSourceImage, SetResultImage, then recompute
// the result and call UpdateResultView whenever a parameter changes.
// OnImageMoved tells when the visible part changed; PaintSourceTo draws the
// visible part of the source into an image of the views' size.
#include "platform/gdi_types.h"

#include <QPixmap>
#include <QWidget>

#include <functional>

class QToolButton;
class TzalImage;
class TzalImageCtrl;
class TzalSharedImageCtrl;

class TzalImageDualView : public QWidget {
    Q_OBJECT
public:
    using TNotifyEvent = std::function<void(TzalImageDualView* sender)>;

    // 361 x 170; 153 x 153 views at (8, 8) and (200, 8); zoom 1 / 1.
    explicit TzalImageDualView(QWidget* parent = nullptr);
    ~TzalImageDualView() override;

    // After a new source or result image, each zoom step, the end of a
    // drag and a jump through the navigator.
    TNotifyEvent OnImageMoved;

    // The images as the caller gave them (the control does not own them).
    TzalImage* SourceImage() const { return sourceImage_; }
    // nullptr changes nothing but the zoom buttons' state.
    void SetSourceImage(TzalImage* image);
    TzalImage* ResultImage() const { return resultImage_; }
    // nullptr is ignored.
    void SetResultImage(TzalImage* image);
    // Shows the result's recomputed pixels and colour table.
    void UpdateResultView();
    // Draws the source as the left view shows it (its origin and scale) into
    // image's pixels.
    void PaintSourceTo(TzalImage* image);

    // The result view follows the source view's scale and origin (default).
    bool MoveScaleResult() const { return moveScaleResult_; }
    void SetMoveScaleResult(bool value) { moveScaleResult_ = value; }
    platform::TColor Color() const { return color_; }
    void SetColor(platform::TColor value);

    // The zoom is ZoomNum / ZoomDen: ..., 1/3, 1/2, 1, 2, 3, ...
    int ZoomNum() const { return zoomNum_; }
    int ZoomDen() const { return zoomDen_; }
    // The wanted draw origin of the source in its view.
    int OffsetX() const { return offsetX_; }
    int OffsetY() const { return offsetY_; }
    bool Dragging() const { return dragging_; }
    // One zoom step, keeping the middle of the view in place.
    void ZoomIn();
    void ZoomOut();
    // Opens the navigator over the navigator button and jumps to where the
    // user leaves the frame (a press on the button posts this).
    void ShowNavigator();
    // The part of the source the left view shows, in image pixels (right
    // and bottom exclusive).
    platform::TRect VisibleSourceRect();

    TzalImageCtrl* SourceView() const;
    TzalImageCtrl* ResultView() const;
    QToolButton* ZoomInButton() const { return zoomInButton_; }
    QToolButton* SelectButton() const { return selectButton_; }
    QToolButton* ZoomOutButton() const { return zoomOutButton_; }
    QPixmap GlyphZoomIn() const { return glyphZoomIn_; }
    QPixmap GlyphSelectView() const { return glyphSelectView_; }
    QPixmap GlyphZoomOut() const { return glyphZoomOut_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void ImageMouseDown(int x, int y);
    void ImageMouseMove(int x, int y);
    void ImageMouseUp();
    void Zoom(int num, int den);
    // Keeps the source inside its view; true when its origin changed.
    bool ClampOffset();
    // The result view takes the source view's scale and origin.
    void FollowSource();
    void UpdateZoomButtons();
    void ImageMoved();
    QToolButton* MakeButton(const char* name, int top, const QPixmap& glyph, const QString& caption);
    void SelectPressed();

    TzalSharedImageCtrl* sourceView_;
    TzalSharedImageCtrl* resultView_;
    QPixmap glyphZoomIn_, glyphSelectView_, glyphZoomOut_;
    QToolButton* zoomInButton_;
    QToolButton* selectButton_;
    QToolButton* zoomOutButton_;
    TzalImage* sourceImage_ = nullptr;
    TzalImage* resultImage_ = nullptr;
    platform::TColor color_ = platform::clBtnFace;
    bool moveScaleResult_ = true;
    int zoomNum_ = 1;
    int zoomDen_ = 1;
    int offsetX_ = 0;
    int offsetY_ = 0;
    bool dragging_ = false;
    int dragStartX_ = 0, dragStartY_ = 0;
    platform::TPoint dragStartOrigin_;
};
