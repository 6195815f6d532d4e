#include "imaging/formats/huffman_png.h"

#include <algorithm>
#include <cstdint>
#include <numeric>
#include <stdexcept>

#include "imaging/model/res_str.h"

namespace {
// Unlimited code sizes are counted in this many length slots; a deeper
// tree is flattened first.
constexpr int kPngSlots = 31;

uint32_t Reverse(uint32_t code, int size) {
    uint32_t r = 0;
    for (int m = 0; m < size; ++m) r |= ((code >> m) & 1u) << (size - 1 - m);
    return r;
}
}  // namespace

TzalErrorCode TzalHuffmanPNG::BuildCodes(int maxBits) {
    const int symbols = symbolCount_;
    error_ = EC_OK;  // the outcome of this build only
    std::fill(codeSize_.begin(), codeSize_.end(), 0u);
    std::fill(code_.begin(), code_.end(), 0u);
    const std::vector<uint64_t> counts(frequency_.begin(), frequency_.begin() + symbols);
    const int used = int(std::count_if(counts.begin(), counts.end(), [](uint64_t c) { return c > 0; }));
    if (used == 0) {
        error_ = EC_NOHUFFMANCODES;
        return error_;
    }
    std::vector<int> sizes;
    UnlimitedSizes(counts, symbols, kPngSlots, sizes);
    if (used == 1)  // a lone symbol still needs a one-bit code
        for (int s = 0; s < symbols; ++s)
            if (counts[s] > 0) sizes[s] = 1;

    std::vector<int64_t> bits(kPngSlots + 2, 0);
    int deepest = 0;
    for (int s = 0; s < symbols; ++s)
        if (sizes[s] > 0) {
            ++bits[sizes[s]];
            deepest = std::max(deepest, sizes[s]);
        }
    LimitLengths(bits, deepest, maxBits);
    if (std::accumulate(bits.begin() + 1, bits.begin() + maxBits + 1, int64_t(0)) > symbols) Fail(SHuffmanTooManyCodes);

    AssignCanonical(sizes, symbols, bits, maxBits);
    for (int s = 0; s < symbols; ++s)
        if (codeSize_[s] > uint32_t(maxBits)) Fail(SHuffmanInvalidCode);

    // Deflate wants the codes of one length to rise with the symbol; after
    // limiting, the position order no longer guarantees it. The codes of a
    // length are consecutive, so they are handed out again in symbol order
    // from the least of them (an encoder builds these for every block).
    std::vector<uint32_t> next(size_t(maxBits) + 1, UINT32_MAX);
    for (int s = 0; s < symbols; ++s)
        if (codeSize_[s] > 0) next[codeSize_[s]] = std::min(next[codeSize_[s]], code_[s]);
    for (int s = 0; s < symbols; ++s)
        if (codeSize_[s] > 0) code_[s] = next[codeSize_[s]]++;
    CheckCodes(counts, symbols, maxBits);
    for (int s = 0; s < symbols; ++s)
        if (codeSize_[s] > 0) code_[s] = Reverse(code_[s], int(codeSize_[s]));
    return error_;
}

TzalErrorCode TzalHuffmanPNG::InitDecodeTables(int count) {
    count = std::clamp(count, 0, symbolCount_);
    if (error_ == EC_DECOMPRESSION) error_ = EC_OK;
    TzalHuffmanBase::InitDecodeTables(count);
    // Canonical order: by size, then by symbol (unused symbols first).
    // Sizes are few, so the symbols are counted into their places: a
    // decoder builds these tables for every block of a large image.
    for (int i = 0; i < count; ++i)
        if (codeSize_[i] > uint32_t(maxCodeLength_)) {
            error_ = EC_DECOMPRESSION;
            return error_;
        }
    uint32_t start[33] = {};
    for (int i = 0; i < count; ++i) ++start[codeSize_[i] + 1];
    for (int size = 1; size <= 32; ++size) start[size] += start[size - 1];
    std::vector<uint32_t> sizes(codeSize_.begin(), codeSize_.begin() + count);
    for (int i = 0; i < count; ++i) {
        const uint32_t at = start[sizes[i]]++;
        codeSize_[at] = sizes[i];
        value_[at] = uint32_t(i);
    }
    uint32_t code = 0;
    int length = 0;
    for (int k = 0; k < count; ++k) {
        const int size = int(codeSize_[k]);
        if (size == 0) continue;
        if (size > maxCodeLength_) {
            error_ = EC_DECOMPRESSION;
            return error_;
        }
        if (size != length) {
            code <<= (size - length);
            length = size;
            valPtr_[size - 1] = k;
            minCode_[size - 1] = int32_t(code);
        }
        // More codes of this length than the code space holds.
        if (code >= (1u << size)) {
            error_ = EC_DECOMPRESSION;
            return error_;
        }
        maxCode_[size - 1] = int32_t(code);
        ++code;
    }
    return error_;
}
