#include "imaging/formats/huffman_base.h"

#include "imaging/model/res_str.h"

#include <algorithm>
#include <functional>
#include <queue>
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
    sizes.assign(symbols, 0);
    std::vector<int> others(symbols, -1);
    // The two least counts, ties to the larger symbol index: a min-heap on
    // (count, -index) yields the same pair as a scan that lets "<=" win.
    using Node = std::pair<uint64_t, int>;  // count, -index
    std::priority_queue<Node, std::vector<Node>, std::greater<Node>> heap;
    for (int i = 0; i < symbols; ++i)
        if (counts[i] > 0) heap.push({counts[i], -i});
    while (heap.size() >= 2) {
        const Node a = heap.top();
        heap.pop();
        const Node b = heap.top();
        heap.pop();
        const int v1 = -a.second, v2 = -b.second;
        heap.push({a.first + b.first, a.second});
        int last = v1;
        for (int s = v1; s >= 0; s = others[s]) {
            if (++sizes[s] > slots) return false;
            last = s;
        }
        others[last] = v2;
        for (int s = v2; s >= 0; s = others[s])
            if (++sizes[s] > slots) return false;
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

bool TzalHuffmanBase::LimitLengths(std::vector<int64_t>& bits, int deepest, int maxBits) {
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
