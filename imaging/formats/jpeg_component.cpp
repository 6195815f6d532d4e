#include "imaging/formats/jpeg_component.h"

#include "platform/dib_section.h"

#include <algorithm>
#include <cstring>

namespace {
int CeilDiv(int64_t a, int64_t b) { return int((a + b - 1) / b); }
}  // namespace

void TzalJPEGComponent::SetGeometry(int hMax, int vMax, int mcusAcross, int mcusDown, int width, int height) {
    HMax = hMax;
    VMax = vMax;
    HFactor = hMax / H;
    VFactor = vMax / V;
    MCUsAcross = mcusAcross;
    MCUsDown = mcusDown;
    BlocksPerLine = mcusAcross * H;
    BlockLines = mcusDown * V;
    CompBlocksAcross = CeilDiv(width, 8 * int64_t(HFactor));
    CompBlocksDown = CeilDiv(height, 8 * int64_t(VFactor));
}

TzalErrorCode TzalJPEGComponent::AllocateBuffers(bool wholePlane, bool coefficientGrid) {
    const uint64_t cap = platform::SectionByteCap();
    const uint64_t stride = uint64_t(BlocksPerLine) * BlockSize;
    const uint64_t rows = uint64_t(wholePlane ? BlockLines : V) * BlockSize;
    const uint64_t gridBytes = uint64_t(BlocksPerLine) * uint64_t(BlockLines) * 64 * sizeof(int16_t);
    if (stride * rows > cap || (coefficientGrid && gridBytes > cap)) return EC_MEMORY;
    if (coefficientGrid && grid_.size() != gridBytes / sizeof(int16_t) && !grid_.Assign(gridBytes / sizeof(int16_t)))
        return EC_MEMORY;
    // A larger plane than asked is kept: a ring request after a whole
    // plane must not lose decoded lines.
    if (uint64_t(planeRows_) < rows || uint64_t(planeStride_) != stride) {
        if (!plane_.Assign(size_t(stride * rows))) return EC_MEMORY;
        planeStride_ = int(stride);
        planeRows_ = int(rows);
    }
    return EC_OK;
}

TzalErrorCode TzalJPEGComponent::AllocateEncoderBuffers() {
    const uint64_t cap = platform::SectionByteCap();
    const uint64_t stride = uint64_t(MCUsAcross) * HMax * 8;
    const uint64_t rows = uint64_t(VMax) * 8;
    const uint64_t gridBytes = uint64_t(BlocksPerLine) * uint64_t(BlockLines) * 64 * sizeof(int16_t);
    if (stride * rows > cap || gridBytes > cap) return EC_MEMORY;
    if (!grid_.Assign(gridBytes / sizeof(int16_t)) || !plane_.Assign(size_t(stride * rows))) return EC_MEMORY;
    planeStride_ = int(stride);
    planeRows_ = int(rows);
    return EC_OK;
}

void TzalJPEGComponent::InverseRows(int firstBlockRow, int count, bool ring) {
    const ptrdiff_t stride = planeStride_;
    for (int r = 0; r < count; ++r) {
        const int blockRow = firstBlockRow + r;
        const int line = (ring ? r : blockRow) * BlockSize;
        if (line + BlockSize > planeRows_) return;
        uint8_t* out = plane_.data() + size_t(line) * size_t(stride);
        const int16_t* in = grid_.data() + size_t(blockRow) * BlocksPerLine * 64;
        for (int c = 0; c < BlocksPerLine; ++c) InverseBlock(in + size_t(c) * 64, out + c * BlockSize);
    }
}

void TzalJPEGComponent::UpsampleLine(int planeLine, uint8_t* out, int width) const {
    const uint8_t* in = plane_.data() + size_t(planeLine) * size_t(planeStride_);
    if (HFactor == 1) {
        std::memcpy(out, in, size_t(width));
        return;
    }
    for (int x = 0; x < width; ++x) out[x] = in[x / HFactor];
}

void TzalJPEGComponent::DownsampleStrip() {
    if (HFactor == 1 && VFactor == 1) return;  // the full strip already is the component's
    const int fullStride = planeStride_;
    const int outStride = BlocksPerLine * 8;
    const int outRows = V * 8;
    // Horizontal averages first, then averages of those over VFactor
    // lines, each with integer division. In place: every output sample lies
    // at or before the first input sample it uses, so increasing order never
    // overwrites an input still needed.
    if (HFactor == 2 && VFactor == 2) {
        for (int r = 0; r < outRows; ++r) {
            uint8_t* out = plane_.data() + size_t(r) * outStride;
            const uint8_t* a = plane_.data() + size_t(r) * 2 * fullStride;
            const uint8_t* b = a + fullStride;
            for (int c = 0; c < outStride; ++c)
                out[c] = uint8_t(((a[2 * c] + a[2 * c + 1]) / 2 + (b[2 * c] + b[2 * c + 1]) / 2) / 2);
        }
        return;
    }
    for (int r = 0; r < outRows; ++r) {
        uint8_t* out = plane_.data() + size_t(r) * outStride;
        const uint8_t* in = plane_.data() + size_t(r) * VFactor * fullStride;
        for (int c = 0; c < outStride; ++c) {
            int sum = 0;
            for (int v = 0; v < VFactor; ++v) {
                const uint8_t* p = in + size_t(v) * fullStride + size_t(c) * HFactor;
                int h = 0;
                for (int k = 0; k < HFactor; ++k) h += p[k];
                sum += h / HFactor;
            }
            out[c] = uint8_t(sum / VFactor);
        }
    }
}

void TzalJPEGComponent::ForwardStrip(int firstBlockRow) {
    const ptrdiff_t stride = ptrdiff_t(BlocksPerLine) * 8;
    for (int r = 0; r < V; ++r) {
        const uint8_t* in = plane_.data() + size_t(r) * 8 * size_t(stride);
        int16_t* out = GridBlock(firstBlockRow + r, 0);
        for (int c = 0; c < BlocksPerLine; ++c) dct_.ForwardFrom(in + c * 8, stride, out + size_t(c) * 64);
    }
}
