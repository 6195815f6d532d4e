/*
 * Holds the fax run-length and mode codes as bit strings and turns them into three 13-bit-window
 * lookup tables, one each for white runs, black runs and two-dimensional modes. C packs each
 * printed code at compile time. Fill spreads each code over every window that begins with it, then
 * labels the remaining windows as an end of line or as a dead end of a given length. Build runs
 * Fill once per colour and once for the modes, and Lookup keeps that single result for the life of
 * the program.
 */
#include "imaging/formats/fax_tables.h"

#include <memory>
#include <vector>

namespace fax {

namespace {

// The codes are written as the recommendations print them, bit by bit.
consteval FaxCode C(const char* s) {
    // Each character shifts one bit in from the right, and only '1' sets it; for example "101"
    // becomes length 3, bits 5. A string of up to 16 characters fits the 16-bit field.
    uint16_t bits = 0;
    uint8_t n = 0;
    for (; s[n]; ++n) bits = uint16_t(bits << 1 | (s[n] == '1'));
    return FaxCode{n, bits};
}

}  // namespace

const FaxCode kWhiteTerminating[64] = {
    C("00110101"), C("000111"),   C("0111"),     C("1000"),     C("1011"),     C("1100"),
    C("1110"),     C("1111"),     C("10011"),    C("10100"),    C("00111"),    C("01000"),
    C("001000"),   C("000011"),   C("110100"),   C("110101"),   C("101010"),   C("101011"),
    C("0100111"),  C("0001100"),  C("0001000"),  C("0010111"),  C("0000011"),  C("0000100"),
    C("0101000"),  C("0101011"),  C("0010011"),  C("0100100"),  C("0011000"),  C("00000010"),
    C("00000011"), C("00011010"), C("00011011"), C("00010010"), C("00010011"), C("00010100"),
    C("00010101"), C("00010110"), C("00010111"), C("00101000"), C("00101001"), C("00101010"),
    C("00101011"), C("00101100"), C("00101101"), C("00000100"), C("00000101"), C("00001010"),
    C("00001011"), C("01010010"), C("01010011"), C("01010100"), C("01010101"), C("00100100"),
    C("00100101"), C("01011000"), C("01011001"), C("01011010"), C("01011011"), C("01001010"),
    C("01001011"), C("00110010"), C("00110011"), C("00110100"),
};

const FaxCode kBlackTerminating[64] = {
    C("0000110111"),   C("010"),          C("11"),           C("10"),
    C("011"),          C("0011"),         C("0010"),         C("00011"),
    C("000101"),       C("000100"),       C("0000100"),      C("0000101"),
    C("0000111"),      C("00000100"),     C("00000111"),     C("000011000"),
    C("0000010111"),   C("0000011000"),   C("0000001000"),   C("00001100111"),
    C("00001101000"),  C("00001101100"),  C("00000110111"),  C("00000101000"),
    C("00000010111"),  C("00000011000"),  C("000011001010"), C("000011001011"),
    C("000011001100"), C("000011001101"), C("000001101000"), C("000001101001"),
    C("000001101010"), C("000001101011"), C("000011010010"), C("000011010011"),
    C("000011010100"), C("000011010101"), C("000011010110"), C("000011010111"),
    C("000001101100"), C("000001101101"), C("000011011010"), C("000011011011"),
    C("000001010100"), C("000001010101"), C("000001010110"), C("000001010111"),
    C("000001100100"), C("000001100101"), C("000001010010"), C("000001010011"),
    C("000000100100"), C("000000110111"), C("000000111000"), C("000000100111"),
    C("000000101000"), C("000001011000"), C("000001011001"), C("000000101011"),
    C("000000101100"), C("000001011010"), C("000001100110"), C("000001100111"),
};

const FaxCode kWhiteMakeUp[27] = {
    C("11011"),     C("10010"),     C("010111"),    C("0110111"),   C("00110110"),
    C("00110111"),  C("01100100"),  C("01100101"),  C("01101000"),  C("01100111"),
    C("011001100"), C("011001101"), C("011010010"), C("011010011"), C("011010100"),
    C("011010101"), C("011010110"), C("011010111"), C("011011000"), C("011011001"),
    C("011011010"), C("011011011"), C("010011000"), C("010011001"), C("010011010"),
    C("011000"),    C("010011011"),
};

const FaxCode kBlackMakeUp[27] = {
    C("0000001111"),    C("000011001000"),  C("000011001001"),  C("000001011011"),
    C("000000110011"),  C("000000110100"),  C("000000110101"),  C("0000001101100"),
    C("0000001101101"), C("0000001001010"), C("0000001001011"), C("0000001001100"),
    C("0000001001101"), C("0000001110010"), C("0000001110011"), C("0000001110100"),
    C("0000001110101"), C("0000001110110"), C("0000001110111"), C("0000001010010"),
    C("0000001010011"), C("0000001010100"), C("0000001010101"), C("0000001011010"),
    C("0000001011011"), C("0000001100100"), C("0000001100101"),
};

const FaxCode kExtendedMakeUp[13] = {
    C("00000001000"),  C("00000001100"),  C("00000001101"),  C("000000010010"), C("000000010011"),
    C("000000010100"), C("000000010101"), C("000000010110"), C("000000010111"), C("000000011100"),
    C("000000011101"), C("000000011110"), C("000000011111"),
};

const FaxCode kModeCodes[11] = {
    C("0001"),    C("001"),     C("1"),       C("011"),       C("000011"), C("0000011"),
    C("010"),     C("000010"),  C("0000010"), C("0000001"),   C("000000001"),
};

namespace {

// One group of codes for Fill: code i of `codes` decodes to base + step * i. For example, the
// white make-up group (base 64, step 64) gives 64 for i = 0 and 1728 for i = 26, and the extended
// group (base 1792) ends at 2560 for i = 12.
struct Source {
    const FaxCode* codes;
    int count;
    int base;
    int step;
};

// Fills one lookup table from its codes. A window of 13 bits that starts
// with eleven 0 bits is an end of line (fill bits may precede its 1). Any
// other window that starts no code leaves the code tree at some bit: the
// window then skips up to and including that bit, which is what walking
// the tree bit by bit and falling back to its root would do.
void Fill(FaxEntry* table, std::initializer_list<Source> sources) {
    // prefixes[n] marks the n-bit patterns that begin some code (or EOL).
    std::vector<std::vector<bool>> prefixes(kLookupBits + 1);
    // prefixes[n] has one flag per n-bit pattern, so prefixes[13] alone has 8192 flags.
    for (int n = 0; n <= kLookupBits; ++n) prefixes[n].assign(size_t(1) << n, false);
    auto mark = [&](FaxCode c) {
        // Marks every leading part of the code: for code 101 (length 3), n = 1 marks 1, n = 2
        // marks 10 and n = 3 marks 101.
        for (int n = 1; n <= c.length; ++n) prefixes[n][c.bits >> (c.length - n)] = true;
    };
    // Every entry starts as kNoCode so that the second pass can tell which windows no code
    // claimed.
    for (int i = 0; i < kLookupSize; ++i) table[i] = FaxEntry{kNoCode, 0};
    for (const Source& s : sources) {
        for (int i = 0; i < s.count; ++i) {
            const FaxCode c = s.codes[i];
            mark(c);
            // A code of length L fills the 2^(13 - L) windows whose top L bits are the code,
            // whatever the bits after it. For example, a 5-bit code has shift 8 and fills 256
            // consecutive entries, starting at bits << 8.
            const int shift = kLookupBits - c.length;
            const int first = c.bits << shift;
            for (int j = 0; j < (1 << shift); ++j)
                table[first + j] = FaxEntry{int16_t(s.base + s.step * i), c.length};
        }
    }
    // Marking the end of line makes runs of up to eleven 0 bits count as prefixes in the dead-end
    // search below.
    mark(kEOL);
    for (int i = 0; i < kLookupSize; ++i) {
        // Windows that already hold a code keep it.
        if (table[i].value != kNoCode) continue;
        // True only when the top 11 bits of the window are all 0.
        if ((i >> (kLookupBits - 11)) == 0) {
            table[i] = FaxEntry{kFoundEOL, 11};
            continue;
        }
        // Counts leading bits while they still form the start of some code; n is the first length
        // at which the window leaves the tree. The count is capped at 13, so a window that never
        // leaves it skips the whole window.
        int n = 1;
        while (n < kLookupBits && prefixes[n][i >> (kLookupBits - n)]) ++n;
        table[i] = FaxEntry{kNoCode, uint8_t(n)};
    }
}

FaxLookup* Build() {
    auto* t = new FaxLookup;
    // The third and fourth fields are Source's base and step, so terminating codes give their
    // index and make-up codes give multiples of 64.
    Fill(t->white, {{kWhiteTerminating, 64, 0, 1}, {kWhiteMakeUp, 27, 64, 64}, {kExtendedMakeUp, 13, 1792, 64}});
    Fill(t->black, {{kBlackTerminating, 64, 0, 1}, {kBlackMakeUp, 27, 64, 64}, {kExtendedMakeUp, 13, 1792, 64}});
    // Mode values are plain indices, matching the FaxMode order of kModeCodes.
    Fill(t->mode, {{kModeCodes, 11, 0, 1}});
    return t;
}

}  // namespace

// The reference stays valid until the program ends, and every caller gets the same tables.
const FaxLookup& Lookup() {
    static const std::unique_ptr<FaxLookup> table(Build());  // built once, thread-safe
    return *table;
}

}  // namespace fax
