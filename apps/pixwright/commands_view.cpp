#include "apps/pixwright/commands_view.h"

#include "apps/pixwright/command_context.h"
#include "imaging/components/controls/real_edit.h"
#include "imaging/model/image_canvas.h"

#include <QAction>

namespace commands {

long double ZoomIncrement(double zoom) { return zoom >= 1 ? 1.0L : (long double)zoom; }

void rsZoomChange(TCommandContext& form) {
    TFormChild* child = form.CurrentChild();
    if (!child) return;
    TzalRealSpin* editor = form.ZoomEditor();
    const double value = double(editor->Value());
    if (value > 0) {
        form.SetZoom(value);
        child->SetScale(value);
        editor->SetIncrement(ZoomIncrement(value));
        return;
    }
    // Stepping down to 0 halves the zoom instead; below the smallest zoom
    // the editor shows, the zoom stays, so that the halving cannot go on
    // for ever.
    constexpr double kSmallestZoom = 0.0001;
    const double half = child->Scale() / 2;
    const double zoom = half >= kSmallestZoom ? half : child->Scale();
    form.SetZoom(zoom);
    editor->SetIncrement(zoom);
    editor->SetValue(zoom);  // runs this command again with the new zoom
}

void tbFitInWindowClick(TCommandContext& form, QAction&) {
    TFormChild* child = form.CurrentChild();
    if (!child) return;
    child->SetFitToWindow(true);
    form.SetZoom(child->Scale());
    form.ShowZoom(child->Scale());
}

void ImageToolClick(TCommandContext& form, QAction& sender) {
    if (TFormChild* child = form.ActiveImageChild()) child->SetTool(uint8_t(sender.data().toInt()));
}

void tbTextClick(TCommandContext& form, QAction&) {
    TFormChild* child = form.ActiveImageChild();
    if (!child) return;
    TzalImage* image = child->Image();
    image->Canvas()->TextOut(10, 10, QStringLiteral("VELTRANE"));
    // Writes the text into the pixels now, so a save right after keeps it.
    image->Canvas()->FreeContext();
    image->SetModified(true);
}

}  // namespace commands
