/*
 * Draws one thumbnail cell over the base image control. Paint first centres the picture in the
 * area above the caption band by setting its origin, then runs the base paint, then draws the
 * file-name caption on top. A cell that is hidden, has no paint device or holds no image gets the
 * base paint only, with no caption. Wheel events go straight to the parent widget.
 */
#include "imaging/components/thumb_image.h"

#include "imaging/components/thumb_text.h"
#include "platform/rounding.h"

#include <QApplication>
#include <QFileInfo>
#include <QFontMetrics>
#include <QPainter>
#include <QWheelEvent>

TzalThumbImage::TzalThumbImage(QWidget* owner, const QFont& font) : TzalImageCtrl(owner), captionFont_(font) {
    color_ = platform::clWhite;
}

void TzalThumbImage::Paint() {
    if (!PaintDC() || isHidden() || !image_ || image_->Empty()) {
        TzalImageCtrl::Paint();
        return;
    }
    // Centred in the part above the caption band, at scale 1.
    image_->SetOrigin(platform::TPoint{
        int32_t(platform::Round((width() - image_->Width() * scale_) / 2)),
        int32_t(platform::Round((height() - captionHeight_ - image_->Height() * scale_) / 2))});
    // The origin must be set before this call; for example width 100, height 120, caption 20 and a
    // 60x40 image at scale 1 give origin (20, 30).
    TzalImageCtrl::Paint();
    PaintCaption(*PaintDC());
}

void TzalThumbImage::PaintCaption(QPainter& painter) {
    const QString name = QFileInfo(QString::fromStdString(fileName_)).fileName();
    const QFontMetrics metrics(captionFont_);
    const QString text = thumbs::ThumbCaption(name, metrics, width() - 8);
    painter.save();
    painter.setFont(captionFont_);
    const int textWidth = metrics.horizontalAdvance(text);
    // Bottom-aligned and centred on (width / 2, height - 6), on white.
    const QRect box(width() / 2 - textWidth / 2, height() - 6 - metrics.height(), textWidth, metrics.height());
    painter.fillRect(box, Qt::white);
    painter.setPen(Qt::black);
    // drawText takes a baseline: box.bottom() + 1 is the box's lower edge, and raising it by the
    // descent keeps descenders inside the white box.
    painter.drawText(box.left(), box.bottom() + 1 - metrics.descent(), text);
    painter.restore();
}

void TzalThumbImage::wheelEvent(QWheelEvent* event) {
    // The view moves the selection; the cell only passes the wheel on.
    if (parentWidget()) QApplication::sendEvent(parentWidget(), event);
}
