#include "apps/scanwright/picture_view.h"

#include "imaging/components/thumb_reduce.h"
#include "imaging/model/image.h"
#include "imaging/model/image_draw.h"
#include "imaging/model/image_qimage.h"

#include <QPainter>

TPictureView::TPictureView(QWidget* parent) : QWidget(parent), picture_(std::make_unique<TzalImage>()) {}

TPictureView::~TPictureView() = default;

void TPictureView::SetPicture(std::unique_ptr<TzalImage> image) {
    if (!image) image = std::make_unique<TzalImage>();
    picture_ = std::move(image);
    PictureChanged();
}

void TPictureView::PictureChanged() {
    reduced_.reset();
    enlarged_ = QImage();
    update();
}

void TPictureView::SetStretch(bool value) {
    stretch_ = value;
    update();
}

void TPictureView::paintEvent(QPaintEvent* /*event*/) {
    if (picture_->Empty()) return;
    QPainter painter(this);
    if (!stretch_) {
        DrawVisible(*picture_, painter, 1.0);
        return;
    }
    const int w = width(), h = height();
    if (w <= 0 || h <= 0) return;
    if (w <= picture_->Width() && h <= picture_->Height()) {
        // A page shrunk to the window keeps its thin lines only when every
        // source pixel counts, which drawing with a scale does not do.
        if (!reduced_ || reduced_->Width() != w || reduced_->Height() != h)
            reduced_ = thumbs::ReduceToSize(*picture_, {w, h}, true);
        if (reduced_) DrawVisible(*reduced_, painter, 1.0);
        return;
    }
    // Only a picture smaller than the window is enlarged, and it is small.
    if (enlarged_.size() != size())
        enlarged_ = image_qt::PictureCopy(*picture_).scaled(size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    painter.drawImage(QPoint(0, 0), enlarged_);
}
