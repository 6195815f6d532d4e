/*
 * Runs the main window's shared filter engine on the active image. ApplyFilter sets the window
 * size, hysteresis, a single iteration, the source and the result image. Only for user filters
 * does it also set bias, scale and kernels. It then runs the kind, detaches both images and opens
 * the result. The three menu commands differ only in where their parameters come from: fixed
 * defaults, the filter browser, or the user filter dialog seeded from the engine's current
 * settings. Settings a run does not write, such as bias and scale for the fixed filters, remain in
 * the engine from the previous run.
 */
#include "apps/pixwright/commands_filter.h"

#include "apps/pixwright/form_filter_browser.h"
#include "apps/pixwright/form_filter_user.h"
#include "apps/pixwright/command_context.h"
#include "apps/pixwright/result_window.h"
#include "imaging/processing/image_filter.h"

#include <QAction>
#include <memory>

namespace commands {

void ApplyFilter(TCommandContext& form, uint8_t kind, uint16_t height, uint16_t width, int32_t bias, int32_t scale,
                 int32_t hysteresis, const TFormFilterUser* userDialog) {
    TFormChild* child = form.ActiveImageChild();
    if (!child) return;
    TzalImage* source = child->Image();
    // The engine writes into a result of the source's size, format and
    // colour table; kinds that do not apply leave it as made.
    auto result = std::make_unique<TzalImage>();
    result->CopyFormat(source);

    TzalImageFilter& engine = form.FilterEngine();
    engine.SetFilterHeight(height);
    engine.SetFilterWidth(width);
    engine.SetHysteresis(hysteresis);
    // One pass per run.
    engine.SetMaxIterations(1);
    engine.SetSourceImage(0, source);
    engine.SetResultImage(result.get());
    if (userDialog) {
        engine.SetBias(bias);
        engine.SetScale(scale);
        // Kinds from FK_DUAL_KERNEL_RMS upward read two kernels; a 5 x 5 window then copies 50
        // values cell by cell from the dialog.
        const int kernels = kind >= FK_DUAL_KERNEL_RMS ? 2 : 1;
        for (int k = 0; k < kernels; ++k)
            for (int x = 0; x < width; ++x)
                for (int y = 0; y < height; ++y) engine.SetUserFilter(k, x, y, userDialog->GetKernelValue(k, x, y));
    }
    // Only the filtering itself is timed, not the setup or the opening of the window.
    Timed(form, [&] { engine.Filter(kind); });
    // The engine keeps no pointer into images it does not own once done.
    engine.SetResultImage(nullptr);
    engine.SetSourceImage(0, nullptr);
    OpenResultWindow(form, QStringLiteral("Filter_"), std::move(result));
}

void FilterItemClick(TCommandContext& form, QAction& sender) {
    // The tag becomes the kind. Bias 0 and scale 0 are not applied, because no dialog is passed.
    ApplyFilter(form, uint8_t(sender.data().toInt()), 3, 3, 0, 0, 9, nullptr);
}

void FilterBrowserClick(TCommandContext& form, QAction&) {
    TFormChild* child = form.ActiveImageChild();
    if (!child) return;
    TFormFilterBrowser dialog(form.Window());
    dialog.SetImage(child->Image());
    // A rejected dialog, or a filter kind of 0, returns without filtering.
    if (dialog.exec() != QDialog::Accepted || dialog.GetFilter() == 0) return;
    // The browser's one size serves as both height and width, so its window is square.
    const auto size = uint16_t(dialog.GetFilterSize());
    ApplyFilter(form, dialog.GetFilter(), size, size, 0, 0, dialog.GetHysteresis(), nullptr);
}

void UserDefFilterItemClick(TCommandContext& form, QAction&) {
    TFormChild* child = form.ActiveImageChild();
    if (!child) return;
    TzalImageFilter& engine = form.FilterEngine();
    TFormFilterUser dialog(form.Window());
    dialog.SetImage(child->Image());
    // The dialog opens with what the last filter left in the engine.
    dialog.SetBias(engine.Bias());
    dialog.SetScale(engine.Scale());
    dialog.SetKernelHeight(engine.FilterHeight());
    dialog.SetKernelWidth(engine.FilterWidth());
    // Both kernels are loaded over the engine's current size, whatever the last kind was.
    for (int k = 0; k < 2; ++k)
        for (int x = 0; x < engine.FilterWidth(); ++x)
            for (int y = 0; y < engine.FilterHeight(); ++y) dialog.SetKernelValue(k, x, y, engine.GetUserFilter(k, x, y));
    if (dialog.exec() != QDialog::Accepted) return;
    // User filters run with hysteresis 0. The dialog is still in scope, so ApplyFilter can read
    // its kernel values.
    ApplyFilter(form, dialog.GetFilter(), uint16_t(dialog.GetKernelHeight()), uint16_t(dialog.GetKernelWidth()),
                dialog.GetBias(), dialog.GetScale(), 0, &dialog);
}

}  // namespace commands
