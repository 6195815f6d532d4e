#include "imaging/formats/jpeg_component.h"

#include "imaging/formats/jpeg_zigzag.h"
#include "platform/dib_section.h"

#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

TzalErrorCode TzalJPEGComponent::AllocateDcPlane() {
    const uint64_t cells = uint64_t(BlocksPerLine) * uint64_t(BlockLines);
    if (cells * sizeof(int16_t) > platform::SectionByteCap()) return EC_MEMORY;
    if (dc_.size() != cells && !dc_.Assign(size_t(cells))) return EC_MEMORY;
    return EC_OK;
}

void TzalJPEGComponent::FoldDcPlane() {
    if (dc_.empty()) return;
    if (int16_t* grid = grid_.data()) {
        const int16_t* dc = dc_.data();
        for (size_t i = 0, n = dc_.size(); i < n; ++i) grid[i * 64] = dc[i];
    }
    dc_.Release();
}

TzalErrorCode TzalJPEGComponent::AllocateEncoderBuffers() {
    const uint64_t cap = platform::SectionByteCap();
    const uint64_t stride = uint64_t(MCUsAcross) * HMax * 8;
    const uint64_t rows = uint64_t(VMax) * 8;
    const uint64_t gridBytes = uint64_t(BlocksPerLine) * uint64_t(BlockLines) * 64 * sizeof(int16_t);
    if (stride * rows > cap || gridBytes > cap) return EC_MEMORY;
    // Every block of the grid is written (ForwardStrip) before any is read.
    if (!grid_.Assign(gridBytes / sizeof(int16_t), false) || !plane_.Assign(size_t(stride * rows))) return EC_MEMORY;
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

namespace {

// The 2 x 2 averages of DownsampleStrip eight at a time: each input pair
// in a 16-bit lane, sums halved with a shift (integer division of
// non-negative sums). Every group is loaded before its output is stored,
// and outputs trail the inputs, so working in place is safe. Returns the
// count of outputs written.
int HalveTwoRows(const uint8_t* a, const uint8_t* b, uint8_t* out, int count) {
#if defined(__SSE2__)
    if (!TzalDCT::UseSIMD()) return 0;
    const __m128i low = _mm_set1_epi16(0xFF);
    auto pairs = [&](const uint8_t* p) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        return _mm_srli_epi16(_mm_add_epi16(_mm_and_si128(v, low), _mm_srli_epi16(v, 8)), 1);
    };
    int c = 0;
    for (; c + 8 <= count; c += 8) {
        const __m128i v = _mm_srli_epi16(_mm_add_epi16(pairs(a + 2 * c), pairs(b + 2 * c)), 1);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out + c), _mm_packus_epi16(v, v));
    }
    return c;
#else
    (void)a, (void)b, (void)out, (void)count;
    return 0;
#endif
}

}  // namespace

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
            for (int c = HalveTwoRows(a, b, out, outStride); c < outStride; ++c)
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
        for (int c = 0; c < BlocksPerLine; ++c) {
            alignas(32) int16_t natural[64];
            dct_.ForwardFrom(in + c * 8, stride, natural);
            NaturalToZigzag(natural, out + size_t(c) * 64);
        }
    }
}
