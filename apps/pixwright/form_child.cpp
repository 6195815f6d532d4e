#include "apps/pixwright/form_child.h"

#include "apps/pixwright/child_fit.h"

#include <QAction>
#include <QCloseEvent>
#include <QEvent>
#include <QLayout>
#include <QMdiArea>
#include <QMenu>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

const QColor kSilver(192, 192, 192);

}  // namespace

TFormChild::TFormChild(QWidget* owner) : QMdiSubWindow(owner) {
    setWindowTitle(QStringLiteral("New Image"));
    setAttribute(Qt::WA_DeleteOnClose);

    scrollArea_ = new QScrollArea(this);
    scrollArea_->setObjectName(QStringLiteral("ScrollArea"));
    scrollArea_->setFrameShape(QFrame::NoFrame);
    scrollArea_->setBackgroundRole(QPalette::Window);
    QPalette palette = scrollArea_->palette();
    palette.setColor(QPalette::Window, kSilver);  // the form's colour around the picture
    scrollArea_->setPalette(palette);
    // Painted, or a window larger than its picture (maximised) shows the
    // windows behind it around the picture.
    scrollArea_->setAutoFillBackground(true);

    imageCtrl_ = new TzalImageCtrl();
    imageCtrl_->setObjectName(QStringLiteral("ImageCtrl"));
    imageCtrl_->SetScaleToFit(false);
    imageCtrl_->SetColor(platform::TColor(0x00C0C0C0));
    imageCtrl_->OnChange = [this](TzalImageCtrl*) { ImageCtrlChange(); };
    imageCtrl_->OnMouseDown = [this](TzalImageCtrl*, Qt::MouseButton button, Qt::KeyboardModifiers, int x,
                                     int y) { ImageCtrlMouseDown(button, x, y); };
    imageCtrl_->OnMouseMove = [this](TzalImageCtrl*, Qt::KeyboardModifiers shift, int x, int y) {
        ImageCtrlMouseMove(shift, x, y);
    };
    imageCtrl_->OnMouseUp = [this](TzalImageCtrl*, Qt::MouseButton button, Qt::KeyboardModifiers, int x,
                                   int y) { ImageCtrlMouseUp(button, x, y); };
    imageCtrl_->installEventFilter(this);
    scrollArea_->setWidget(imageCtrl_);

    region_ = new TzalRegion(imageCtrl_);
    region_->setObjectName(QStringLiteral("zalRegion"));
    region_->setGeometry(8, 8, 49, 49);
    region_->SetAllowResize(true);
    region_->hide();
    region_->OnMouseMove = [this](TzalRegion*, Qt::KeyboardModifiers shift, int x, int y) {
        // The region reports positions on the display control: the status
        // bar shows the pixel under the mouse wherever it is.
        if (OnImageMouseMove) OnImageMouseMove(this, shift, x, y);
    };
    region_->OnMouseUp = [this](TzalRegion* sender, Qt::MouseButton button, Qt::KeyboardModifiers, int, int) {
        RegionMouseUp(sender, button);
    };
    const auto regionChanged = [this](TzalRegion* sender) {
        if (OnRegionChanged) OnRegionChanged(this, sender->BoundsRect());
    };
    region_->OnMoved = regionChanged;
    region_->OnResized = regionChanged;

    setWidget(scrollArea_);
    resize(clientSize_);

    // Ctrl+W is the frame's print preview: the window's own Close keeps
    // Ctrl+F4 only, the usual key for closing a document window.
    const QList<QKeySequence> closeKeys = QKeySequence::keyBindings(QKeySequence::Close);
    for (QAction* action : systemMenu()->actions())
        if (!action->shortcuts().isEmpty() && action->shortcuts() == closeKeys)
            action->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F4));
}

void TFormChild::SetImage(TzalImage* image) {
    // Marked before the control watches it (the control refits once, below),
    // and with no watcher a former owner may have left on it.
    if (image) {
        image->OnChange = nullptr;
        image->SetModified(true);
    }
    imageCtrl_->SetImage(image);
    ImageCtrlChange();
}

void TFormChild::MarkUnchanged() { Image()->SetModified(false); }

void TFormChild::ImageCtrlChange() {
    TzalImage* image = imageCtrl_->Image();
    const QSize imageSize(image->Width(), image->Height());
    // A change that keeps the picture's size (a filter, a tone change in
    // place) keeps the window's size and the zoom the user chose.
    if (imageSize != fittedImage_) {
        fittedImage_ = imageSize;
        FitToImage();
    }
    UpdateScrollRanges();
    FollowScale(imageCtrl_->Scale());
    FormActivate();
}

void TFormChild::FitToImage() {
    TzalImage* image = imageCtrl_->Image();
    const int64_t w = image->Width();
    const int64_t h = image->Height();
    double scale = imageCtrl_->Scale();
    if (MainClientSize) {
        if (auto i = ChildReduction(w, h, FreeClientSize())) {
            scale = ReductionScale(*i);
            if (NormalState()) SetClientSize(ScaledClientSize(w, h, scale));
        }
    }
    imageCtrl_->SetScale(scale);
}

QSize TFormChild::FreeClientSize() const {
    // The room from the window's place to the far corner of the area, less
    // the frame: a window fitted to it shows its title and close button.
    QSize free = MainClientSize();
    if (NormalState() && mdiArea()) free -= QSize(x(), y());
    free -= FrameExtra();
    return free.expandedTo(QSize(0, 0));
}

void TFormChild::SetScale(double value) {
    // A scale of 0 has no picture to select in and would divide by zero.
    if (!(value > 0)) return;
    imageCtrl_->SetScale(value);
    TzalImage* image = imageCtrl_->Image();
    // Never past the area's far corner, where its close button would be out
    // of reach: a picture larger than the room scrolls inside the window.
    QSize client = ScaledClientSize(image->Width(), image->Height(), value);
    if (MainClientSize) client = client.boundedTo(FreeClientSize());
    if (NormalState()) SetClientSize(client);
    UpdateScrollRanges();
    FollowScale(value);
}

void TFormChild::SetFitToWindow(bool fit) {
    imageCtrl_->SetScaleToFit(fit);
    // Fitted, the control takes the visible area and nothing scrolls.
    UpdateScrollRanges();
    if (fit && NormalState()) {
        TzalImage* image = imageCtrl_->Image();
        SetClientSize(ScaledClientSize(image->Width(), image->Height(), imageCtrl_->Scale()));
    }
    FollowScale(imageCtrl_->Scale());
}

void TFormChild::UpdateScrollRanges() {
    const bool fit = imageCtrl_->ScaleToFit();
    const Qt::ScrollBarPolicy policy = fit ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAsNeeded;
    scrollArea_->setHorizontalScrollBarPolicy(policy);
    scrollArea_->setVerticalScrollBarPolicy(policy);
    scrollArea_->setWidgetResizable(fit);
    if (fit) return;
    TzalImage* image = imageCtrl_->Image();
    imageCtrl_->resize(ScaledClientSize(image->Width(), image->Height(), imageCtrl_->Scale()));
}

void TFormChild::FollowScale(double newScale) {
    if (!(newScale > 0)) return;
    TzalImage* image = imageCtrl_->Image();
    const QSize limits = ScaledClientSize(image->Width(), image->Height(), newScale);
    for (TzalRegion* region : imageCtrl_->findChildren<TzalRegion*>(Qt::FindDirectChildrenOnly)) {
        // Shrinking: scale down first, then the tighter limits; growing: the
        // wider limits first, then scale up.
        if (newScale <= region->Scale()) {
            region->SetScale(newScale);
            region->SetMaxWidth(limits.width());
            region->SetMaxHeight(limits.height());
        } else {
            region->SetMaxWidth(limits.width());
            region->SetMaxHeight(limits.height());
            region->SetScale(newScale);
        }
    }
}

// ---- tools and the selection --------------------------------------------------

void TFormChild::SetTool(uint8_t tool) {
    tool_ = tool;
    region_->hide();
    if (tool_ == ToolSelect) region_->show();
}

void TFormChild::PasteAsSelection(TzalImage* image) {
    region_->SetImage(image);
    region_->show();
}

platform::TRect TFormChild::GetSelectionRect() {
    TzalImage* image = imageCtrl_->Image();
    const platform::TRect whole{0, 0, image->Width(), image->Height()};
    const double scale = imageCtrl_->Scale();
    if (region_->isHidden() || !(scale > 0)) return whole;
    // The region's bounds are positions in the scrolled picture: on screen,
    // its position in the visible area plus the scroll position.
    const QRect b = region_->BoundsRect();
    const auto toImage = [scale](int v, int32_t limit) {
        return int32_t(std::clamp<double>(std::trunc(double(v) / scale), 0.0, double(limit)));
    };
    return {toImage(b.left(), whole.Right), toImage(b.top(), whole.Bottom),
            toImage(b.left() + b.width(), whole.Right), toImage(b.top() + b.height(), whole.Bottom)};
}

void TFormChild::ImageCtrlMouseDown(Qt::MouseButton button, int x, int y) {
    if (tool_ != ToolSelect) return;
    if (button == Qt::LeftButton) {
        selecting_ = true;
        region_->hide();
        region_->SetImage(nullptr);
        anchor_ = QPoint(std::clamp(x, 0, std::max(0, region_->MaxWidth())),
                         std::clamp(y, 0, std::max(0, region_->MaxHeight())));
        region_->SetBounds(anchor_.x(), anchor_.y(), 0, 0);
    } else if (button == Qt::RightButton) {
        region_->SetImage(nullptr);
    }
}

void TFormChild::ImageCtrlMouseMove(Qt::KeyboardModifiers shift, int x, int y) {
    if (OnImageMouseMove) OnImageMouseMove(this, shift, x, y);
    if (selecting_) DragSelectionTo(x, y);
}

void TFormChild::ImageCtrlMouseUp(Qt::MouseButton button, int x, int y) {
    if (button != Qt::LeftButton || !selecting_) return;
    selecting_ = false;
    DragSelectionTo(x, y);
}

void TFormChild::DragSelectionTo(int x, int y) {
    // The rectangle spans the press point and the mouse, whichever way the
    // mouse went, and stays on the picture.
    const int cx = std::clamp(x, 0, std::max(0, region_->MaxWidth()));
    const int cy = std::clamp(y, 0, std::max(0, region_->MaxHeight()));
    if (region_->isHidden()) region_->show();
    region_->SetBounds(std::min(anchor_.x(), cx), std::min(anchor_.y(), cy), std::abs(cx - anchor_.x()),
                       std::abs(cy - anchor_.y()));
}

void TFormChild::RegionMouseUp(TzalRegion* sender, Qt::MouseButton button) {
    if (button != Qt::RightButton || !sender) return;
    if (sender == region_) {
        if (region_->HasImage() && !region_->Image()->Empty()) {
            Image()->PasteRegion(region_->Image(), GetSelectionRect());
            Image()->SetModified(true);
        }
        region_->hide();
        return;
    }
    // Called from the region's own mouse handler: free it once that returns.
    sender->hide();
    sender->setParent(nullptr);
    sender->deleteLater();
    imageCtrl_->update();
}

// ---- window --------------------------------------------------------------------

QSize TFormChild::FrameExtra() const {
    if (layout()) layout()->activate();
    const QSize inner = widget() ? widget()->size() : QSize();
    if (inner.isEmpty()) return QSize();
    return size() - inner;
}

void TFormChild::SetClientSize(QSize size) {
    clientSize_ = size;
    sizeSet_ = true;
    const QSize extra = FrameExtra();
    resize(size + extra);
}

bool TFormChild::NormalState() const { return !isMinimized() && !isMaximized(); }

void TFormChild::FormActivate() {
    if (OnChildActivate) OnChildActivate(this);
}

bool TFormChild::eventFilter(QObject* watched, QEvent* event) {
    // Fitted to the window, the scale follows every resize; the regions
    // follow it so that they keep marking the same pixels.
    if (watched == imageCtrl_ && event->type() == QEvent::Resize && imageCtrl_->ScaleToFit())
        FollowScale(imageCtrl_->Scale());
    return QMdiSubWindow::eventFilter(watched, event);
}

void TFormChild::closeEvent(QCloseEvent* event) {
    bool canClose = true;
    if (OnChildClose) OnChildClose(this, canClose);
    if (!canClose) {
        event->ignore();
        return;
    }
    QMdiSubWindow::closeEvent(event);
}

void TFormChild::showEvent(QShowEvent* event) {
    QMdiSubWindow::showEvent(event);
    if (!placed_ && mdiArea()) {
        PlaceInMdiArea();
    } else if (sizeSet_ && NormalState()) {
        // The frame is known now; give the scroll area the client size asked
        // for. A maximised window keeps the whole area the frame gave it.
        resize(clientSize_ + FrameExtra());
    }
    FormActivate();
}

int TFormChild::StaircaseStep() const {
    return style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, this) +
           style()->pixelMetric(QStyle::PM_MdiSubWindowFrameWidth, nullptr, this);
}

void TFormChild::PlaceInMdiArea() {
    placed_ = true;
    QMdiArea* area = mdiArea();
    const QRect place =
        DefaultChildGeometry(area->viewport()->size(), StaircaseStep(), int(area->subWindowList().size()) - 1);
    if (isMaximized() || isMinimized()) return;
    // A picture too large for any whole reduction keeps this size and
    // scrolls; never the size of an empty window.
    const QSize extra = FrameExtra();
    move(place.topLeft());
    const bool hasPicture = !imageCtrl_->Image()->Empty();
    if (!sizeSet_ || hasPicture) clientSize_ = place.size() - extra;
    // A picture given before the window had its place is fitted again to the
    // room it has there.
    if (hasPicture) {
        FitToImage();
        UpdateScrollRanges();
        FollowScale(imageCtrl_->Scale());
    }
    resize(clientSize_ + extra);
}

void TFormChild::changeEvent(QEvent* event) {
    QMdiSubWindow::changeEvent(event);
    if (event->type() == QEvent::ActivationChange && isActiveWindow()) FormActivate();
}
