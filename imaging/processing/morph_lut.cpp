// One cycle of the lookup-table operations. The neighbour code of a pixel
// has a bit per neighbour that is not background: east 128, north-east 64,
// north 32, north-west 16, west 8, south-west 4, south 2, south-east 1
// (north is the row above in the picture).
#include "imaging/processing/morph_rows.h"

namespace morph {

namespace {

inline int NeighbourCode(const uint8_t* up, const uint8_t* mid, const uint8_t* down, int32_t x, uint8_t b) {
    return (mid[x + 1] != b) << 7 | (up[x + 1] != b) << 6 | (up[x] != b) << 5 | (up[x - 1] != b) << 4 |
           (mid[x - 1] != b) << 3 | (down[x - 1] != b) << 2 | (down[x] != b) << 1 | int(down[x + 1] != b);
}

}  // namespace

bool LutCycle(const Rows& image, const Rows& scratch, const uint8_t mark[256], const uint8_t keep[256],
              uint8_t b) {
    const int32_t w = image.width, h = image.height;
    if (w < 3 || h < 3) return false;
    // Mark: which object samples are candidates, from the picture as it is.
    for (int32_t y = 1; y + 1 < h; ++y) {
        const uint8_t *up = image[y - 1], *mid = image[y], *down = image[y + 1];
        uint8_t* dst = scratch[y];
        for (int32_t x = 1; x + 1 < w; ++x) dst[x] = mid[x] == b ? b : mark[NeighbourCode(up, mid, down, x, b)];
    }
    // Keep: each candidate is decided by which of its neighbours are
    // candidates too. Only the centre of the image is read here, so the
    // image can be written as it goes.
    bool changed = false;
    for (int32_t y = 1; y + 1 < h; ++y) {
        const uint8_t *up = scratch[y - 1], *mid = scratch[y], *down = scratch[y + 1];
        uint8_t* dst = image[y];
        for (int32_t x = 1; x + 1 < w; ++x) {
            if (mid[x] == b) continue;
            const uint8_t v = keep[NeighbourCode(up, mid, down, x, b)];
            changed |= v != dst[x];
            dst[x] = v;
        }
    }
    return changed;
}

}  // namespace morph
