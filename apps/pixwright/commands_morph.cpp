/*
 * Carries out the Morphing menu. A quick item reads the operation from its action's data and runs
 * one step of it on the active image, which is both source and result, inside Timed. It then marks
 * the image modified. The wizard shows a modal dialog and, on OK, opens the result it already
 * previewed as a "Morph_" window.
 */
#include "apps/pixwright/commands_morph.h"

#include "apps/pixwright/command_context.h"
#include "apps/pixwright/form_morph.h"
#include "apps/pixwright/result_window.h"
#include "imaging/processing/image_morph.h"

#include <QAction>

namespace commands {

void QuickMorphItemClick(TCommandContext& form, QAction& sender) {
    TFormChild* child = form.ActiveImageChild();
    if (!child) return;
    TzalImageMorph morph;
    morph.SetSourceImage(0, child->Image());
    morph.SetResultImage(child->Image());
    // The tag is compared with the TQuickMorph values, so each menu row must carry one of them as
    // its data.
    const int operation = sender.data().toInt();
    // Closing and opening count every neighbour, whatever the defaults say.
    if (operation == QuickClose || operation == QuickOpen) {
        // Both coefficients are zeroed only for close and open; dilate, erode and outline use
        // whatever the engine holds.
        morph.SetCoefficient(0, 0);
        morph.SetCoefficient(1, 0);
    }
    Timed(form, [&] {
        switch (operation) {
        case QuickClose: morph.Close(1); break;
        case QuickDilate: morph.Dilate(1); break;
        case QuickErode: morph.Erode(1); break;
        case QuickOpen: morph.Open(1); break;
        case QuickOutline: morph.Outline(); break;
        }
    });
    // The image is marked modified whatever the operation did, because the engine wrote straight
    // into it.
    child->Image()->SetModified(true);
}

void MorphWizardItemClick(TCommandContext& form, QAction&) {
    TFormChild* child = form.ActiveImageChild();
    if (!child) return;
    TFormMorph dialog(form.Window());
    dialog.SetSourceImage(child->Image());
    if (dialog.exec() != QDialog::Accepted) return;
    // The preview was computed on the whole image: it is the result.
    form.ShowElapsedTime(dialog.StopCount(), dialog.StartCount());
    // A dialog that hands back no result opens no window, though its time has already been shown.
    if (std::unique_ptr<TzalImage> result = dialog.TakeResultImage())
        OpenResultWindow(form, QStringLiteral("Morph_"), std::move(result));
}

}  // namespace commands
