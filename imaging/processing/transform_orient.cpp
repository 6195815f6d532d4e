#include "imaging/processing/transform_orient.h"

#include "imaging/processing/kernel_buffer.h"

#include <array>
#include <cstring>

namespace transform {

namespace {

// Bit order of every byte reversed.
constexpr std::array<uint8_t, 256> MakeBitReversal() {
    std::array<uint8_t, 256> table{};
    for (int v = 0; v < 256; ++v) {
        int r = 0;
        for (int b = 0; b < 8; ++b)
            if (v & (1 << b)) r |= 0x80 >> b;
        table[v] = uint8_t(r);
    }
    return table;
}
constexpr std::array<uint8_t, 256> kBitReversal = MakeBitReversal();

// Bytes a row of pixels fills (padding excluded).
size_t PixelBytes(const TzalImage& img) { return (size_t(img.Width()) * size_t(img.BitCount()) + 7) / 8; }

// 1-bit rows: the bytes taken from the end and reversed, then the stream
// shifted left by the unused bits of the last byte so that pixel x lands at
// W-1-x. The bits past the width come out zero.
void MirrorBits(const uint8_t* src, uint8_t* dst, int32_t width) {
    const size_t n = (size_t(width) + 7) / 8;
    const int shift = int(n * 8 - size_t(width));
    for (size_t k = 0; k < n; ++k) dst[k] = kBitReversal[src[n - 1 - k]];
    if (shift == 0) return;
    for (size_t k = 0; k + 1 < n; ++k) dst[k] = uint8_t((dst[k] << shift) | (dst[k + 1] >> (8 - shift)));
    dst[n - 1] = uint8_t(dst[n - 1] << shift);
}

void MirrorNibbles(const uint8_t* src, uint8_t* dst, int32_t width) {
    const size_t n = (size_t(width) + 1) / 2;
    std::memset(dst, 0, n);
    for (int32_t x = 0; x < width; ++x) {
        const int v = TzalImage::PixelIndex(src, 4, width - 1 - x);
        dst[x >> 1] |= uint8_t((x & 1) ? v : v << 4);
    }
}

// A 3-byte pixel moved as a 4-byte word: the extra byte read is the next
// pixel's, the extra byte written is overwritten by the next pixel. Only
// used where both stay inside the row.
[[gnu::always_inline]] inline void CopyPixel3Wide(uint8_t* d, const uint8_t* s) {
    uint32_t v;
    std::memcpy(&v, s, 4);
    std::memcpy(d, &v, 4);
}

template <int Bpp>
[[gnu::always_inline]] inline void MirrorWhole(const uint8_t* __restrict src, uint8_t* __restrict dst,
                                                int32_t width) {
    const uint8_t* s = src + size_t(width - 1) * Bpp;
    if (Bpp == 3 && width > 2) {
        // The first pixel written reads the row's last pixel and the last
        // written ends the row: those two exactly, the others wide.
        std::memcpy(dst, s, 3);
        for (int32_t x = 1; x < width - 1; ++x) CopyPixel3Wide(dst + size_t(x) * 3, s - size_t(x) * 3);
        std::memcpy(dst + size_t(width - 1) * 3, src, 3);
        return;
    }
    for (int32_t x = 0; x < width; ++x, s -= Bpp, dst += Bpp) std::memcpy(dst, s, Bpp);
}

template <int Bpp>
__attribute__((target("avx2"))) void MirrorWholeAvx2(const uint8_t* src, uint8_t* dst, int32_t width) {
    MirrorWhole<Bpp>(src, dst, width);
}
template <int Bpp>
void MirrorWholePlain(const uint8_t* src, uint8_t* dst, int32_t width) {
    MirrorWhole<Bpp>(src, dst, width);
}

using RowFn = void (*)(const uint8_t*, uint8_t*, int32_t);

RowFn MirrorRoutine(int bitCount, bool simd) {
    switch (bitCount) {
    case 1: return MirrorBits;
    case 4: return MirrorNibbles;
    case 8: return simd ? MirrorWholeAvx2<1> : MirrorWholePlain<1>;
    case 15:
    case 16: return simd ? MirrorWholeAvx2<2> : MirrorWholePlain<2>;
    case 24: return simd ? MirrorWholeAvx2<3> : MirrorWholePlain<3>;
    case 32: return simd ? MirrorWholeAvx2<4> : MirrorWholePlain<4>;
    default: return nullptr;
    }
}

// Row addresses top first; the quarter turns walk source columns.
std::unique_ptr<uint8_t*[]> RowTable(const TzalImage& img) {
    auto rows = processing::NewBuffer<uint8_t*>(size_t(img.Height()));
    for (int32_t y = 0; y < img.Height(); ++y) rows[y] = img.ScanLine(y);
    return rows;
}

// The source pixel that lands at dst(row j, column i).
struct QuarterMap {
    int32_t w, h;
    bool clockwise;
    int32_t SrcRow(int32_t i) const { return clockwise ? h - 1 - i : i; }
    int32_t SrcCol(int32_t j) const { return clockwise ? j : w - 1 - j; }
};

// Whole-byte pixels in square tiles, so that the source rows a tile reads
// stay in the cache while the destination rows are written.
template <int Bpp>
[[gnu::always_inline]] inline void RotateWhole(uint8_t* const* srcRows, uint8_t* const* dstRows, QuarterMap m) {
    constexpr int32_t kTile = 64;
    const int32_t dstW = m.h, dstH = m.w;
    for (int32_t j0 = 0; j0 < dstH; j0 += kTile) {
        const int32_t j1 = j0 + kTile < dstH ? j0 + kTile : dstH;
        for (int32_t i0 = 0; i0 < dstW; i0 += kTile) {
            const int32_t i1 = i0 + kTile < dstW ? i0 + kTile : dstW;
            for (int32_t j = j0; j < j1; ++j) {
                uint8_t* d = dstRows[j] + size_t(i0) * Bpp;
                const size_t sx = size_t(m.SrcCol(j)) * Bpp;
                // 24 bits: wide moves except for the source's last column
                // and the destination's last pixel.
                if (Bpp == 3 && m.SrcCol(j) + 1 < m.w) {
                    const int32_t wideEnd = i1 < dstW ? i1 : i1 - 1;
                    int32_t i = i0;
                    if (m.clockwise) {
                        for (; i < wideEnd; ++i, d += 3) CopyPixel3Wide(d, srcRows[m.h - 1 - i] + sx);
                    } else {
                        for (; i < wideEnd; ++i, d += 3) CopyPixel3Wide(d, srcRows[i] + sx);
                    }
                    for (; i < i1; ++i, d += 3) std::memcpy(d, srcRows[m.SrcRow(i)] + sx, 3);
                    continue;
                }
                if (m.clockwise) {
                    for (int32_t i = i0; i < i1; ++i, d += Bpp) std::memcpy(d, srcRows[m.h - 1 - i] + sx, Bpp);
                } else {
                    for (int32_t i = i0; i < i1; ++i, d += Bpp) std::memcpy(d, srcRows[i] + sx, Bpp);
                }
            }
        }
    }
}

template <int Bpp>
__attribute__((target("avx2"))) void RotateWholeAvx2(uint8_t* const* s, uint8_t* const* d, QuarterMap m) {
    RotateWhole<Bpp>(s, d, m);
}
template <int Bpp>
void RotateWholePlain(uint8_t* const* s, uint8_t* const* d, QuarterMap m) {
    RotateWhole<Bpp>(s, d, m);
}

// 1- and 4-bit pixels one at a time into cleared rows: a reused result
// must not keep its old bits.
void RotateSubByte(uint8_t* const* srcRows, uint8_t* const* dstRows, QuarterMap m, int bitCount, size_t dstBytes) {
    const int32_t dstW = m.h, dstH = m.w;
    for (int32_t j = 0; j < dstH; ++j) {
        uint8_t* d = dstRows[j];
        std::memset(d, 0, dstBytes);
        const int32_t sx = m.SrcCol(j);
        for (int32_t i = 0; i < dstW; ++i) {
            const int v = TzalImage::PixelIndex(srcRows[m.SrcRow(i)], bitCount, sx);
            if (!v) continue;
            if (bitCount == 1) d[i >> 3] |= uint8_t(0x80 >> (i & 7));
            else d[i >> 1] |= uint8_t((i & 1) ? v : v << 4);
        }
    }
}

}  // namespace

void FlipRows(const TzalImage& src, TzalImage& dst) {
    const int32_t h = src.Height();
    const size_t bytes = size_t(src.LongWidth());
    if (&src == &dst) {
        auto buffer = processing::NewBuffer<uint8_t>(bytes);
        for (int32_t r = 0; r < h / 2; ++r) {
            uint8_t* a = dst.ScanLine(r);
            uint8_t* b = dst.ScanLine(h - 1 - r);
            std::memcpy(buffer.get(), a, bytes);
            std::memcpy(a, b, bytes);
            std::memcpy(b, buffer.get(), bytes);
        }
        return;
    }
    for (int32_t r = 0; r < h; ++r) std::memcpy(dst.ScanLine(r), src.ScanLine(h - 1 - r), bytes);
}

void MirrorRows(const TzalImage& src, TzalImage& dst, bool simd) {
    const RowFn fn = MirrorRoutine(src.BitCount(), simd);
    if (!fn) return;
    const bool inPlace = &src == &dst;
    std::unique_ptr<uint8_t[]> buffer;
    if (inPlace) buffer = processing::NewBuffer<uint8_t>(size_t(src.LongWidth()));
    const size_t bytes = PixelBytes(src);
    for (int32_t r = 0; r < src.Height(); ++r) {
        const uint8_t* s = src.ScanLine(r);
        if (inPlace) {
            std::memcpy(buffer.get(), s, bytes);
            s = buffer.get();
        }
        fn(s, dst.ScanLine(r), src.Width());
    }
}

void RotateQuarter(const TzalImage& src, TzalImage& dst, bool clockwise, bool simd) {
    auto srcRows = RowTable(src);
    auto dstRows = RowTable(dst);
    const QuarterMap m{src.Width(), src.Height(), clockwise};
    switch (src.BitCount()) {
    case 1:
    case 4: RotateSubByte(srcRows.get(), dstRows.get(), m, src.BitCount(), PixelBytes(dst)); break;
    case 8: (simd ? RotateWholeAvx2<1> : RotateWholePlain<1>)(srcRows.get(), dstRows.get(), m); break;
    case 15:
    case 16: (simd ? RotateWholeAvx2<2> : RotateWholePlain<2>)(srcRows.get(), dstRows.get(), m); break;
    case 24: (simd ? RotateWholeAvx2<3> : RotateWholePlain<3>)(srcRows.get(), dstRows.get(), m); break;
    case 32: (simd ? RotateWholeAvx2<4> : RotateWholePlain<4>)(srcRows.get(), dstRows.get(), m); break;
    default: break;
    }
}

}  // namespace transform
