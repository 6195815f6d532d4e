#include "apps/pixwright/form_child.h"

#include "apps/pixwright/child_fit.h"

#include <QCloseEvent>
#include <QEvent>
#include <QLayout>

TFormChild::TFormChild(QWidget* owner) : QMdiSubWindow(owner) {
    setWindowTitle(QStringLiteral("New Image"));
    setAttribute(Qt::WA_DeleteOnClose);
    imageCtrl_ = new TzalImageCtrl(this);
    imageCtrl_->SetScaleToFit(false);
    imageCtrl_->SetColor(platform::TColor(0x00C0C0C0));  // silver around the image
    imageCtrl_->OnChange = [this](TzalImageCtrl*) { ImageCtrlChange(); };
    imageCtrl_->OnMouseMove = [this](TzalImageCtrl*, Qt::KeyboardModifiers shift, int x, int y) {
        if (OnImageMouseMove) OnImageMouseMove(this, shift, x, y);
    };
    setWidget(imageCtrl_);
    SetClientSize(QSize(50, 50));
}

void TFormChild::SetImage(TzalImage* image) {
    imageCtrl_->SetImage(image);
    ImageCtrlChange();
}

void TFormChild::ImageCtrlChange() {
    TzalImage* image = imageCtrl_->Image();
    const int64_t w = image->Width();
    const int64_t h = image->Height();
    double scale = imageCtrl_->Scale();
    if (MainClientSize) {
        if (auto i = ChildReduction(w, h, MainClientSize())) {
            scale = ReductionScale(*i);
            if (NormalState()) SetClientSize(ScaledClientSize(w, h, scale));
        }
    }
    imageCtrl_->SetScale(scale);
    FormActivate();
}

void TFormChild::SetScale(double value) {
    imageCtrl_->SetScale(value);
    TzalImage* image = imageCtrl_->Image();
    if (NormalState()) SetClientSize(ScaledClientSize(image->Width(), image->Height(), value));
}

void TFormChild::SetFitToWindow(bool fit) {
    imageCtrl_->SetScaleToFit(fit);
    if (fit && NormalState()) {
        TzalImage* image = imageCtrl_->Image();
        SetClientSize(ScaledClientSize(image->Width(), image->Height(), imageCtrl_->Scale()));
    }
}

QSize TFormChild::FrameExtra() const {
    if (layout()) layout()->activate();
    const QSize inner = widget() ? widget()->size() : QSize();
    if (inner.isEmpty()) return QSize();
    return size() - inner;
}

void TFormChild::SetClientSize(QSize size) {
    clientSize_ = size;
    const QSize extra = FrameExtra();
    resize(size + extra);
}

bool TFormChild::NormalState() const { return !isMinimized() && !isMaximized(); }

void TFormChild::FormActivate() {
    if (OnChildActivate) OnChildActivate(this);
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
    // The frame is known now; give the control the client size asked for.
    resize(clientSize_ + FrameExtra());
    FormActivate();
}

void TFormChild::changeEvent(QEvent* event) {
    QMdiSubWindow::changeEvent(event);
    if (event->type() == QEvent::ActivationChange && isActiveWindow()) FormActivate();
}
