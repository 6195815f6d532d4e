#pragma once
// Table-driven decoding of one JPEG Huffman table. The canonical code of a
// DHT segment is expanded into a lookahead table indexed by the next
// kLookBits bits: most symbols resolve with one lookup; longer codes fall
// back to the first/last code per length of the standard's decoder. For AC
// tables a second lookahead table also resolves the extra bits of short
// coefficients, so a common coefficient costs one lookup.
#include <array>
#include <cstdint>

class JpegHuffmanLookup {
public:
    static constexpr int kLookBits = 12;

    // bits[0..15]: code counts of lengths 1..16; values: their symbols.
    // False when the counts do not form a prefix code that leaves the
    // all-ones code of every length free (as many codes of some length as
    // the code space holds, or more) or name more than 256 symbols.
    bool Build(const uint8_t* bits, const uint8_t* values, int count);
    bool Defined() const { return defined_; }

    // Lookahead entry: (length << 8) | symbol, or 0 when the code is longer
    // than kLookBits bits (or matches no code).
    uint16_t Look(uint32_t peek) const { return look_[peek]; }
    // Fast AC entry: value << 16 | (run << 8) | total length (code plus
    // extra bits), or 0 when not resolvable within kLookBits bits. Symbol
    // 0x00 (end of block in an AC table, a zero difference in a DC table)
    // has value 0 and run kEndRun: a run that passes the end of any block,
    // yet leaves the low four bits of the run clear as a DC entry needs.
    int32_t FastAC(uint32_t peek) const { return fastAc_[peek]; }
    static constexpr int kEndRun = 64;

    // The symbol of a code longer than kLookBits: `code16` holds the next 16
    // bits. Sets `length`; returns -1 (length 0) when no code matches.
    int SlowDecode(uint32_t code16, int& length) const {
        for (int l = kLookBits + 1; l <= 16; ++l) {
            const int32_t code = int32_t(code16 >> (16 - l));
            if (code <= maxCode_[l]) {
                length = l;
                return values_[uint8_t(valOffset_[l] + code)];
            }
        }
        length = 0;
        return -1;
    }

private:
    bool defined_ = false;
    std::array<uint16_t, 1 << kLookBits> look_{};
    std::array<int32_t, 1 << kLookBits> fastAc_{};
    std::array<int32_t, 18> maxCode_{};
    std::array<int32_t, 18> valOffset_{};
    std::array<uint8_t, 256> values_{};
};
