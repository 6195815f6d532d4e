#include "imaging/formats/huffman_base.h"

#include "imaging/model/res_str.h"

#include <algorithm>
#include <stdexcept>

TzalHuffmanBase::TzalHuffmanBase(int numSymbols, int maxCodeLength)
    : frequency_(numSymbols + 1), value_(numSymbols + 1), codeSize_(numSymbols + 1), code_(numSymbols + 1),
      minCode_(maxCodeLength), maxCode_(maxCodeLength, -1), valPtr_(maxCodeLength),
      maxCodeLength_(maxCodeLength), symbolCount_(numSymbols) {}

void TzalHuffmanBase::Clear() {
    // The extra entry (the reserved symbol of JPEG) is left as it is.
    std::fill_n(frequency_.begin(), symbolCount_, 0u);
    std::fill_n(value_.begin(), symbolCount_, 0u);
    std::fill_n(codeSize_.begin(), symbolCount_, 0u);
    std::fill_n(code_.begin(), symbolCount_, 0u);
    std::fill(minCode_.begin(), minCode_.end(), 0);
    std::fill(valPtr_.begin(), valPtr_.end(), 0);
    std::fill(maxCode_.begin(), maxCode_.end(), -1);
}

TzalErrorCode TzalHuffmanBase::InitDecodeTables(int count) {
    usedCount_ = count;
    std::fill(valPtr_.begin(), valPtr_.end(), 0);
    std::fill(minCode_.begin(), minCode_.end(), 0x0FFFFFFF);
    std::fill(maxCode_.begin(), maxCode_.end(), -1);
    return error_;
}

TzalErrorCode TzalHuffmanBase::BuildCodes() { return error_; }

int TzalHuffmanBase::DecodeSymbol() {
    if (!ReadBits) return -1;
    int32_t code = ReadBits(1) & 1;
    int length = 1;
    while (maxCode_[length - 1] < code && length < maxCodeLength_) {
        code = code * 2 + (ReadBits(1) & 1);
        ++length;
    }
    if (maxCode_[length - 1] < code || code < minCode_[length - 1]) return -1;
    // Tables built from damaged input must not send us outside Value.
    const int64_t index = int64_t(valPtr_[length - 1]) + code - minCode_[length - 1];
    const int64_t limit = std::min<int64_t>(usedCount_, symbolCount_ + 1);
    if (index < 0 || index >= limit) return -1;
    return int(value_[index]);
}

void TzalHuffmanBase::GetCode(int symbol, uint32_t& code, int& length) const {
    code = code_[symbol];
    length = int(codeSize_[symbol]);
}

bool TzalHuffmanBase::MergeCounts(const std::vector<uint64_t>& counts, int symbols, int slots,
                                  std::vector<int>& sizes) const {
    // A node is a count and the symbol that stands for it: a merged node
    // takes the symbol of the lesser of its two. Of equal counts the larger
    // symbol is the lesser, so that ties go to the larger symbol index.
    struct Node {
        uint64_t count;
        int symbol, id;
        bool operator<(const Node& o) const { return count != o.count ? count < o.count : symbol > o.symbol; }
    };
    std::vector<Node> leaves;
    leaves.reserve(size_t(symbols));
    for (int i = 0; i < symbols; ++i)
        if (counts[i] > 0) leaves.push_back({counts[i], i, i});
    std::sort(leaves.begin(), leaves.end());

    // Merged nodes come out in rising order of count, so they wait in a
    // queue of their own beside the sorted leaves, and the least node is at
    // the front of one of the two. Of equal counts a new node may be the
    // lesser; it is moved ahead of those. Symbols of live nodes differ, so
    // the order is strict and the merges are those of a heap.
    const size_t used = leaves.size();
    std::vector<Node> merged;
    merged.reserve(used);
    std::vector<int> parent(size_t(symbols) + used, -1);
    size_t leaf = 0, next = 0;
    auto take = [&]() {
        if (next < merged.size() && (leaf == used || merged[next] < leaves[leaf])) return merged[next++];
        return leaves[leaf++];
    };
    for (size_t remaining = used; remaining >= 2; --remaining) {
        const Node a = take(), b = take();
        const int id = symbols + int(merged.size());
        parent[size_t(a.id)] = parent[size_t(b.id)] = id;
        merged.push_back({a.count + b.count, a.symbol, id});
        for (size_t k = merged.size() - 1; k > next && merged[k] < merged[k - 1]; --k) std::swap(merged[k], merged[k - 1]);
    }

    // Depths from the root down: a merged node's parent was made after it.
    std::vector<int> depth(parent.size(), 0);
    for (size_t id = parent.size(); id-- > size_t(symbols);)
        if (parent[id] >= 0) depth[id] = depth[size_t(parent[id])] + 1;
    sizes.assign(size_t(symbols), 0);
    for (int s = 0; s < symbols; ++s) {
        if (parent[size_t(s)] < 0) continue;
        sizes[size_t(s)] = depth[size_t(parent[size_t(s)])] + 1;
        if (sizes[size_t(s)] > slots) return false;
    }
    return true;
}

void TzalHuffmanBase::UnlimitedSizes(const std::vector<uint64_t>& counts, int symbols, int slots,
                                     std::vector<int>& sizes) const {
    std::vector<uint64_t> work = counts;
    while (!MergeCounts(work, symbols, slots, sizes)) {
        // Too deep for the length slots (very skewed counts): flatten the
        // distribution and try again; a used symbol stays used.
        for (auto& c : work)
            if (c > 0) c = (c + 1) / 2;
    }
}

bool LimitCodeLengths(int64_t* bits, int deepest, int maxBits) {
    bool changed = false;
    for (int i = deepest; i > maxBits; --i) {
        while (bits[i] > 0) {
            int j = i - 2;
            while (j > 0 && bits[j] == 0) --j;
            if (j <= 0) break;  // cannot happen for a complete tree
            bits[i] -= 2;
            bits[i - 1] += 1;
            bits[j + 1] += 2;
            bits[j] -= 1;
            changed = true;
        }
    }
    return changed;
}

bool TzalHuffmanBase::LimitLengths(std::vector<int64_t>& bits, int deepest, int maxBits) {
    return LimitCodeLengths(bits.data(), deepest, maxBits);
}

void TzalHuffmanBase::AssignCanonical(const std::vector<int>& sizes, int symbols, const std::vector<int64_t>& bits,
                                      int maxBits) {
    std::vector<int> order;
    for (int s = 0; s < symbols; ++s)
        if (sizes[s] > 0) order.push_back(s);
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return sizes[a] < sizes[b]; });
    for (size_t k = 0; k < order.size(); ++k) value_[k] = uint32_t(order[k]);

    // Canonical codes by position: consecutive within a length, the next
    // length starting at (last + 1) * 2.
    size_t k = 0;
    uint32_t code = 0;
    for (int length = 1; length <= maxBits; ++length) {
        for (int64_t n = 0; n < bits[length] && k < order.size(); ++n, ++k) {
            codeSize_[order[k]] = uint32_t(length);
            code_[order[k]] = code++;
        }
        code <<= 1;
    }
}

void TzalHuffmanBase::CheckCodes(const std::vector<uint64_t>& counts, int symbols, int maxBits) const {
    int coded = 0;
    for (int s = 0; s < symbols; ++s)
        if (codeSize_[s] > 0) ++coded;
    std::vector<int> seen(symbols, 0);
    for (int k = 0; k < coded; ++k)
        if (value_[k] < uint32_t(symbols)) ++seen[value_[k]];
    for (int s = 0; s < symbols; ++s) {
        if (counts[s] == 0) continue;
        if (codeSize_[s] == 0) Fail(SHuffmanMissingSize);
        if (seen[s] > 1) Fail(SHuffmanDuplicateValue);
        if (seen[s] == 0) Fail(SHuffmanMissingValue);
    }
    std::vector<std::pair<uint32_t, uint32_t>> codes;
    for (int s = 0; s < symbols; ++s) {
        if (codeSize_[s] == 0) continue;
        if (codeSize_[s] > uint32_t(maxBits)) Fail(SHuffmanInvalidRange);
        codes.push_back({code_[s], codeSize_[s]});
    }
    std::sort(codes.begin(), codes.end());
    for (size_t i = 1; i < codes.size(); ++i)
        if (codes[i].first == codes[i - 1].first) Fail(SHuffmanDuplicateCode);
}

void TzalHuffmanBase::Fail(int stringId) { throw std::range_error(LoadResString(stringId)); }
