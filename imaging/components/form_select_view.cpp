/*
 * Builds the navigator from a bevelled panel, an inner panel, a shared-image control that scales
 * to fit, and a region on top that cannot be resized. The region's scale converts between image
 * pixels and screen pixels, so SetImage must run before SetViewRect or GetViewRect. Showing the
 * window queues StartMoving, which centres the cursor on the frame, grabs the mouse and starts a
 * caption-style track. The dialog is accepted on a button release seen by the region or any
 * watched widget, or when the region moves with the left button already up.
 */
#include "imaging/components/form_select_view.h"

#include "imaging/components/controls/bevel_panel.h"
#include "imaging/components/region.h"
#include "imaging/components/shared_image_ctrl.h"
#include "imaging/model/image.h"
#include "platform/rounding.h"

#include <QCursor>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QScreen>

#include <algorithm>

using namespace platform;

TFormSelectView::TFormSelectView(QWidget* owner)
    : QDialog(owner, Qt::Dialog | Qt::FramelessWindowHint),
      panel1_(new components::TBevelPanel(this)),
      panel2_(new QWidget(panel1_)),
      imageCtrl_(new TzalSharedImageCtrl(panel2_)),
      region_(new TzalRegion(panel2_)) {
    setObjectName("FormSelectView");
    setModal(true);
    panel1_->setObjectName("Panel1");
    panel1_->SetBevelInner(components::bvLowered);
    panel1_->SetBorderWidth(2);
    panel2_->setObjectName("Panel2");
    imageCtrl_->setObjectName("zalImageCtrl");
    imageCtrl_->SetScaleToFit(true);
    region_->setObjectName("zalRegion");
    region_->SetRegionCursor(Qt::PointingHandCursor);
    region_->SetAllowResize(false);
    // Grey AND NOT the picture: the frame shows dark on light parts and
    // light on dark ones.
    region_->LinePen().SetColor(RGB(128, 128, 128));
    region_->LinePen().SetStyle(components::psSolid);
    region_->LinePen().SetMode(components::pmMaskPenNot);
    region_->OnMoved = [this](TzalRegion*) { RegionMoved(); };
    region_->OnMouseUp = [this](TzalRegion*, Qt::MouseButton, Qt::KeyboardModifiers, int, int) { done(Accepted); };
    // The filter makes a release over the window, either panel or the image accept the dialog. A
    // release over the region is handled by its OnMouseUp.
    for (QWidget* w : {static_cast<QWidget*>(this), static_cast<QWidget*>(panel1_), panel2_,
                       static_cast<QWidget*>(imageCtrl_)})
        w->installEventFilter(this);

    // Without a screen the size falls back to 96 x 96, which gives 32 x 32 after the division. A
    // 1920 x 1080 screen gives 640 x 360.
    const QScreen* screen = owner ? owner->screen() : QGuiApplication::primaryScreen();
    const QSize desk = screen ? screen->geometry().size() : QSize(96, 96);
    SetClientSize(std::max(desk.width() / 3, 32), std::max(desk.height() / 3, 32));
}

TFormSelectView::~TFormSelectView() = default;

void TFormSelectView::SetClientSize(int width, int height) {
    // Laid out at once: the sizes are read before the window is shown.
    resize(width, height);
    panel1_->setGeometry(0, 0, width, height);
    // The inner panel fills the bevel's contents rectangle and the image control fills the inner
    // panel. The window is therefore the image control's size plus the bevel frame.
    panel2_->setGeometry(panel1_->ContentsRect());
    imageCtrl_->setGeometry(panel2_->rect());
}

void TFormSelectView::SetImage(TzalImage& image) {
    imageCtrl_->Share(image);
    // With ScaleToFit on, Scale computes the fitted scale for the control's current size.
    const double fitted = imageCtrl_->Scale();
    const int shownWidth = int(Round(image.Width() * fitted));
    const int shownHeight = int(Round(image.Height() * fitted));
    // Example: image 1000 x 500, control 636 x 356. The fitted scale is min(0.636, 0.712) = 0.636,
    // so the shown picture is 636 x 318. The window shrinks by 38 in height and keeps its frame
    // difference.
    SetClientSize(width() + shownWidth - imageCtrl_->width(), height() + shownHeight - imageCtrl_->height());
    // Scale is read again after the resize, because the control's size has changed. Here it is 636
    // / 1000 = 318 / 500 = 0.636.
    region_->SetScale(imageCtrl_->Scale());
    region_->SetMaxWidth(int(Round(image.Width() * region_->Scale())));
    region_->SetMaxHeight(int(Round(image.Height() * region_->Scale())));
}

void TFormSelectView::SetViewRect(const TRect& rect) {
    const double s = region_->Scale();
    // Each edge is scaled and rounded on its own. Example at scale 0.4: left 10 and right 110
    // become 4 and 44, a width of 40.
    const int left = int(Round(rect.Left * s)), top = int(Round(rect.Top * s));
    const int right = int(Round(rect.Right * s)), bottom = int(Round(rect.Bottom * s));
    region_->SetBounds(left, top, right - left, bottom - top);
}

TRect TFormSelectView::GetViewRect() const {
    const double s = region_->Scale();
    // This is the inverse of SetViewRect. Region left 4 at scale 0.4 gives image column 10.
    return TRect{int32_t(Round(region_->Left() / s)), int32_t(Round(region_->Top() / s)),
                 int32_t(Round(region_->Right() / s)), int32_t(Round(region_->Bottom() / s))};
}

void TFormSelectView::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Once the window is up, the frame follows the button the user still holds.
    QMetaObject::invokeMethod(this, [this] { StartMoving(); }, Qt::QueuedConnection);
}

void TFormSelectView::StartMoving() {
    // Skipped when the window closed before the queued call ran, or when the region is already
    // tracking.
    if (!isVisible() || region_->Tracking()) return;
    QCursor::setPos(region_->mapToGlobal(QPoint(region_->width() / 2, region_->height() / 2)));
    region_->setFocus();
    // The grab sends moves and the release to the region even outside it.
    region_->grabMouse();
    // Where the cursor really is: a platform may refuse to move it.
    region_->BeginTrack(TzalRegion::HTCAPTION, QCursor::pos());
}

void TFormSelectView::RegionMoved() {
    // A move made with the button already up ends the navigation.
    if (!(QGuiApplication::mouseButtons() & Qt::LeftButton)) done(Accepted);
}

void TFormSelectView::done(int result) {
    // The grab is released before closing so that it does not outlast the window.
    if (QWidget::mouseGrabber() == region_) region_->releaseMouse();
    QDialog::done(result);
}

bool TFormSelectView::eventFilter(QObject* watched, QEvent* event) {
    // Any release over a watched widget accepts. The event is still passed on.
    if (event->type() == QEvent::MouseButtonRelease) done(Accepted);
    return QDialog::eventFilter(watched, event);
}
