#pragma once
// A fill brush as the forms configure it: colour and hatch style. Controls
// own one and listen to its OnChange.
#include "platform/gdi_types.h"

#include <QBrush>
#include <functional>

namespace components {

enum TBrushStyle { bsSolid, bsClear, bsHorizontal, bsVertical, bsFDiagonal, bsBDiagonal, bsCross, bsDiagCross };

class TBrush {
public:
    using TNotifyEvent = std::function<void(TBrush* sender)>;

    TNotifyEvent OnChange;

    platform::TColor Color() const { return color_; }
    void SetColor(platform::TColor value);
    TBrushStyle Style() const { return style_; }
    void SetStyle(TBrushStyle value);
    // Takes colour and style of source (one change event).
    void Assign(const TBrush& source);

    // Qt::NoBrush for a clear brush; hatches are drawn in the colour on a
    // transparent ground.
    QBrush QtBrush() const;

private:
    void Changed();

    platform::TColor color_ = platform::clWhite;
    TBrushStyle style_ = bsSolid;
};

}  // namespace components
