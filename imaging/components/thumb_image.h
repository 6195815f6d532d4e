#pragma once
// TzalThumbImage: one cell of the thumbnail view. It holds the reduced
// copy of a file's picture, draws it centred above a caption band with the
// file name, and passes the mouse wheel on to the view.
#include "imaging/components/image_ctrl.h"

#include <QFont>

#include <string>

class TzalThumbImage : public TzalImageCtrl {
    Q_OBJECT
public:
    // font: the caption font, fixed for the life of the cell.
    TzalThumbImage(QWidget* owner, const QFont& font);

    const std::string& FileName() const { return fileName_; }
    void SetFileName(const std::string& value) { fileName_ = value; }
    int CaptionHeight() const { return captionHeight_; }
    void SetCaptionHeight(int value) { captionHeight_ = value; }
    const QFont& CaptionFont() const { return captionFont_; }

protected:
    void Paint() override;
    void wheelEvent(QWheelEvent* event) override;

private:
    void PaintCaption(QPainter& painter);

    std::string fileName_;
    int captionHeight_ = 0;
    QFont captionFont_;
};
