#pragma once
// Deflate Huffman tables: length-limited code sizes from counts, canonical
// codes bit-reversed for least-significant-bit-first output, and decode
// tables from code sizes. Literal/length, distance and code-length
// alphabets all use 288 symbols and 15 bits.
#include "imaging/formats/huffman_base.h"

class TzalHuffmanPNG : public TzalHuffmanBase {
public:
    TzalHuffmanPNG() : TzalHuffmanBase(288, 15) {}

    using TzalHuffmanBase::BuildCodes;
    // Codes of at most maxBits bits (15, or 7 for the code-length tree).
    // An empty alphabet gives EC_NOHUFFMANCODES; an impossible table
    // throws std::range_error.
    TzalErrorCode BuildCodes(int maxBits);
    // Decode tables from CodeSize of the first `count` symbols. After this
    // Value and CodeSize are in canonical order, not by symbol. A set of
    // sizes that over-subscribes the code space is refused with
    // EC_DECOMPRESSION.
    TzalErrorCode InitDecodeTables(int count) override;
};
