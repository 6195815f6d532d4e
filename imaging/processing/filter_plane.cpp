#include "imaging/processing/filter_plane.h"

#include <cstring>

namespace filterplane {

std::vector<uint8_t>& PaddingStorage() {
    // One block per thread: the loader threads filter too, and a block is
    // only ever used by one call at a time on its thread.
    thread_local std::vector<uint8_t> storage;
    return storage;
}

PaddedPlane::PaddedPlane(const Plane& source, int halfWidth, int filterWidth, std::vector<uint8_t>& storage)
    : stride_(size_t(source.width) + size_t(filterWidth) + 16),
      width_(source.width),
      height_(source.height) {
    if (storage.size() < stride_ * size_t(height_)) storage.resize(stride_ * size_t(height_));
    data_ = storage.data();
    for (int32_t y = 0; y < height_; ++y) {
        const uint8_t* in = source.Row(y);
        uint8_t* out = storage.data() + size_t(y) * stride_;
        std::memset(out, in[0], size_t(halfWidth));
        std::memcpy(out + halfWidth, in, size_t(width_));
        std::memset(out + halfWidth + width_, in[width_ - 1], stride_ - size_t(halfWidth) - size_t(width_));
    }
}

}  // namespace filterplane
