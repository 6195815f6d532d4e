#pragma once
// The run-length and mode codes of the fax recommendations (T.4, T.6) and
// the lookup tables built from them. The decoders look at the next 13 bits
// at once: every code is at most 13 bits long, so one lookup gives a whole
// code and its length.
#include <array>
#include <cstdint>

namespace fax {

// One code: its length in bits and its bits, right-aligned.
struct FaxCode {
    uint8_t length;
    uint16_t bits;
};

// Terminating codes, runs 0..63, and make-up codes, 64..1728 in steps of 64.
extern const FaxCode kWhiteTerminating[64];
extern const FaxCode kBlackTerminating[64];
extern const FaxCode kWhiteMakeUp[27];
extern const FaxCode kBlackMakeUp[27];
// Make-up codes shared by both colours, 1792..2560 in steps of 64.
extern const FaxCode kExtendedMakeUp[13];
// End of line: eleven 0 bits and a 1.
constexpr FaxCode kEOL{12, 0x001};

// The two-dimensional mode codes, in this order. The two extension codes
// are their 7- and 9-bit prefixes (the three bits after them select an
// extension this system does not know).
enum FaxMode : int16_t {
    kPass = 0,
    kHorizontal = 1,
    kV0 = 2,
    kVR1 = 3,
    kVR2 = 4,
    kVR3 = 5,
    kVL1 = 6,
    kVL2 = 7,
    kVL3 = 8,
    kExtension2D = 9,
    kExtension1D = 10,
};
extern const FaxCode kModeCodes[11];

// What a decoder finds in the next 13 bits.
//   value >= 0: a run length (or a FaxMode in the mode table), `bits` long;
//   kFoundEOL:  eleven or more 0 bits, of which `bits` (11) are consumed, so
//               that the end-of-line search can take the rest;
//   kNoCode:    the bits leave the code tree after `bits` bits; they are
//               skipped and the search starts again, as a tree walk would.
constexpr int16_t kFoundEOL = -1;
constexpr int16_t kNoCode = -2;

struct FaxEntry {
    int16_t value;
    uint8_t bits;
};

constexpr int kLookupBits = 13;
constexpr int kLookupSize = 1 << kLookupBits;

struct FaxLookup {
    FaxEntry white[kLookupSize];
    FaxEntry black[kLookupSize];
    FaxEntry mode[kLookupSize];
};

// Built once, on first use, and shared (read-only) by every codec.
const FaxLookup& Lookup();

// Bit reversal of a byte, for data stored least significant bit first.
constexpr std::array<uint8_t, 256> MakeReverseBits() {
    std::array<uint8_t, 256> t{};
    for (int i = 0; i < 256; ++i) {
        uint8_t r = 0;
        for (int b = 0; b < 8; ++b)
            if (i & (1 << b)) r = uint8_t(r | (0x80 >> b));
        t[i] = r;
    }
    return t;
}
inline constexpr std::array<uint8_t, 256> kReverseBits = MakeReverseBits();

}  // namespace fax
