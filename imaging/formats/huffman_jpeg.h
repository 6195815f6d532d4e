#pragma once
// JPEG Huffman tables: code sizes from symbol counts limited to 16 bits
// with one reserved code so that no code is all 1 bits, and decode tables
// from the BITS list of a DHT segment.
#include "imaging/formats/huffman_base.h"

#include <array>

class TzalHuffmanJPEG : public TzalHuffmanBase {
public:
    TzalHuffmanJPEG() : TzalHuffmanBase(256, 16) { TzalHuffmanJPEG::Clear(); }

    void Clear() override;
    TzalErrorCode BuildCodes() override;
    // `bits` holds the 16 code counts of lengths 1..16; the symbols are
    // already in Value from position 0.
    TzalErrorCode BuildDecodeTables(int count, const uint8_t* bits);
    // Number of codes of length n + 1 (n = 0..15), 0 otherwise.
    int GetBits(int n) const;

private:
    // Code counts indexed by length; slots 1..33 are used.
    std::array<int64_t, 34> bits_{};
};
