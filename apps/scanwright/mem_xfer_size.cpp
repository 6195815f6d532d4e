/*
 * Sizes a memory-transfer strip from the image header and the source's limits; for example 100
 * pixels at 24 bits give 300-byte rows, and 1000 rows give 250 of them, 75000 bytes.
 */
#include "apps/scanwright/mem_xfer_size.h"

#include <algorithm>
#include <cstdlib>
#include <limits>

namespace scanwright {

int32_t MemXferBufferSize(int32_t width, int32_t bitCount, int32_t height, int32_t minSize, int32_t maxSize) {
    // Header values come from the source: computed in 64 bits.
    const int64_t row = std::max<int64_t>((std::abs(int64_t(width)) * std::max(bitCount, 1) + 31) / 32 * 4, 4);
    int64_t size = row * (std::abs(int64_t(height)) / 4);
    if (size < minSize) size = (int64_t(minSize) + row - 1) / row * row;
    if (maxSize != -1 && maxSize < size) size = int64_t(maxSize) / row * row;
    size = std::max(size, row);
    // The result is capped at the largest whole-row multiple an int32 can hold.
    return int32_t(std::min<int64_t>(size, std::numeric_limits<int32_t>::max() / row * row));
}

}  // namespace scanwright
