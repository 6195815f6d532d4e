#pragma once
// The Image menu's commands: what the image is, and the operations on its
// values that do not speak of colour (invert, threshold, greyscale).
class QAction;
class TCommandContext;

namespace commands {

// The image information dialog for the active image, modal.
void InformationItemClick(TCommandContext& form, QAction& sender);
// The negative, in place.
void InvertItemClick(TCommandContext& form, QAction& sender);
// Complements the colour table, in place; images without one stay as they are.
void InvertPaletteItemClick(TCommandContext& form, QAction& sender);
// The threshold dialog; on OK its preview opens as "Threshold_<n>".
void ThresholdItemClick(TCommandContext& form, QAction& sender);
// The average of red, green and blue as a new grey image "Grey_<n>".
void GreyScaleItemClick(TCommandContext& form, QAction& sender);

}  // namespace commands
