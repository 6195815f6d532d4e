#pragma once
// The window machinery of the SIMD filter paths, on interleaved pixels.
//
// A ring of FilterHeight padded copies of image rows: each copy holds the
// row's bytes as they stand (1, 3 or 4 bytes a pixel), preceded by HalfWidth
// copies of its first pixel and followed by copies of its last pixel, so the
// sample of channel c at window column j for output pixel x sits at byte
// (x + j) * pixelBytes + c of the copy. Rows above and below the image repeat
// the first and last row. Each source row is copied once per call, and only
// rows the window has passed are overwritten, so the result may be the
// source image itself.
//
// Every copy runs at least 64 bytes past its last padded pixel, so the row
// kernels may read whole vectors beyond the end; what they compute there is
// never stored.
#include "imaging/model/image.h"

#include <cstdint>
#include <vector>

namespace filterrows {

class RowRing {
public:
    RowRing(const TzalImage& source, int pixelBytes, int filterWidth, int halfWidth, int filterHeight,
            int halfHeight);

    // Makes the window that of output row y. Call for y = 0, 1, 2, ... in turn.
    void MoveTo(int32_t y);
    // Window row i (0 = top), starting at source column -HalfWidth.
    const uint8_t* Row(int i) const { return slots_[size_t(i)] + lead_; }
    // The image row the next MoveTo copies, nullptr past the last: the
    // kernels fetch it into the cache ahead, while they compute, rather
    // than leave the copy to wait for memory.
    const uint8_t* Upcoming() const { return upcoming_; }
    // Bytes of one image row: width x pixel bytes.
    int32_t RowBytes() const { return rowBytes_; }
    // Bytes the kernels may read from each copy (a multiple of 32).
    size_t Stride() const { return stride_; }
    static size_t StrideFor(int32_t width, int pixelBytes, int filterWidth);

private:
    void Load(uint8_t* slot, int32_t sourceRow) const;

    const TzalImage& source_;
    int pixelBytes_, filterWidth_, halfWidth_, filterHeight_, halfHeight_;
    int32_t rowBytes_;
    size_t lead_;  // the left padding starts here, so the row itself starts 64-aligned
    size_t stride_;
    std::vector<uint8_t> storage_;
    std::vector<uint8_t*> slots_;
    const uint8_t* upcoming_ = nullptr;
};

// Writes one computed row (RowBytes bytes) into a result row. With 4-byte
// pixels the fourth byte keeps the value the result had: the filters
// compute it along with the others, but it is not theirs to change.
void StoreRow(const uint8_t* computed, uint8_t* out, int32_t rowBytes, int pixelBytes);

// Where a kernel puts one output row: bytes[x] for byte x of the row. next
// is the result row written after this one (nullptr after the last), for
// fetching it into the cache ahead.
struct RowOut {
    uint8_t* bytes;
    const uint8_t* next;
};

// Runs kernel(ring, out, begin, end) for every output row: the kernel
// computes bytes begin .. end - 1 of the row (begin a multiple of 32) in
// whole 32-byte vectors into out.bytes[begin ..], which has room for the
// last vector. Whole vectors go straight into the result row; the row's
// last partial vector, and 4-byte pixels (whose fourth bytes are kept), go
// through a scratch row.
template <typename Kernel>
void ForEachRow(const TzalImage& source, TzalImage& result, int pixelBytes, int filterWidth, int halfWidth,
                int filterHeight, int halfHeight, Kernel kernel) {
    RowRing ring(source, pixelBytes, filterWidth, halfWidth, filterHeight, halfHeight);
    std::vector<uint8_t> scratch(ring.Stride());
    const int32_t bytes = ring.RowBytes();
    const int32_t whole = pixelBytes == 4 ? 0 : bytes / 32 * 32;
    for (int32_t y = 0; y < source.Height(); ++y) {
        ring.MoveTo(y);
        uint8_t* out = result.ScanLine(y);
        const uint8_t* next = y + 1 < source.Height() ? result.ScanLine(y + 1) : nullptr;
        if (whole > 0) kernel(ring, RowOut{out, next}, 0, whole);
        if (whole == bytes) continue;
        kernel(ring, RowOut{scratch.data(), next}, whole, bytes);
        StoreRow(scratch.data() + whole, out + whole, bytes - whole, pixelBytes);
    }
}

}  // namespace filterrows
