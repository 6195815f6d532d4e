#include "imaging/processing/filter_plane.h"

#include <cstring>

namespace filterplane {

PaddedPlane::PaddedPlane(const Plane& source, int halfWidth, int filterWidth)
    : stride_(size_t(source.width) + size_t(filterWidth) + 16),
      width_(source.width),
      height_(source.height) {
    data_.resize(stride_ * size_t(height_));
    for (int32_t y = 0; y < height_; ++y) {
        const uint8_t* in = source.Row(y);
        uint8_t* out = data_.data() + size_t(y) * stride_;
        std::memset(out, in[0], size_t(halfWidth));
        std::memcpy(out + halfWidth, in, size_t(width_));
        std::memset(out + halfWidth + width_, in[width_ - 1], stride_ - size_t(halfWidth) - size_t(width_));
    }
}

}  // namespace filterplane
