// Object labels for the dilation that keeps objects apart. Labels live in a
// private 32-bit plane: the source is never changed, every object gets a
// label of its own however many there are, and an object may be as large
// as the image (the fill uses an explicit stack, not recursion).
#include "imaging/processing/kernel_buffer.h"
#include "imaging/processing/morph_rows.h"

#include <new>
#include <vector>

namespace morph {

namespace {
constexpr uint32_t kPending = 0xFFFFFFFFu;  // an object sample not labelled yet
constexpr uint32_t kValueLabel = 0x80000000u;
}  // namespace

std::unique_ptr<uint32_t[]> LabelObjects(const Rows& in, uint8_t o, uint8_t b) {
    const size_t w = size_t(in.width), h = size_t(in.height), n = w * h;
    // Object labels count up from 1 and must stay below the value labels.
    if (n >= kValueLabel) throw std::bad_alloc();
    auto plane = processing::NewBuffer<uint32_t>(n);
    for (size_t y = 0; y < h; ++y) {
        const uint8_t* row = in[int32_t(y)];
        uint32_t* dst = plane.get() + y * w;
        for (size_t x = 0; x < w; ++x) {
            const uint8_t s = row[x];
            dst[x] = s == b ? 0 : s == o ? kPending : kValueLabel | s;
        }
    }
    processing::CheckAllocation();
    std::vector<size_t> stack;
    uint32_t next = 1;
    for (size_t start = 0; start < n; ++start) {
        if (plane[start] != kPending) continue;
        const uint32_t label = next++;
        plane[start] = label;
        stack.push_back(start);
        while (!stack.empty()) {
            const size_t at = stack.back();
            stack.pop_back();
            const size_t y = at / w, x = at % w;
            for (size_t ny = y > 0 ? y - 1 : 0; ny <= y + 1 && ny < h; ++ny)
                for (size_t nx = x > 0 ? x - 1 : 0; nx <= x + 1 && nx < w; ++nx) {
                    const size_t k = ny * w + nx;
                    if (plane[k] != kPending) continue;
                    plane[k] = label;  // labelled when pushed, so pushed once
                    stack.push_back(k);
                }
        }
    }
    return plane;
}

}  // namespace morph
