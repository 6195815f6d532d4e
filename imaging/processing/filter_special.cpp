// Special filter kinds: max-min with hysteresis, the two degrain filters,
// mosaic and the kFill despeckle of two-valued images.
#include "imaging/processing/filter_plane.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace filterplane {

// For each pixel, sums the whole window but takes the maximum and minimum only over entries whose
// mask byte is zero. A spread above hysteresis snaps the output to whichever extreme lies nearer
// the centre sample; otherwise the output is the window sum divided by scale, clamped to 0..255.
void MaxMinHysteresis(const Plane& src, uint8_t* dst, const Window& w, const uint8_t* mask, int32_t scale,
                      int32_t hysteresis) {
    const PaddedPlane p(src, w.halfWidth, w.width, PaddingStorage());
    for (int32_t y = 0; y < src.height; ++y) {
        // The window may be at most 15 rows tall.
        const uint8_t* rows[15];
        for (int i = 0; i < w.height; ++i) rows[i] = p.Row(y - w.halfHeight + i);
        uint8_t* out = dst + size_t(y) * size_t(src.width);
        for (int32_t x = 0; x < src.width; ++x) {
            int mx = 0, mn = 255;
            int64_t sum = 0;
            for (int i = 0; i < w.height; ++i)
                for (int j = 0; j < w.width; ++j) {
                    // rows[i][x + j] is window column j for output x, so the centre sample sits at
                    // x + halfWidth.
                    const int s = rows[i][x + j];
                    sum += s;
                    if (!mask[i * w.width + j]) {
                        mx = std::max(mx, s);
                        mn = std::min(mn, s);
                    }
                }
            const int c = rows[w.halfHeight][x + w.halfWidth];
            // Example: mn 10, mx 200, centre 50, hysteresis 40. The spread 190 exceeds 40, and 150
            // > 40 picks 10; an even split picks mx. With every entry masked, mx - mn is -255.
            if (mx - mn > hysteresis)
                out[x] = uint8_t(mx - c > c - mn ? mn : mx);
            else
                out[x] = uint8_t(std::clamp<int64_t>(sum / scale, 0, 255));
        }
    }
}

namespace {

// The centre row then the centre column of the window (the centre sample
// twice), eroded (or dilated) three entries at a time; the answer is the
// extreme of the n - 1 results. The last triple has only two entries: the
// list ends there, and nothing past it is read.
template <bool Bright>
void Degrain(const Plane& src, uint8_t* dst, const Window& w) {
    const PaddedPlane p(src, w.halfWidth, w.width, PaddingStorage());
    // The list holds the centre row's width plus the centre column's height, and is reused for
    // every pixel.
    const int n = w.width + w.height;
    std::vector<int> list(static_cast<size_t>(n));
    for (int32_t y = 0; y < src.height; ++y) {
        const uint8_t* centreRow = p.Row(y);
        uint8_t* out = dst + size_t(y) * size_t(src.width);
        for (int32_t x = 0; x < src.width; ++x) {
            for (int j = 0; j < w.width; ++j) list[size_t(j)] = centreRow[x + j];
            for (int i = 0; i < w.height; ++i) list[size_t(w.width + i)] = p.Row(y - w.halfHeight + i)[x + w.halfWidth];
            int extreme = Bright ? 0 : 255;
            // Example, 3 x 3 Bright: row 10, 200, 10 and column 10, 200, 10 give the list 10, 200,
            // 10, 10, 200, 10. The five triple minimums are all 10, so the lone 200 becomes 10.
            for (int l = 0; l <= n - 2; ++l) {
                int v = list[size_t(l)];
                for (int k = l + 1; k <= l + 2 && k < n; ++k) v = Bright ? std::min(v, list[size_t(k)]) : std::max(v, list[size_t(k)]);
                extreme = Bright ? std::max(extreme, v) : std::min(extreme, v);
            }
            out[x] = uint8_t(extreme);
        }
    }
}

}  // namespace

// Bright takes the largest of the triple minimums; Dark takes the smallest of the triple maximums.
void DegrainBright(const Plane& src, uint8_t* dst, const Window& w) { Degrain<true>(src, dst, w); }
void DegrainDark(const Plane& src, uint8_t* dst, const Window& w) { Degrain<false>(src, dst, w); }

// Splits the plane into w.width x w.height tiles from the top left and gives each tile the
// truncated mean of its samples. Tiles on the right and bottom edges are clipped to the plane.
void Mosaic(const Plane& src, uint8_t* dst, const Window& w) {
    const int32_t width = src.width, height = src.height;
    std::vector<uint8_t> band(static_cast<size_t>(width));
    for (int32_t top = 0; top < height; top += w.height) {
        const int32_t rows = std::min<int32_t>(w.height, height - top);
        for (int32_t left = 0; left < width; left += w.width) {
            const int32_t cols = std::min<int32_t>(w.width, width - left);
            int64_t sum = 0;
            for (int32_t y = top; y < top + rows; ++y)
                for (int32_t x = left; x < left + cols; ++x) sum += src.Row(y)[x];
            // Example: a 2 x 2 tile holding 1, 2, 2, 2 sums to 7 and becomes 1.
            std::fill_n(band.data() + left, cols, uint8_t(sum / (int64_t(rows) * cols)));
        }
        // Source and result may be one buffer: the band is read before any
        // of its rows is written.
        for (int32_t y = top; y < top + rows; ++y) std::memcpy(dst + size_t(y) * size_t(width), band.data(), size_t(width));
    }
}

namespace {

// One kFill sweep for one value v. Every k x k window whose core holds no v, and whose outer
// samples pass the count and connectivity tests, has its core set to v in out_.
class KFillSweep {
public:
    KFillSweep(const std::vector<uint8_t>& in, std::vector<uint8_t>& out, int32_t width, int32_t height, int k)
        : in_(in), out_(out), width_(width), height_(height), k_(k), window_(size_t(k) * size_t(k)) {}

    // Returns how many windows were filled.
    int Run(uint8_t v) {
        int filled = 0;
        // The windows stop one short of the last row and column, as the
        // filter always has.
        for (int32_t top = 0; top < height_ - k_; ++top)
            for (int32_t left = 0; left < width_ - k_; ++left)
                if (Visit(top, left, v)) ++filled;
        return filled;
    }

private:
    // The window copy is row-major, k bytes a row.
    uint8_t& Cell(int r, int c) { return window_[size_t(r) * size_t(k_) + size_t(c)]; }
    // The core leaves a two-sample border; for k = 5 it is only the centre (2, 2).
    bool IsCore(int r, int c) const { return r >= 2 && r <= k_ - 3 && c >= 2 && c <= k_ - 3; }

    bool Visit(int32_t top, int32_t left, uint8_t v) {
        // Copies from in_, the image as it stood before this sweep, so fills written to out_ do
        // not change the later windows of the same sweep.
        for (int r = 0; r < k_; ++r)
            std::memcpy(&Cell(r, 0), in_.data() + size_t(top + r) * size_t(width_) + size_t(left), size_t(k_));
        // A core that already holds v has nothing to fill.
        for (int r = 2; r <= k_ - 3; ++r)
            for (int c = 2; c <= k_ - 3; ++c)
                if (Cell(r, c) == v) return false;
        // n counts the samples outside the core that equal v.
        int n = 0;
        for (int r = 0; r < k_; ++r)
            for (int c = 0; c < k_; ++c)
                if (!IsCore(r, c) && Cell(r, c) == v) ++n;
        const int corners = (Cell(0, 0) == v) + (Cell(0, k_ - 1) == v) + (Cell(k_ - 1, 0) == v) + (Cell(k_ - 1, k_ - 1) == v);
        // Example: k = 5 gives 15 - 1 = 14 of the 24 outer samples; k = 7 gives 19 of 45.
        const int threshold = 3 * k_ - k_ / 3;
        // The core holds no v here, so Groups counts only groups among the outer samples. The fill
        // needs exactly one group, and either more than threshold samples or exactly threshold
        // with two corners.
        if (Groups(v) != 1 || !(n > threshold || (n == threshold && corners == 2))) return false;
        for (int r = 2; r <= k_ - 3; ++r)
            std::memset(out_.data() + size_t(top + r) * size_t(width_) + size_t(left + 2), v, size_t(k_ - 4));
        return true;
    }

    // Groups of samples equal to v joined through their four neighbours,
    // counted on the private window copy with an explicit stack.
    int Groups(uint8_t v) {
        std::vector<bool> seen(window_.size(), false);
        std::vector<int> stack;
        int groups = 0;
        // Each unseen sample equal to v starts a new group. The stack walk marks everything
        // reachable through four neighbours, so no sample is counted twice.
        for (int start = 0; start < k_ * k_; ++start) {
            if (seen[size_t(start)] || window_[size_t(start)] != v) continue;
            ++groups;
            stack.push_back(start);
            seen[size_t(start)] = true;
            while (!stack.empty()) {
                const int at = stack.back();
                stack.pop_back();
                const int r = at / k_, c = at % k_;
                const int next[4][2] = {{r, c + 1}, {r, c - 1}, {r + 1, c}, {r - 1, c}};
                for (const auto& [nr, nc] : next) {
                    if (nr < 0 || nc < 0 || nr >= k_ || nc >= k_) continue;
                    const int idx = nr * k_ + nc;
                    if (!seen[size_t(idx)] && window_[size_t(idx)] == v) {
                        seen[size_t(idx)] = true;
                        stack.push_back(idx);
                    }
                }
            }
        }
        return groups;
    }

    const std::vector<uint8_t>& in_;
    std::vector<uint8_t>& out_;
    int32_t width_, height_;
    int k_;
    std::vector<uint8_t> window_;
};

}  // namespace

// Runs passes, each a sweep for 0 and then a sweep for 1, until a pass fills nothing or
// maxIterations passes have run. Then writes the final image to dst and returns the number of
// passes.
int KFill(const Plane& src, uint8_t* dst, int k, int maxIterations) {
    const size_t bytes = size_t(src.width) * size_t(src.height);
    // Private copies: the caller's source is never written.
    std::vector<uint8_t> current(src.data, src.data + bytes);
    // Pixels that no filled core reaches keep their source values.
    std::vector<uint8_t> result = current;
    int iterations = 0;
    bool filled = true;
    // With maxIterations of zero or less no pass runs: dst receives the source unchanged and 0 is
    // returned.
    while (filled && iterations < maxIterations) {
        ++iterations;
        // Both sweeps read current, so this pass's fills with 0 are not seen when judging fills
        // with 1.
        const int count = KFillSweep(current, result, src.width, src.height, k).Run(0) +
                          KFillSweep(current, result, src.width, src.height, k).Run(1);
        filled = count > 0;
        // The next pass judges windows against everything filled so far.
        if (filled) current = result;
    }
    std::memcpy(dst, result.data(), bytes);
    return iterations;
}

}  // namespace filterplane
