#pragma once
// One pass of the 3 x 3 square straight on the bytes of a two-valued
// picture, written once over a vector type: Ops gives the loads and
// stores, the lane-wise pick (max or min), the check of the two values and
// the moves by one byte for vectors of Ops::kLanes bytes. The SIMD path
// instantiates it with AVX2 vectors in a file compiled for them, the plain
// path with SSE2 ones, which every x86-64 processor has; both give the
// same bytes.
//
// On two values the value that wins a window is its largest sample when
// it is the larger value, its smallest otherwise. Into another picture the
// output rows are made four at a time straight from the input: each of the
// six rows around them is taken along itself once (loads one sample left
// and right of the vector), the two middle rows' runs of each pair of
// output rows are joined once and serve both, and nothing goes through a
// buffer between. In place, and on rows narrower than a vector, the window
// is taken down the columns into a row buffer with a losing sample at
// either end (the samples around the picture), then along it, the input
// row above kept aside. Either way each sample is checked once, and the
// result goes through the cache, where the caller is likely to read it
// next.
#include "imaging/processing/kernel_buffer.h"
#include "imaging/processing/morph_rows.h"

#include <algorithm>
#include <cstring>
#include <memory>

namespace morph {

// True when every sample is o or b.
template <class Ops>
bool IsTwoValuedRows(const Rows& in, uint8_t o, uint8_t b) {
    using V = typename Ops::V;
    const V vo = Ops::Set1(o), vb = Ops::Set1(b);
    for (int32_t y = 0; y < in.height; ++y) {
        const uint8_t* row = in[y];
        V twoValued = Ops::Set1(0xFF);
        int32_t x = 0;
        for (; x + Ops::kLanes <= in.width; x += Ops::kLanes)
            twoValued = Ops::And(twoValued, Ops::EitherOf(Ops::Load(row + x), vo, vb));
        if (!Ops::AllSet(twoValued)) return false;
        for (; x < in.width; ++x)
            if (row[x] != o && row[x] != b) return false;
    }
    return true;
}

template <class Ops, bool kMax>
class Square3 {
public:
    using V = typename Ops::V;
    static constexpr int32_t kLanes = Ops::kLanes;

    Square3(const Rows& in, uint8_t win, uint8_t lose)
        : in_(in),
          win_(win),
          lose_(lose),
          // The column window, the row outside the picture and, in place,
          // the input row above the one being written.
          buffer_(processing::NewBuffer<uint8_t>(3 * (size_t(in.width) + 2))) {}

    bool Run(const Rows& out) {
        if (in_.row != out.row && in_.width >= kLanes) return RunRows(out);
        return RunColumns(out);
    }

private:
    // The window is the same upside down: the rows are taken in the order
    // they lie in memory, which the processor reads ahead best.
    bool Upward() const { return in_.height > 1 && in_[1] < in_[0]; }

    // True when the rows lie a multiple of 4096 bytes apart, give or take
    // less than a line: the first-level data caches of x86-64 processors
    // have 64 sets of 64-byte lines, so such rows fall into one set, whose
    // 8 to 12 ways cannot hold the six input and four output rows of four
    // output rows at once (a 4096-pixel picture ran a third slower than
    // with two output rows at a time, which need six lines).
    bool RowsShareCacheSets() const {
        if (in_.height < 2) return false;
        const uint64_t apart = uint64_t(in_[1] > in_[0] ? in_[1] - in_[0] : in_[0] - in_[1]) % 4096;
        return apart < 64 || apart > 4096 - 64;
    }

    // One vector at x of kRows output rows (an even number) from the input
    // rows around them, r[0] .. r[kRows + 1]; the left or right neighbours
    // of the vector lie outside the picture when kLeft or kRight. Each
    // pair of output rows shares the join of its two middle rows' runs.
    // Everything lives in locals, so that the compiler keeps it in
    // registers across the stores (which may alias any byte).
    struct Step {
        V win, lose, first, last;

        template <bool kLeft, bool kRight>
        V Along(const uint8_t* r, int32_t x, V c) const {
            const V left = kLeft ? Ops::ShiftInFirst(c, first) : Ops::Load(r + x - 1);
            const V right = kRight ? Ops::ShiftInLast(c, last) : Ops::Load(r + x + 1);
            return Pick(Pick(left, c), right);
        }

        // The run of row r at x; the rows of the output rows are checked.
        template <bool kLeft, bool kRight, bool kCheck>
        V Run(const uint8_t* r, int32_t x, V& twoValued) const {
            const V c = Ops::Load(r + x);
            if (kCheck) twoValued = Ops::And(twoValued, Ops::EitherOf(c, win, lose));
            return Along<kLeft, kRight>(r, x, c);
        }

        template <int kRows, bool kLeft, bool kRight>
        void Do(const uint8_t* const (&r)[kRows + 2], uint8_t* const (&o)[kRows], int32_t x, V& twoValued) const {
            V above = Run<kLeft, kRight, false>(r[0], x, twoValued);
            V here = Run<kLeft, kRight, true>(r[1], x, twoValued);
            for (int k = 0; k < kRows; k += 2) {
                const V next = Run<kLeft, kRight, true>(r[k + 2], x, twoValued);
                const V below = k + 2 < kRows ? Run<kLeft, kRight, true>(r[k + 3], x, twoValued)
                                              : Run<kLeft, kRight, false>(r[k + 3], x, twoValued);
                const V middle = Pick(here, next);
                Ops::Store(o[k] + x, Pick(above, middle));
                Ops::Store(o[k + 1] + x, Pick(middle, below));
                above = next;
                here = below;
            }
        }

        // All of the rows; false when a checked sample is neither value.
        template <int kRows>
        bool Across(const uint8_t* const* rows, uint8_t* const* outs, int32_t w) const {
            const Step step = *this;
            const uint8_t* r[kRows + 2];
            uint8_t* o[kRows];
            std::copy_n(rows, kRows + 2, r);
            std::copy_n(outs, kRows, o);
            V twoValued = Ops::Set1(0xFF);
            if (w == kLanes) {
                step.template Do<kRows, true, true>(r, o, 0, twoValued);
                return Ops::AllSet(twoValued);
            }
            step.template Do<kRows, true, false>(r, o, 0, twoValued);
            int32_t x = kLanes;
            for (; x + kLanes < w; x += kLanes) step.template Do<kRows, false, false>(r, o, x, twoValued);
            // The last vector ends at the width, over samples done already.
            step.template Do<kRows, false, true>(r, o, w - kLanes, twoValued);
            return Ops::AllSet(twoValued);
        }
    };

    // Into another picture, at least a vector wide: four output rows at a
    // time (the runs of six input rows), which cost less per row than two
    // and keep fewer rows in flight than eight; two at a time where the
    // rows share the cache's sets.
    bool RunRows(const Rows& out) {
        const int32_t w = in_.width, h = in_.height;
        const uint8_t* outside = buffer_.get();
        std::memset(buffer_.get(), lose_, size_t(w));
        const Step step{Ops::Set1(win_), Ops::Set1(lose_), Ops::FirstLane(lose_), Ops::LastLane(lose_)};
        const bool upward = Upward();
        auto at = [&](const morph::Rows& rows, int32_t i) { return rows[upward ? h - 1 - i : i]; };
        auto input = [&](int32_t i) -> const uint8_t* { return i < 0 || i >= h ? outside : at(in_, i); };
        const uint8_t* r[6];
        uint8_t* o[4];
        auto take = [&](int32_t y, int32_t n) {
            for (int32_t k = 0; k < n + 2; ++k) r[k] = input(y - 1 + k);
            for (int32_t k = 0; k < n; ++k) o[k] = at(out, y + k);
        };
        bool known = true;
        int32_t y = 0;
        if (!RowsShareCacheSets())
            for (; y + 4 <= h; y += 4) {
                take(y, 4);
                known &= step.template Across<4>(r, o, w);
            }
        for (; y + 2 <= h; y += 2) {
            take(y, 2);
            known &= step.template Across<2>(r, o, w);
        }
        if (y < h) {
            // A last row on its own is written twice from the same rows.
            take(y, 1);
            r[2] = r[1];
            r[3] = r[0];
            o[1] = o[0];
            known &= step.template Across<2>(r, o, w);
        }
        return known;
    }

    bool RunColumns(const Rows& out) {
        const int32_t w = in_.width, h = in_.height;
        const bool inPlace = in_.row == out.row;
        uint8_t* window = buffer_.get();
        uint8_t* outside = window + w + 2;
        uint8_t* saved = outside + w + 2;
        std::memset(outside, lose_, size_t(w));
        window[0] = lose_;
        window[w + 1] = lose_;
        const V vw = Ops::Set1(win_), vl = Ops::Set1(lose_);
        V twoValued = Ops::Set1(0xFF);
        bool known = true;
        const bool upward = Upward();
        auto row = [&](const Rows& rows, int32_t i) { return rows[upward ? h - 1 - i : i]; };
        for (int32_t y = 0; y < h; ++y) {
            const uint8_t* up = y == 0 ? outside : inPlace ? saved : row(in_, y - 1);
            const uint8_t* mid = row(in_, y);
            const uint8_t* down = y + 1 < h ? row(in_, y + 1) : outside;
            // A row of a vector or more ends with one more vector over the
            // last samples, some of them done already (the same values
            // again): a pixel at a time, the end of a row cost as much as
            // a third of the row on some widths.
            auto column = [&](int32_t x) {
                const V c = Ops::Load(mid + x);
                twoValued = Ops::And(twoValued, Ops::EitherOf(c, vw, vl));
                Ops::Store(window + 1 + x, Pick(Pick(Ops::Load(up + x), c), Ops::Load(down + x)));
            };
            int32_t x = 0;
            for (; x + kLanes <= w; x += kLanes) column(x);
            if (x < w && w >= kLanes) column(w - kLanes);
            else
                for (; x < w; ++x) {
                    known &= mid[x] == win_ || mid[x] == lose_;
                    window[1 + x] = Pick(Pick(up[x], mid[x]), down[x]);
                }
            if (inPlace) std::memcpy(saved, mid, size_t(w));
            uint8_t* o = row(out, y);
            auto across = [&](int32_t x) {
                Ops::Store(o + x, Pick(Pick(Ops::Load(window + x), Ops::Load(window + x + 1)), Ops::Load(window + x + 2)));
            };
            for (x = 0; x + kLanes <= w; x += kLanes) across(x);
            if (x < w && w >= kLanes) across(w - kLanes);
            else
                for (; x < w; ++x) o[x] = Pick(Pick(window[x], window[x + 1]), window[x + 2]);
        }
        return known && Ops::AllSet(twoValued);
    }

    static V Pick(V a, V b) { return kMax ? Ops::Max(a, b) : Ops::Min(a, b); }
    static uint8_t Pick(uint8_t a, uint8_t b) { return kMax ? std::max(a, b) : std::min(a, b); }

    const Rows& in_;
    uint8_t win_, lose_;
    std::unique_ptr<uint8_t[]> buffer_;
};

// The pass with the values named as the morphology component names them;
// in place nothing is written before the picture is known to fit. False
// when a sample is neither o nor b.
template <class Ops>
bool SquarePass3(const Rows& in, const Rows& out, uint8_t o, uint8_t b, bool erode) {
    if (in.row == out.row && !IsTwoValuedRows<Ops>(in, o, b)) return false;
    const uint8_t win = erode ? b : o, lose = erode ? o : b;
    if (win > lose) return Square3<Ops, true>(in, win, lose).Run(out);
    return Square3<Ops, false>(in, win, lose).Run(out);
}

// Whether a few passes over a narrow picture are cheaper as the single pass
// repeated on the bytes: the bits path pays per row for packing, its
// blocks of rows and the spread back, which outweighs the passes it saves
// while the width times the passes stays under about 512 samples.
inline bool FewPassesOnBytes(int32_t width, uint16_t passes) {
    return passes >= 2 && passes <= 4 && int64_t(width) * passes <= 512;
}

// The single pass run passes times, between out and a picture of its own,
// so that the first pass reads in and the last one writes out. Same
// outcome and contract as SquarePasses.
template <class Ops>
bool RepeatedSquarePass3(const Rows& in, const Rows& out, uint8_t o, uint8_t b, bool erode, uint16_t passes) {
    auto store = processing::NewBuffer<uint8_t>(size_t(in.width) * size_t(in.height));
    Rows spare = out;
    for (int32_t y = 0; y < in.height; ++y) spare.row[size_t(y)] = store.get() + size_t(y) * size_t(in.width);
    const Rows* from = &in;
    for (uint16_t p = 0; p < passes; ++p) {
        const Rows& to = (passes - 1 - p) % 2 == 0 ? out : spare;
        if (!SquarePass3<Ops>(*from, to, o, b, erode)) return false;
        from = &to;
    }
    return true;
}

}  // namespace morph
