#include "imaging/processing/transform_interp.h"

#include "imaging/processing/kernel_buffer.h"

#include <array>
#include <cstring>

namespace transform {

namespace {

// Column (or row) weights of one interpolation for every fraction, taps
// from `first` relative to the integer position. Biquadratic keeps 256 x
// the centre sample apart and halves the weighted sum (truncating towards
// zero) before adding it.
struct Kernel {
    int taps = 1;
    int first = 0;
    bool quad = false;
    std::array<std::array<int32_t, 4>, 256> w{};
};

int32_t Square(int t) { return (t * t) >> 8; }
int32_t Cube(int t) { return (t * t * t) >> 16; }

Kernel MakeKernel(uint8_t kind) {
    Kernel k;
    for (int f = 0; f < 256; ++f) {
        const int32_t sq = Square(f), cu = Cube(f);
        auto& w = k.w[f];
        switch (kind) {
        case 1: w = {256 - f, f, 0, 0}; break;
        case 2: w = {sq - f, -2 * sq, sq + f, 0}; break;
        case 3: w = {-f + 2 * sq - cu, 256 - 2 * sq + cu, f + sq - cu, -sq + cu}; break;
        case 4: {
            const int32_t h = 2 * cu - 3 * sq + 256;
            w = {h, 256 - h, 0, 0};
            break;
        }
        default: w = {256, 0, 0, 0}; break;
        }
    }
    switch (kind) {
    case 1:
    case 4: k.taps = 2; break;
    case 2:
        k.taps = 3;
        k.first = -1;
        k.quad = true;
        break;
    case 3:
        k.taps = 4;
        k.first = -1;
        break;
    default: break;
    }
    return k;
}

const Kernel& KernelFor(uint8_t kind) {
    static const std::array<Kernel, 5> kernels = {MakeKernel(0), MakeKernel(1), MakeKernel(2), MakeKernel(3),
                                                  MakeKernel(4)};
    return kernels[kind < 5 ? kind : 0];
}

[[gnu::always_inline]] inline int32_t Clamp(int32_t v, int32_t hi) { return v < 0 ? 0 : (v > hi ? hi : v); }

// Below 0 gives 0, 256 x 65536 or more gives 255, else the top byte.
[[gnu::always_inline]] inline uint8_t Final(int32_t s) {
    s = s < 0 ? 0 : s;
    s = s > 16777215 ? 16777215 : s;
    return uint8_t(s >> 16);
}

template <int Bpp>
[[gnu::always_inline]] inline void NearestRow(const SourceView& s, uint8_t* dst, const int32_t* px,
                                              const int32_t* py, int32_t n) {
    for (int32_t x = 0; x < n; ++x) {
        const int32_t c = px[x] >> 8, r = py[x] >> 8;
        if (uint32_t(c) >= uint32_t(s.width) || uint32_t(r) >= uint32_t(s.height)) continue;
        std::memcpy(dst + size_t(x) * Bpp, s.Row(r) + size_t(c) * Bpp, Bpp);
    }
}

template <int Taps, bool Quad, int Bpp>
[[gnu::always_inline]] inline void KernelRow(const Kernel& k, const SourceView& s, uint8_t* dst,
                                             const int32_t* px, const int32_t* py, int32_t n) {
    constexpr int first = Taps == 2 ? 0 : -1;
    for (int32_t x = 0; x < n; ++x) {
        const int32_t c = px[x] >> 8, r = py[x] >> 8;
        if (uint32_t(c) >= uint32_t(s.width) || uint32_t(r) >= uint32_t(s.height)) continue;
        const auto& wx = k.w[px[x] & 255];
        const auto& wy = k.w[py[x] & 255];
        int32_t co[Taps];
        const uint8_t* rows[Taps];
        for (int t = 0; t < Taps; ++t) {
            co[t] = Clamp(c + first + t, s.width - 1) * Bpp;
            rows[t] = s.Row(Clamp(r + first + t, s.height - 1));
        }
        for (int ch = 0; ch < Bpp; ++ch) {
            int32_t rv[Taps];
            for (int t = 0; t < Taps; ++t) {
                int32_t e = 0;
                for (int i = 0; i < Taps; ++i) e += wx[i] * rows[t][co[i] + ch];
                rv[t] = Quad ? 256 * rows[t][co[1] + ch] + e / 2 : e;
            }
            int32_t sum = 0;
            for (int t = 0; t < Taps; ++t) sum += wy[t] * rv[t];
            if (Quad) sum = 256 * rv[1] + sum / 2;
            dst[size_t(x) * Bpp + ch] = Final(sum);
        }
    }
}

template <int Bpp>
[[gnu::always_inline]] inline void AnyRow(uint8_t kind, const SourceView& s, uint8_t* dst, const int32_t* px,
                                          const int32_t* py, int32_t n) {
    const Kernel& k = KernelFor(kind);
    switch (kind) {
    case 1:
    case 4: KernelRow<2, false, Bpp>(k, s, dst, px, py, n); break;
    case 2: KernelRow<3, true, Bpp>(k, s, dst, px, py, n); break;
    case 3: KernelRow<4, false, Bpp>(k, s, dst, px, py, n); break;
    default: NearestRow<Bpp>(s, dst, px, py, n); break;
    }
}

[[gnu::always_inline]] inline void DispatchRow(uint8_t kind, const SourceView& s, uint8_t* dst,
                                               const int32_t* px, const int32_t* py, int32_t n) {
    switch (s.bpp) {
    case 1: AnyRow<1>(kind, s, dst, px, py, n); break;
    case 3: AnyRow<3>(kind, s, dst, px, py, n); break;
    case 4: AnyRow<4>(kind, s, dst, px, py, n); break;
    default: break;
    }
}

__attribute__((target("avx2"))) void RowAvx2(uint8_t kind, const SourceView& s, uint8_t* dst, const int32_t* px,
                                             const int32_t* py, int32_t n) {
    DispatchRow(kind, s, dst, px, py, n);
}

void RowPlain(uint8_t kind, const SourceView& s, uint8_t* dst, const int32_t* px, const int32_t* py, int32_t n) {
    DispatchRow(kind, s, dst, px, py, n);
}

}  // namespace

void ResampleRow(uint8_t kind, const SourceView& src, uint8_t* dst, const int32_t* px, const int32_t* py,
                 int32_t n, bool simd) {
    (simd ? RowAvx2 : RowPlain)(kind, src, dst, px, py, n);
}

// ---------------------------------------------------------------------------
// Axis-aligned maps. The inside columns form one run [xa, xb) (the map is
// monotonic); every byte of that run is an element e with its own source
// offsets and weights, so both passes are straight loops over elements.

struct AxisResampler::Impl {
    const Kernel& k;
    uint8_t kind;
    SourceView src;
    bool simd;
    int32_t xa = 0, xb = 0;
    size_t m = 0;  // elements: (xb - xa) x bpp
    std::unique_ptr<int32_t[]> off[4];
    std::unique_ptr<int32_t[]> wt[4];
    std::unique_ptr<int32_t[]> wide;  // one source row as 32-bit samples
    std::unique_ptr<int32_t[]> cache[4];
    int32_t cacheRow[4] = {-1, -1, -1, -1};
    int32_t lastRow = -1;
    const uint8_t* lastDst = nullptr;

    Impl(uint8_t kindIn, const SourceView& s, const int32_t* colPos, int32_t n, bool simdIn)
        : k(KernelFor(kindIn)), kind(kindIn), src(s), simd(simdIn) {
        xa = n;
        xb = 0;
        for (int32_t x = 0; x < n; ++x) {
            if (uint32_t(colPos[x] >> 8) >= uint32_t(s.width)) continue;
            if (x < xa) xa = x;
            xb = x + 1;
        }
        if (xb <= xa) return;
        m = size_t(xb - xa) * size_t(s.bpp);
        const int taps = kind == 0 ? 1 : k.taps;
        for (int t = 0; t < taps; ++t) {
            off[t] = processing::NewBuffer<int32_t>(m);
            wt[t] = processing::NewBuffer<int32_t>(m);
        }
        for (int32_t x = xa; x < xb; ++x) {
            const int32_t c = colPos[x] >> 8, f = colPos[x] & 255;
            for (int ch = 0; ch < s.bpp; ++ch) {
                const size_t e = size_t(x - xa) * size_t(s.bpp) + size_t(ch);
                for (int t = 0; t < taps; ++t) {
                    off[t][e] = Clamp(c + k.first + t, s.width - 1) * s.bpp + ch;
                    wt[t][e] = k.w[f][t];
                }
            }
        }
        if (kind != 0) {
            wide = processing::NewBuffer<int32_t>(size_t(s.width) * size_t(s.bpp));
            for (int t = 0; t < k.taps; ++t) cache[t] = processing::NewBuffer<int32_t>(m);
        }
    }

    // The slot holding the row values of source row r, made when missing;
    // a slot is reused only when none of the rows still needed is in it.
    const int32_t* RowValues(int32_t r, const int32_t* needed) {
        for (int t = 0; t < k.taps; ++t)
            if (cacheRow[t] == r) return cache[t].get();
        int slot = 0;
        for (; slot < k.taps; ++slot) {
            bool inUse = false;
            for (int t = 0; t < k.taps; ++t) inUse = inUse || cacheRow[slot] == needed[t];
            if (!inUse) break;
        }
        cacheRow[slot] = r;
        Horizontal(r, cache[slot].get());
        return cache[slot].get();
    }

    void Horizontal(int32_t r, int32_t* out);
    void Vertical(const int32_t* const* rows, int32_t fy, uint8_t* dst);
    void Gather(int32_t r, uint8_t* dst);
};

namespace {

template <int Taps, bool Quad>
[[gnu::always_inline]] inline void HorizontalPass(const uint8_t* row, int32_t* wide, size_t wideCount,
                                                  const std::unique_ptr<int32_t[]>* off,
                                                  const std::unique_ptr<int32_t[]>* wt, int32_t* out, size_t m) {
    for (size_t i = 0; i < wideCount; ++i) wide[i] = row[i];
    const int32_t* o[Taps];
    const int32_t* w[Taps];
    for (int t = 0; t < Taps; ++t) {
        o[t] = off[t].get();
        w[t] = wt[t].get();
    }
    for (size_t e = 0; e < m; ++e) {
        int32_t acc = 0;
        for (int t = 0; t < Taps; ++t) acc += wide[o[t][e]] * w[t][e];
        out[e] = Quad ? 256 * wide[o[1][e]] + acc / 2 : acc;
    }
}

template <int Taps, bool Quad>
[[gnu::always_inline]] inline void VerticalPass(const int32_t* const* rows, const int32_t* wy, uint8_t* dst,
                                                size_t m) {
    const int32_t* r[Taps];
    int32_t w[Taps];
    for (int t = 0; t < Taps; ++t) {
        r[t] = rows[t];
        w[t] = wy[t];
    }
    for (size_t e = 0; e < m; ++e) {
        int32_t sum = 0;
        for (int t = 0; t < Taps; ++t) sum += w[t] * r[t][e];
        if (Quad) sum = 256 * r[1][e] + sum / 2;
        dst[e] = Final(sum);
    }
}

using HorizontalFn = void (*)(const uint8_t*, int32_t*, size_t, const std::unique_ptr<int32_t[]>*,
                              const std::unique_ptr<int32_t[]>*, int32_t*, size_t);
using VerticalFn = void (*)(const int32_t* const*, const int32_t*, uint8_t*, size_t);

template <int Taps, bool Quad>
__attribute__((target("avx2"))) void HorizontalAvx2(const uint8_t* row, int32_t* wide, size_t wc,
                                                    const std::unique_ptr<int32_t[]>* off,
                                                    const std::unique_ptr<int32_t[]>* wt, int32_t* out, size_t m) {
    HorizontalPass<Taps, Quad>(row, wide, wc, off, wt, out, m);
}
template <int Taps, bool Quad>
void HorizontalPlain(const uint8_t* row, int32_t* wide, size_t wc, const std::unique_ptr<int32_t[]>* off,
                     const std::unique_ptr<int32_t[]>* wt, int32_t* out, size_t m) {
    HorizontalPass<Taps, Quad>(row, wide, wc, off, wt, out, m);
}
template <int Taps, bool Quad>
__attribute__((target("avx2"))) void VerticalAvx2(const int32_t* const* rows, const int32_t* wy, uint8_t* dst,
                                                  size_t m) {
    VerticalPass<Taps, Quad>(rows, wy, dst, m);
}
template <int Taps, bool Quad>
void VerticalPlain(const int32_t* const* rows, const int32_t* wy, uint8_t* dst, size_t m) {
    VerticalPass<Taps, Quad>(rows, wy, dst, m);
}

template <int Taps, bool Quad>
void PickPasses(bool simd, HorizontalFn& h, VerticalFn& v) {
    h = simd ? HorizontalAvx2<Taps, Quad> : HorizontalPlain<Taps, Quad>;
    v = simd ? VerticalAvx2<Taps, Quad> : VerticalPlain<Taps, Quad>;
}

void Passes(const Kernel& k, bool simd, HorizontalFn& h, VerticalFn& v) {
    if (k.taps == 2) PickPasses<2, false>(simd, h, v);
    else if (k.taps == 3) PickPasses<3, true>(simd, h, v);
    else PickPasses<4, false>(simd, h, v);
}

}  // namespace

void AxisResampler::Impl::Horizontal(int32_t r, int32_t* out) {
    HorizontalFn h;
    VerticalFn v;
    Passes(k, simd, h, v);
    h(src.Row(r), wide.get(), size_t(src.width) * size_t(src.bpp), off, wt, out, m);
}

void AxisResampler::Impl::Vertical(const int32_t* const* rows, int32_t fy, uint8_t* dst) {
    HorizontalFn h;
    VerticalFn v;
    Passes(k, simd, h, v);
    v(rows, k.w[fy].data(), dst, m);
}

void AxisResampler::Impl::Gather(int32_t r, uint8_t* dst) {
    const uint8_t* row = src.Row(r);
    const int32_t* o = off[0].get();
    for (size_t e = 0; e < m; ++e) dst[e] = row[o[e]];
}

AxisResampler::AxisResampler(uint8_t kind, const SourceView& src, const int32_t* colPos, int32_t n)
    : impl_(std::make_unique<Impl>(kind, src, colPos, n, true)) {}

AxisResampler::~AxisResampler() = default;

void AxisResampler::Row(int32_t rowPos, uint8_t* dst) {
    Impl& d = *impl_;
    const int32_t r = rowPos >> 8;
    if (d.m == 0 || uint32_t(r) >= uint32_t(d.src.height)) return;
    uint8_t* out = dst + size_t(d.xa) * size_t(d.src.bpp);
    if (d.kind == 0) {
        // Result rows from the same source row are the same bytes.
        if (r == d.lastRow && d.lastDst) std::memcpy(out, d.lastDst, d.m);
        else d.Gather(r, out);
        d.lastRow = r;
        d.lastDst = out;
        return;
    }
    int32_t needed[4];
    for (int t = 0; t < d.k.taps; ++t) needed[t] = Clamp(r + d.k.first + t, d.src.height - 1);
    const int32_t* rows[4];
    for (int t = 0; t < d.k.taps; ++t) rows[t] = d.RowValues(needed[t], needed);
    d.Vertical(rows, rowPos & 255, out);
}

}  // namespace transform
