// Dilation and erosion of two-valued images, 64 pixels per machine word.
// The picture is packed once (bit set = object) while checking that it has
// only the two values, every pass works in place on whole words (with
// bit-sliced neighbour counts, or under coefficient 0 runs of three along
// the rows taken down the columns), and the outcome is unpacked once.
// Coefficient 0 on every pass has a path of its own on 16-byte vectors
// (BinaryPassesPlain): a single pass straight on the bytes, more as one
// pass of the larger square (on the bytes for a few over a small picture,
// else on bits), a few over a narrow, very tall picture as single passes.
// Under coefficients a single pass, and any number over rows of a vector
// or more, count neighbours on the bytes instead (CountPassesPlain).
#include "imaging/processing/kernel_buffer.h"
#include "imaging/processing/morph_rows.h"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>

#include "imaging/processing/morph_square3.h"
#include "imaging/processing/morph_square_bits.h"
#include "imaging/processing/morph_square_wide.h"
#endif

namespace morph {

namespace {

// Packs one row; bits past the width take pad. False when a sample is
// neither o nor b.
bool PackRow(const uint8_t* row, int32_t width, uint8_t o, uint8_t b, uint64_t pad, uint64_t* dst) {
    int32_t x = 0;
    size_t i = 0;
#if defined(__SSE2__)
    const __m128i vb = _mm_set1_epi8(char(b)), vo = _mm_set1_epi8(char(o));
    __m128i known = _mm_set1_epi8(-1);
    for (; x + 64 <= width; x += 64, ++i) {
        uint64_t isB = 0;
        for (int k = 0; k < 4; ++k) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + x + 16 * k));
            const __m128i eqB = _mm_cmpeq_epi8(v, vb);
            known = _mm_and_si128(known, _mm_or_si128(eqB, _mm_cmpeq_epi8(v, vo)));
            isB |= uint64_t(unsigned(_mm_movemask_epi8(eqB))) << (16 * k);
        }
        dst[i] = ~isB;
    }
    if (_mm_movemask_epi8(known) != 0xFFFF) return false;
#endif
    for (; x < width; x += 64, ++i) {
        const int32_t n = width - x < 64 ? width - x : 64;
        uint64_t word = n < 64 ? pad & (~uint64_t(0) << n) : 0;
        for (int32_t k = 0; k < n; ++k) {
            const uint8_t s = row[x + k];
            if (s != o && s != b) return false;
            if (s != b) word |= uint64_t(1) << k;
        }
        dst[i] = word;
    }
    return true;
}

// 8 one-bit inputs added per bit position: count = s3 s2 s1 s0.
struct Count {
    uint64_t s0, s1, s2, s3;
};

inline void FullAdd(uint64_t a, uint64_t b, uint64_t c, uint64_t& sum, uint64_t& carry) {
    const uint64_t t = a ^ b;
    sum = t ^ c;
    carry = (a & b) | (c & t);
}

inline Count Add8(const uint64_t n[8]) {
    uint64_t sa, ca, sb, cb, b0, c0;
    FullAdd(n[0], n[1], n[2], sa, ca);
    FullAdd(n[3], n[4], n[5], sb, cb);
    const uint64_t sc = n[6] ^ n[7], cc = n[6] & n[7];
    FullAdd(sa, sb, sc, b0, c0);
    uint64_t t, c1;
    FullAdd(ca, cb, cc, t, c1);  // weight 2
    const uint64_t b1 = t ^ c0, c2 = t & c0;
    return {b0, b1, c1 ^ c2, c1 & c2};
}

// Bits where the count is at least t (t 1..8).
inline uint64_t AtLeast(const Count& s, int t) {
    const uint64_t bit[4] = {s.s0, s.s1, s.s2, s.s3};
    uint64_t greater = 0, equal = ~uint64_t(0);
    for (int i = 3; i >= 0; --i) {
        if ((t >> i) & 1) {
            equal &= bit[i];
        } else {
            greater |= equal & bit[i];
            equal &= ~bit[i];
        }
    }
    return greater | equal;
}

void UnpackRow(const uint64_t* src, int32_t width, const uint64_t spread[256], uint8_t o, uint8_t b,
               uint8_t* row) {
    int32_t x = 0;
#if defined(__SSE2__)
    // Sixteen pixels at a time: each byte of the bits spread over eight
    // bytes, tested against its own bit.
    const __m128i vo = _mm_set1_epi8(char(o)), vb = _mm_set1_epi8(char(b));
    const __m128i bit = _mm_set_epi8(-128, 64, 32, 16, 8, 4, 2, 1, -128, 64, 32, 16, 8, 4, 2, 1);
    for (; x + 16 <= width; x += 16) {
        const unsigned chunk = unsigned(src[x >> 6] >> (x & 63)) & 0xFFFFu;
        __m128i v = _mm_cvtsi32_si128(int(chunk));
        v = _mm_unpacklo_epi8(v, v);
        v = _mm_unpacklo_epi16(v, v);
        v = _mm_unpacklo_epi32(v, v);
        const __m128i set = _mm_cmpeq_epi8(_mm_and_si128(v, bit), bit);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(row + x),
                         _mm_or_si128(_mm_and_si128(set, vo), _mm_andnot_si128(set, vb)));
    }
#endif
    for (; x + 8 <= width; x += 8) {
        const unsigned byte = unsigned(src[x >> 6] >> (x & 63)) & 0xFFu;
        std::memcpy(row + x, &spread[byte], 8);
    }
    for (; x < width; ++x) row[x] = (src[x >> 6] >> (x & 63)) & 1 ? o : b;
}

class PassRunner {
public:
    PassRunner(int32_t width, bool erode)
        : words_((size_t(width) + 63) / 64), erode_(erode), pad_(erode ? ~uint64_t(0) : 0),
          store_(processing::NewBuffer<uint64_t>(6 * words_)) {
        saved_[0] = store_.get();
        saved_[1] = store_.get() + words_;
        padRow_ = store_.get() + 2 * words_;
        for (int k = 0; k < 3; ++k) across_[k] = store_.get() + size_t(3 + k) * words_;
        for (size_t i = 0; i < words_; ++i) padRow_[i] = pad_;
        const int tail = int(width - int64_t(words_ - 1) * 64);
        tailMask_ = tail == 64 ? ~uint64_t(0) : (uint64_t(1) << tail) - 1;
    }

    // One pass in place over a plane of height rows of packed words; the
    // rows y - 1 and y as they were before the pass are kept aside. True
    // when a pixel changed.
    bool Run(uint64_t* plane, int32_t height, uint8_t c) {
        if (c == 0) return RunPlainRule(plane, height);
        bool changed = false;
        for (int32_t y = 0; y < height; ++y) {
            uint64_t* row = plane + size_t(y) * words_;
            uint64_t* mid = saved_[y & 1];
            std::memcpy(mid, row, words_ * sizeof(uint64_t));
            const uint64_t* up = y > 0 ? saved_[(y - 1) & 1] : padRow_;
            const uint64_t* down = y + 1 < height ? row + words_ : padRow_;
            uint64_t diff = 0;
            for (size_t i = 0; i < words_; ++i) {
                uint64_t v = Word(up, mid, down, i, c);
                if (i + 1 == words_) v = erode_ ? v | ~tailMask_ : v & tailMask_;
                diff |= v ^ mid[i];
                row[i] = v;
            }
            changed |= diff != 0;
        }
        return changed;
    }

    size_t Words() const { return words_; }
    uint64_t Pad() const { return pad_; }

private:
    // Coefficient 0: the window is the rows' runs of three along themselves
    // (OR when dilating, AND when eroding) taken down the columns. Each
    // row's run is made once, as the row below the one being written, and
    // serves three output rows; a pass costs a third of the counting one.
    bool RunPlainRule(uint64_t* plane, int32_t height) {
        return erode_ ? RunPlainRule<true>(plane, height) : RunPlainRule<false>(plane, height);
    }

    // The loops keep no branch inside, so the compiler works them on
    // vectors of words.
    template <bool kErode>
    static uint64_t Join(uint64_t a, uint64_t b) {
        return kErode ? a & b : a | b;
    }

    template <bool kErode>
    bool RunPlainRule(uint64_t* plane, int32_t height) {
        uint64_t* above = across_[0];
        uint64_t* here = across_[1];
        uint64_t* below = across_[2];
        const size_t n = words_;
        for (size_t i = 0; i < n; ++i) above[i] = pad_;
        Across<kErode>(plane, here);
        bool changed = false;
        for (int32_t y = 0; y < height; ++y) {
            uint64_t* row = plane + size_t(y) * n;
            // Row y + 1 is still as it was before the pass.
            if (y + 1 < height) Across<kErode>(row + n, below);
            else
                for (size_t i = 0; i < n; ++i) below[i] = pad_;
            uint64_t diff = 0;
            for (size_t i = 0; i < n; ++i) {
                const uint64_t v = Join<kErode>(Join<kErode>(above[i], here[i]), below[i]);
                diff |= v ^ row[i];
                row[i] = v;
            }
            changed |= diff != 0;
            uint64_t* old = above;
            above = here;
            here = below;
            below = old;
        }
        return changed;
    }

    // The row's runs of three, the bits past the width as the pass leaves them.
    template <bool kErode>
    void Across(const uint64_t* r, uint64_t* to) const {
        const size_t n = words_;
        auto at = [&](size_t i, uint64_t before, uint64_t after) {
            const uint64_t west = (r[i] << 1) | (before >> 63), east = (r[i] >> 1) | (after << 63);
            return Join<kErode>(Join<kErode>(west, r[i]), east);
        };
        if (n == 1) {
            to[0] = at(0, pad_, pad_);
        } else {
            to[0] = at(0, pad_, r[1]);
            for (size_t i = 1; i + 1 < n; ++i) to[i] = at(i, r[i - 1], r[i + 1]);
            to[n - 1] = at(n - 1, r[n - 2], pad_);
        }
        to[n - 1] = kErode ? to[n - 1] | ~tailMask_ : to[n - 1] & tailMask_;
    }

    uint64_t West(const uint64_t* r, size_t i) const { return (r[i] << 1) | ((i > 0 ? r[i - 1] : pad_) >> 63); }
    uint64_t East(const uint64_t* r, size_t i) const {
        return (r[i] >> 1) | ((i + 1 < words_ ? r[i + 1] : pad_) << 63);
    }

    uint64_t Word(const uint64_t* up, const uint64_t* mid, const uint64_t* down, size_t i, uint8_t c) const {
        const uint64_t centre = mid[i];
        if (c >= 8) return centre;  // more than 8 neighbours never happens
        const uint64_t n[8] = {West(up, i),  up[i],         East(up, i),   West(mid, i),
                               East(mid, i), West(down, i), down[i],       East(down, i)};
        const Count count = Add8(n);
        // Erosion counts background neighbours: more than c of them is fewer
        // than 8 - c object neighbours.
        if (erode_) return centre & AtLeast(count, 8 - c);
        return centre | AtLeast(count, c + 1);
    }

    size_t words_;
    bool erode_;
    uint64_t pad_;
    uint64_t tailMask_ = 0;
    std::unique_ptr<uint64_t[]> store_;
    uint64_t* saved_[2] = {};
    uint64_t* across_[3] = {};
    uint64_t* padRow_ = nullptr;
};

}  // namespace

bool BinaryPasses(const Rows& in, const Rows& out, uint8_t o, uint8_t b, bool erode, const uint8_t coef[2],
                  uint16_t passes) {
    const int32_t w = in.width, h = in.height;
    PassRunner runner(w, erode);
    const size_t words = runner.Words();
    auto plane = processing::NewBuffer<uint64_t>(words * size_t(h));
    // The rows are read and written in the order they lie in memory, which
    // the processor reads ahead best (bottom to top in most pictures).
    auto inMemoryOrder = [h](const Rows& rows, int32_t i) { return h > 1 && rows[1] < rows[0] ? h - 1 - i : i; };
    // Nothing is written before the whole picture is known to be two-valued.
    for (int32_t i = 0; i < h; ++i) {
        const int32_t y = inMemoryOrder(in, i);
        if (!PackRow(in[y], w, o, b, runner.Pad(), plane.get() + size_t(y) * words)) return false;
    }
    bool lastChanged = true;
    for (uint32_t p = 0; p < passes; ++p) {
        const bool changed = runner.Run(plane.get(), h, coef[p % 2]);
        // Unchanged under both coefficients: every further pass is too.
        if (!changed && !lastChanged) break;
        lastChanged = changed;
    }
    uint64_t spread[256];
    for (unsigned v = 0; v < 256; ++v) {
        uint8_t bytes[8];
        for (int k = 0; k < 8; ++k) bytes[k] = (v >> k) & 1 ? o : b;
        std::memcpy(&spread[v], bytes, 8);
    }
    for (int32_t i = 0; i < h; ++i) {
        const int32_t y = inMemoryOrder(out, i);
        UnpackRow(plane.get() + size_t(y) * words, w, spread, o, b, out[y]);
    }
    return true;
}

#if defined(__SSE2__)
namespace {

// The vectors every x86-64 processor has.
struct Sse2Ops {
    using V = __m128i;
    static constexpr int32_t kLanes = 16;
    static V Load(const void* p) { return _mm_loadu_si128(static_cast<const __m128i*>(p)); }
    // p aligned to 16 bytes: the load joins the instruction that uses it.
    static V LoadAligned(const void* p) { return _mm_load_si128(static_cast<const __m128i*>(p)); }
    static void Store(void* p, V v) { _mm_storeu_si128(static_cast<__m128i*>(p), v); }
    // p aligned to 16 bytes; straight to memory.
    static void Stream(void* p, V v) { _mm_stream_si128(static_cast<__m128i*>(p), v); }
    static V Set1(uint8_t v) { return _mm_set1_epi8(char(v)); }
    static V And(V a, V b) { return _mm_and_si128(a, b); }
    static V Or(V a, V b) { return _mm_or_si128(a, b); }
    static V Xor(V a, V b) { return _mm_xor_si128(a, b); }
    static V Max(V a, V b) { return _mm_max_epu8(a, b); }
    static V Min(V a, V b) { return _mm_min_epu8(a, b); }
    // Lane-wise sum (wrapping), 0xFF where equal, 0xFF where a > b as signed bytes.
    static V Add(V a, V b) { return _mm_add_epi8(a, b); }
    static V Equal(V a, V b) { return _mm_cmpeq_epi8(a, b); }
    static V Greater(V a, V b) { return _mm_cmpgt_epi8(a, b); }
    // 0xFF where c is a or b.
    static V EitherOf(V c, V a, V b) { return _mm_or_si128(_mm_cmpeq_epi8(c, a), _mm_cmpeq_epi8(c, b)); }
    static bool AllSet(V v) { return _mm_movemask_epi8(v) == 0xFFFF; }
    // Bit i set where byte i of c is v.
    static uint32_t MaskEqual(V c, V v) { return uint32_t(_mm_movemask_epi8(_mm_cmpeq_epi8(c, v))); }
    // 0xFF in byte i where bit i of mask is set: each of the two mask
    // bytes spread over eight bytes, tested against its own bit.
    static V SpreadBits(uint32_t mask) {
        const __m128i select = _mm_set1_epi64x(int64_t(0x8040201008040201));
        __m128i v = _mm_cvtsi32_si128(int(mask));
        v = _mm_unpacklo_epi8(v, v);
        v = _mm_unpacklo_epi16(v, v);
        v = _mm_unpacklo_epi32(v, v);
        return _mm_cmpeq_epi8(_mm_and_si128(v, select), select);
    }
    // The same for the 64 bits of a line: the unpacking tree shared by its
    // four vectors.
    static void SpreadLine(uint64_t bits, V (&to)[4]) {
        const __m128i select = _mm_set1_epi64x(int64_t(0x8040201008040201));
        const __m128i v = _mm_cvtsi64_si128(int64_t(bits));
        const __m128i pairs = _mm_unpacklo_epi8(v, v);
        const __m128i quads[2] = {_mm_unpacklo_epi16(pairs, pairs), _mm_unpackhi_epi16(pairs, pairs)};
        for (int k = 0; k < 2; ++k) {
            to[2 * k] = _mm_cmpeq_epi8(_mm_and_si128(_mm_unpacklo_epi32(quads[k], quads[k]), select), select);
            to[2 * k + 1] = _mm_cmpeq_epi8(_mm_and_si128(_mm_unpackhi_epi32(quads[k], quads[k]), select), select);
        }
    }
    // Each 64-bit word moved by the count in the low word of n.
    static V ShiftRight64(V v, __m128i n) { return _mm_srl_epi64(v, n); }
    static V ShiftLeft64(V v, __m128i n) { return _mm_sll_epi64(v, n); }
    // v one byte on (byte 0 from fill, which holds nothing else), or one
    // byte back (the last byte from fill).
    static V ShiftInFirst(V v, V fill) { return _mm_or_si128(_mm_slli_si128(v, 1), fill); }
    static V ShiftInLast(V v, V fill) { return _mm_or_si128(_mm_srli_si128(v, 1), fill); }
    static V FirstLane(uint8_t v) { return _mm_cvtsi32_si128(v); }
    static V LastLane(uint8_t v) { return _mm_slli_si128(_mm_cvtsi32_si128(v), 15); }
};

}  // namespace
#endif

bool BinaryPassesPlain(const Rows& in, const Rows& out, uint8_t o, uint8_t b, bool erode, uint16_t passes) {
#if defined(__SSE2__)
    static constexpr uint8_t kPlain[2] = {0, 0};
    if (passes == 1) return SquarePass3<Sse2Ops>(in, out, o, b, erode);
    if (WidePassesOnBytes(in.width, in.height, passes)) return WideSquarePasses<Sse2Ops>(in, out, o, b, erode, passes);
    if (FewPassesOnBytes(in.width, passes)) return RepeatedPass3<Sse2Ops>(in, out, o, b, erode, kPlain, passes);
    return SquarePasses<Sse2Ops>(in, out, o, b, erode, passes);
#else
    static constexpr uint8_t kPlain[2] = {0, 0};
    return BinaryPasses(in, out, o, b, erode, kPlain, passes);
#endif
}

bool CountPassesPlain(const Rows& in, const Rows& out, uint8_t o, uint8_t b, bool erode, const uint8_t coef[2],
                      uint16_t passes) {
#if defined(__SSE2__)
    if (CountPassesOnBytes(in.width, passes, Sse2Ops::kLanes))
        return RepeatedPass3<Sse2Ops>(in, out, o, b, erode, coef, passes);
#endif
    return BinaryPasses(in, out, o, b, erode, coef, passes);
}

}  // namespace morph
