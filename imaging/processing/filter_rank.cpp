// Rank filter kinds: average, maximum, minimum and median of a window.
#include "imaging/processing/filter_plane.h"
#include "imaging/processing/quick_sort.h"

#include <algorithm>
#include <map>
#include <mutex>
#include <utility>
#include <vector>

namespace filterplane {
namespace {

// Horizontal pass shared by the separable kinds: out[y][x] = op over the
// fw samples of padded row y starting at column x.
template <typename T, typename Op>
std::vector<T> HorizontalPass(const PaddedPlane& p, const Window& w, Op op) {
    const int32_t width = p.Width(), height = p.Height();
    std::vector<T> out(size_t(width) * size_t(height));
    for (int32_t y = 0; y < height; ++y) {
        const uint8_t* row = p.Row(y);
        T* o = out.data() + size_t(y) * size_t(width);
        for (int32_t x = 0; x < width; ++x) o[x] = T(row[x]);
        for (int j = 1; j < w.width; ++j)
            for (int32_t x = 0; x < width; ++x) o[x] = op(o[x], T(row[x + j]));
    }
    return out;
}

template <typename T, typename Op, typename Finish>
void VerticalPass(const std::vector<T>& h, int32_t width, int32_t height, const Window& w, uint8_t* dst, Op op,
                  Finish finish) {
    std::vector<T> acc(static_cast<size_t>(width));
    for (int32_t y = 0; y < height; ++y) {
        for (int i = 0; i < w.height; ++i) {
            const int32_t r = std::clamp(y - w.halfHeight + i, 0, height - 1);
            const T* row = h.data() + size_t(r) * size_t(width);
            if (i == 0)
                std::copy(row, row + width, acc.begin());
            else
                for (int32_t x = 0; x < width; ++x) acc[size_t(x)] = op(acc[size_t(x)], row[x]);
        }
        uint8_t* out = dst + size_t(y) * size_t(width);
        for (int32_t x = 0; x < width; ++x) out[x] = finish(acc[size_t(x)]);
    }
}

// A comparator network that leaves the median of n values at index n / 2:
// Batcher's odd-even merge sort for the next power of two (the extra inputs
// are 255, which sort above every sample), pruned to the comparators the
// middle output depends on.
struct Network {
    int inputs = 0;  // power of two
    std::vector<std::pair<uint8_t, uint8_t>> comparators;
};

Network BuildMedianNetwork(int n) {
    Network net;
    int size = 1;
    while (size < n) size *= 2;
    net.inputs = size;
    std::vector<std::pair<uint8_t, uint8_t>> all;
    for (int p = 1; p < size; p += p)
        for (int k = p; k > 0; k /= 2)
            for (int j = k % p; j + k < size; j += k + k)
                for (int i = 0; i < k && i + j + k < size; ++i)
                    if ((i + j) / (p + p) == (i + j + k) / (p + p)) all.emplace_back(uint8_t(i + j), uint8_t(i + j + k));
    std::vector<bool> needed(size_t(size), false);
    needed[size_t(n / 2)] = true;
    for (auto it = all.rbegin(); it != all.rend(); ++it) {
        if (needed[it->first] || needed[it->second]) {
            needed[it->first] = needed[it->second] = true;
            net.comparators.push_back(*it);
        }
    }
    std::reverse(net.comparators.begin(), net.comparators.end());
    return net;
}

const Network& MedianNetwork(int n) {
    static std::mutex mutex;
    static std::map<int, Network> cache;
    std::lock_guard lock(mutex);
    auto it = cache.find(n);
    if (it == cache.end()) it = cache.emplace(n, BuildMedianNetwork(n)).first;
    return it->second;
}

constexpr int kChunk = 32;

// Runs the network on kChunk pixels at once: each comparator is a min and a
// max over a whole chunk, which the compiler turns into vector instructions.
__attribute__((target_clones("avx2", "default"))) void MedianChunk(const Network& net,
                                                                    uint8_t (*v)[kChunk], int count) {
    for (const auto& [a, b] : net.comparators) {
        uint8_t* va = v[a];
        uint8_t* vb = v[b];
        for (int t = 0; t < kChunk; ++t) {
            const uint8_t lo = std::min(va[t], vb[t]);
            const uint8_t hi = std::max(va[t], vb[t]);
            va[t] = lo;
            vb[t] = hi;
        }
    }
    (void)count;
}

void MedianByNetwork(const Plane& src, uint8_t* dst, const Window& w) {
    const Network& net = MedianNetwork(w.Count());
    const PaddedPlane p(src, w.halfWidth, w.width);
    std::vector<uint8_t> storage(size_t(net.inputs) * kChunk);
    auto* v = reinterpret_cast<uint8_t(*)[kChunk]>(storage.data());
    const int n = w.Count();
    for (int32_t y = 0; y < src.height; ++y) {
        const uint8_t* rows[15];
        for (int i = 0; i < w.height; ++i) rows[i] = p.Row(y - w.halfHeight + i);
        uint8_t* out = dst + size_t(y) * size_t(src.width);
        for (int32_t x0 = 0; x0 < src.width; x0 += kChunk) {
            const int count = std::min<int32_t>(kChunk, src.width - x0);
            for (int i = 0, k = 0; i < w.height; ++i)
                for (int j = 0; j < w.width; ++j, ++k) {
                    const uint8_t* s = rows[i] + x0 + j;
                    std::copy(s, s + count, v[k]);
                }
            for (int k = n; k < net.inputs; ++k) std::fill_n(v[k], kChunk, uint8_t(255));
            MedianChunk(net, v, count);
            std::copy(v[n / 2], v[n / 2] + count, out + x0);
        }
    }
}

}  // namespace

void Average(const Plane& src, uint8_t* dst, const Window& w) {
    const PaddedPlane p(src, w.halfWidth, w.width);
    const auto h = HorizontalPass<int32_t>(p, w, [](int32_t a, int32_t b) { return a + b; });
    const int32_t count = w.Count();
    VerticalPass(h, src.width, src.height, w, dst, [](int32_t a, int32_t b) { return a + b; },
                 [count](int32_t s) { return uint8_t(s / count); });
}

void Maximum(const Plane& src, uint8_t* dst, const Window& w) {
    const PaddedPlane p(src, w.halfWidth, w.width);
    auto op = [](uint8_t a, uint8_t b) { return std::max(a, b); };
    const auto h = HorizontalPass<uint8_t>(p, w, op);
    VerticalPass(h, src.width, src.height, w, dst, op, [](uint8_t s) { return s; });
}

void Minimum(const Plane& src, uint8_t* dst, const Window& w) {
    const PaddedPlane p(src, w.halfWidth, w.width);
    auto op = [](uint8_t a, uint8_t b) { return std::min(a, b); };
    const auto h = HorizontalPass<uint8_t>(p, w, op);
    VerticalPass(h, src.width, src.height, w, dst, op, [](uint8_t s) { return s; });
}

void MedianBySorting(const Plane& src, uint8_t* dst, const Window& w) {
    const PaddedPlane p(src, w.halfWidth, w.width);
    std::vector<uint8_t> list(static_cast<size_t>(w.Count()));
    for (int32_t y = 0; y < src.height; ++y) {
        uint8_t* out = dst + size_t(y) * size_t(src.width);
        for (int32_t x = 0; x < src.width; ++x) {
            size_t k = 0;
            for (int i = 0; i < w.height; ++i) {
                const uint8_t* row = p.Row(y - w.halfHeight + i) + x;
                for (int j = 0; j < w.width; ++j) list[k++] = row[j];
            }
            QuickSort(list.data(), 0, int32_t(k) - 1);
            out[x] = list[k / 2];
        }
    }
}

void Median(const Plane& src, uint8_t* dst, const Window& w) {
    // Windows up to 32 samples go through a comparator network; larger ones
    // are sorted per pixel. Both give the middle of the sorted window.
    if (w.Count() <= 32)
        MedianByNetwork(src, dst, w);
    else
        MedianBySorting(src, dst, w);
}

}  // namespace filterplane
