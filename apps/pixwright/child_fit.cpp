/*
 * Turns an image size and the main window's client size into a reduction divisor, then into a
 * scale and a scaled client size, and separately places new MDI children on a repeating diagonal.
 */
#include "apps/pixwright/child_fit.h"

#include "platform/rounding.h"

#include <algorithm>

std::optional<int> ChildReduction(int64_t width, int64_t height, QSize client) {
    for (int i = 0; i < 8; ++i) {
        // The products are 64-bit, so large images cannot overflow; a 1600 by 1200 image in a 700
        // by 500 client fails at i = 2 (1400 < 1600) and fits at i = 3.
        if (int64_t(i) * client.width() >= width && int64_t(i) * client.height() >= height) return i;
    }
    return std::nullopt;
}

double ReductionScale(int reduction) { return reduction == 0 ? 1.0 : 1.0 / reduction; }

QSize ScaledClientSize(int64_t width, int64_t height, double scale) {
    return QSize(int(platform::Round(double(width) * scale)), int(platform::Round(double(height) * scale)));
}

QRect DefaultChildGeometry(QSize area, int spacing, int openChildren) {
    spacing = std::max(spacing, 1);
    // Area height 600 and spacing 20 give 10 steps: offsets run 0, 20, up to 200, then return to 0
    // at the eleventh window, and the size is 200 less each way.
    const int steps = std::max(area.height(), 0) / (3 * spacing);
    const int offset = spacing * (std::max(openChildren, 0) % (steps + 1));
    const QSize size(std::max(area.width() - spacing * steps, 1), std::max(area.height() - spacing * steps, 1));
    return QRect(QPoint(offset, offset), size);
}
