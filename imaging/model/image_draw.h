#pragma once
// How an image is cut into horizontal bands for drawing, top band first.
// On screens every transfer moves about 64 KB of source pixels (or of
// enlarged output when zooming in). On printers and PDF files every band
// becomes an image of its own in the job, with its own header and its own
// compression, so bands there are large: a few megabytes of source rows,
// which still keeps the job from holding a second copy of a big picture.
#include "platform/gdi_types.h"

#include <QPainter>

#include <cstdint>
#include <vector>

struct TzalDrawBand {
    int32_t memoryRow = 0;  // first row in memory order (0 = bottom of the picture)
    int32_t rows = 0;
    platform::TRect dest;   // where the band goes: Left, Top, Right, Bottom (exclusive)
};

enum TzalBandTarget { BT_SCREEN, BT_PRINTER };

// Source bytes per band on a printer.
constexpr int64_t kPrinterBandBytes = int64_t(4) << 20;

class TzalImage;

// The bands of a width x height image with rows of longWidth bytes drawn
// at origin and scale; none for a scale that is not a positive number.
std::vector<TzalDrawBand> PlanDrawBands(int32_t width, int32_t height, int32_t longWidth,
                                        double scale, platform::TPoint origin,
                                        TzalBandTarget target = BT_SCREEN);

// Draws the image at its origin and scale, as Draw does, reading only the
// pixels (rows and columns) behind the painter's visible area: the device,
// the painter's clip and, for a widget, the region being repainted. A view
// that shows a large image shrunk or zoomed repaints it often: this copies
// at most the smaller of the pixels shown and the painted area (32-bit
// pixels are copied so that their fourth byte cannot leak; 4-bit pixels are
// widened for Qt a strip of rows at a time), and far in fills each pixel as
// an exact square. A transparent image is drawn by Draw, which reads only
// what shows as well.
void DrawVisible(TzalImage& image, QPainter& painter, double scale);
