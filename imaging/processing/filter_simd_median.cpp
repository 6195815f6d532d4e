// The SIMD path of the 3 x 3 and 5 x 5 median filters, on interleaved
// pixels (a sample's neighbour one window column over is pixelBytes bytes
// away), 32 samples per step with byte-wise minimum and maximum.
//
// Both sort the window's columns first, once per row position, so the
// work is shared by the neighbouring outputs whose windows hold the same
// column; what is left per output is a much smaller selection. The median
// of a window is a value, not a position, so any exact selection gives the
// bytes that sorting the window gives.
#include "imaging/processing/filter_simd.h"

#include "imaging/processing/filter_simd_common.h"
#include "imaging/processing/median_networks.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace filterrows {
namespace {

#define AVX2 VELTRANE_AVX2

AVX2 inline __m256i Load(const uint8_t* p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)); }
AVX2 inline void Store(uint8_t* p, __m256i v) { _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v); }

AVX2 inline void Exchange(__m256i& a, __m256i& b) {
    const __m256i lo = _mm256_min_epu8(a, b);
    b = _mm256_max_epu8(a, b);
    a = lo;
}

AVX2 inline __m256i Median3(__m256i a, __m256i b, __m256i c) {
    return _mm256_max_epu8(_mm256_min_epu8(a, b), _mm256_min_epu8(_mm256_max_epu8(a, b), c));
}

template <size_t N, const std::array<mediannet::Comparator, N>& Net, size_t... I>
AVX2 inline void Apply(__m256i* v, std::index_sequence<I...>) {
    // Unrolled with constant indices, so the values stay in registers.
    (Exchange(v[Net[I].a], v[Net[I].b]), ...);
}

template <size_t N, const std::array<mediannet::Comparator, N>& Net>
AVX2 inline void Apply(__m256i* v) {
    Apply<N, Net>(v, std::make_index_sequence<N>());
}

// Bytes of a row done per step of the column-sorting medians (a multiple
// of 32).
constexpr int32_t kPiece = 2048;

// Scratch rows of sorted columns: rank k of the window column that starts
// at byte x of the padded rows is sorted[k][x].
struct SortedColumns {
    explicit SortedColumns(int count, size_t stride) : data(size_t(count) * stride), stride(stride) {}
    uint8_t* Rank(int k) { return data.data() + size_t(k) * stride; }
    std::vector<uint8_t> data;
    size_t stride;
};

// 3 x 3: the median of nine is the median of (the largest column minimum,
// the median of the column medians, the smallest column maximum).
AVX2 void Median3x3Row(const RowRing& ring, int pixelBytes, SortedColumns& cols, const RowOut& out, int32_t begin,
                       int32_t end) {
    const FetchAhead fetch(ring, out);
    uint8_t *lo = cols.Rank(0), *mid = cols.Rank(1), *hi = cols.Rank(2);
    const int p1 = pixelBytes, p2 = 2 * pixelBytes;
    // A piece of the row at a time, so the sorted columns stay in the
    // first-level cache between the two passes.
    for (int32_t piece = begin; piece < end; piece += kPiece) {
        const int32_t pieceEnd = std::min(end, piece + kPiece);
        const int32_t span = (pieceEnd - piece + 31) / 32 * 32 + 32;  // the columns the outputs read
        const uint8_t *r0 = ring.Row(0) + piece, *r1 = ring.Row(1) + piece, *r2 = ring.Row(2) + piece;
        for (int32_t x = 0; x < span; x += 32) {
            const __m256i a = Load(r0 + x), b = Load(r1 + x), c = Load(r2 + x);
            const __m256i ab = _mm256_min_epu8(a, b), AB = _mm256_max_epu8(a, b);
            Store(lo + x, _mm256_min_epu8(ab, c));
            Store(hi + x, _mm256_max_epu8(AB, c));
            Store(mid + x, _mm256_max_epu8(ab, _mm256_min_epu8(AB, c)));
        }
        uint8_t* o = out.bytes + piece;
        for (int32_t x = 0; x < pieceEnd - piece; x += 32) {
            fetch(piece + x);
            const __m256i maxLo = _mm256_max_epu8(_mm256_max_epu8(Load(lo + x), Load(lo + x + p1)), Load(lo + x + p2));
            const __m256i minHi = _mm256_min_epu8(_mm256_min_epu8(Load(hi + x), Load(hi + x + p1)), Load(hi + x + p2));
            const __m256i midMid = Median3(Load(mid + x), Load(mid + x + p1), Load(mid + x + p2));
            Store(o + x, Median3(maxLo, midMid, minHi));
        }
    }
}

// 5 x 5: the columns are sorted by a five-input network, then each output
// runs the 70-comparator selection that relies on sorted columns.
AVX2 void Median5x5Row(const RowRing& ring, int pixelBytes, SortedColumns& cols, const RowOut& out, int32_t begin,
                       int32_t end) {
    const FetchAhead fetch(ring, out);
    const int32_t span = (end + 31) / 32 * 32 + 32;
    const uint8_t* rows[5];
    for (int k = 0; k < 5; ++k) rows[k] = ring.Row(k);
    for (int32_t x = begin; x < span; x += 32) {
        __m256i v[5];
        for (int k = 0; k < 5; ++k) v[k] = Load(rows[k] + x);
        Apply<mediannet::kSort5.size(), mediannet::kSort5>(v);
        for (int k = 0; k < 5; ++k) Store(cols.Rank(k) + x, v[k]);
    }
    const uint8_t* rank[5];
    for (int k = 0; k < 5; ++k) rank[k] = cols.Rank(k);
    for (int32_t x = begin; x < end; x += 32) {
        fetch(x);
        __m256i v[25];
        for (int k = 0; k < 5; ++k)
            for (int j = 0; j < 5; ++j) v[5 * k + j] = Load(rank[k] + x + j * pixelBytes);
        Apply<mediannet::kMedian25SortedColumns.size(), mediannet::kMedian25SortedColumns>(v);
        Store(out.bytes + x, v[mediannet::kMedian25]);
    }
}

}  // namespace

bool Median(const TzalImage& source, TzalImage& result, int pixelBytes, const filterplane::Window& w) {
    if (w.width != w.height || (w.width != 3 && w.width != 5)) return false;
    // The column rows are read up to 32 bytes past the last output vector
    // plus the window's reach, as far as the ring's copies.
    SortedColumns cols(w.height, RowRing::StrideFor(source.Width(), pixelBytes, w.width));
    ForEachRow(source, result, pixelBytes, w.width, w.halfWidth, w.height, w.halfHeight,
               [&](const RowRing& ring, const RowOut& out, int32_t begin, int32_t end) {
                   if (w.width == 3)
                       Median3x3Row(ring, pixelBytes, cols, out, begin, end);
                   else
                       Median5x5Row(ring, pixelBytes, cols, out, begin, end);
               });
    return true;
}

}  // namespace filterrows
