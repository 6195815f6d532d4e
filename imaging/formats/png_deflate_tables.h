#pragma once
// The fixed tables of deflate (RFC 1951): the base and extra bits of every
// length and distance symbol, the order of the code-length code's sizes,
// and the compressor's map from a length or distance to its symbol.
#include <cstdint>

namespace png {

constexpr int kMinMatch = 3;
constexpr int kMaxMatch = 258;

constexpr uint16_t kLengthBase[29] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                      31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
constexpr uint8_t kLengthExtra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
constexpr uint16_t kDistBase[30] = {1,   2,   3,   4,   5,   7,    9,    13,   17,   25,   33,   49,   65,    97,    129,
                                    193, 257, 385, 513, 769, 1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
constexpr uint8_t kDistExtra[30] = {0, 0, 0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};
constexpr uint8_t kLengthOrder[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};

// Symbol of every match length and distance.
struct SymbolTables {
    uint8_t length[kMaxMatch + 1] = {};
    // At distance - 1 below 256, at 256 + ((distance - 1) >> 7) otherwise.
    uint8_t distance[512] = {};
    SymbolTables() {
        for (int s = 0; s < 29; ++s)
            for (int l = kLengthBase[s]; l < kLengthBase[s] + (1 << kLengthExtra[s]) && l <= kMaxMatch; ++l)
                length[l] = uint8_t(s);
        length[kMaxMatch] = 28;
        for (int s = 0; s < 30; ++s)
            for (int d = kDistBase[s]; d < kDistBase[s] + (1 << kDistExtra[s]); ++d) {
                if (d - 1 < 256)
                    distance[d - 1] = uint8_t(s);
                else
                    distance[256 + ((d - 1) >> 7)] = uint8_t(s);
            }
    }
    // Near and far distances come mixed in the item stream: a branch on
    // which table to read would be taken at random.
    int Distance(int d) const {
        const int x = d - 1;
        const int far = x >> 8 != 0;
        return distance[(x >> (7 * far)) + (far << 8)];
    }
};
inline const SymbolTables& Symbols() {
    static const SymbolTables tables;
    return tables;
}

}  // namespace png
