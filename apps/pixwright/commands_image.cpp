/*
 * Carries out the Image menu. Information and threshold show modal dialogs on the active child's
 * image. Invert goes through ColorInPlace and greyscale through ColorIntoNewWindow. Palette
 * inversion edits the image's colour table directly inside Timed.
 */
#include "apps/pixwright/commands_image.h"

#include "apps/pixwright/color_command.h"
#include "apps/pixwright/form_child.h"
#include "apps/pixwright/form_image_info.h"
#include "apps/pixwright/command_context.h"
#include "apps/pixwright/form_threshold.h"
#include "apps/pixwright/result_window.h"
#include "imaging/processing/image_color.h"

namespace commands {

void InformationItemClick(TCommandContext& form, QAction&) {
    TFormChild* child = form.ActiveImageChild();
    // Returns without a dialog both when no child is active and when the active child holds no
    // image.
    if (!child || !child->Image()) return;
    TFormImageInfo dialog(form.Window());
    dialog.SetImage(child->Image());
    dialog.exec();
}

void InvertItemClick(TCommandContext& form, QAction&) {
    ColorInPlace(form, [](TzalImageColor& engine) { engine.Invert(); });
}

void InvertPaletteItemClick(TCommandContext& form, QAction&) {
    TFormChild* child = ImageChild(form);
    if (!child) return;
    TzalImage* image = child->Image();
    Timed(form, [image] {
        platform::LOGPALETTE table;
        // A zero count is taken as no colour table: the image is neither changed nor marked
        // modified.
        if (image->GetPaletteEntries(&table) == 0) return;
        for (int i = 0; i < table.palNumEntries; ++i) {
            platform::PALETTEENTRY& entry = table.palPalEntry[i];
            // Each channel is complemented, so 200 becomes 55 and 0 becomes 255.
            entry.peRed = uint8_t(255 - entry.peRed);
            entry.peGreen = uint8_t(255 - entry.peGreen);
            entry.peBlue = uint8_t(255 - entry.peBlue);
        }
        // Marks the image modified, which repaints its window.
        image->SetPaletteEntries(&table);
    });
}

void ThresholdItemClick(TCommandContext& form, QAction&) {
    TFormChild* child = ImageChild(form);
    if (!child) return;
    TFormThreshold dialog(form.Window());
    dialog.SetSourceImage(child->Image());
    // The dialog opens at method 0 and level 127 every time, whatever was chosen before.
    dialog.SetMethod(0);
    dialog.SetLevel(127);
    if (dialog.exec() != QDialog::Accepted) return;
    // The dialog's counts are shown only after OK. TakeResultImage may give nothing back, and then
    // no window opens.
    form.ShowElapsedTime(dialog.StopCount(), dialog.StartCount());
    if (std::unique_ptr<TzalImage> result = dialog.TakeResultImage())
        OpenResultWindow(form, QStringLiteral("Threshold_"), std::move(result));
}

void GreyScaleItemClick(TCommandContext& form, QAction&) {
    ColorIntoNewWindow(form, "Grey_", [](TzalImageColor& engine) { engine.GetIntensityChannel(); });
}

}  // namespace commands
