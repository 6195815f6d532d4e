// The plain rule run n times on a two-valued image, worked as one pass of
// the (2n + 1) square on bits. Background reaches a pixel through n steps
// exactly when it lies within n rows and n columns of it, and the samples
// around the picture are neutral (background when dilating, where all must
// be background; object when eroding, where one background sample
// suffices), so the larger window is simply cut at the picture's edges, as
// each of the n passes cuts its own.
//
// On two values the outcome is the value that wins the window: the object
// when dilating, the background when eroding, as soon as one sample holds
// it. Each row is packed into one bit per pixel (set where the winning
// value is), the window becomes an OR of bits, and only the result is
// spread back to bytes: the bytes are read once and written once, and all
// the window work in between runs 256 pixels per instruction.
//
// Along a row the run grows by shifted ORs whose reach nearly doubles each
// step; down the columns the rows are grouped in blocks of 2n + 1, and a
// window, which spans at most two blocks, is the OR of the rest of one
// block from its top row and the start of the next block up to its bottom
// row (running ORs kept from each end of a block), so a column costs the
// same for any n.
#include "imaging/processing/kernel_buffer.h"
#include "imaging/processing/morph_rows.h"

#include <immintrin.h>

#include <algorithm>
#include <cstring>
#include <memory>

// The 3 x 3 pass's template is compiled here for AVX2 vectors: every
// function it defines takes the target, the standard headers above do not.
#pragma GCC push_options
#pragma GCC target("avx2")
#include "imaging/processing/morph_square3.h"
#pragma GCC pop_options

namespace morph {
namespace {

#define AVX2 __attribute__((target("avx2")))

AVX2 inline __m256i Load(const void* p) { return _mm256_loadu_si256(static_cast<const __m256i*>(p)); }
AVX2 inline void Store(void* p, __m256i v) { _mm256_storeu_si256(static_cast<__m256i*>(p), v); }
// 0xFF where c is a or b.
AVX2 inline __m256i EitherOf(__m256i c, __m256i a, __m256i b) {
    return _mm256_or_si256(_mm256_cmpeq_epi8(c, a), _mm256_cmpeq_epi8(c, b));
}

// Rows of bits: pixel x is bit x % 64 of word x / 64. Rows are padded to
// whole groups of four words (one vector) and the bits past the width stay
// clear, so they never win a window.
struct BitRows {
    int32_t width;
    ptrdiff_t words;  // per row, a multiple of 4

    explicit BitRows(int32_t w) : width(w), words((ptrdiff_t(w) + 255) / 256 * 4) {}

    void ClearPastWidth(uint64_t* row) const {
        const ptrdiff_t full = width / 64;
        if (width % 64) row[full] &= (uint64_t(1) << (width % 64)) - 1;
        for (ptrdiff_t k = full + (width % 64 ? 1 : 0); k < words; ++k) row[k] = 0;
    }
};

// Sets the bits of the samples equal to win. False when a sample is
// neither win nor lose.
AVX2 bool PackRow(const uint8_t* row, const BitRows& shape, uint8_t win, uint8_t lose, uint64_t* bits) {
    const __m256i vw = _mm256_set1_epi8(char(win)), vl = _mm256_set1_epi8(char(lose));
    __m256i twoValued = _mm256_set1_epi8(-1);
    auto* bytes = reinterpret_cast<uint8_t*>(bits);
    const int32_t width = shape.width;
    int32_t x = 0;
    for (; x + 32 <= width; x += 32) {
        const __m256i c = Load(row + x);
        twoValued = _mm256_and_si256(twoValued, EitherOf(c, vw, vl));
        const uint32_t mask = uint32_t(_mm256_movemask_epi8(_mm256_cmpeq_epi8(c, vw)));
        std::memcpy(bytes + x / 8, &mask, 4);
    }
    bool known = _mm256_movemask_epi8(twoValued) == -1;
    if (x < width) {
        uint32_t mask = 0;
        for (int32_t i = 0; x + i < width; ++i) {
            mask |= uint32_t(row[x + i] == win) << i;
            known &= row[x + i] == win || row[x + i] == lose;
        }
        std::memcpy(bytes + x / 8, &mask, 4);
    }
    // The last group may have stopped inside a word: clear the rest.
    for (ptrdiff_t k = (ptrdiff_t(width) + 31) / 32 * 4; k < shape.words * 8; k += 4) std::memset(bytes + k, 0, 4);
    return known;
}

// to = from | from moved s pixels left | from moved s pixels right. from
// has at least s / 64 + 2 clear words on each side; the bits past the
// width are cleared again afterwards.
AVX2 void WidenRow(const uint64_t* from, const BitRows& shape, ptrdiff_t s, uint64_t* to) {
    const ptrdiff_t q = s / 64;
    const __m128i up = _mm_cvtsi32_si128(int(s % 64)), down = _mm_cvtsi32_si128(int(64 - s % 64));
    for (ptrdiff_t k = 0; k < shape.words; k += 4) {
        // Shifts by 64 give zero, so a whole-word step needs no case of its own.
        const __m256i ahead = _mm256_or_si256(_mm256_srl_epi64(Load(from + k + q), up),
                                              _mm256_sll_epi64(Load(from + k + q + 1), down));
        const __m256i behind = _mm256_or_si256(_mm256_sll_epi64(Load(from + k - q), up),
                                               _mm256_srl_epi64(Load(from + k - q - 1), down));
        Store(to + k, _mm256_or_si256(Load(from + k), _mm256_or_si256(ahead, behind)));
    }
    shape.ClearPastWidth(to);
}

AVX2 void OrRows(const uint64_t* a, const uint64_t* b, ptrdiff_t words, uint64_t* to) {
    for (ptrdiff_t k = 0; k < words; k += 4) Store(to + k, _mm256_or_si256(Load(a + k), Load(b + k)));
}

// The 32 bytes of pixels x .. x + 31: win where a bit is set, lose elsewhere.
// Reads 8 bytes of bits from pixel x on.
struct Spread {
    __m256i select, flip, lose;

    AVX2 Spread(uint8_t win, uint8_t lose)
        : select(_mm256_set1_epi64x(int64_t(0x8040201008040201))),
          flip(_mm256_set1_epi8(char(win ^ lose))),
          lose(_mm256_set1_epi8(char(lose))) {}

    AVX2 __m256i operator()(const uint8_t* bytes, int32_t x) const {
        // Each byte takes the bit of its own position out of the four mask bytes.
        const __m256i order = _mm256_setr_epi8(0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 2, 2, 2, 2, 2, 2, 2,
                                               2, 3, 3, 3, 3, 3, 3, 3, 3);
        uint64_t word;
        std::memcpy(&word, bytes + x / 8, 8);
        const uint32_t mask = uint32_t(word >> (x % 8));
        const __m256i b = _mm256_shuffle_epi8(_mm256_set1_epi32(int(mask)), order);
        const __m256i set = _mm256_cmpeq_epi8(_mm256_and_si256(b, select), select);
        return _mm256_xor_si256(_mm256_and_si256(set, flip), lose);
    }
};

// Bit rows are followed by this many readable words, for Spread's reads.
constexpr ptrdiff_t kSlackWords = 1;

// Pixels x .. x + 31 of a row, through the cache or straight to memory.
struct RowOut {
    const uint8_t* bytes;
    const Spread& expand;
    uint8_t* out;

    AVX2 void Put(int32_t x) const { Store(out + x, expand(bytes, x)); }
    // Pixels x .. width - 1, fewer than 32, without touching the bytes
    // before them (a store into a line that is being streamed would cost
    // that line a trip through the cache).
    AVX2 void PutLast(int32_t x, int32_t width) const {
        alignas(32) uint8_t last[32];
        Store(last, expand(bytes, x));
        std::memcpy(out + x, last, size_t(width - x));
    }
    AVX2 void Stream(int32_t x) const {
        _mm256_stream_si256(reinterpret_cast<__m256i*>(out + x), expand(bytes, x));
    }
};

// How many rows ahead the ends of a row written through the cache are
// asked for: such a line is often in no cache, and a store that has to
// wait for its line holds up every store after it.
constexpr int32_t kLinesAhead = 4;

// later: the row kLinesAhead rows on, or null.
AVX2 void UnpackRow(const uint64_t* bits, int32_t width, const Spread& expand, uint8_t* out,
                    const uint8_t* later) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(bits);
    const RowOut row{bytes, expand, out};
    if (width < 64) {
        int32_t x = 0;
        for (; x + 32 <= width; x += 32) row.Put(x);
        if (x < width) row.PutLast(x, width);
        return;
    }
    // The result is not read again here: it goes straight to memory instead
    // of first pulling the lines into the cache. That pays only for whole
    // lines: rows of whole aligned groups (which lie end to end, so that
    // the halves of a line from two rows meet) stream every group, other
    // rows stream the lines inside them and write their ends as they fall.
    if (width % 32 == 0 && (reinterpret_cast<uintptr_t>(out) & 31) == 0) {
        for (int32_t x = 0; x < width; x += 32) row.Stream(x);
        return;
    }
    if (later) {
        __builtin_prefetch(later, 1);
        __builtin_prefetch(later + width - 1, 1);
    }
    int32_t x = int32_t(-reinterpret_cast<uintptr_t>(out) & 63);
    if (x > 0) row.Put(0);
    if (x > 32) row.Put(x - 32);
    for (; x + 64 <= width; x += 64) {
        row.Stream(x);
        row.Stream(x + 32);
    }
    for (; x + 32 <= width; x += 32) row.Put(x);
    if (x < width) row.PutLast(x, width);
}

class SquarePass {
public:
    SquarePass(const Rows& in, uint8_t win, uint8_t lose, uint16_t n)
        : in_(in),
          shape_(in.width),
          win_(win),
          lose_(lose),
          spread_(win, lose),
          // A reach past the picture's size adds nothing the size does not.
          nh_(std::min<ptrdiff_t>(n, in.width)),
          nv_(std::min<ptrdiff_t>(n, in.height)),
          span_(2 * nv_ + 1),
          margin_((nh_ / 64 + 2 + 3) / 4 * 4),
          lineWords_(shape_.words + 2 * margin_),
          lines_(processing::NewBuffer<uint64_t>(2 * size_t(lineWords_))),
          blocks_(processing::NewBuffer<uint64_t>(2 * size_t(span_) * size_t(shape_.words) + kSlackWords)),
          scratch_(processing::NewBuffer<uint64_t>(2 * size_t(shape_.words) + kSlackWords)) {}

    AVX2 bool Run(const Rows& out) {
        const ptrdiff_t w = shape_.words, h = in_.height;
        uint64_t* done = blocks_.get();           // the block whose windows are being written
        uint64_t* filling = done + span_ * w;     // the block after it
        uint64_t* run = scratch_.get();           // OR of filling's rows so far
        uint64_t* result = run + w;
        // Block k holds rows k * span - n .. (k + 1) * span - n - 1; output row
        // k * span + j needs the rest of block k from its row j and the first
        // j rows of block k + 1.
        for (ptrdiff_t j = 0; j < span_; ++j) Row(j - nv_, done + j * w);
        Suffixes(done);
        for (ptrdiff_t top = 0; top < h; top += span_) {
            std::memset(run, 0, size_t(w) * 8);
            for (ptrdiff_t j = 0; j < span_ && top + j < h; ++j) {
                const uint64_t* bits = done + j * w;
                if (j > 0) {
                    // Each input row is read before the output row that
                    // could overwrite it in place.
                    uint64_t* next = filling + (j - 1) * w;
                    Row(top + span_ - nv_ + j - 1, next);
                    OrRows(run, next, w, run);
                    OrRows(bits, run, w, result);
                    bits = result;
                }
                const uint8_t* later = top + j + kLinesAhead < h ? out[int32_t(top + j + kLinesAhead)] : nullptr;
                UnpackRow(bits, in_.width, spread_, out[int32_t(top + j)], later);
            }
            if (top + span_ >= h) break;
            Row(top + 2 * span_ - nv_ - 1, filling + (span_ - 1) * w);
            Suffixes(filling);
            std::swap(done, filling);
        }
        _mm_sfence();
        return known_;
    }

private:
    // The row's run along itself; rows outside the picture are empty.
    void Row(ptrdiff_t y, uint64_t* to) {
        if (y < 0 || y >= in_.height) {
            std::memset(to, 0, size_t(shape_.words) * 8);
            return;
        }
        uint64_t* a = lines_.get() + margin_;
        uint64_t* b = a + lineWords_;
        known_ &= PackRow(in_[int32_t(y)], shape_, win_, lose_, a);
        // A run reaching r pixels each way, widened by s <= r + 1, reaches r + s.
        for (ptrdiff_t r = 0; r < nh_;) {
            const ptrdiff_t s = std::min(r + 1, nh_ - r);
            r += s;
            WidenRow(a, shape_, s, r == nh_ ? to : b);
            std::swap(a, b);
        }
    }

    // Each row of a block becomes the OR of itself and the rows below it in
    // the block.
    void Suffixes(uint64_t* block) const {
        const ptrdiff_t w = shape_.words;
        for (ptrdiff_t j = span_ - 2; j >= 0; --j) OrRows(block + j * w, block + (j + 1) * w, w, block + j * w);
    }

    const Rows& in_;
    BitRows shape_;
    uint8_t win_, lose_;
    Spread spread_;
    ptrdiff_t nh_, nv_, span_, margin_, lineWords_;
    std::unique_ptr<uint64_t[]> lines_, blocks_, scratch_;
    bool known_ = true;
};

// The vectors the 3 x 3 pass works on here.
struct Avx2Ops {
    using V = __m256i;
    static constexpr int32_t kLanes = 32;
    AVX2 static V Load(const void* p) { return morph::Load(p); }
    AVX2 static void Store(void* p, V v) { morph::Store(p, v); }
    AVX2 static V Set1(uint8_t v) { return _mm256_set1_epi8(char(v)); }
    AVX2 static V And(V a, V b) { return _mm256_and_si256(a, b); }
    AVX2 static V Max(V a, V b) { return _mm256_max_epu8(a, b); }
    AVX2 static V Min(V a, V b) { return _mm256_min_epu8(a, b); }
    AVX2 static V EitherOf(V c, V a, V b) { return morph::EitherOf(c, a, b); }
    AVX2 static bool AllSet(V v) { return _mm256_movemask_epi8(v) == -1; }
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
    if (passes == 1) return SquarePass3<Avx2Ops>(in, out, o, b, erode);
    // In place nothing may be written before the picture is known to fit.
    if (in.row == out.row && !IsTwoValuedRows<Avx2Ops>(in, o, b)) return false;
    const uint8_t win = erode ? b : o, lose = erode ? o : b;
    SquarePass pass(in, win, lose, passes);
    return pass.Run(out);
}

}  // namespace morph
