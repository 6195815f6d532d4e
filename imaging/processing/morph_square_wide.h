#pragma once
// A few passes of the plain rule on a two-valued picture worked as one
// pass of the (2n + 1) square straight on the bytes, written once over a
// vector type (Ops as for morph_square3.h). On two values the value that
// wins a window is its largest sample when it is the larger value, its
// smallest otherwise, and n passes of the 3 x 3 square give the window of
// the (2n + 1) square cut at the picture's edges, as each pass cuts its
// own (the samples around the picture take the losing value).
//
// Each input row is taken along itself once, into a ring of 2n + 4 rows:
// 2n + 1 loads per vector (n + 3 on 16-byte vectors, through the maxima
// of neighbouring pairs), straight from the row inside it and from a copy
// between n losing samples at either end near its ends. Down the columns the output rows go
// four at a time, sharing the join of the rows all their windows hold. Nothing is packed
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

// kDirect: the values are 0 and 255.
template <class Ops, bool kMax, bool kDirect, int kReach>
class WideSquare {
public:
    using V = typename Ops::V;
    static constexpr int32_t kLanes = Ops::kLanes;
    static constexpr int32_t kSpan = 2 * kReach + 1;
    // Output rows made at a time: four share the join of their 2n - 2
    // middle rows, and the joins of the rows above and below build on
    // each other (11 joins and 10 loads for four rows of seven, against
    // 14 and 16 in pairs).
    static constexpr int32_t kRows = 4;
    static constexpr int32_t kRing = kSpan + kRows - 1;
    static constexpr size_t kAlign = 64;
    // On 16-byte vectors an unaligned load is an instruction of its own:
    // the runs along the row go through the maxima of neighbouring pairs,
    // n + 3 loads per vector instead of 2n + 1 (see AlongPairs).
    static constexpr bool kPairs = kLanes == 16;
    // A ring row, with a vector past the width for the pairs the runs read.
    static constexpr int32_t kPast = kPairs ? kLanes : 0;

    WideSquare(const Rows& in, uint8_t win, uint8_t lose)
        : in_(in),
          win_(win),
          lose_(lose),
          stride_((in.width + kLanes - 1) / kLanes * kLanes),
          pitch_(stride_ + kPast),
          // The ring, a row of losing samples, and the padded copy.
          buffer_(processing::NewBuffer<uint8_t>(size_t(kRing) * size_t(pitch_) + size_t(stride_) + LineSize() +
                                                 kAlign)) {}

    // False when a sample is neither value (in place, before anything is
    // written; into another picture out may have been written).
    bool Run(const Rows& out) {
        const int32_t h = in_.height;
        if (in_.row == out.row && !IsTwoValuedRows<Ops>(in_, win_, lose_)) return false;
        // The runs' rows start on whole vectors, which the plain path's
        // joins read straight from memory.
        uint8_t* ring = buffer_.get() + (-reinterpret_cast<uintptr_t>(buffer_.get()) & (kAlign - 1));
        uint8_t* outside = ring + size_t(kRing) * size_t(pitch_);
        line_ = outside + stride_;
        std::memset(outside, lose_, size_t(stride_));
        std::memset(line_, lose_, LineSize());
        // The window is the same upside down: the rows go in the order
        // they lie in memory, which the processor reads ahead best.
        const bool upward = h > 1 && in_[1] < in_[0];
        auto at = [&](const Rows& rows, int32_t i) { return rows[upward ? h - 1 - i : i]; };
        auto along = [&](int32_t y) -> const uint8_t* {
            if (y < 0 || y >= h) return outside;
            return ring + size_t(y % kRing) * size_t(pitch_);
        };
        // Direct: the largest sample plus one (wrapping) so far; else all
        // lanes set while every sample is one of the values.
        V twoValued = Ops::Set1(kDirect ? 0 : 0xFF);
        int32_t next = 0;  // the next row to take along itself
        for (int32_t y = 0; y < h; y += kRows) {
            // Every run the rows need, before any of them is written.
            for (; next < h && next <= y + kRows - 1 + kReach; ++next) {
                uint8_t* to = ring + size_t(next % kRing) * size_t(pitch_);
                if constexpr (kPairs) AlongPairs(at(in_, next), to, twoValued);
                else Along(at(in_, next), to, twoValued);
            }
            const uint8_t* r[kRing];
            for (int32_t k = 0; k < kRing; ++k) r[k] = along(y - kReach + k);
            uint8_t* o[kRows];
            for (int32_t k = 0; k < kRows; ++k) o[k] = y + k < h ? at(out, y + k) : nullptr;
            if (y + 4 <= h) Down<4>(r, o);
            else if (y + 3 == h) Down<3>(r, o);
            else if (y + 2 == h) Down<2>(r, o);
            else Down<1>(r, o);
        }
        // Direct: every lane of 0 and 255 plus one is 1 or 0.
        if (kDirect) return Ops::AllSet(Ops::Equal(Ops::Max(twoValued, Ops::Set1(1)), Ops::Set1(1)));
        return Ops::AllSet(twoValued);
    }

private:
    static V Join(V a, V b) { return kMax ? Ops::Max(a, b) : Ops::Min(a, b); }
    // The padded copy of a row: n losing samples either side, and on the
    // pairs' path the vector and sample past the width they read.
    size_t LineSize() const { return size_t(stride_) + 2 * kReach + (kPairs ? 2 * kLanes : 0); }
    void Check(V samples, V& twoValued) const {
        if (kDirect) twoValued = Ops::Max(twoValued, Ops::Add(samples, Ops::Set1(1)));
        else twoValued = Ops::And(twoValued, Ops::EitherOf(samples, Ops::Set1(win_), Ops::Set1(lose_)));
    }
    template <bool kAligned>
    static V Load(const uint8_t* p) {
        return kAligned ? Ops::LoadAligned(p) : Ops::Load(p);
    }

    // The row's runs of 2n + 1 along itself, over whole vectors. Vectors
    // whose window lies inside the row read the row itself; those at the
    // ends read a copy between losing samples.
    void Along(const uint8_t* row, uint8_t* to, V& twoValued) const {
        const int32_t w = in_.width;
        const int32_t inside = w - kLanes - kReach;  // the last x read straight from the row
        const int32_t head = std::min(w, kLanes + kReach);
        std::memcpy(line_ + kReach, row, size_t(head));
        const int32_t tail = std::max(head, std::max(0, inside) + 1 - kReach);
        if (tail < w) std::memcpy(line_ + kReach + tail, row + tail, size_t(w - tail));
        const V vw = Ops::Set1(win_), vl = Ops::Set1(lose_), one = Ops::Set1(1);
        for (int32_t x = 0; x < w; x += kLanes) {
            const uint8_t* p = x >= kReach && x <= inside ? row + x - kReach : line_ + x;
            const V centre = Ops::Load(p + kReach);
            if (kDirect) twoValued = Ops::Max(twoValued, Ops::Add(centre, one));
            else twoValued = Ops::And(twoValued, Ops::EitherOf(centre, vw, vl));
            V run = Ops::Load(p);
            for (int32_t k = 1; k < kSpan; ++k) run = Join(run, Ops::Load(p + k));
            Ops::Store(to + x, run);
        }
    }

    // The same runs in two sweeps over whole vectors. The first stores
    // the join of each padded sample and the next one, q[i] = P[i] | P[i + 1]
    // (P[i] is the row's sample i - n), on through the pairs the runs
    // past the width read; the second joins q[x], q[x + 2], ..., q[x + 2n - 2]
    // and q[x + 2n - 1], which cover P[x] .. P[x + 2n], in place: the
    // vector it writes lies before all that later vectors read.
    void AlongPairs(const uint8_t* row, uint8_t* to, V& twoValued) const {
        const int32_t w = in_.width;
        const int32_t inside = w - kLanes - 1 + kReach;  // the last x whose pair reads straight from the row
        const int32_t head = std::min(w, kLanes + kReach);
        std::memcpy(line_ + kReach, row, size_t(head));
        const int32_t tail = std::max(head, std::max(0, w - kLanes));
        if (tail < w) std::memcpy(line_ + kReach + tail, row + tail, size_t(w - tail));
        // The first loads together hold every sample of the row.
        const int32_t end = w + 2 * kReach - 1;
        for (int32_t x = 0; x < end; x += kLanes) {
            const uint8_t* p = x >= kReach && x <= inside ? row + x - kReach : line_ + x;
            const V a = Ops::Load(p);
            Check(a, twoValued);
            Ops::Store(to + x, Join(a, Ops::Load(p + 1)));
        }
        for (int32_t x = 0; x < w; x += kLanes) {
            V run = Ops::LoadAligned(to + x);
            for (int32_t k = 2; k < 2 * kReach - 1; k += 2) run = Join(run, Ops::Load(to + x + k));
            Ops::Store(to + x, Join(run, Ops::Load(to + x + 2 * kReach - 1)));
        }
    }

    // Output rows o[0] .. o[n - 1] from the runs r[0] .. r[kSpan + n - 2]:
    // row k's window is r[k] .. r[k + kSpan - 1].
    template <int32_t n>
    void Down(const uint8_t* const (&r)[kRing], uint8_t* const (&o)[kRows]) const {
        const int32_t w = in_.width;
        auto at = [&]<bool kAligned>(int32_t x, uint8_t* const (&to)[kRows], int32_t shift) {
            // The rows every window holds, those above (joined upwards)
            // and those below (joined downwards).
            V core = Load<kAligned>(r[n - 1] + x);
            for (int32_t k = n; k < kSpan; ++k) core = Join(core, Load<kAligned>(r[k] + x));
            V above[n], below[n];
            above[n - 1] = core;
            for (int32_t k = n - 2; k >= 0; --k) above[k] = Join(above[k + 1], Load<kAligned>(r[k] + x));
            below[0] = core;
            for (int32_t k = 1; k < n; ++k) below[k] = Join(below[k - 1], Load<kAligned>(r[kSpan + k - 1] + x));
            for (int32_t k = 0; k < n; ++k) {
                // above[k] and below[k] both hold the core.
                const V v = k == 0 ? above[0] : k == n - 1 ? below[n - 1] : Join(above[k], below[k]);
                Ops::Store(to[k] + shift, v);
            }
        };
        int32_t x = 0;
        for (; x + kLanes <= w; x += kLanes) at.template operator()<true>(x, o, x);
        if (x == w) return;
        if (w >= kLanes) {
            // The last vector ends at the width, over samples done already.
            at.template operator()<false>(w - kLanes, o, w - kLanes);
            return;
        }
        alignas(64) uint8_t last[kRows][kLanes];
        uint8_t* const temp[kRows] = {last[0], last[1], last[2], last[3]};
        at.template operator()<true>(0, temp, 0);
        for (int32_t k = 0; k < n; ++k) std::memcpy(o[k], last[k], size_t(w));
    }

    const Rows& in_;
    uint8_t win_, lose_;
    int32_t stride_;
    int32_t pitch_;  // of the ring's rows
    std::unique_ptr<uint8_t[]> buffer_;
    uint8_t* line_ = nullptr;
};

// n passes (2 .. 4) of the plain rule as one pass of the larger square on
// the bytes, with the values named as the morphology component names them.
template <class Ops>
bool WideSquarePasses(const Rows& in, const Rows& out, uint8_t o, uint8_t b, bool erode, uint16_t passes) {
    const uint8_t win = erode ? b : o, lose = erode ? o : b;
    auto run = [&]<bool kMax, bool kDirect>() {
        switch (passes) {
        case 2: return WideSquare<Ops, kMax, kDirect, 2>(in, win, lose).Run(out);
        case 3: return WideSquare<Ops, kMax, kDirect, 3>(in, win, lose).Run(out);
        default: return WideSquare<Ops, kMax, kDirect, 4>(in, win, lose).Run(out);
        }
    };
    const bool direct = std::max(win, lose) == 255 && std::min(win, lose) == 0;
    if (win > lose) return direct ? run.template operator()<true, true>() : run.template operator()<true, false>();
    return direct ? run.template operator()<false, true>() : run.template operator()<false, false>();
}

// Whether 2 .. 4 passes run as one pass of the larger square on the
// bytes rather than on packed bits. Per vector of pixels the bytes take
// about 2n + 1 loads and joins along the row and n + 1 down the columns,
// the bits a fixed packing and spreading back that the passes barely add
// to, plus a cost per row and per block of rows: the bytes cost less
// while that fixed cost weighs, up to about a million pixels (at three
// passes 0.6-0.9 of the bits' time on pictures of 0.02-1 MP), the bits
// past it (two thirds of the bytes' time on 1.3-2 MP screens, half at
// 12 MP).
inline bool WidePassesOnBytes(int32_t width, int32_t height, uint16_t passes) {
    return passes >= 2 && passes <= 4 && int64_t(width) * height <= (int64_t(1) << 20);
}

}  // namespace morph
