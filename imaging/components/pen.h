#pragma once
// A drawing pen as the forms configure it: colour, width, style and the
// raster mode it combines with what is underneath. Controls own one and
// listen to its OnChange.
#include "platform/gdi_types.h"

#include <QPainter>
#include <functional>
#include <vector>

namespace components {

enum TPenStyle { psSolid, psDash, psDot, psDashDot, psDashDotDot, psClear, psInsideFrame };
enum TPenMode {
    pmBlack, pmWhite, pmNop, pmNot, pmCopy, pmNotCopy, pmMergePenNot, pmMaskPenNot,
    pmMergeNotPen, pmMaskNotPen, pmMerge, pmNotMerge, pmMask, pmNotMask, pmXor, pmNotXor
};

class TPen {
public:
    using TNotifyEvent = std::function<void(TPen* sender)>;

    TNotifyEvent OnChange;

    platform::TColor Color() const { return color_; }
    void SetColor(platform::TColor value);
    int Width() const { return width_; }
    void SetWidth(int value);  // below 1 is stored as 1
    TPenStyle Style() const { return style_; }
    void SetStyle(TPenStyle value);
    TPenMode Mode() const { return mode_; }
    void SetMode(TPenMode value);
    // Takes colour, width, style and mode of source (one change event).
    void Assign(const TPen& source);

    QColor QtColor() const;
    // The pen for lines and outlines: cosmetic at width 1 with the
    // platform's dash lengths, round-ended when wider (a styled wide pen
    // shows as dots, as DrawFrame draws it); Qt::NoPen when clear or Nop.
    QPen QtPen() const;
    // The composition mode the pen's raster mode needs (raster targets only).
    QPainter::CompositionMode CompositionMode() const;

private:
    void Changed();

    platform::TColor color_ = platform::clBlack;
    int width_ = 1;
    TPenStyle style_ = psSolid;
    TPenMode mode_ = pmCopy;
};

// The on/off run lengths of a one-pixel pen's style (empty for solid).
const std::vector<int>& PenDashPattern(TPenStyle style);

// Makes the painter draw with the pen and brush, combining with what is
// underneath by the pen's raster mode where the target allows it (the mode
// applies to fills as well).
void SelectPen(QPainter& painter, const TPen& pen, const QBrush& brush = Qt::NoBrush);

// Outline of a GDI rectangle (right and bottom edges excluded, so the
// outline runs along Left..Right-1 and Top..Bottom-1) with the pen, the
// dash pattern running on around the corners from the top-left pixel,
// clockwise. A clear pen draws nothing.
void DrawFrame(QPainter& painter, const QRect& gdiRect, const TPen& pen);

}  // namespace components
