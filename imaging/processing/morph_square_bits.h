#pragma once
// The plain rule run n times on a two-valued image, worked as one pass of
// the (2n + 1) square on bits, written once over a vector type: Ops gives
// the loads and stores (through the cache and straight to memory), the
// bit logic, the shifts of 64-bit words, the mask of the bytes equal to a
// value and its spread back to bytes, for vectors of Ops::kLanes bytes.
// The SIMD path instantiates it with AVX2 vectors in a file compiled for
// them, the plain path with SSE2 ones; both give the same bytes.
//
// Background reaches a pixel through n steps exactly when it lies within
// n rows and n columns of it, and the samples around the picture are
// neutral (background when dilating, where all must be background; object
// when eroding, where one background sample suffices), so the larger
// window is simply cut at the picture's edges, as each of the n passes
// cuts its own.
//
// On two values the outcome is the value that wins the window: the object
// when dilating, the background when eroding, as soon as one sample holds
// it. Each row is packed into one bit per pixel (set where the winning
// value is), the window becomes an OR of bits, and only the result is
// spread back to bytes: the bytes are read once and written once, and all
// the window work in between runs 8 pixels per byte of the vector.
//
// Along a row the run grows by shifted ORs whose reach nearly doubles each
// step; down the columns the rows are grouped in blocks of 2n + 1, and a
// window, which spans at most two blocks, is the OR of the rest of one
// block from its top row and the start of the next block up to its bottom
// row (running ORs kept from each end of a block), so a column costs the
// same for any n.
#include "imaging/processing/kernel_buffer.h"
#include "imaging/processing/morph_rows.h"
#include "imaging/processing/morph_square3.h"

#include <emmintrin.h>

#include <algorithm>
#include <cstring>
#include <memory>

namespace morph {
namespace bits {

// Bit rows are followed by this many readable words, for Spread's reads
// (a line's read ends inside the slack word: the line starts a line
// before the width or earlier).
constexpr ptrdiff_t kSlackWords = 1;

// How many rows ahead the ends of a row written through the cache are
// asked for: such a line is often in no cache, and a store that has to
// wait for its line holds up every store after it.
constexpr int32_t kLinesAhead = 4;

template <class Ops>
struct Kernels {
    using V = typename Ops::V;
    static constexpr int32_t kLanes = Ops::kLanes;
    static constexpr ptrdiff_t kWords = kLanes / 8;  // 64-bit words per vector
    static constexpr int32_t kLine = 64;             // bytes of a cache line
    // Rows narrower than this go through the cache: their few lines, split
    // between rows, gain nothing from going straight to memory.
    static constexpr int32_t kStreamed = 4 * kLine;

    // Rows of bits: pixel x is bit x % 64 of word x / 64. Rows are padded
    // to whole vectors of words (no more: on narrow pictures the work of a
    // row is mostly its padding) and the bits past the width stay clear,
    // so they never win a window. (Everything here
    // is a member of the template, so that the code compiled for AVX2
    // never stands in for the plain path's.)
    struct BitRows {
        int32_t width;
        ptrdiff_t words;  // per row, a multiple of kWords

        explicit BitRows(int32_t w) : width(w), words((ptrdiff_t(w) + 64 * kWords - 1) / (64 * kWords) * kWords) {}

        void ClearPastWidth(uint64_t* row) const {
            const ptrdiff_t full = width / 64;
            if (width % 64) row[full] &= (uint64_t(1) << (width % 64)) - 1;
            for (ptrdiff_t k = full + (width % 64 ? 1 : 0); k < words; ++k) row[k] = 0;
        }
    };

    // Sets the bits of the samples equal to win. False when a sample is
    // neither win nor lose.
    static bool PackRow(const uint8_t* row, const BitRows& shape, uint8_t win, uint8_t lose, uint64_t* bits) {
        const V vw = Ops::Set1(win), vl = Ops::Set1(lose);
        V twoValued = Ops::Set1(0xFF);
        auto* bytes = reinterpret_cast<uint8_t*>(bits);
        const int32_t width = shape.width;
        auto mask = [&](int32_t x) {
            const V c = Ops::Load(row + x);
            twoValued = Ops::And(twoValued, Ops::EitherOf(c, vw, vl));
            return Ops::MaskEqual(c, vw);
        };
        // A word at a time, its vectors' masks joined in a register.
        int32_t x = 0;
        for (; x + 64 <= width; x += 64) {
            uint64_t word = 0;
            for (int32_t k = 0; k < 64; k += kLanes) word |= uint64_t(mask(x + k)) << k;
            bits[x / 64] = word;
        }
        for (; x + kLanes <= width; x += kLanes) {
            const uint32_t m = mask(x);
            std::memcpy(bytes + x / 8, &m, kLanes / 8);
        }
        if (x < width && width >= kLanes) {
            // The last vector of the row, moved down over the pixels done.
            const int32_t last = width - kLanes;
            const uint32_t m = mask(last) >> (x - last);
            std::memcpy(bytes + x / 8, &m, kLanes / 8);
            x = width;
        }
        bool known = Ops::AllSet(twoValued);
        if (x < width) {
            uint32_t mask = 0;
            for (int32_t i = 0; x + i < width; ++i) {
                mask |= uint32_t(row[x + i] == win) << i;
                known &= row[x + i] == win || row[x + i] == lose;
            }
            std::memcpy(bytes + x / 8, &mask, kLanes / 8);
        }
        // The last group may have stopped inside a word: clear the rest.
        const ptrdiff_t used = (ptrdiff_t(width) + kLanes - 1) / kLanes * (kLanes / 8);
        std::memset(bytes + used, 0, size_t(shape.words * 8 - used));
        return known;
    }

    // to = from | from moved s pixels left | from moved s pixels right. from
    // has at least s / 64 + 2 clear words on each side; the bits past the
    // width are cleared again afterwards.
    static void WidenRow(const uint64_t* from, const BitRows& shape, ptrdiff_t s, uint64_t* to) {
        const ptrdiff_t q = s / 64;
        const __m128i up = _mm_cvtsi32_si128(int(s % 64)), down = _mm_cvtsi32_si128(int(64 - s % 64));
        for (ptrdiff_t k = 0; k < shape.words; k += kWords) {
            // Shifts by 64 give zero, so a whole-word step needs no case of its own.
            const V ahead = Ops::Or(Ops::ShiftRight64(Ops::Load(from + k + q), up),
                                    Ops::ShiftLeft64(Ops::Load(from + k + q + 1), down));
            const V behind = Ops::Or(Ops::ShiftLeft64(Ops::Load(from + k - q), up),
                                     Ops::ShiftRight64(Ops::Load(from + k - q - 1), down));
            Ops::Store(to + k, Ops::Or(Ops::Load(from + k), Ops::Or(ahead, behind)));
        }
        shape.ClearPastWidth(to);
    }

    static void OrRows(const uint64_t* a, const uint64_t* b, ptrdiff_t words, uint64_t* to) {
        for (ptrdiff_t k = 0; k < words; k += kWords) Ops::Store(to + k, Ops::Or(Ops::Load(a + k), Ops::Load(b + k)));
    }

    // The kLanes bytes of pixels x onwards: win where a bit is set, lose
    // elsewhere. Reads 8 bytes of bits from pixel x on.
    struct Spread {
        V flip, lose;

        Spread(uint8_t win, uint8_t l) : flip(Ops::Set1(uint8_t(win ^ l))), lose(Ops::Set1(l)) {}

        V Bytes(V set) const { return Ops::Xor(Ops::And(set, flip), lose); }

        V operator()(const uint8_t* bytes, int32_t x) const {
            uint64_t word;
            std::memcpy(&word, bytes + x / 8, 8);
            return Bytes(Ops::SpreadBits(uint32_t(word >> (x % 8))));
        }

        // The line of pixels x .. x + 63 from one read of their bits: the
        // work of a spread shared by the line's vectors. Reads 9 bytes of
        // bits from pixel x on.
        void Line(const uint8_t* bytes, int32_t x, V (&to)[kLine / kLanes]) const {
            uint64_t word;
            std::memcpy(&word, bytes + x / 8, 8);
            const int s = x % 8;
            // Two steps, so that s = 0 shifts by no more than 63.
            const uint64_t line = word >> s | (uint64_t(bytes[x / 8 + 8]) << 1) << (63 - s);
            Ops::SpreadLine(line, to);
            for (V& v : to) v = Bytes(v);
        }
    };

    // Pixels x .. x + kLanes - 1 of a row, through the cache or straight
    // to memory.
    struct RowOut {
        const uint8_t* bytes;
        const Spread& expand;
        uint8_t* out;

        void Put(int32_t x) const { Ops::Store(out + x, expand(bytes, x)); }
        // Pixels x .. width - 1, fewer than kLanes, without touching the
        // bytes before them (a store into a line that is being streamed
        // would cost that line a trip through the cache).
        void PutLast(int32_t x, int32_t width) const {
            alignas(32) uint8_t last[kLanes];
            Ops::Store(last, expand(bytes, x));
            std::memcpy(out + x, last, size_t(width - x));
        }
        // The line of pixels x .. x + 63, out + x aligned to kLanes.
        void StreamLine(int32_t x) const {
            V line[kLine / kLanes];
            expand.Line(bytes, x, line);
            for (int32_t k = 0; k < kLine / kLanes; ++k) Ops::Stream(out + x + k * kLanes, line[k]);
        }
    };

    // later: the row kLinesAhead rows on, or null.
    static void UnpackRow(const uint64_t* bits, int32_t width, const Spread& expand, uint8_t* out,
                          const uint8_t* later) {
        const auto* bytes = reinterpret_cast<const uint8_t*>(bits);
        const RowOut row{bytes, expand, out};
        if (width < kStreamed) {
            int32_t x = 0;
            for (; x + kLanes <= width; x += kLanes) row.Put(x);
            // The last vector of the row, over pixels done already (in
            // place too: the input row was packed before).
            if (x < width && width >= kLanes) row.Put(width - kLanes);
            else if (x < width) row.PutLast(x, width);
            return;
        }
        // The result is not read again here: it goes straight to memory
        // instead of first pulling the lines into the cache. That pays only
        // for whole lines: rows of whole aligned groups (which lie end to
        // end, so that the parts of a line from two rows meet) stream every
        // group, other rows stream the lines inside them and write their
        // ends as they fall.
        if (width % kLanes == 0 && (reinterpret_cast<uintptr_t>(out) & (kLanes - 1)) == 0) {
            int32_t x = 0;
            for (; x + kLine <= width; x += kLine) row.StreamLine(x);
            for (; x < width; x += kLanes) Ops::Stream(out + x, expand(bytes, x));
            return;
        }
        if (later) {
            __builtin_prefetch(later, 1);
            __builtin_prefetch(later + width - 1, 1);
        }
        int32_t x = int32_t(-reinterpret_cast<uintptr_t>(out) & (kLine - 1));
        if (x > 0) row.Put(0);
        for (int32_t head = kLanes; head < x; head += kLanes) row.Put(std::min(head, x - kLanes));
        for (; x + kLine <= width; x += kLine)
            row.StreamLine(x);
        for (; x + kLanes <= width; x += kLanes) row.Put(x);
        if (x < width) row.PutLast(x, width);
    }
};

template <class Ops>
class SquarePass {
    using K = Kernels<Ops>;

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

    bool Run(const Rows& out) {
        const ptrdiff_t w = shape_.words, h = in_.height;
        uint64_t* done = blocks_.get();        // the block whose windows are being written
        uint64_t* filling = done + span_ * w;  // the block after it
        uint64_t* run = scratch_.get();        // OR of filling's rows so far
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
                    K::OrRows(run, next, w, run);
                    K::OrRows(bits, run, w, result);
                    bits = result;
                }
                const uint8_t* later = top + j + kLinesAhead < h ? out[int32_t(top + j + kLinesAhead)] : nullptr;
                K::UnpackRow(bits, in_.width, spread_, out[int32_t(top + j)], later);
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
        known_ &= K::PackRow(in_[int32_t(y)], shape_, win_, lose_, a);
        // A run reaching r pixels each way, widened by s <= r + 1, reaches r + s.
        for (ptrdiff_t r = 0; r < nh_;) {
            const ptrdiff_t s = std::min(r + 1, nh_ - r);
            r += s;
            K::WidenRow(a, shape_, s, r == nh_ ? to : b);
            std::swap(a, b);
        }
    }

    // Each row of a block becomes the OR of itself and the rows below it in
    // the block.
    void Suffixes(uint64_t* block) const {
        const ptrdiff_t w = shape_.words;
        for (ptrdiff_t j = span_ - 2; j >= 0; --j) K::OrRows(block + j * w, block + (j + 1) * w, w, block + j * w);
    }

    const Rows& in_;
    typename K::BitRows shape_;
    uint8_t win_, lose_;
    typename K::Spread spread_;
    ptrdiff_t nh_, nv_, span_, margin_, lineWords_;
    std::unique_ptr<uint64_t[]> lines_, blocks_, scratch_;
    bool known_ = true;
};

}  // namespace bits

// The plain rule run passes times (at least twice) as one pass of the
// larger square; same pictures. In place nothing is written before the
// picture is known to fit. False when a sample is neither o nor b; out
// (unless it is in) may have been written then.
template <class Ops>
bool SquarePasses(const Rows& in, const Rows& out, uint8_t o, uint8_t b, bool erode, uint16_t passes) {
    if (in.row == out.row && !IsTwoValuedRows<Ops>(in, o, b)) return false;
    const uint8_t win = erode ? b : o, lose = erode ? o : b;
    // The window is the same upside down: the rows are taken in the order
    // they lie in memory, which the processor reads ahead best.
    if (in.height > 1 && in[1] < in[0]) {
        const Rows from = Flipped(in);
        bits::SquarePass<Ops> pass(from, win, lose, passes);
        return pass.Run(Flipped(out));
    }
    bits::SquarePass<Ops> pass(in, win, lose, passes);
    return pass.Run(out);
}

}  // namespace morph
