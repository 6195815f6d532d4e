#pragma once
// TFormSelectView: the dual view's navigator. A borderless window that shows
// a whole image scaled to fit, shrunk to the picture, with the part that the
// view shows framed by a movable region (grey pen, mask-pen-not). Shown, it
// starts moving the frame at once under the held mouse button; the window
// closes when the button is let go. Rectangles are in image pixels.
#include "platform/gdi_types.h"

#include <QDialog>

class TzalImage;
class TzalRegion;
class TzalSharedImageCtrl;

namespace components {
class TBevelPanel;
}

class TFormSelectView : public QDialog {
    Q_OBJECT
public:
    // A third of the screen in each direction (at least 32 pixels).
    explicit TFormSelectView(QWidget* owner = nullptr);
    ~TFormSelectView() override;

    // Shows image's section (shared, never copied) scaled to fit, shrinks
    // the window to the scaled picture and lets the frame move over it.
    void SetImage(TzalImage& image);
    // Right and bottom are exclusive.
    void SetViewRect(const platform::TRect& rect);
    platform::TRect GetViewRect() const;

    TzalRegion* Region() const { return region_; }
    TzalSharedImageCtrl* ImageCtrl() const { return imageCtrl_; }

    void done(int result) override;

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void SetClientSize(int width, int height);
    void StartMoving();
    void RegionMoved();

    components::TBevelPanel* panel1_;
    QWidget* panel2_;
    TzalSharedImageCtrl* imageCtrl_;
    TzalRegion* region_;
};
