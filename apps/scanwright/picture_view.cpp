#include "apps/scanwright/picture_view.h"

#include "imaging/model/image.h"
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
    // One copy per picture, not per paint: a scanned page is large.
    shown_ = picture_->Empty() ? QImage() : image_qt::PictureCopy(*picture_);
    scaled_ = QImage();
    update();
}

void TPictureView::SetStretch(bool value) {
    stretch_ = value;
    update();
}

void TPictureView::paintEvent(QPaintEvent* /*event*/) {
    if (shown_.isNull()) return;
    QPainter painter(this);
    if (stretch_) {
        // A page shrunk to the window keeps its thin lines only when every
        // source pixel counts, which drawing with a scale does not do.
        if (scaled_.size() != size())
            scaled_ = shown_.scaled(size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        painter.drawImage(QPoint(0, 0), scaled_);
    } else {
        painter.drawImage(QPoint(0, 0), shown_);
    }
}
