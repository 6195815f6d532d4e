#pragma once
// Drawing a TzalImage with a QPainter, for the controls that show images
// (the region's floating image). The image's rows are copied top-down into
// a QImage of the matching format and drawn at the origin, scaled.
#include <QImage>

class QPainter;
class TzalImage;

namespace components {

// A top-down copy of the image's pixels (null for an empty image).
QImage ToQImage(const TzalImage& image);
// Draws the image with its top-left corner at Origin and its size scaled
// and rounded (ties to even).
void DrawImageScaled(QPainter& painter, const TzalImage& image, double scale);

}  // namespace components
