#include "apps/pixwright/child_fit.h"

#include "platform/rounding.h"

std::optional<int> ChildReduction(int64_t width, int64_t height, QSize client) {
    for (int i = 0; i < 8; ++i) {
        if (int64_t(i) * client.width() >= width && int64_t(i) * client.height() >= height) return i;
    }
    return std::nullopt;
}

double ReductionScale(int reduction) { return reduction == 0 ? 1.0 : 1.0 / reduction; }

QSize ScaledClientSize(int64_t width, int64_t height, double scale) {
    return QSize(int(platform::Round(double(width) * scale)), int(platform::Round(double(height) * scale)));
}
