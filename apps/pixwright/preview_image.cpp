/*
 * Fills a display control's own picture with a reduced copy of an image for the preview dialogs.
 */
#include "apps/pixwright/preview_image.h"

#include "imaging/components/image_ctrl.h"
#include "imaging/model/image.h"
#include "imaging/model/image_canvas.h"

#include <QPainter>
#include <algorithm>

void ShowReduced(TzalImageCtrl& control, TzalImage& image) {
    if (image.Empty()) return;
    // Two pixels of border on each side.
    const double scale = std::min({(control.width() - 4.0) / image.Width(), (control.height() - 4.0) / image.Height(), 1.0});
    TzalImage* shown = control.Image();
    // Example: a 204 x 104 control and a 400 x 100 image give min(0.5, 1, 1) = 0.5, so the copy is
    // 200 x 50. The max(1, ...) keeps a very thin image at least one pixel wide or high.
    shown->SetWidth(std::max(1, int(image.Width() * scale)));
    shown->SetHeight(std::max(1, int(image.Height() * scale)));
    shown->SetImageFormat(image.ImageFormat());
    shown->SetPalette(image.Palette());
    if (QPainter* painter = shown->Canvas()->Handle()) image.Draw(painter, scale);
    // The context is freed even when no painter was obtained. The control is invalidated
    // afterwards so that it repaints from the finished picture.
    shown->Canvas()->FreeContext();
    control.InvalidateImage();
}
