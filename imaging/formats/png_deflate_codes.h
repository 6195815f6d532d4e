#pragma once
// The Huffman codes of one alphabet of a deflate block, built from the
// block's counts in fixed arrays: every block builds three of them, and on
// a small picture the heap work of the general builder was a fixed share
// of each write. The sizes are those TzalHuffmanPNG gives for the same
// counts (ties go to the larger symbol, depths over 31 halve the counts,
// the deepest codes are moved up to the limit), the codes canonical and
// bit-reversed for least-significant-bit-first output.
#include <cstdint>

namespace png {

class DeflateCode {
public:
    static constexpr int kSymbols = 288;

    // Codes of at most maxBits bits for the first `symbols` counts (at
    // most kSymbols); an alphabet without counts gets no codes, a lone
    // symbol a one-bit code.
    void Build(const uint32_t* counts, int symbols, int maxBits);

    uint32_t CodeSize(int i) const { return size_[i]; }
    uint32_t Code(int i) const { return code_[i]; }

private:
    // Unlimited code sizes from the counts of the used symbols (in rising
    // order of symbol), or false when one is deeper than kSlots.
    static bool TreeSizes(const uint64_t* counts, int used, int* sizes);

    uint8_t size_[kSymbols] = {};
    uint16_t code_[kSymbols] = {};
};

}  // namespace png
