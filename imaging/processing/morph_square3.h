#pragma once
// One pass of the 3 x 3 square straight on the bytes of a two-valued
// picture, written once over a vector type and once over the rule of the
// pass: Ops gives the loads and stores, the lane-wise logic, byte sums and
// compares and the moves by one byte for vectors of Ops::kLanes bytes. The
// SIMD path instantiates it with AVX2 vectors in a file compiled for them,
// the plain path with SSE2 ones, which every x86-64 processor has; both
// give the same bytes.
//
// A rule lifts each sample to a lane value, joins lane values (an
// associative, commutative step) and finishes the join of a window, with
// the lifted centre, into the output sample. The plain rule (PickRule):
// on two values the value that wins a window is its largest sample when
// it is the larger value, its smallest otherwise. Under a coefficient
// (CountRule) the samples of the larger value count as -1, the others as
// 0, the join adds, and the window's sum is compared with the threshold.
//
// Into another picture the output rows are made four at a time straight
// from the input: each of the six rows around them is taken along itself
// once (loads one sample left and right of the vector), the two middle
// rows' runs of each pair of output rows are joined once and serve both,
// and nothing goes through a buffer between. In place, and on rows
// narrower than a vector, the window is taken down the columns into a row
// buffer with the column of losing samples at either end (the samples
// around the picture), then along it, the input row above kept aside.
// Either way each sample is checked once, and the result goes through the
// cache, where the caller is likely to read it next.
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

// The plain rule: the winning value's lanes win the window.
template <class Ops, bool kMax>
struct PickRule {
    using V = typename Ops::V;
    V win, lose;
    uint8_t winByte, loseByte;

    PickRule(uint8_t w, uint8_t l) : win(Ops::Set1(w)), lose(Ops::Set1(l)), winByte(w), loseByte(l) {}
    V Lift(V raw) const { return raw; }
    V Join(V a, V b) const { return kMax ? Ops::Max(a, b) : Ops::Min(a, b); }
    V Finish(V window, V) const { return window; }
    // All lanes set while every raw sample is one of the two values.
    V Check(V raw, V, V known) const { return Ops::And(known, Ops::EitherOf(raw, win, lose)); }
    uint8_t Lift(uint8_t raw) const { return raw; }
    uint8_t Join(uint8_t a, uint8_t b) const { return kMax ? std::max(a, b) : std::min(a, b); }
    uint8_t Finish(uint8_t window, uint8_t) const { return window; }
};

// A coefficient c: the winning value takes a pixel that holds it, or whose
// eight neighbours hold it more than c times. The lanes count the samples
// of the larger value hi (each -1); the window's sum T (-9 .. 0) decides.
// When hi wins, the pixel becomes hi when its centre is hi or T < -c (the
// centre then counts nothing). When hi loses, a centre of hi stays unless
// more than c of the neighbours are lo, that is, stays while T < c - 8.
// kDirect: the values are 0 and 255, so a sample is its own lane value and
// the mask of the pixels that end as hi is the output.
template <class Ops, bool kDirect, bool kWinHigh>
struct CountRule {
    using V = typename Ops::V;
    V hi, lo, flip, threshold, zero;
    uint8_t winByte, loseByte, hiByte, loByte;
    int8_t thresholdByte;

    CountRule(uint8_t win, uint8_t lose, uint8_t c)
        : winByte(win), loseByte(lose), hiByte(std::max(win, lose)), loByte(std::min(win, lose)),
          // Past 8 neighbours nothing changes: T < -8 and T < 0 hold only
          // where the centre decides anyway.
          thresholdByte(int8_t(kWinHigh ? -std::min<int>(c, 8) : std::min<int>(c, 8) - 8)) {
        hi = Ops::Set1(hiByte);
        lo = Ops::Set1(loByte);
        flip = Ops::Set1(uint8_t(hiByte ^ loByte));
        threshold = Ops::Set1(uint8_t(thresholdByte));
        zero = Ops::Set1(0);
    }

    V Lift(V raw) const { return kDirect ? raw : Ops::Equal(raw, hi); }
    V Join(V a, V b) const { return Ops::Add(a, b); }
    V Finish(V window, V centre) const {
        const V below = Ops::Greater(threshold, window);
        const V isHi = kWinHigh ? Ops::Or(centre, below) : Ops::And(centre, below);
        return kDirect ? isHi : Ops::Xor(lo, Ops::And(isHi, flip));
    }
    V Check(V raw, V lifted, V known) const {
        // 0 and 255 are the bytes equal to their own sign.
        if (kDirect) return Ops::And(known, Ops::Equal(raw, Ops::Greater(zero, raw)));
        return Ops::And(known, Ops::Or(lifted, Ops::Equal(raw, lo)));
    }
    uint8_t Lift(uint8_t raw) const { return raw == hiByte ? 0xFF : 0; }
    uint8_t Join(uint8_t a, uint8_t b) const { return uint8_t(a + b); }
    uint8_t Finish(uint8_t window, uint8_t centre) const {
        const bool below = int8_t(window) < thresholdByte;
        return (kWinHigh ? centre || below : centre && below) ? hiByte : loByte;
    }
};

// The pass of a rule over rows.
template <class Ops, class Rule>
class Square3 {
public:
    using V = typename Ops::V;
    static constexpr int32_t kLanes = Ops::kLanes;

    Square3(const Rows& in, const Rule& rule)
        : in_(in),
          rule_(rule),
          // The column window, the row outside the picture and, in place,
          // the input row above the one being written.
          buffer_(processing::NewBuffer<uint8_t>(3 * (size_t(in.width) + 2))) {}

    // changed, when given, is set when an output row differs from its
    // input row (it may be left set without looking further).
    bool Run(const Rows& out, bool* changed = nullptr) {
        changed_ = changed;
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
        Rule rule;
        V first, last;

        // A row's run of three along itself at x, and its lifted centre.
        struct Run3 {
            V along, centre;
        };

        // The run of row r at x; the rows of the output rows are checked.
        template <bool kLeft, bool kRight, bool kCheck>
        Run3 Run(const uint8_t* r, int32_t x, V& twoValued) const {
            const V c = Ops::Load(r + x);
            const V centre = rule.Lift(c);
            if (kCheck) twoValued = rule.Check(c, centre, twoValued);
            const V left = rule.Lift(kLeft ? Ops::ShiftInFirst(c, first) : Ops::Load(r + x - 1));
            const V right = rule.Lift(kRight ? Ops::ShiftInLast(c, last) : Ops::Load(r + x + 1));
            return {rule.Join(rule.Join(left, centre), right), centre};
        }

        template <int kRows, bool kLeft, bool kRight>
        void Do(const uint8_t* const (&r)[kRows + 2], uint8_t* const (&o)[kRows], int32_t x, V& twoValued) const {
            Run3 above = Run<kLeft, kRight, false>(r[0], x, twoValued);
            Run3 here = Run<kLeft, kRight, true>(r[1], x, twoValued);
            for (int k = 0; k < kRows; k += 2) {
                const Run3 next = Run<kLeft, kRight, true>(r[k + 2], x, twoValued);
                const Run3 below = k + 2 < kRows ? Run<kLeft, kRight, true>(r[k + 3], x, twoValued)
                                                 : Run<kLeft, kRight, false>(r[k + 3], x, twoValued);
                const V middle = rule.Join(here.along, next.along);
                Ops::Store(o[k] + x, rule.Finish(rule.Join(above.along, middle), here.centre));
                Ops::Store(o[k + 1] + x, rule.Finish(rule.Join(middle, below.along), next.centre));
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
        std::memset(buffer_.get(), rule_.loseByte, size_t(w));
        const Step step{rule_, Ops::FirstLane(rule_.loseByte), Ops::LastLane(rule_.loseByte)};
        const bool upward = Upward();
        auto at = [&](const morph::Rows& rows, int32_t i) { return rows[upward ? h - 1 - i : i]; };
        auto input = [&](int32_t i) -> const uint8_t* { return i < 0 || i >= h ? outside : at(in_, i); };
        const uint8_t* r[6];
        uint8_t* o[4];
        auto take = [&](int32_t y, int32_t n) {
            for (int32_t k = 0; k < n + 2; ++k) r[k] = input(y - 1 + k);
            for (int32_t k = 0; k < n; ++k) o[k] = at(out, y + k);
        };
        // The rows just made against their centres, while both are in the cache.
        auto compare = [&](int32_t n) {
            for (int32_t k = 0; k < n && changed_ && !*changed_; ++k) Compare(o[k], r[k + 1], w);
        };
        bool known = true;
        int32_t y = 0;
        if (!RowsShareCacheSets())
            for (; y + 4 <= h; y += 4) {
                take(y, 4);
                known &= step.template Across<4>(r, o, w);
                compare(4);
            }
        for (; y + 2 <= h; y += 2) {
            take(y, 2);
            known &= step.template Across<2>(r, o, w);
            compare(2);
        }
        if (y < h) {
            // A last row on its own is the second of a pair whose first,
            // the row above, is written to the same place first.
            for (int32_t k = 0; k < 4; ++k) r[k] = input(y - 2 + k);
            o[0] = o[1] = at(out, y);
            known &= step.template Across<2>(r, o, w);
            Compare(o[1], r[2], w);
        }
        return known;
    }

    bool RunColumns(const Rows& out) {
        const int32_t w = in_.width, h = in_.height;
        const bool inPlace = in_.row == out.row;
        uint8_t* window = buffer_.get();
        uint8_t* outside = window + w + 2;
        uint8_t* saved = outside + w + 2;
        const Rule& rule = rule_;
        std::memset(outside, rule.loseByte, size_t(w));
        const uint8_t pad = rule.Lift(rule.loseByte);
        window[0] = rule.Join(rule.Join(pad, pad), pad);
        window[w + 1] = window[0];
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
                const V centre = rule.Lift(c);
                twoValued = rule.Check(c, centre, twoValued);
                const V sum = rule.Join(rule.Join(rule.Lift(Ops::Load(up + x)), centre), rule.Lift(Ops::Load(down + x)));
                Ops::Store(window + 1 + x, sum);
            };
            int32_t x = 0;
            for (; x + kLanes <= w; x += kLanes) column(x);
            if (x < w && w >= kLanes) column(w - kLanes);
            else
                for (; x < w; ++x) {
                    known &= mid[x] == rule.winByte || mid[x] == rule.loseByte;
                    window[1 + x] = rule.Join(rule.Join(rule.Lift(up[x]), rule.Lift(mid[x])), rule.Lift(down[x]));
                }
            // The centres, as they were before the row is written.
            const uint8_t* centres = mid;
            if (inPlace) {
                std::memcpy(saved, mid, size_t(w));
                centres = saved;
            }
            uint8_t* o = row(out, y);
            auto across = [&](int32_t x) {
                const V sum = rule.Join(rule.Join(Ops::Load(window + x), Ops::Load(window + x + 1)), Ops::Load(window + x + 2));
                Ops::Store(o + x, rule.Finish(sum, rule.Lift(Ops::Load(centres + x))));
            };
            for (x = 0; x + kLanes <= w; x += kLanes) across(x);
            if (x < w && w >= kLanes) across(w - kLanes);
            else
                for (; x < w; ++x)
                    o[x] = rule.Finish(rule.Join(rule.Join(window[x], window[x + 1]), window[x + 2]), rule.Lift(centres[x]));
            Compare(o, centres, w);
        }
        return known && Ops::AllSet(twoValued);
    }

    const Rows& in_;
    const Rule rule_;
    std::unique_ptr<uint8_t[]> buffer_;
    bool* changed_ = nullptr;

    void Compare(const uint8_t* a, const uint8_t* b, int32_t w) {
        if (changed_ && !*changed_) *changed_ = std::memcmp(a, b, size_t(w)) != 0;
    }
};

// The pass with the values named as the morphology component names them;
// in place nothing is written before the picture is known to fit. False
// when a sample is neither o nor b.
template <class Ops>
bool SquarePass3(const Rows& in, const Rows& out, uint8_t o, uint8_t b, bool erode, bool* changed = nullptr) {
    if (in.row == out.row && !IsTwoValuedRows<Ops>(in, o, b)) return false;
    const uint8_t win = erode ? b : o, lose = erode ? o : b;
    if (win > lose) return Square3<Ops, PickRule<Ops, true>>(in, {win, lose}).Run(out, changed);
    return Square3<Ops, PickRule<Ops, false>>(in, {win, lose}).Run(out, changed);
}

// The same under coefficient c: the neighbour count in byte lanes.
template <class Ops>
bool CountPass3(const Rows& in, const Rows& out, uint8_t o, uint8_t b, bool erode, uint8_t c,
                bool* changed = nullptr) {
    if (in.row == out.row && !IsTwoValuedRows<Ops>(in, o, b)) return false;
    const uint8_t win = erode ? b : o, lose = erode ? o : b;
    const bool direct = std::max(win, lose) == 255 && std::min(win, lose) == 0;
    if (win > lose)
        return direct ? Square3<Ops, CountRule<Ops, true, true>>(in, {win, lose, c}).Run(out, changed)
                      : Square3<Ops, CountRule<Ops, false, true>>(in, {win, lose, c}).Run(out, changed);
    return direct ? Square3<Ops, CountRule<Ops, true, false>>(in, {win, lose, c}).Run(out, changed)
                  : Square3<Ops, CountRule<Ops, false, false>>(in, {win, lose, c}).Run(out, changed);
}

// Whether a few passes over a narrow picture are cheaper as the single pass
// repeated on the bytes: the bits path pays per row for packing, its
// blocks of rows and the spread back, which outweighs the passes it saves
// while the width times the passes stays under about 512 samples.
inline bool FewPassesOnBytes(int32_t width, uint16_t passes) {
    return passes >= 2 && passes <= 4 && int64_t(width) * passes <= 512;
}

// Whether passes under coefficients (pass p under coef[p % 2]) run as
// single passes on the bytes in turn rather than on packed bits, for
// vectors of lanes bytes. A pass on the bytes costs about half of one on
// bits, whose counting runs a word of 64 pixels at a time, and needs no
// packing and spreading back; only rows narrower than a vector, which the
// byte pass works a sample at a time, count faster on bits, unless a
// single pass makes packing not worth it.
inline bool CountPassesOnBytes(int32_t width, uint16_t passes, int32_t lanes) {
    return passes == 1 || width >= lanes;
}

// Passes from in into out over the rows of part (first, end) of the
// picture through two buffers that hold a band of rows: for the band's
// rows to come out right, each pass works the band with as many rows
// around it as there are passes (a pass carries the cut at the band's edge
// one row further in), where the picture does not end first. Each
// function runs one pass, from the rows of one picture to another, and
// reports whether a row changed. In place, saved holds passes rows: the
// input rows above the band as they were before the band above was
// written, and on return those above the next band.
template <class Pass>
bool PassesOverBand(const Rows& in, const Rows& out, int32_t first, int32_t end, uint16_t passes, uint8_t* const store[2],
                    uint8_t* saved, Pass pass) {
    const int32_t top = std::max(0, first - int32_t(passes)), bottom = std::min(in.height, end + int32_t(passes));
    const size_t w = size_t(in.width);
    Rows from, bufs[2];
    from.width = bufs[0].width = bufs[1].width = in.width;
    from.height = bufs[0].height = bufs[1].height = bottom - top;
    from.row.assign(in.row.begin() + top, in.row.begin() + bottom);
    if (saved)
        for (int32_t y = top; y < first; ++y) from.row[size_t(y - top)] = saved + size_t(y - (first - passes)) * w;
    for (int k = 0; k < 2; ++k)
        for (int32_t y = 0; y < bottom - top; ++y) bufs[k].row.push_back(store[k] + size_t(y) * size_t(in.width));
    const Rows* at = &from;
    bool lastChanged = true;
    for (uint16_t p = 0; p < passes; ++p) {
        bool changed = false;
        if (!pass(p, *at, bufs[p % 2], &changed)) return false;
        at = &bufs[p % 2];
        // Unchanged under both coefficients: every further pass is too.
        if (!changed && !lastChanged) break;
        lastChanged = changed;
    }
    if (saved && end < in.height)
        for (int32_t y = end - int32_t(passes); y < end; ++y) std::memcpy(saved + size_t(y - (end - passes)) * w, in[y], w);
    for (int32_t y = first; y < end; ++y) std::memcpy(out[y], (*at)[y - top], w);
    return true;
}

// Rows of a band for passes over rows of width samples: about a megabyte,
// which the processor's last cache holds twice over beside its other
// work, and enough rows that the rows around it add an eighth at most.
inline int32_t BandRows(int32_t width, uint16_t passes) {
    return std::max<int32_t>(16 * int32_t(passes), int32_t((int64_t(1) << 20) / std::max(width, 1)));
}

// Room for count samples that a pass writes in full before anything reads
// them, so not cleared first (clearing cost as much as a third of a pass).
inline std::unique_ptr<uint8_t[]> PassStore(size_t count) {
    processing::CheckAllocation();
    return std::make_unique_for_overwrite<uint8_t[]>(count);
}

// The single pass run passes times, pass p under coefficient coef[p % 2],
// between out and a picture of its own, so that the first pass reads in
// and the last one writes out. Same outcome and contract as SquarePasses.
template <class Ops>
bool RepeatedPass3(const Rows& in, const Rows& out, uint8_t o, uint8_t b, bool erode, const uint8_t coef[2],
                   uint16_t passes) {
    if (passes == 1)
        return coef[0] == 0 ? SquarePass3<Ops>(in, out, o, b, erode) : CountPass3<Ops>(in, out, o, b, erode, coef[0]);
    auto pass = [&](uint16_t p, const Rows& from, const Rows& to, bool* changed) {
        const uint8_t c = coef[p % 2];
        return c == 0 ? SquarePass3<Ops>(from, to, o, b, erode, changed)
                      : CountPass3<Ops>(from, to, o, b, erode, c, changed);
    };
    // A picture of more than 4 MB goes band by band, each band's passes
    // within the cache rather than each pass through memory (two smaller
    // pictures stay in the last cache: there the rows around the bands and
    // the less likely early end cost more than they save). In place the
    // whole picture is checked first, as a band is written before the
    // next is read.
    const int32_t band = BandRows(in.width, passes);
    if (int64_t(in.width) * in.height > (int64_t(4) << 20) && in.height > band + 2 * int32_t(passes)) {
        const bool inPlace = in.row == out.row;
        if (inPlace && !IsTwoValuedRows<Ops>(in, o, b)) return false;
        const size_t bufferRows = size_t(band) + 2 * size_t(passes);
        auto bands = PassStore((2 * bufferRows + (inPlace ? passes : 0)) * size_t(in.width));
        uint8_t* const store[2] = {bands.get(), bands.get() + bufferRows * size_t(in.width)};
        uint8_t* saved = inPlace ? bands.get() + 2 * bufferRows * size_t(in.width) : nullptr;
        for (int32_t y = 0; y < in.height; y += band)
            if (!PassesOverBand(in, out, y, std::min(in.height, y + band), passes, store, saved, pass)) return false;
        return true;
    }
    auto store = PassStore(size_t(in.width) * size_t(in.height));
    Rows spare = out;
    for (int32_t y = 0; y < in.height; ++y) spare.row[size_t(y)] = store.get() + size_t(y) * size_t(in.width);
    const Rows* from = &in;
    bool lastChanged = true;
    for (uint16_t p = 0; p < passes; ++p) {
        const Rows& to = (passes - 1 - p) % 2 == 0 ? out : spare;
        const uint8_t c = coef[p % 2];
        bool changed = false;
        if (!(c == 0 ? SquarePass3<Ops>(*from, to, o, b, erode, &changed)
                     : CountPass3<Ops>(*from, to, o, b, erode, c, &changed)))
            return false;
        from = &to;
        // Unchanged under both coefficients: every further pass is too.
        if (!changed && !lastChanged) break;
        lastChanged = changed;
    }
    if (from != &out) CopyRows(*from, out);
    return true;
}

}  // namespace morph
