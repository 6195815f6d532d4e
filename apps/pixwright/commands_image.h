#pragma once
// The Image menu's commands: what the image is, and the operations on its
// values that do not speak of colour (invert, threshold, greyscale).
class QAction;
class TFormMain;

namespace commands {

// The image information dialog for the active image, modal.
void InformationItemClick(TFormMain& form, QAction& sender);
// The negative, in place.
void InvertItemClick(TFormMain& form, QAction& sender);
// Complements the colour table, in place; images without one stay as they are.
void InvertPaletteItemClick(TFormMain& form, QAction& sender);
// The threshold dialog; on OK its preview opens as "Threshold_<n>".
void ThresholdItemClick(TFormMain& form, QAction& sender);
// The average of red, green and blue as a new grey image "Grey_<n>".
void GreyScaleItemClick(TFormMain& form, QAction& sender);

}  // namespace commands
