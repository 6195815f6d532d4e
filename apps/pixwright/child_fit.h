#pragma once
// How an image child window sizes itself to a new image: the smallest whole
// reduction 1/i (i from 0 to 7) at which the image fits the main window's
// client area. Larger images keep whatever scale they had.
#include <QRect>
#include <QSize>
#include <cstdint>
#include <optional>

// The reduction divisor i, or nothing when the image needs 8 or more.
// i = 0 only for an image with no pixels.
std::optional<int> ChildReduction(int64_t width, int64_t height, QSize client);

// The scale for the divisor (1 for i = 0, else 1/i).
double ReductionScale(int reduction);

// The client size of an image shown at scale (ties to even).
QSize ScaledClientSize(int64_t width, int64_t height, double scale);

// Where and how large a new MDI child window is put, frame included, as
// the desktop platform the program comes from does it: each new window
// one spacing (a title bar) further down and right than the one before, as
// many steps as a third of the area's height holds before starting again
// at the corner, and as large as the area less the whole staircase.
QRect DefaultChildGeometry(QSize area, int spacing, int openChildren);
