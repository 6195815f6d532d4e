/*
 * Implements the two-view preview: both views share the caller's images, and offsetX_ and offsetY_
 * hold the wanted origin of the source in its view. Zooming, dragging and the navigator each write
 * those fields and then call ClampOffset, which fits them to the zoomed picture, writes the source
 * origin and enables the navigator button. With MoveScaleResult on, the result view then copies
 * the source's origin, and its scale too after a zoom or a new source. OnImageMoved fires once
 * each such change is complete.
 */
#include "imaging/components/dual_view.h"

#include "imaging/components/dual_view_glyphs.h"
#include "imaging/components/form_select_view.h"
#include "imaging/components/shared_image_ctrl.h"
#include "imaging/model/image.h"
#include "imaging/model/image_canvas.h"
#include "imaging/model/image_draw.h"
#include "platform/gdi_paint.h"
#include "platform/rounding.h"

#include <QCoreApplication>
#include <QCursor>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QToolButton>

#include <algorithm>
#include <cstdint>

using namespace platform;

namespace {

// The zoomed picture's longer side stays far inside 32-bit coordinates.
constexpr double kMaxZoomedSide = double(1 << 30);

// One axis of ClampOffset: never a positive offset, a picture narrower than
// the view centred in it, and no gap after a wider one.
int ClampAxis(int offset, int64_t scaled, int view) {
    // Offsets are the picture's origin in view pixels, so negative values scroll it. For a
    // 153-pixel view and a 100-pixel picture the result is (153 - 100) / 2 = 26 whatever the
    // offset; for a 300-pixel picture an offset of -200 becomes 153 - 300 = -147.
    offset = std::min(offset, 0);
    if (scaled < view) return int((view - scaled) / 2);
    if (offset < view - scaled) return int(view - scaled);
    return offset;
}

void SendLeftButtonUp(QWidget* widget) {
    // A synthetic left release at the widget's centre, with no button left down after it.
    const QPointF local = QRectF(widget->rect()).center();
    QMouseEvent up(QEvent::MouseButtonRelease, local, widget->mapToGlobal(local), Qt::LeftButton, Qt::NoButton,
                   Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &up);
}

}  // namespace

TzalImageDualView::TzalImageDualView(QWidget* parent)
    : QWidget(parent),
      sourceView_(new TzalSharedImageCtrl(this)),
      resultView_(new TzalSharedImageCtrl(this)),
      glyphZoomIn_(DualViewGlyph(dgZoomIn)),
      glyphSelectView_(DualViewGlyph(dgSelectView)),
      glyphZoomOut_(DualViewGlyph(dgZoomOut)) {
    setWindowTitle(" ");
    resize(361, 170);
    struct View {
        TzalSharedImageCtrl* ctrl;
        const char* name;
        int left;
    } views[] = {{sourceView_, "SourceView", 8}, {resultView_, "ResultView", 200}};
    for (const View& v : views) {
        v.ctrl->setObjectName(v.name);
        v.ctrl->setGeometry(v.left, 8, 153, 153);
        v.ctrl->SetBorderStyle(BS_SINGLE);
        v.ctrl->Image();  // an image from the start, so the view's scale is kept
        // Both views route their mouse events into the one set of pan handlers, which always move
        // the source origin, so dragging in either view pans the source.
        v.ctrl->OnMouseDown = [this](TzalImageCtrl*, Qt::MouseButton, Qt::KeyboardModifiers, int x, int y) {
            ImageMouseDown(x, y);
        };
        v.ctrl->OnMouseMove = [this](TzalImageCtrl*, Qt::KeyboardModifiers, int x, int y) { ImageMouseMove(x, y); };
        v.ctrl->OnMouseUp = [this](TzalImageCtrl*, Qt::MouseButton, Qt::KeyboardModifiers, int, int) {
            ImageMouseUp();
        };
    }
    // The captions only lend the zoom buttons their Alt+ accelerators.
    zoomInButton_ = MakeButton("ZoomInButton", 40, glyphZoomIn_, "&+");
    selectButton_ = MakeButton("SelectButton", 72, glyphSelectView_, QString());
    zoomOutButton_ = MakeButton("ZoomOutButton", 104, glyphZoomOut_, "&-");
    connect(zoomInButton_, &QToolButton::clicked, this, [this] { ZoomIn(); });
    connect(zoomOutButton_, &QToolButton::clicked, this, [this] { ZoomOut(); });
    connect(selectButton_, &QToolButton::pressed, this, [this] { SelectPressed(); });
}

TzalImageDualView::~TzalImageDualView() = default;

QToolButton* TzalImageDualView::MakeButton(const char* name, int top, const QPixmap& glyph, const QString& caption) {
    auto* button = new QToolButton(this);
    button->setObjectName(name);
    button->setAutoRaise(true);
    button->setFocusPolicy(Qt::NoFocus);
    button->setIcon(QIcon(glyph));
    button->setIconSize(glyph.size());
    button->setToolButtonStyle(Qt::ToolButtonIconOnly);
    button->setText(caption);
    button->setGeometry(168, top, 23, 22);
    // Every button starts disabled; UpdateZoomButtons enables the zoom buttons once the source
    // view has a section, and ClampOffset enables the navigator button only when the zoomed
    // picture is larger than the view on either axis.
    button->setEnabled(false);
    return button;
}

TzalImageCtrl* TzalImageDualView::SourceView() const { return sourceView_; }
TzalImageCtrl* TzalImageDualView::ResultView() const { return resultView_; }

void TzalImageDualView::SetColor(TColor value) {
    if (value == color_) return;
    color_ = value;
    update();
}

void TzalImageDualView::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    painter.fillRect(rect(), ToQColor(color_));
}

void TzalImageDualView::ImageMoved() {
    if (OnImageMoved) OnImageMoved(this);
}

// ---- images -----------------------------------------------------------------

void TzalImageDualView::SetSourceImage(TzalImage* image) {
    if (image) {
        sourceImage_ = image;
        // ClampOffset then fits the current offsets to the new image, so a new source of the same
        // size keeps its scroll position.
        sourceView_->Share(*image);
        ClampOffset();
        // The result keeps showing the same part as the source.
        if (moveScaleResult_) FollowSource();
        ImageMoved();
    }
    UpdateZoomButtons();
}

void TzalImageDualView::SetResultImage(TzalImage* image) {
    if (!image) return;
    resultImage_ = image;
    resultView_->Share(*image);
    // Only the origin is copied here; the result view keeps the scale it already had.
    if (moveScaleResult_) resultView_->Image()->SetOrigin(sourceView_->Image()->Origin());
    ImageMoved();
    resultView_->update();
}

void TzalImageDualView::UpdateResultView() {
    if (resultImage_) resultView_->Reread();
}

void TzalImageDualView::PaintSourceTo(TzalImage* image) {
    // Does nothing for a null or empty target, a source view without a section or a canvas without
    // a painter.
    if (!image || image->Empty() || !sourceView_->HasSection()) return;
    QPainter* painter = image->Canvas()->Handle();
    if (!painter) return;
    DrawVisible(*sourceView_->Image(), *painter, sourceView_->Scale());
    image->FreeContext();  // the pixels are there when this returns
}

void TzalImageDualView::UpdateZoomButtons() {
    const bool shown = sourceView_->HasSection();
    zoomInButton_->setEnabled(shown);
    zoomOutButton_->setEnabled(shown);
}

// ---- position and zoom ----------------------------------------------------------

bool TzalImageDualView::ClampOffset() {
    TzalImage* image = sourceView_->Image();
    const double scale = sourceView_->Scale();
    // The picture's size in view pixels at the current scale; Zoom keeps the longer side at most
    // 2^30, so these stay in range.
    const int64_t w = Round(image->Width() * scale), h = Round(image->Height() * scale);
    const int viewW = sourceView_->width(), viewH = sourceView_->height();
    offsetX_ = ClampAxis(offsetX_, w, viewW);
    offsetY_ = ClampAxis(offsetY_, h, viewH);
    selectButton_->setEnabled(viewW < w || viewH < h);
    const TPoint wanted{offsetX_, offsetY_};
    // Callers use the false return to skip a repaint when clamping changed nothing.
    if (image->Origin() == wanted) return false;
    image->SetOrigin(wanted);
    return true;
}

void TzalImageDualView::FollowSource() {
    if (resultView_->Scale() != sourceView_->Scale()) resultView_->SetScale(sourceView_->Scale());
    resultView_->Image()->SetOrigin(sourceView_->Image()->Origin());
    resultView_->update();
}

void TzalImageDualView::ZoomIn() {
    // From 1/1 ZoomIn goes to 2/1 by raising the numerator, and from 1/2 to 1/1 by lowering the
    // denominator; ZoomOut mirrors this, so from 1/1 it goes to 1/2.
    if (zoomDen_ > 1)
        Zoom(zoomNum_, zoomDen_ - 1);
    else
        Zoom(zoomNum_ + 1, zoomDen_);
}

void TzalImageDualView::ZoomOut() {
    if (zoomNum_ > 1)
        Zoom(zoomNum_ - 1, zoomDen_);
    else
        Zoom(zoomNum_, zoomDen_ + 1);
}

void TzalImageDualView::Zoom(int num, int den) {
    // Without a section there is nothing to zoom; only the buttons are refreshed.
    if (!sourceView_->HasSection()) {
        UpdateZoomButtons();
        return;
    }
    TzalImage* image = sourceView_->Image();
    const double scale = double(num) / den;
    // A zoom that would make the longer side exceed 2^30 pixels is refused silently, leaving zoom,
    // offsets and buttons as they were.
    if (std::max(image->Width(), image->Height()) * scale > kMaxZoomedSide) return;
    zoomNum_ = num;
    zoomDen_ = den;
    // The point in the middle of the view stays where it is.
    const double oldScale = sourceView_->Scale();
    const int halfW = sourceView_->width() / 2, halfH = sourceView_->height() / 2;
    const TPoint origin = image->Origin();
    // The view's centre shows image point (half - origin) / oldScale: with half 76, origin -100,
    // old scale 1 and new scale 2 the offset becomes 76 + (-176 * 2) = -276, and (76 + 276) / 2 =
    // 176 as before.
    offsetX_ = int(halfW + Round((origin.X - halfW) * scale / oldScale));
    offsetY_ = int(halfH + Round((origin.Y - halfH) * scale / oldScale));
    sourceView_->SetScale(scale);
    ClampOffset();
    sourceView_->update();
    if (moveScaleResult_) FollowSource();
    ImageMoved();
}

TRect TzalImageDualView::VisibleSourceRect() {
    const TPoint origin = sourceView_->Image()->Origin();
    const double scale = sourceView_->Scale();
    // At scale 1/2 and origin (-40, -40), a 153-pixel view shows image pixels from 80 up to 80 +
    // 306 = 386 on each axis.
    const int left = int(-Round(origin.X / scale)), top = int(-Round(origin.Y / scale));
    return TRect{left, top, int(Round(sourceView_->width() / scale)) + left,
                 int(Round(sourceView_->height() / scale)) + top};
}

// ---- panning ------------------------------------------------------------------

void TzalImageDualView::ImageMouseDown(int x, int y) {
    if (dragging_) return;
    dragging_ = true;
    dragStartX_ = x;
    dragStartY_ = y;
    dragStartOrigin_ = sourceView_->Image()->Origin();
}

void TzalImageDualView::ImageMouseMove(int x, int y) {
    if (!dragging_) return;
    // The new origin is the origin at the press plus how far the mouse has moved since.
    offsetX_ = x - dragStartX_ + dragStartOrigin_.X;
    offsetY_ = y - dragStartY_ + dragStartOrigin_.Y;
    // Nothing is repainted when clamping leaves the origin unchanged, as when dragging against an
    // edge.
    if (!ClampOffset()) return;
    sourceView_->update();
    if (moveScaleResult_) resultView_->Image()->SetOrigin(sourceView_->Image()->Origin());
    resultView_->update();
}

void TzalImageDualView::ImageMouseUp() {
    if (!dragging_) return;
    dragging_ = false;
    // OnImageMoved waits for the release instead of firing on each move.
    ImageMoved();
    resultView_->update();
}

// ---- navigator ------------------------------------------------------------------

void TzalImageDualView::SelectPressed() {
    // The button lets go at once; the navigator opens after the press has
    // been handled, and takes over the mouse while the user holds it.
    SendLeftButtonUp(selectButton_);
    QMetaObject::invokeMethod(this, [this] { ShowNavigator(); }, Qt::QueuedConnection);
}

void TzalImageDualView::ShowNavigator() {
    if (!sourceView_->HasSection()) return;
    // Any widget still holding the mouse lets it go before the modal navigator opens; the cursor
    // position is saved here and put back afterwards.
    if (QWidget* grabber = QWidget::mouseGrabber()) grabber->releaseMouse();
    const QPoint cursor = QCursor::pos();
    TFormSelectView form(this);
    form.SetImage(*sourceView_->Image());
    // Centred on the button, and on the screen as a whole.
    const QPoint centre = selectButton_->mapToGlobal(selectButton_->rect().center());
    QPoint at = centre - QPoint(form.width() / 2, form.height() / 2);
    if (const QScreen* screen = this->screen()) {
        const QRect desk = screen->geometry();
        // The form is kept from running past the screen's right and bottom edges, and below from
        // starting left of or above 0.
        at.setX(std::min(at.x(), desk.right() + 1 - form.width()));
        at.setY(std::min(at.y(), desk.bottom() + 1 - form.height()));
    }
    form.move(std::max(at.x(), 0), std::max(at.y(), 0));
    form.SetViewRect(VisibleSourceRect());
    if (form.exec() == QDialog::Accepted) {
        const TRect shown = form.GetViewRect();
        const double scale = sourceView_->Scale();
        // The frame's top-left in image pixels becomes the new origin at the current scale: left
        // 80 at scale 2 gives an offset of -160.
        offsetX_ = int(-Round(scale * shown.Left));
        offsetY_ = int(-Round(scale * shown.Top));
        ClampOffset();  // rounding must not open a gap at the edges
        sourceView_->update();
        if (moveScaleResult_) resultView_->Image()->SetOrigin(sourceView_->Image()->Origin());
        ImageMoved();
        resultView_->update();
    }
    QCursor::setPos(cursor);
    // The button gets another release once the navigator has closed, accepted or not.
    SendLeftButtonUp(selectButton_);
}
