#include "imaging/formats/dct.h"

#include "imaging/formats/dct_avx2.h"
#include "imaging/formats/dct_flow.h"

#include <atomic>
#include <cmath>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#define VELTRANE_DCT_SSE 1
#endif

const std::array<uint8_t, 64> kJpegZigzagToNatural = {
    0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,  12, 19, 26, 33, 40, 48,
    41, 34, 27, 20, 13, 6,  7,  14, 21, 28, 35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23,
    30, 37, 44, 51, 58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63};

namespace {

std::array<uint8_t, 64> TransposeZigzag() {
    std::array<uint8_t, 64> out{};
    for (int k = 0; k < 64; ++k) out[k] = uint8_t((kJpegZigzagToNatural[k] % 8) * 8 + kJpegZigzagToNatural[k] / 8);
    return out;
}

std::array<uint8_t, 64> InvertZigzag() {
    std::array<uint8_t, 64> out{};
    for (int k = 0; k < 64; ++k) out[kJpegZigzagToNatural[k]] = uint8_t(k);
    return out;
}

std::array<float, 64> MakeAanScale() {
    double a[8];
    a[0] = 1.0;
    for (int k = 1; k < 8; ++k) a[k] = std::sqrt(2.0) * std::cos(k * M_PI / 16.0);
    std::array<float, 64> s{};
    for (int u = 0; u < 8; ++u)
        for (int v = 0; v < 8; ++v) s[u * 8 + v] = float(1.0 / (8.0 * a[u] * a[v]));
    return s;
}

std::atomic<bool> g_useSimd{true};
std::atomic<bool> g_useAvx2{true};

// The selected paths, cheap enough to ask for every block.
inline bool SimdSelected() {
#ifdef VELTRANE_DCT_SSE
    return g_useSimd.load(std::memory_order_relaxed);
#else
    return false;
#endif
}
inline bool Avx2Selected() {
    static const bool available = dct_avx2::Available();
    return SimdSelected() && g_useAvx2.load(std::memory_order_relaxed) && available;
}

inline int16_t RoundToInt16(float v) {
    // Quantised coefficients of 8-bit samples stay far inside 16 bits; the
    // clamp only guards a hostile multiplier table.
    if (!(v > -32768.0f)) v = -32768.0f;
    if (v > 32767.0f) v = 32767.0f;
    return int16_t(std::lrintf(v));
}

inline uint8_t SampleFromFloat(float v) {
    v = v + TzalDCT::kLevelShift;
    // Clamp in float first: converting an out-of-range float is undefined.
    if (!(v > 0.0f)) return 0;
    if (v > 255.0f) return 255;
    return uint8_t(std::lrintf(v));
}

void ForwardScalar(const uint8_t* src, ptrdiff_t stride, const float* mult, int16_t* out) {
    float w[64];
    // Columns first; the level shift of -128 per sample is folded into the
    // sums of the first butterfly (minus 256 for two samples).
    for (int c = 0; c < 8; ++c) {
        float tmp[8], d[8];
        for (int i = 0; i < 4; ++i) {
            const int a = src[i * stride + c], b = src[(7 - i) * stride + c];
            tmp[i] = float(a + b - 256);
            tmp[7 - i] = float(a - b);
        }
        ForwardRest(tmp, d);
        for (int r = 0; r < 8; ++r) w[r * 8 + c] = d[r];
    }
    for (int r = 0; r < 8; ++r) {
        Forward1D(w + r * 8);
        for (int c = 0; c < 8; ++c) out[r * 8 + c] = RoundToInt16(w[r * 8 + c] * mult[r * 8 + c]);
    }
}

void InverseScalar(const int16_t* in, const float* mult, uint8_t* dst, ptrdiff_t stride) {
    float w[64];
    for (int r = 0; r < 8; ++r) {
        float* row = w + r * 8;
        for (int c = 0; c < 8; ++c) row[c] = float(in[r * 8 + c]) * mult[r * 8 + c];
        Inverse1D(row);
    }
    for (int c = 0; c < 8; ++c) {
        float d[8];
        for (int r = 0; r < 8; ++r) d[r] = w[r * 8 + c];
        Inverse1D(d);
        for (int r = 0; r < 8; ++r) dst[r * stride + c] = SampleFromFloat(d[r]);
    }
}

#ifdef VELTRANE_DCT_SSE
// Eight single-precision lanes in two SSE registers. Lane-wise operations
// only, so each lane computes exactly what the scalar path computes.
struct V8 {
    __m128 lo, hi;
    friend V8 operator+(V8 a, V8 b) { return {_mm_add_ps(a.lo, b.lo), _mm_add_ps(a.hi, b.hi)}; }
    friend V8 operator-(V8 a, V8 b) { return {_mm_sub_ps(a.lo, b.lo), _mm_sub_ps(a.hi, b.hi)}; }
    friend V8 operator*(V8 a, V8 b) { return {_mm_mul_ps(a.lo, b.lo), _mm_mul_ps(a.hi, b.hi)}; }
    friend V8 operator*(V8 a, float k) {
        const __m128 kk = _mm_set1_ps(k);
        return {_mm_mul_ps(a.lo, kk), _mm_mul_ps(a.hi, kk)};
    }
};

inline void Transpose4(__m128& a, __m128& b, __m128& c, __m128& d) { _MM_TRANSPOSE4_PS(a, b, c, d); }

// Rows become columns: m[r] lane c -> m[c] lane r.
inline void Transpose8(V8* m) {
    __m128 a0 = m[0].lo, a1 = m[1].lo, a2 = m[2].lo, a3 = m[3].lo;  // top-left
    __m128 b0 = m[0].hi, b1 = m[1].hi, b2 = m[2].hi, b3 = m[3].hi;  // top-right
    __m128 c0 = m[4].lo, c1 = m[5].lo, c2 = m[6].lo, c3 = m[7].lo;  // bottom-left
    __m128 d0 = m[4].hi, d1 = m[5].hi, d2 = m[6].hi, d3 = m[7].hi;  // bottom-right
    Transpose4(a0, a1, a2, a3);
    Transpose4(b0, b1, b2, b3);
    Transpose4(c0, c1, c2, c3);
    Transpose4(d0, d1, d2, d3);
    m[0] = {a0, c0};
    m[1] = {a1, c1};
    m[2] = {a2, c2};
    m[3] = {a3, c3};
    m[4] = {b0, d0};
    m[5] = {b1, d1};
    m[6] = {b2, d2};
    m[7] = {b3, d3};
}

inline V8 LoadMult(const float* p) { return {_mm_loadu_ps(p), _mm_loadu_ps(p + 4)}; }

inline __m128i LoadBytes8(const uint8_t* p) {
    return _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)), _mm_setzero_si128());
}

void ForwardSimd(const uint8_t* src, ptrdiff_t stride, const float* mult, int16_t* out) {
    V8 m[8];
    // First butterfly in exact 16-bit integers, level shift folded into sums.
    const __m128i k256 = _mm_set1_epi16(256);
    const __m128i zero = _mm_setzero_si128();
    for (int i = 0; i < 4; ++i) {
        const __m128i a = LoadBytes8(src + i * stride), b = LoadBytes8(src + (7 - i) * stride);
        const __m128i sum = _mm_sub_epi16(_mm_add_epi16(a, b), k256);
        const __m128i dif = _mm_sub_epi16(a, b);
        const __m128i sumSign = _mm_cmpgt_epi16(zero, sum), difSign = _mm_cmpgt_epi16(zero, dif);
        m[i] = {_mm_cvtepi32_ps(_mm_unpacklo_epi16(sum, sumSign)),
                _mm_cvtepi32_ps(_mm_unpackhi_epi16(sum, sumSign))};
        m[7 - i] = {_mm_cvtepi32_ps(_mm_unpacklo_epi16(dif, difSign)),
                    _mm_cvtepi32_ps(_mm_unpackhi_epi16(dif, difSign))};
    }
    V8 d[8];
    ForwardRest(m, d);
    Transpose8(d);
    Forward1D(d);
    Transpose8(d);
    for (int r = 0; r < 8; ++r) {
        const V8 v = d[r] * LoadMult(mult + r * 8);
        // Clamp like the scalar path, then round to nearest even.
        const __m128 lo = _mm_min_ps(_mm_max_ps(v.lo, _mm_set1_ps(-32768.0f)), _mm_set1_ps(32767.0f));
        const __m128 hi = _mm_min_ps(_mm_max_ps(v.hi, _mm_set1_ps(-32768.0f)), _mm_set1_ps(32767.0f));
        const __m128i packed = _mm_packs_epi32(_mm_cvtps_epi32(lo), _mm_cvtps_epi32(hi));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + r * 8), packed);
    }
}

inline void LoadScaled(const int16_t* in, const float* mult, V8* m) {
    const __m128i zero = _mm_setzero_si128();
    for (int r = 0; r < 8; ++r) {
        const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + r * 8));
        const __m128i sign = _mm_cmpgt_epi16(zero, c);
        const V8 f{_mm_cvtepi32_ps(_mm_unpacklo_epi16(c, sign)), _mm_cvtepi32_ps(_mm_unpackhi_epi16(c, sign))};
        m[r] = f * LoadMult(mult + r * 8);
    }
}

// From m[c] lane r = scaled coefficient (r, c): rows, then columns, then
// the samples.
void InverseFromColumns(V8* m, uint8_t* dst, ptrdiff_t stride) {
    Inverse1D(m);
    Transpose8(m);
    Inverse1D(m);
    const __m128 shift = _mm_set1_ps(TzalDCT::kLevelShift);
    const __m128 lo255 = _mm_setzero_ps(), hi255 = _mm_set1_ps(255.0f);
    for (int r = 0; r < 8; ++r) {
        // Clamp in float (max/min also turn a NaN into a bound), then round.
        const __m128 a = _mm_min_ps(_mm_max_ps(_mm_add_ps(m[r].lo, shift), lo255), hi255);
        const __m128 b = _mm_min_ps(_mm_max_ps(_mm_add_ps(m[r].hi, shift), lo255), hi255);
        const __m128i w = _mm_packs_epi32(_mm_cvtps_epi32(a), _mm_cvtps_epi32(b));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(dst + r * stride), _mm_packus_epi16(w, w));
    }
}

void InverseSimd(const int16_t* in, const float* mult, uint8_t* dst, ptrdiff_t stride) {
    V8 m[8];
    LoadScaled(in, mult, m);
    Transpose8(m);  // rows first: lanes now run along the original rows
    InverseFromColumns(m, dst, stride);
}

void InverseSimdTransposed(const int16_t* in, const float* multT, uint8_t* dst, ptrdiff_t stride) {
    V8 m[8];
    LoadScaled(in, multT, m);
    InverseFromColumns(m, dst, stride);
}
#endif

}  // namespace

const std::array<uint8_t, 64> kJpegNaturalToZigzag = InvertZigzag();
const std::array<uint8_t, 64> kJpegZigzagToTransposed = TransposeZigzag();
const std::array<float, 64> kAanScale = MakeAanScale();

TzalDCT::TzalDCT() = default;

bool TzalDCT::UseSIMD() { return SimdSelected(); }

void TzalDCT::SetUseSIMD(bool on) { g_useSimd.store(on, std::memory_order_relaxed); }

void TzalDCT::SetForwardQuantTable(const uint16_t* q) {
    for (int k = 0; k < 64; ++k) {
        const uint16_t entry = q[kJpegNaturalToZigzag[k]];
        // A zero entry cannot come from our own tables; treat it as 1.
        multipliers_[k] = kAanScale[k] / float(entry == 0 ? 1 : entry);
    }
}

void TzalDCT::SetInverseQuantTable(const uint16_t* q) {
    for (int k = 0; k < 64; ++k) {
        dequant_[k] = float(q[kJpegNaturalToZigzag[k]]);
        multipliers_[k] = dequant_[k] * kAanScale[k];
    }
    for (int k = 0; k < 64; ++k) multipliersT_[(k % 8) * 8 + k / 8] = multipliers_[k];
}

void TzalDCT::ForwardDCT(int16_t* coefficients) { ForwardFrom(sampleBlock_.data(), 8, coefficients); }

void TzalDCT::InverseDCT(const int16_t* coefficients) { InverseTo(coefficients, sampleBlock_.data(), 8); }

namespace {

// True when every AC coefficient is zero. Such a block transforms to 64
// copies of its scaled DC value (every butterfly adds or subtracts exact
// zeros), so its samples need no transform at all; common in smooth areas
// and in chroma.
inline bool OnlyDC(const int16_t* c) {
#ifdef VELTRANE_DCT_SSE
    const auto* p = reinterpret_cast<const __m128i*>(c);
    __m128i any = _mm_and_si128(_mm_loadu_si128(p), _mm_setr_epi16(0, -1, -1, -1, -1, -1, -1, -1));
    for (int i = 1; i < 8; ++i) any = _mm_or_si128(any, _mm_loadu_si128(p + i));
    return _mm_movemask_epi8(_mm_cmpeq_epi8(any, _mm_setzero_si128())) == 0xFFFF;
#else
    int any = 0;
    for (int k = 1; k < 64; ++k) any |= c[k];
    return any == 0;
#endif
}

// True when all 64 samples of the window are equal. Such a block
// transforms to its DC coefficient alone: the first butterfly's
// differences are exact zeros and its sums equal, so every later sum is
// exact (at most 64 * 128 in magnitude) and every AC output an exact
// zero; the DC is 64 (v - 128) times its multiplier, rounded as any
// coefficient is. Common in renders, flat backgrounds and chroma.
inline bool FlatSamples(const uint8_t* s, ptrdiff_t stride) {
#ifdef VELTRANE_DCT_SSE
    const __m128i first = _mm_set1_epi8(char(s[0]));
    __m128i same = _mm_cmpeq_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(s)), first);
    for (int r = 1; r < 8; ++r)
        same = _mm_and_si128(same, _mm_cmpeq_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(s + r * stride)), first));
    return (_mm_movemask_epi8(same) & 0xFF) == 0xFF;
#else
    for (int r = 0; r < 8; ++r)
        for (int c = 0; c < 8; ++c)
            if (s[r * stride + c] != s[0]) return false;
    return true;
#endif
}

void ForwardFlat(uint8_t value, float multiplier, int16_t* out) {
    std::memset(out, 0, 64 * sizeof(int16_t));
    out[0] = RoundToInt16(float(64 * (int(value) - 128)) * multiplier);
}

// The samples of a block without AC coefficients.
void FillDcOnly(int16_t dc, float multiplier, uint8_t* samples, ptrdiff_t stride) {
    const uint8_t v = SampleFromFloat(float(dc) * multiplier);
    for (int r = 0; r < 8; ++r) std::memset(samples + r * stride, v, 8);
}

}  // namespace

namespace {

// basis[x * 8 + u]: the mean over the samples of window x (8 / size of
// them) of the one-dimensional inverse's term of frequency u, so that the
// product of two such factors gives the mean of the two-dimensional
// transform over a (8 / size)^2 square.
struct ReducedBasis {
    std::array<float, 32> of4{};
    std::array<float, 16> of2{};
    ReducedBasis() {
        Fill(4, of4.data());
        Fill(2, of2.data());
    }
    static void Fill(int size, float* basis) {
        const int span = 8 / size;
        for (int x = 0; x < size; ++x)
            for (int u = 0; u < 8; ++u) {
                double sum = 0;
                for (int i = x * span; i < (x + 1) * span; ++i) sum += std::cos((2 * i + 1) * u * M_PI / 16.0);
                const double a = u == 0 ? 1.0 : std::sqrt(2.0);
                basis[x * 8 + u] = float(a * sum / span / std::sqrt(8.0));
            }
    }
};

const ReducedBasis& Reduced() {
    static const ReducedBasis basis;
    return basis;
}

void InverseReduced(const int16_t* in, const float* dequant, const float* basis, int size, uint8_t* dst,
                    ptrdiff_t stride) {
    // Rows of frequencies first (all-zero rows, the common case, are
    // skipped), then columns.
    float rows[8][4];
    bool used[8];
    for (int v = 0; v < 8; ++v) {
        const int16_t* c = in + v * 8;
        used[v] = (c[0] | c[1] | c[2] | c[3] | c[4] | c[5] | c[6] | c[7]) != 0;
        if (!used[v]) continue;
        float f[8];
        for (int u = 0; u < 8; ++u) f[u] = float(c[u]) * dequant[v * 8 + u];
        for (int x = 0; x < size; ++x) {
            float sum = 0;
            for (int u = 0; u < 8; ++u) sum += basis[x * 8 + u] * f[u];
            rows[v][x] = sum;
        }
    }
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            float sum = 0;
            for (int v = 0; v < 8; ++v)
                if (used[v]) sum += basis[y * 8 + v] * rows[v][x];
            dst[y * stride + x] = SampleFromFloat(sum);
        }
}

}  // namespace

void TzalDCT::InverseReducedTo(const int16_t* coefficients, uint8_t* samples, ptrdiff_t stride, int size) const {
    // The mean of a whole block is its DC term alone, scaled as the full
    // transform's shortcut scales it.
    if (size == 1) {
        samples[0] = SampleFromFloat(float(coefficients[0]) * multipliers_[0]);
        return;
    }
    const float* basis = size == 4 ? Reduced().of4.data() : Reduced().of2.data();
    InverseReduced(coefficients, dequant_.data(), basis, size, samples, stride);
}

bool TzalDCT::UseAVX2() { return Avx2Selected(); }

void TzalDCT::SetUseAVX2(bool on) { g_useAvx2.store(on, std::memory_order_relaxed); }

void TzalDCT::ForwardFrom(const uint8_t* samples, ptrdiff_t stride, int16_t* coefficients) const {
    // The scalar path always transforms: it is the reference the others
    // are tested against, the shortcut included.
    if (SimdSelected() && FlatSamples(samples, stride))
        return ForwardFlat(samples[0], multipliers_[0], coefficients);
    if (Avx2Selected()) return dct_avx2::Forward(samples, stride, multipliers_.data(), coefficients);
#ifdef VELTRANE_DCT_SSE
    if (SimdSelected()) return ForwardSimd(samples, stride, multipliers_.data(), coefficients);
#endif
    ForwardScalar(samples, stride, multipliers_.data(), coefficients);
}

void TzalDCT::InverseTo(const int16_t* coefficients, uint8_t* samples, ptrdiff_t stride) const {
    // The scalar path always transforms: it is the reference the others
    // are tested against, the shortcut included.
    if (SimdSelected() && OnlyDC(coefficients)) return FillDcOnly(coefficients[0], multipliers_[0], samples, stride);
    if (Avx2Selected()) return dct_avx2::Inverse(coefficients, multipliers_.data(), samples, stride);
#ifdef VELTRANE_DCT_SSE
    if (SimdSelected()) return InverseSimd(coefficients, multipliers_.data(), samples, stride);
#endif
    InverseScalar(coefficients, multipliers_.data(), samples, stride);
}

void TzalDCT::InverseTransposedTo(const int16_t* transposed, uint8_t* samples, ptrdiff_t stride, bool onlyDc) const {
    if (SimdSelected() && onlyDc) return FillDcOnly(transposed[0], multipliers_[0], samples, stride);
    if (Avx2Selected()) return dct_avx2::InverseTransposed(transposed, multipliersT_.data(), samples, stride);
#ifdef VELTRANE_DCT_SSE
    if (SimdSelected()) return InverseSimdTransposed(transposed, multipliersT_.data(), samples, stride);
#endif
    int16_t natural[64];
    for (int k = 0; k < 64; ++k) natural[k] = transposed[(k % 8) * 8 + k / 8];
    InverseScalar(natural, multipliers_.data(), samples, stride);
}
