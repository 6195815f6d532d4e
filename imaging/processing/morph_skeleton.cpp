// Two-subiteration thinning, worked in place: objects are marked 127 and
// background 0; a sample to delete gets its top bit set, which keeps its
// lowest bit, so it still counts as an object for the rest of the
// sub-iteration (every decision of a sub-iteration sees the same picture).
// Outside the image the edge rows and columns repeat.
#include "imaging/processing/morph_rows.h"
#include "imaging/processing/template_clones.h"

#include <array>

namespace morph {

namespace {

// Neighbour code: bit 0 P2 (north), bit 1 P3 (north-east), bit 2 P4 (east),
// bit 3 P5 (south-east), bit 4 P6 (south), bit 5 P7 (south-west), bit 6 P8
// (west), bit 7 P9 (north-west).
struct DeleteTables {
    std::array<uint8_t, 256> first{}, second{};
    DeleteTables() {
        for (int code = 0; code < 256; ++code) {
            auto p = [&](int n) { return (code >> (n - 2)) & 1; };
            int ones = 0, rises = 0;
            for (int n = 2; n <= 9; ++n) {
                ones += p(n);
                rises += p(n) == 0 && p(n == 9 ? 2 : n + 1) == 1;
            }
            const bool thin = rises == 1 && ones >= 2 && ones <= 6;
            // Sub-iteration 1 removes south-east boundary and north-west
            // corner samples, sub-iteration 2 the opposite ones.
            first[size_t(code)] = thin && (!(p(4) && p(6)) || (!p(2) && !p(8)));
            second[size_t(code)] = thin && (!(p(2) && p(8)) || (!p(4) && !p(6)));
        }
    }
};

const DeleteTables& Tables() {
    static const DeleteTables tables;
    return tables;
}

bool SubIteration(const Rows& rows, const std::array<uint8_t, 256>& table) {
    const int32_t w = rows.width, h = rows.height;
    bool marked = false;
    for (int32_t y = 0; y < h; ++y) {
        const uint8_t* up = rows[y > 0 ? y - 1 : 0];
        uint8_t* mid = rows[y];
        const uint8_t* down = rows[y + 1 < h ? y + 1 : y];
        for (int32_t x = 0; x < w; ++x) {
            if (!(mid[x] & 127)) continue;
            const int32_t l = x > 0 ? x - 1 : 0, r = x + 1 < w ? x + 1 : x;
            const int code = (up[x] & 1) | (up[r] & 1) << 1 | (mid[r] & 1) << 2 | (down[r] & 1) << 3 |
                             (down[x] & 1) << 4 | (down[l] & 1) << 5 | (mid[l] & 1) << 6 | (up[l] & 1) << 7;
            if (table[size_t(code)]) {
                mid[x] |= 128;
                marked = true;
            }
        }
    }
    return marked;
}

// The element-wise steps, as plain loops and as vectorised clones.
enum class Step { Mark, Delete, Finish };

template <Step S>
inline __attribute__((always_inline)) void StepBody(uint8_t* r, int32_t w, bool nonZeroIsObject, uint8_t o,
                                                    uint8_t b) {
    for (int32_t x = 0; x < w; ++x) {
        const uint8_t s = r[x];
        if constexpr (S == Step::Mark) r[x] = (s != 0) == nonZeroIsObject ? 127 : 0;
        else if constexpr (S == Step::Delete) r[x] = s >= 128 ? 0 : s;
        else r[x] = s >= 1 && s <= 127 ? o : b;
    }
}

template <Step S>
ZAL_TEMPLATE_CLONES void StepSimd(uint8_t* r, int32_t w, bool nonZeroIsObject,
                                                                  uint8_t o, uint8_t b) {
    StepBody<S>(r, w, nonZeroIsObject, o, b);
}

template <Step S>
__attribute__((noinline)) void StepPlain(uint8_t* r, int32_t w, bool nonZeroIsObject, uint8_t o, uint8_t b) {
    StepBody<S>(r, w, nonZeroIsObject, o, b);
}

template <Step S>
void EachRow(const Rows& rows, bool simd, uint8_t o, uint8_t b) {
    for (int32_t y = 0; y < rows.height; ++y) {
        if (simd) StepSimd<S>(rows[y], rows.width, o > b, o, b);
        else StepPlain<S>(rows[y], rows.width, o > b, o, b);
    }
}

}  // namespace

void SkeletonInPlace(const Rows& rows, uint8_t o, uint8_t b, bool simd) {
    const DeleteTables& tables = Tables();
    EachRow<Step::Mark>(rows, simd, o, b);
    // Each cycle that marks a sample deletes it, so the loop ends.
    for (;;) {
        const bool first = SubIteration(rows, tables.first);
        EachRow<Step::Delete>(rows, simd, o, b);
        const bool second = SubIteration(rows, tables.second);
        EachRow<Step::Delete>(rows, simd, o, b);
        if (!first && !second) break;
    }
    EachRow<Step::Finish>(rows, simd, o, b);
}

}  // namespace morph
