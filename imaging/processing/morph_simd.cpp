// The square passes of two-valued pictures on AVX2 vectors: one pass on
// the bytes, a few over a small picture as one pass of the larger square
// on the bytes, more as such a pass on bits.
#include "imaging/processing/kernel_buffer.h"
#include "imaging/processing/morph_rows.h"

#include <immintrin.h>

#include <algorithm>
#include <cstring>
#include <memory>

// The passes' templates are compiled here for AVX2 vectors: every
// function they define takes the target, the standard headers above do
// not.
#pragma GCC push_options
#pragma GCC target("avx2")
#include "imaging/processing/morph_square3.h"
#include "imaging/processing/morph_square_bits.h"
#include "imaging/processing/morph_square_wide.h"
#pragma GCC pop_options

namespace morph {
namespace {

#define AVX2 __attribute__((target("avx2")))

// The vectors the passes work on here.
struct Avx2Ops {
    using V = __m256i;
    static constexpr int32_t kLanes = 32;
    AVX2 static V Load(const void* p) { return _mm256_loadu_si256(static_cast<const __m256i*>(p)); }
    // p aligned to 16 bytes (the VEX forms join any load to its use).
    AVX2 static V LoadAligned(const void* p) { return Load(p); }
    AVX2 static void Store(void* p, V v) { _mm256_storeu_si256(static_cast<__m256i*>(p), v); }
    // p aligned to 32 bytes; straight to memory.
    AVX2 static void Stream(void* p, V v) { _mm256_stream_si256(static_cast<__m256i*>(p), v); }
    AVX2 static V Set1(uint8_t v) { return _mm256_set1_epi8(char(v)); }
    AVX2 static V And(V a, V b) { return _mm256_and_si256(a, b); }
    AVX2 static V Or(V a, V b) { return _mm256_or_si256(a, b); }
    AVX2 static V Xor(V a, V b) { return _mm256_xor_si256(a, b); }
    AVX2 static V Max(V a, V b) { return _mm256_max_epu8(a, b); }
    AVX2 static V Min(V a, V b) { return _mm256_min_epu8(a, b); }
    // Lane-wise sum (wrapping), 0xFF where equal, 0xFF where a > b as signed bytes.
    AVX2 static V Add(V a, V b) { return _mm256_add_epi8(a, b); }
    AVX2 static V Equal(V a, V b) { return _mm256_cmpeq_epi8(a, b); }
    AVX2 static V Greater(V a, V b) { return _mm256_cmpgt_epi8(a, b); }
    // 0xFF where c is a or b.
    AVX2 static V EitherOf(V c, V a, V b) { return _mm256_or_si256(_mm256_cmpeq_epi8(c, a), _mm256_cmpeq_epi8(c, b)); }
    AVX2 static bool AllSet(V v) { return _mm256_movemask_epi8(v) == -1; }
    // Bit i set where byte i of c is v.
    AVX2 static uint32_t MaskEqual(V c, V v) { return uint32_t(_mm256_movemask_epi8(_mm256_cmpeq_epi8(c, v))); }
    // 0xFF in byte i where bit i of mask is set.
    AVX2 static V SpreadBits(uint32_t mask) {
        // Each byte takes the bit of its own position out of the four mask bytes.
        const __m256i order = _mm256_setr_epi8(0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 2, 2, 2, 2, 2, 2, 2,
                                               2, 3, 3, 3, 3, 3, 3, 3, 3);
        const __m256i select = _mm256_set1_epi64x(int64_t(0x8040201008040201));
        const __m256i b = _mm256_shuffle_epi8(_mm256_set1_epi32(int(mask)), order);
        return _mm256_cmpeq_epi8(_mm256_and_si256(b, select), select);
    }
    // The same for the 64 bits of a line.
    AVX2 static void SpreadLine(uint64_t bits, V (&to)[2]) {
        to[0] = SpreadBits(uint32_t(bits));
        to[1] = SpreadBits(uint32_t(bits >> 32));
    }
    // Each 64-bit word moved by the count in the low word of n.
    AVX2 static V ShiftRight64(V v, __m128i n) { return _mm256_srl_epi64(v, n); }
    AVX2 static V ShiftLeft64(V v, __m128i n) { return _mm256_sll_epi64(v, n); }
    // v one byte on (byte 0 from fill, which holds nothing else), or one
    // byte back (the last byte from fill).
    AVX2 static V ShiftInFirst(V v, V fill) {
        return _mm256_or_si256(_mm256_alignr_epi8(v, _mm256_permute2x128_si256(v, v, 0x08), 15), fill);
    }
    AVX2 static V ShiftInLast(V v, V fill) {
        return _mm256_or_si256(_mm256_alignr_epi8(_mm256_permute2x128_si256(v, v, 0x81), v, 1), fill);
    }
    AVX2 static V FirstLane(uint8_t v) { return _mm256_setr_epi64x(v, 0, 0, 0); }
    AVX2 static V LastLane(uint8_t v) { return _mm256_setr_epi64x(0, 0, 0, int64_t(uint64_t(v) << 56)); }
};

}  // namespace

bool BinaryPassesSimd(const Rows& in, const Rows& out, uint8_t o, uint8_t b, bool erode, uint16_t passes) {
    static constexpr uint8_t kPlain[2] = {0, 0};
    if (passes == 1) return SquarePass3<Avx2Ops>(in, out, o, b, erode);
    if (WidePassesOnBytes(in.width, in.height, passes)) return WideSquarePasses<Avx2Ops>(in, out, o, b, erode, passes);
    if (FewPassesOnBytes(in.width, passes)) return RepeatedPass3<Avx2Ops>(in, out, o, b, erode, kPlain, passes);
    return SquarePasses<Avx2Ops>(in, out, o, b, erode, passes);
}

bool CountPassesSimd(const Rows& in, const Rows& out, uint8_t o, uint8_t b, bool erode, const uint8_t coef[2],
                     uint16_t passes) {
    // Rows narrower than a vector: the plain path's 16-byte vectors may
    // still cover them, where this one would work a sample at a time.
    if (in.width < Avx2Ops::kLanes) return CountPassesPlain(in, out, o, b, erode, coef, passes);
    if (CountPassesOnBytes(in.width, passes, Avx2Ops::kLanes))
        return RepeatedPass3<Avx2Ops>(in, out, o, b, erode, coef, passes);
    return BinaryPasses(in, out, o, b, erode, coef, passes);
}

}  // namespace morph
