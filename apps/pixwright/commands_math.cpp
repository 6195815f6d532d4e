/*
 * Runs the Math command. The dialog lists every open child whose image is non-empty and grey8,
 * RGB24, RGB32 or RGBA32, and the user picks the sources, the method and the blend factors. The
 * engine then computes into a new image formatted like the first source. That image becomes a
 * "Math_" window only if the engine reports EC_OK.
 */
#include "apps/pixwright/commands_math.h"

#include "apps/pixwright/command_context.h"
#include "apps/pixwright/form_math.h"
#include "apps/pixwright/result_window.h"
#include "imaging/processing/image_math.h"

#include <QMdiArea>
#include <memory>

namespace commands {

void MathMenuClick(TCommandContext& form, QAction&) {
    TFormMath dialog(form.Window());
    const TzalImageFormats combinable{IF_GREY8, IF_RGB24, IF_RGB32, IF_RGBA32};
    for (QMdiSubWindow* window : form.MdiArea()->subWindowList()) {
        auto* child = qobject_cast<TFormChild*>(window);
        if (child && !child->Image()->Empty() && combinable.Contains(child->Image()->ImageFormat()))
            dialog.AddImage(child->Image(), child->windowTitle());  // as the user knows the window
    }
    if (dialog.exec() != QDialog::Accepted) return;
    // With no first source picked, nothing is computed.
    TzalImage* first = dialog.GetSourceImage(0);
    if (!first) return;
    TzalImageMath math;
    math.SetSourceImage(0, first);
    math.SetSourceImage(1, dialog.GetSourceImage(1));
    auto result = std::make_unique<TzalImage>();
    // The result copies the first source's format, so the first choice in the dialog decides what
    // the new image is.
    result->CopyFormat(first);
    math.SetResultImage(result.get());
    math.SetFactor(0, dialog.GetBlendFactor(0));
    math.SetFactor(1, dialog.GetBlendFactor(1));
    Timed(form, [&] { math.Execute(dialog.GetMethod()); });
    // The engine is detached from the result before its pointer can outlive the unique_ptr,
    // whether the result is moved into a window or freed on error.
    math.SetResultImage(nullptr);
    // A failed operation leaves nothing worth a window.
    if (math.Error() != EC_OK) {
        form.ShowMessage(ErrorText("Error computing image: ", math.Error()));
        return;
    }
    OpenResultWindow(form, QStringLiteral("Math_"), std::move(result));
}

}  // namespace commands
