#pragma once
// A few passes of the plain rule on a two-valued picture worked as one
// pass of the (2n + 1) square straight on the bytes, written once over a
// vector type (Ops as for morph_square3.h). On two values the value that
// wins a window is its largest sample when it is the larger value, its
// smallest otherwise, and n passes of the 3 x 3 square give the window of
// the (2n + 1) square cut at the picture's edges, as each pass cuts its
// own (the samples around the picture take the losing value).
//
// Each input row is taken along itself once, into a ring of 2n + 2 rows:
// a copy of the row between n losing samples at either end, and the join
// of 2n + 1 loads from it per vector. Down the columns the output rows go
// in pairs that share the join of their 2n middle rows. Nothing is packed
// or spread back, so the cost is that of the joins alone: on a small
// picture it stays under the fixed cost per row and pass of the packed
// path, and under the n single passes, which read and write the picture n
// times. In place the rows are read along before any output row over them
// is written.
#include "imaging/processing/kernel_buffer.h"
#include "imaging/processing/morph_rows.h"
#include "imaging/processing/morph_square3.h"

#include <algorithm>
#include <cstring>
#include <memory>

namespace morph {

template <class Ops, bool kMax, int kReach>
class WideSquare {
public:
    using V = typename Ops::V;
    static constexpr int32_t kLanes = Ops::kLanes;
    static constexpr int32_t kSpan = 2 * kReach + 1;
    static constexpr int32_t kRing = kSpan + 1;

    WideSquare(const Rows& in, uint8_t win, uint8_t lose)
        : in_(in),
          win_(win),
          lose_(lose),
          stride_((in.width + kLanes - 1) / kLanes * kLanes),
          // The ring, a row of losing samples, and the padded copy.
          buffer_(processing::NewBuffer<uint8_t>(size_t(kRing + 1) * size_t(stride_) + size_t(stride_) + 2 * kReach)) {}

    // False when a sample is neither value (in place, before anything is
    // written; into another picture out may have been written).
    bool Run(const Rows& out) {
        const int32_t h = in_.height;
        if (in_.row == out.row && !IsTwoValuedRows<Ops>(in_, win_, lose_)) return false;
        uint8_t* ring = buffer_.get();
        uint8_t* outside = ring + size_t(kRing) * size_t(stride_);
        line_ = outside + stride_;
        std::memset(outside, lose_, size_t(stride_));
        std::memset(line_, lose_, size_t(stride_) + 2 * kReach);
        // The window is the same upside down: the rows go in the order
        // they lie in memory, which the processor reads ahead best.
        const bool upward = h > 1 && in_[1] < in_[0];
        auto at = [&](const Rows& rows, int32_t i) { return rows[upward ? h - 1 - i : i]; };
        auto along = [&](int32_t y) -> const uint8_t* {
            if (y < 0 || y >= h) return outside;
            return ring + size_t(y % kRing) * size_t(stride_);
        };
        V twoValued = Ops::Set1(0xFF);
        int32_t next = 0;  // the next row to take along itself
        for (int32_t y = 0; y < h; y += 2) {
            for (; next < h && next <= y + kReach + 1; ++next)
                Along(at(in_, next), ring + size_t(next % kRing) * size_t(stride_), twoValued);
            const uint8_t* r[kSpan + 1];
            for (int32_t k = 0; k <= kSpan; ++k) r[k] = along(y - kReach + k);
            if (y + 1 < h) Down<true>(r, at(out, y), at(out, y + 1));
            else Down<false>(r, at(out, y), nullptr);
        }
        return Ops::AllSet(twoValued);
    }

private:
    static V Join(V a, V b) { return kMax ? Ops::Max(a, b) : Ops::Min(a, b); }

    // The row's runs of 2n + 1 along itself, over whole vectors.
    void Along(const uint8_t* row, uint8_t* to, V& twoValued) const {
        const int32_t w = in_.width;
        std::memcpy(line_ + kReach, row, size_t(w));
        const V vw = Ops::Set1(win_), vl = Ops::Set1(lose_);
        for (int32_t x = 0; x < w; x += kLanes) {
            const uint8_t* p = line_ + x;
            const V centre = Ops::Load(p + kReach);
            twoValued = Ops::And(twoValued, Ops::EitherOf(centre, vw, vl));
            V run = Ops::Load(p);
            for (int32_t k = 1; k < kSpan; ++k) run = Join(run, Ops::Load(p + k));
            Ops::Store(to + x, run);
        }
    }

    // Output rows from the runs r[0] .. r[kSpan] (kPair) or r[0] .. r[kSpan - 1].
    template <bool kPair>
    void Down(const uint8_t* const (&r)[kSpan + 1], uint8_t* first, uint8_t* second) const {
        const int32_t w = in_.width;
        auto at = [&](int32_t x, uint8_t* a, uint8_t* b) {
            V core = Ops::Load(r[1] + x);
            for (int32_t k = 2; k < kSpan; ++k) core = Join(core, Ops::Load(r[k] + x));
            Ops::Store(a, Join(core, Ops::Load(r[0] + x)));
            if (kPair) Ops::Store(b, Join(core, Ops::Load(r[kSpan] + x)));
        };
        int32_t x = 0;
        for (; x + kLanes <= w; x += kLanes) at(x, first + x, kPair ? second + x : nullptr);
        if (x == w) return;
        if (w >= kLanes) {
            // The last vector ends at the width, over samples done already.
            at(w - kLanes, first + w - kLanes, kPair ? second + w - kLanes : nullptr);
            return;
        }
        alignas(64) uint8_t a[kLanes], b[kLanes];
        at(0, a, b);
        std::memcpy(first, a, size_t(w));
        if (kPair) std::memcpy(second, b, size_t(w));
    }

    const Rows& in_;
    uint8_t win_, lose_;
    int32_t stride_;
    std::unique_ptr<uint8_t[]> buffer_;
    uint8_t* line_ = nullptr;
};

// n passes (2 .. 4) of the plain rule as one pass of the larger square on
// the bytes, with the values named as the morphology component names them.
template <class Ops>
bool WideSquarePasses(const Rows& in, const Rows& out, uint8_t o, uint8_t b, bool erode, uint16_t passes) {
    const uint8_t win = erode ? b : o, lose = erode ? o : b;
    auto run = [&]<bool kMax>() {
        switch (passes) {
        case 2: return WideSquare<Ops, kMax, 2>(in, win, lose).Run(out);
        case 3: return WideSquare<Ops, kMax, 3>(in, win, lose).Run(out);
        default: return WideSquare<Ops, kMax, 4>(in, win, lose).Run(out);
        }
    };
    return win > lose ? run.template operator()<true>() : run.template operator()<false>();
}

// Whether 2 .. 4 passes run as one pass of the larger square on the
// bytes rather than on packed bits. Per vector of pixels the bytes take
// about 2n + 1 loads and joins along the row and n + 1 down the columns,
// the bits a fixed packing and spreading back that the passes barely add
// to, plus a cost per row and per block of rows: the bytes cost less
// while that fixed cost weighs, up to about two million pixels (at three
// passes 0.7-0.9 of the bits' time on pictures of 0.02-2 MP), the bits
// past it (half the bytes' time at 12 MP).
inline bool WidePassesOnBytes(int32_t width, int32_t height, uint16_t passes) {
    return passes >= 2 && passes <= 4 && int64_t(width) * height <= (int64_t(1) << 21);
}

}  // namespace morph
