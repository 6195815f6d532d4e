// Rank filter kinds: average, maximum, minimum and median of a window.
#include "imaging/processing/filter_plane.h"
#include "imaging/processing/quick_sort.h"
#include "imaging/processing/template_clones.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>
#include <utility>
#include <vector>

namespace filterplane {
namespace {

// acc[x] = op over the window of output row y, one window sample column at
// a time so each step is a contiguous loop the compiler vectorises.
template <typename T, typename Op>
ZAL_TEMPLATE_CLONES void WindowRow(const PaddedPlane& p, int32_t y,
                                                                  const Window& w, T* acc, Op op) {
    const int32_t width = p.Width();
    const uint8_t* first = p.Row(y - w.halfHeight);
    for (int32_t x = 0; x < width; ++x) acc[x] = T(first[x]);
    for (int i = 0; i < w.height; ++i) {
        const uint8_t* row = p.Row(y - w.halfHeight + i);
        for (int j = (i == 0 ? 1 : 0); j < w.width; ++j) {
            const uint8_t* r = row + j;
            for (int32_t x = 0; x < width; ++x) acc[x] = op(acc[x], T(r[x]));
        }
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
// The largest window a comparator network takes, a power of two.
constexpr int kNetworkInputs = 32;
// 32 samples of one window position, one per output pixel of a chunk.
typedef uint8_t Lanes __attribute__((vector_size(kChunk)));

inline void Sort2(Lanes& a, Lanes& b) {
    const Lanes lo = a < b ? a : b;
    b = a ^ b ^ lo;  // the other one: the maximum
    a = lo;
}

// Fills through a reference rather than returning the vector: a 32-byte
// vector returned by value has no agreed calling convention between the
// AVX2 and the plain copies of a caller.
inline void Load(Lanes& v, const uint8_t* p) { std::memcpy(&v, p, sizeof v); }

// The nine samples of a 3 x 3 window held in registers through the classic
// 19-exchange median network.
ZAL_CLONES void Median3x3Row(const uint8_t* const* rows, uint8_t* out, int32_t width) {
    int32_t x0 = 0;
    for (; x0 + kChunk <= width; x0 += kChunk) {
        Lanes p[9];
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j) Load(p[i * 3 + j], rows[i] + x0 + j);
        Sort2(p[1], p[2]); Sort2(p[4], p[5]); Sort2(p[7], p[8]);
        Sort2(p[0], p[1]); Sort2(p[3], p[4]); Sort2(p[6], p[7]);
        Sort2(p[1], p[2]); Sort2(p[4], p[5]); Sort2(p[7], p[8]);
        Sort2(p[0], p[3]); Sort2(p[5], p[8]); Sort2(p[4], p[7]);
        Sort2(p[3], p[6]); Sort2(p[1], p[4]); Sort2(p[2], p[5]);
        Sort2(p[4], p[7]); Sort2(p[4], p[2]); Sort2(p[6], p[4]);
        Sort2(p[4], p[2]);
        std::memcpy(out + x0, &p[4], kChunk);
    }
    for (int32_t x = x0; x < width; ++x) {
        uint8_t v[9];
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j) v[i * 3 + j] = rows[i][x + j];
        std::nth_element(v, v + 4, v + 9);
        out[x] = v[4];
    }
}

// Any network on whole chunks: each comparator is one vector min and max.
ZAL_CLONES void MedianChunk(const Network& net, Lanes* v) {
    for (const auto& [a, b] : net.comparators) Sort2(v[a], v[b]);
}

void MedianByNetwork(const Plane& src, uint8_t* dst, const Window& w) {
    const PaddedPlane p(src, w.halfWidth, w.width, PaddingStorage());
    const uint8_t* rows[15];
    if (w.width == 3 && w.height == 3) {
        for (int32_t y = 0; y < src.height; ++y) {
            for (int i = 0; i < 3; ++i) rows[i] = p.Row(y - 1 + i);
            Median3x3Row(rows, dst + size_t(y) * size_t(src.width), src.width);
        }
        return;
    }
    const Network& net = MedianNetwork(w.Count());
    // An array of the vector type itself: a std::vector<Lanes> loses the
    // 32-byte alignment (attributes do not survive as a template argument)
    // and the aligned loads of the network fault on its storage.
    Lanes v[kNetworkInputs] = {};
    const int n = w.Count();
    Lanes full;
    std::memset(&full, 255, sizeof full);
    for (int32_t y = 0; y < src.height; ++y) {
        for (int i = 0; i < w.height; ++i) rows[i] = p.Row(y - w.halfHeight + i);
        uint8_t* out = dst + size_t(y) * size_t(src.width);
        for (int32_t x0 = 0; x0 < src.width; x0 += kChunk) {
            const int count = std::min<int32_t>(kChunk, src.width - x0);
            // The padded rows reach past the image, so a whole chunk can be
            // loaded even at the right edge; only count results are kept.
            for (int i = 0, k = 0; i < w.height; ++i)
                for (int j = 0; j < w.width; ++j, ++k) {
                    if (count == kChunk)
                        Load(v[k], rows[i] + x0 + j);
                    else
                        std::memcpy(&v[k], rows[i] + x0 + j, size_t(count));
                }
            for (int k = n; k < net.inputs; ++k) v[k] = full;
            MedianChunk(net, v);
            std::memcpy(out + x0, &v[n / 2], size_t(count));
        }
    }
}

}  // namespace

namespace {

struct Add {
    int32_t operator()(int32_t a, int32_t b) const { return a + b; }
};
struct Max {
    uint8_t operator()(uint8_t a, uint8_t b) const { return std::max(a, b); }
};
struct Min {
    uint8_t operator()(uint8_t a, uint8_t b) const { return std::min(a, b); }
};

template <typename Op>
void Extreme(const Plane& src, uint8_t* dst, const Window& w) {
    const PaddedPlane p(src, w.halfWidth, w.width, PaddingStorage());
    for (int32_t y = 0; y < src.height; ++y) WindowRow(p, y, w, dst + size_t(y) * size_t(src.width), Op());
}

}  // namespace

void Average(const Plane& src, uint8_t* dst, const Window& w) {
    const PaddedPlane p(src, w.halfWidth, w.width, PaddingStorage());
    std::vector<int32_t> acc(static_cast<size_t>(src.width));
    const double count = w.Count();
    for (int32_t y = 0; y < src.height; ++y) {
        WindowRow(p, y, w, acc.data(), Add());
        uint8_t* out = dst + size_t(y) * size_t(src.width);
        // Exact: a sum below 2^31 divided in double truncates to the integer quotient.
        for (int32_t x = 0; x < src.width; ++x) out[x] = uint8_t(int32_t(double(acc[size_t(x)]) / count));
    }
}

void Maximum(const Plane& src, uint8_t* dst, const Window& w) { Extreme<Max>(src, dst, w); }
void Minimum(const Plane& src, uint8_t* dst, const Window& w) { Extreme<Min>(src, dst, w); }

void MedianBySorting(const Plane& src, uint8_t* dst, const Window& w) {
    const PaddedPlane p(src, w.halfWidth, w.width, PaddingStorage());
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
    if (w.Count() <= kNetworkInputs)
        MedianByNetwork(src, dst, w);
    else
        MedianBySorting(src, dst, w);
}

}  // namespace filterplane
