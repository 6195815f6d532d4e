#include "imaging/formats/png_deflate_codes.h"

#include "imaging/formats/huffman_base.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace png {
namespace {

// Unlimited sizes are counted in this many length slots; a deeper tree is
// flattened first.
constexpr int kSlots = 31;

uint32_t Reverse(uint32_t code, int size) {
    code = (code & 0x5555u) << 1 | (code >> 1 & 0x5555u);
    code = (code & 0x3333u) << 2 | (code >> 2 & 0x3333u);
    code = (code & 0x0F0Fu) << 4 | (code >> 4 & 0x0F0Fu);
    code = (code & 0x00FFu) << 8 | (code >> 8 & 0x00FFu);
    return code >> (16 - size);
}

// A count and the symbol that stands for it: a merged node takes the
// symbol of the lesser of its two. Of equal counts the larger symbol is the
// lesser, so that ties go to the larger symbol index.
struct Node {
    uint64_t count;
    int symbol, id;
    bool operator<(const Node& o) const { return count != o.count ? count < o.count : symbol > o.symbol; }
};


}  // namespace

bool DeflateCode::TreeSizes(const uint64_t* counts, int used, int* sizes) {
    // The used symbols rise with k, so k stands for the symbol in every
    // comparison; the leaves are sorted as single keys (count, then k
    // falling), which costs a fraction of sorting the nodes.
    uint64_t keys[kSymbols];
    for (int k = 0; k < used; ++k) keys[k] = counts[k] << 9 | uint64_t(kSymbols - 1 - k);
    std::sort(keys, keys + used);
    Node leaves[kSymbols];
    for (int k = 0; k < used; ++k) {
        const int at = kSymbols - 1 - int(keys[k] & 511);
        leaves[k] = {counts[at], at, at};
    }
    // Merged nodes come out in rising order of count, so they wait in a
    // queue of their own beside the sorted leaves, and the least node is at
    // the front of one of the two; of equal counts a new node may be the
    // lesser, and it is moved ahead of those. Leaves are ids 0..used-1,
    // merged nodes used and up.
    Node merged[kSymbols];
    int parent[2 * kSymbols];
    std::fill(parent, parent + 2 * used, -1);
    int leaf = 0, next = 0, made = 0;
    auto take = [&]() {
        if (next < made && (leaf == used || merged[next] < leaves[leaf])) return merged[next++];
        return leaves[leaf++];
    };
    for (int remaining = used; remaining >= 2; --remaining) {
        const Node a = take(), b = take();
        const int id = used + made;
        parent[a.id] = parent[b.id] = id;
        merged[made++] = {a.count + b.count, a.symbol, id};
        for (int k = made - 1; k > next && merged[k] < merged[k - 1]; --k) std::swap(merged[k], merged[k - 1]);
    }
    // Depths from the root down: a merged node's parent was made after it.
    int depth[2 * kSymbols];
    for (int id = used + made; id-- > used;) depth[id] = parent[id] >= 0 ? depth[parent[id]] + 1 : 0;
    for (int k = 0; k < used; ++k) {
        sizes[k] = parent[k] >= 0 ? depth[parent[k]] + 1 : 0;
        if (sizes[k] > kSlots) return false;
    }
    return true;
}

void DeflateCode::Build(const uint32_t* counts, int symbols, int maxBits) {
    std::memset(size_, 0, sizeof size_);
    std::memset(code_, 0, sizeof code_);
    int used = 0;
    int which[kSymbols];
    uint64_t work[kSymbols];
    for (int s = 0; s < symbols; ++s)
        if (counts[s] > 0) {
            which[used] = s;
            work[used++] = counts[s];
        }
    if (used == 0) return;
    int sizes[kSymbols];
    while (!TreeSizes(work, used, sizes)) {
        // Too deep for the slots (very skewed counts): flatten the counts
        // and try again; a used symbol stays used.
        for (int k = 0; k < used; ++k) work[k] = (work[k] + 1) / 2;
    }
    if (used == 1) sizes[0] = 1;  // a lone symbol still needs a one-bit code

    int64_t bits[kSlots + 2] = {};
    int deepest = 0;
    for (int k = 0; k < used; ++k) {
        ++bits[sizes[k]];
        deepest = std::max(deepest, sizes[k]);
    }
    LimitCodeLengths(bits, deepest, maxBits);

    // The symbols ordered by unlimited size, then by symbol, take the
    // limited sizes from the shortest up.
    int start[kSlots + 2] = {};
    for (int k = 0; k < used; ++k) ++start[sizes[k] + 1];
    for (int size = 1; size <= kSlots + 1; ++size) start[size] += start[size - 1];
    int order[kSymbols];
    for (int k = 0; k < used; ++k) order[start[sizes[k]]++] = which[k];
    int k = 0;
    for (int length = 1; length <= maxBits; ++length)
        for (int64_t n = 0; n < bits[length] && k < used; ++n) size_[order[k++]] = uint8_t(length);
    if (k < used) throw std::range_error("Huffman code sizes");

    // Canonical codes: consecutive within a size in symbol order, each
    // size starting where the shorter ones left off, doubled.
    uint32_t next[16] = {};
    uint32_t code = 0;
    for (int length = 1; length <= maxBits; ++length) {
        code = (code + uint32_t(length > 1 ? bits[length - 1] : 0)) << 1;
        next[length] = code;
    }
    for (int s = 0; s < symbols; ++s)
        if (size_[s] > 0) code_[s] = uint16_t(Reverse(next[size_[s]]++, size_[s]));
}

}  // namespace png
