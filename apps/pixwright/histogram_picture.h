#pragma once
// A histogram drawn as one vertical bar per bin into a 24-bit picture, as
// Pixwright's histogram views show it.
#include "platform/gdi_types.h"

#include <cstdint>

class QWidget;
class TzalImage;
class TzalImageCtrl;

// A white, framed view "HistogramView" at (left, top) whose own picture,
// width x height, sits inside the frame's two pixels.
TzalImageCtrl* MakeHistogramView(QWidget* parent, int left, int top, int width, int height);

// Makes picture a white 24-bit image of width x height.
void ResetHistogramPicture(TzalImage& picture, int width, int height);

// Bin j's bar stands at column Round(j * width / 256) on the bottom row and
// rises Round(count * height / largest count) rows, in colour. A histogram
// with no counts (or none at all) leaves the picture white.
void DrawHistogramBars(TzalImage& picture, const uint32_t* counts, platform::TColor colour);

// The largest of the 256 counts (0 for nullptr).
uint32_t LargestCount(const uint32_t* counts);
