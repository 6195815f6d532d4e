#pragma once
// The reduced copies the preview dialogs filter and combine: the image
// drawn at the largest scale, at most 1, that fits inside a display
// control's border, in the image's format and colours.
class TzalImage;
class TzalImageCtrl;

// The control's own image becomes the reduced copy of image.
void ShowReduced(TzalImageCtrl& control, TzalImage& image);
