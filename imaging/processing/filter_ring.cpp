/*
 * Keeps the ring of padded row copies that the SIMD filter kernels read. The constructor lays out
 * 64-aligned slots in one buffer, and Load fills a slot with an edge-clamped, edge-padded source
 * row. MoveTo advances the window one output row by rotating slot pointers and loading only the
 * newest row. StoreRow writes computed rows out and keeps the fourth byte of 4-byte pixels.
 */
#include "imaging/processing/filter_ring.h"

#include <algorithm>
#include <cstring>

namespace filterrows {

RowRing::RowRing(const TzalImage& source, int pixelBytes, int filterWidth, int halfWidth, int filterHeight,
                 int halfHeight)
    : source_(source),
      pixelBytes_(pixelBytes),
      filterWidth_(filterWidth),
      halfWidth_(halfWidth),
      filterHeight_(filterHeight),
      halfHeight_(halfHeight),
      rowBytes_(source.Width() * pixelBytes) {
    // The copy of the row proper starts on a 64-byte boundary: a block
    // copy into a misaligned destination runs at a fraction of the speed.
    lead_ = 64 - size_t(halfWidth) * size_t(pixelBytes);
    stride_ = StrideFor(source.Width(), pixelBytes, filterWidth);
    // Each slot is rounded up to a multiple of 64. Once the first slot is aligned, every slot, and
    // the row at slot + 64, is 64-aligned as well.
    const size_t slot = (lead_ + stride_ + 63) / 64 * 64;
    storage_.assign(slot * size_t(filterHeight) + 64, 0);
    // The extra 64 bytes allocated let the first slot move up to the next 64-byte boundary.
    uint8_t* first = storage_.data() + (64 - reinterpret_cast<uintptr_t>(storage_.data()) % 64) % 64;
    for (int i = 0; i < filterHeight; ++i) slots_.push_back(first + size_t(i) * slot);
}

size_t RowRing::StrideFor(int32_t width, int pixelBytes, int filterWidth) {
    const size_t padded = (size_t(width) + size_t(filterWidth) - 1) * size_t(pixelBytes);
    // Example: width 100, 3-byte pixels, filter width 5. The 104 padded pixels take 312 bytes,
    // rounded to 320, plus 64 for over-reading gives 384.
    return (padded + 31) / 32 * 32 + 64;
}

void RowRing::Load(uint8_t* slot, int32_t sourceRow) const {
    sourceRow = std::clamp(sourceRow, 0, source_.Height() - 1);
    const uint8_t* in = source_.ScanLine(sourceRow);
    const size_t pb = size_t(pixelBytes_);
    uint8_t* row = slot + 64;
    std::memcpy(row, in, size_t(rowBytes_));
    for (int k = 1; k <= halfWidth_; ++k) std::memcpy(row - size_t(k) * pb, in, pb);
    const uint8_t* last = in + size_t(rowBytes_) - pb;
    // These right pads plus halfWidth left pads make width + filterWidth - 1 pixels, the count
    // StrideFor sizes for.
    for (int k = 0; k < filterWidth_ - 1 - halfWidth_; ++k) std::memcpy(row + size_t(rowBytes_) + size_t(k) * pb, last, pb);
}

void RowRing::MoveTo(int32_t y) {
    const int32_t top = y - halfHeight_;
    if (y == 0) {
        // Only y == 0 fills every slot; later calls assume the window stood at y - 1.
        for (int i = 0; i < filterHeight_; ++i) Load(slots_[size_t(i)], top + i);
    } else {
        // The oldest copy becomes the newest: one row in, one row out.
        std::rotate(slots_.begin(), slots_.begin() + 1, slots_.end());
        Load(slots_.back(), top + filterHeight_ - 1);
    }
    const int32_t next = top + filterHeight_;
    // next is the row the following MoveTo loads: (y + 1 - halfHeight) + filterHeight - 1.
    upcoming_ = next < source_.Height() ? source_.ScanLine(next) : nullptr;
}

void StoreRow(const uint8_t* computed, uint8_t* out, int32_t rowBytes, int pixelBytes) {
    if (pixelBytes != 4) {
        std::memcpy(out, computed, size_t(rowBytes));
        return;
    }
    for (int32_t x = 0; x < rowBytes; x += 4) {
        uint32_t c, o;
        std::memcpy(&c, computed + x, 4);
        std::memcpy(&o, out + x, 4);
        c = (c & 0x00FFFFFFu) | (o & 0xFF000000u);  // little-endian: byte 3 is the fourth
        std::memcpy(out + x, &c, 4);
    }
}

}  // namespace filterrows
