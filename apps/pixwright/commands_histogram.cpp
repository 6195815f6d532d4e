/*
 * Carries out the Histogram menu. The adjustment item shows a modal dialog on the image of the
 * child that ImageChild gives back. Equalize, luminance equalize and stretch each pass one
 * TzalImageColor call to ColorInPlace.
 */
#include "apps/pixwright/commands_histogram.h"

#include "apps/pixwright/color_command.h"
#include "apps/pixwright/form_histogram.h"
#include "apps/pixwright/command_context.h"
#include "imaging/processing/image_color.h"

namespace commands {

void HistogramItemClick(TCommandContext& form, QAction&) {
    TFormChild* child = ImageChild(form);
    if (!child) return;
    TFormHistogram dialog(form.Window());
    dialog.SetImage(child->Image());
    dialog.exec();
}

void EqualizeItemClick(TCommandContext& form, QAction&) {
    ColorInPlace(form, [](TzalImageColor& engine) { engine.Equalize(); });
}

void EqualizeLumItemClick(TCommandContext& form, QAction&) {
    TFormChild* child = ImageChild(form);
    if (!child) return;
    const TzalImageFormat format = child->Image()->ImageFormat();
    // Luminance equalization goes ahead only for 8-bit grey, 24-bit and 32-bit RGB and RGBA
    // images. Any other format returns here before the engine is built, so the image stays exactly
    // as it was.
    if (format != IF_GREY8 && format != IF_RGB24 && format != IF_RGB32 && format != IF_RGBA32) return;
    ColorInPlace(form, [](TzalImageColor& engine) { engine.EqualizeLuminance(); });
}

void StretchColorItemClick(TCommandContext& form, QAction&) {
    ColorInPlace(form, [](TzalImageColor& engine) { engine.Stretch(); });
}

}  // namespace commands
