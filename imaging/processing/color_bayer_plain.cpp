// Bayer rows with the SSE2 every x86-64 processor has: the plain path,
// the same bytes as the AVX2 rows.
//
// A group of sixteen pixels is worked as two sets of eight 16-bit lanes,
// the columns of the group's first pixel's parity and those of the other,
// so each set computes only the two means its columns need (the AVX2 rows
// compute all four for every column and pick). A row's neighbours of
// either parity come from three loads, split into the two sets by a mask
// and a shift. The pixels are put together two at a time as three 16-bit
// words (blue and green of the first, red of the first and blue of the
// second, green and red of the second) and the words of eight pairs
// interleaved into 48 bytes by unpacking and byte shifts, which SSE2 has
// where it has no byte shuffle.
#include "imaging/processing/color_bayer_tables.h"

#include <emmintrin.h>

namespace bayer {
namespace {

inline __m128i Load(const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }

// A row's samples around a group at x, each in 16-bit lanes: own holds
// columns x, x + 2, ..., other x + 1, x + 3, ...; otherLeft the column
// left of each own one, ownRight the column right of each other one.
struct Split {
    __m128i own, other, otherLeft, ownRight;
};

inline Split SplitRow(const uint8_t* row, int32_t x) {
    const __m128i low = _mm_set1_epi16(0x00FF);
    const __m128i at = Load(row + x);
    return {_mm_and_si128(at, low), _mm_srli_epi16(at, 8), _mm_and_si128(Load(row + x - 1), low),
            _mm_srli_epi16(Load(row + x + 1), 8)};
}

// The value a channel takes in one set of lanes: the sample or a mean
// from the neighbours to the left and right (left, right) and above and
// below (up, down) of these columns, or nothing.
template <int kPick>
inline __m128i Value(__m128i sample, __m128i left, __m128i right, __m128i up, __m128i down,
                     const Split& above, const Split& below, bool own) {
    switch (kPick) {
    case kSample: return sample;
    case kH: return _mm_srli_epi16(_mm_add_epi16(left, right), 1);
    case kV: return _mm_srli_epi16(_mm_add_epi16(up, down), 1);
    case kX: return _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(left, right), _mm_add_epi16(up, down)), 2);
    case kD: {
        // The diagonals are the other parity's columns of the rows above and below.
        const __m128i a = own ? _mm_add_epi16(above.otherLeft, above.other) : _mm_add_epi16(above.own, above.ownRight);
        const __m128i b = own ? _mm_add_epi16(below.otherLeft, below.other) : _mm_add_epi16(below.own, below.ownRight);
        return _mm_srli_epi16(_mm_add_epi16(a, b), 2);
    }
    default: return _mm_setzero_si128();
    }
}

// Twelve bytes from two 64-bit lanes of six bytes and two zeros each, in
// the low twelve bytes with four zeros above.
inline __m128i Close12(__m128i pairs) {
    const __m128i middle = _mm_set_epi32(0, -1, int(0xFFFF0000), 0);  // bytes 6 .. 11
    return _mm_or_si128(_mm_move_epi64(pairs), _mm_and_si128(_mm_srli_si128(pairs, 2), middle));
}

// Sixteen pixels from column x on; x >= 1 and x + 16 < width, so every
// neighbour lies inside the row. kOdd: x is odd.
template <int p, int rowParity, bool kOdd>
inline void Group16(const MosaicRows& in, int32_t x, uint8_t* out) {
    constexpr RowPlan plan = PlanRow(p, rowParity);
    constexpr int own = kOdd ? 1 : 0, other = 1 - own;
    const Split up = SplitRow(in.up, x), mid = SplitRow(in.mid, x), down = SplitRow(in.down, x);
    // Each channel in the own columns (first pixel of each pair) and the other ones.
    auto ownValue = [&]<int c>() {
        return Value<plan.pick[own][c]>(mid.own, mid.otherLeft, mid.other, up.own, down.own, up, down, true);
    };
    auto otherValue = [&]<int c>() {
        return Value<plan.pick[other][c]>(mid.other, mid.own, mid.ownRight, up.other, down.other, up, down, false);
    };
    const __m128i w0 = _mm_or_si128(ownValue.template operator()<kBlue>(),
                                    _mm_slli_epi16(ownValue.template operator()<kGreen>(), 8));
    const __m128i w1 = _mm_or_si128(ownValue.template operator()<kRed>(),
                                    _mm_slli_epi16(otherValue.template operator()<kBlue>(), 8));
    const __m128i w2 = _mm_or_si128(otherValue.template operator()<kGreen>(),
                                    _mm_slli_epi16(otherValue.template operator()<kRed>(), 8));
    // Pairs 0-3 and 4-7 as (w0, w1) and (w2, 0) double words, then one
    // pair of pixels per 64-bit lane.
    const __m128i zero = _mm_setzero_si128();
    const __m128i lo01 = _mm_unpacklo_epi16(w0, w1), hi01 = _mm_unpackhi_epi16(w0, w1);
    const __m128i lo2 = _mm_unpacklo_epi16(w2, zero), hi2 = _mm_unpackhi_epi16(w2, zero);
    const __m128i c0 = Close12(_mm_unpacklo_epi32(lo01, lo2)), c1 = Close12(_mm_unpackhi_epi32(lo01, lo2));
    const __m128i c2 = Close12(_mm_unpacklo_epi32(hi01, hi2)), c3 = Close12(_mm_unpackhi_epi32(hi01, hi2));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_or_si128(c0, _mm_slli_si128(c1, 12)));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 16), _mm_or_si128(_mm_srli_si128(c1, 4), _mm_slli_si128(c2, 8)));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 32), _mm_or_si128(_mm_srli_si128(c2, 8), _mm_slli_si128(c3, 4)));
}

template <int p, int rowParity>
void InterpolatedRow(const MosaicRows& in, int32_t width, uint8_t* out) {
    if (width < 18) {
        for (int32_t x = 0; x < width; ++x) Pixel<p, rowParity>(in, width, x, out + 3 * size_t(x));
        return;
    }
    FirstPixel<p, rowParity>(in, out);
    int32_t x = 1;
    for (; x + 16 < width; x += 16) Group16<p, rowParity, true>(in, x, out + 3 * size_t(x));
    // As the AVX2 rows do: one more group ending just before the last
    // column, unless only a few columns are left.
    const int32_t last = width - 1;
    if (last - x >= kFewColumns) {
        x = last - 16;
        if (x & 1) Group16<p, rowParity, true>(in, x, out + 3 * size_t(x));
        else Group16<p, rowParity, false>(in, x, out + 3 * size_t(x));
    } else {
        InnerPixels<p, rowParity>(in, x, last, out);
    }
    LastPixel<p, rowParity>(in, last, out);
}

constexpr RowFn kRows[4][2] = {
    {InterpolatedRow<0, 0>, InterpolatedRow<0, 1>},
    {InterpolatedRow<1, 0>, InterpolatedRow<1, 1>},
    {InterpolatedRow<2, 0>, InterpolatedRow<2, 1>},
    {InterpolatedRow<3, 0>, InterpolatedRow<3, 1>},
};

}  // namespace

RowFn PlainRow(int p, int rowParity) { return kRows[p][rowParity]; }

}  // namespace bayer
