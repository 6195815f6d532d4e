#pragma once
// The canvas that draws into an image's pixels. Qt cannot paint into the
// image's bottom-up memory with GDI's pixel rules (a vertical flip moves
// one-pixel lines by a row) nor into palette formats at all, so the canvas
// paints on a top-down copy of the picture and, when it lets go of its
// context, writes back only the pixels that changed: palette images get
// the nearest colour-table index, the others the painted colour.
//
// The image asks the canvas to let go (FreeContext) before it changes or
// hands out its section, colour table or palette, and before it draws.
#include <QBrush>
#include <QColor>
#include <QFont>
#include <QImage>
#include <QPen>
#include <QString>

#include <memory>

class QPainter;
class TzalImage;

class TzalImageCanvas {
public:
    explicit TzalImageCanvas(TzalImage* image);
    virtual ~TzalImageCanvas();
    TzalImageCanvas(const TzalImageCanvas&) = delete;
    TzalImageCanvas& operator=(const TzalImageCanvas&) = delete;

    TzalImage* Image() const { return image_; }
    // The painter, in picture coordinates (top row at y = 0), made on
    // first use with the canvas's font, pen and brush; nullptr when the
    // image has no pixels. Valid until FreeContext.
    QPainter* Handle();
    bool HasContext() const { return hasContext_; }
    // Ends drawing and writes the changed pixels into the image.
    virtual void FreeContext();

    // Drawing state kept from one context to the next (defaults: black
    // one-pixel pen, white solid brush, black 11-pixel text).
    const QFont& Font() const { return font_; }
    void SetFont(const QFont& font);
    const QColor& FontColor() const { return fontColor_; }
    void SetFontColor(const QColor& color) { fontColor_ = color; }
    const QPen& Pen() const { return pen_; }
    void SetPen(const QPen& pen);
    const QBrush& Brush() const { return brush_; }
    void SetBrush(const QBrush& brush);

    // Text with its cell's top-left corner at (x, y), in the font colour,
    // on the brush (no background when the brush is Qt::NoBrush).
    void TextOut(int x, int y, const QString& text);

protected:
    virtual void CreateHandle();

    TzalImage* image_;
    bool hasContext_ = false;

private:
    void WriteBack();

    QFont font_;
    QColor fontColor_ = Qt::black;
    QPen pen_;
    QBrush brush_ = QBrush(Qt::white);
    QImage surface_;   // what is painted on, top row first
    QImage original_;  // the surface as it was made, to find changed pixels
    std::unique_ptr<QPainter> painter_;
};
