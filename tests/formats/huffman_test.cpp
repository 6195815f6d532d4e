// Huffman tables of both formats: code sizes from counts, length limits,
// canonical codes, decode tables and the bit-by-bit decoder.
#include "imaging/formats/huffman_jpeg.h"
#include "imaging/formats/huffman_png.h"
#include "imaging/formats/png_deflate_codes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <random>
#include <vector>

namespace {

// A bit source for DecodeSymbol: bits in the order given, zeros after.
struct BitFeed {
    std::vector<int> bits;
    size_t pos = 0;
    int operator()(uint16_t n) {
        int v = 0;
        for (int i = 0; i < n; ++i) v = v * 2 + (pos < bits.size() ? bits[pos++] : 0);
        return v;
    }
};

void AppendCode(std::vector<int>& bits, uint32_t code, int length) {
    for (int i = length - 1; i >= 0; --i) bits.push_back(int((code >> i) & 1));
}

// Kraft sum of the symbol code sizes, in units of 2^-maxBits.
int64_t KraftUnits(const TzalHuffmanBase& t, int symbols, int maxBits) {
    int64_t sum = 0;
    for (int s = 0; s < symbols; ++s)
        if (t.CodeSize(s) > 0) sum += int64_t(1) << (maxBits - int(t.CodeSize(s)));
    return sum;
}

std::vector<uint32_t> Fibonacci(int n) {
    std::vector<uint32_t> f{1, 1};
    while (int(f.size()) < n) f.push_back(f[f.size() - 1] + f[f.size() - 2]);
    f.resize(n);
    return f;
}

TEST(HuffmanJPEG, FourEqualCountsGiveTheTextbookCodes) {
    TzalHuffmanJPEG t;
    for (int s = 0; s < 4; ++s) t.SetFrequency(s, 1);
    ASSERT_EQ(t.BuildCodes(), EC_OK);
    const struct {
        int symbol;
        uint32_t code;
        int length;
    } expected[] = {{0, 0b00, 2}, {1, 0b01, 2}, {2, 0b10, 2}, {3, 0b110, 3}};
    for (const auto& e : expected) {
        uint32_t code;
        int length;
        t.GetCode(e.symbol, code, length);
        EXPECT_EQ(code, e.code) << e.symbol;
        EXPECT_EQ(length, e.length) << e.symbol;
    }
    EXPECT_EQ(t.GetBits(1), 3);
    EXPECT_EQ(t.GetBits(2), 1);
    EXPECT_EQ(t.GetBits(0), 0);
    EXPECT_EQ(t.GetBits(16), 0);
    for (int k = 0; k < 4; ++k) EXPECT_EQ(t.Value(k), uint32_t(k));
}

TEST(HuffmanJPEG, SkewedCountsAreLimitedTo16BitsWithTheReservedCodeLeftOut) {
    // Fibonacci counts build a tree as deep as there are symbols; 45 of
    // them also exceed the length slots, which flattens the counts first.
    for (int n : {20, 30, 45}) {
        TzalHuffmanJPEG t;
        const auto f = Fibonacci(n);
        for (int s = 0; s < n; ++s) t.SetFrequency(s, f[s] > 0 ? f[s] : 1);
        ASSERT_EQ(t.BuildCodes(), EC_OK) << n;
        for (int s = 0; s < n; ++s) {
            EXPECT_GE(t.CodeSize(s), 1u);
            EXPECT_LE(t.CodeSize(s), 16u);
            // No code consists of 1 bits only.
            EXPECT_NE(t.Code(s), (1u << t.CodeSize(s)) - 1) << n << " " << s;
        }
        int longest = 0;
        for (int l = 16; l >= 1 && longest == 0; --l)
            if (t.GetBits(l - 1) > 0) longest = l;
        EXPECT_EQ(KraftUnits(t, 256, 16), (int64_t(1) << 16) - (int64_t(1) << (16 - longest))) << n;
    }
}

TEST(HuffmanJPEG, DecodeTablesSkipALengthWithoutCodes) {
    TzalHuffmanJPEG t;
    const uint8_t bits[16] = {1, 0, 2};
    t.SetValue(0, 7);
    t.SetValue(1, 9);
    t.SetValue(2, 11);
    ASSERT_EQ(t.BuildDecodeTables(3, bits), EC_OK);
    EXPECT_EQ(t.MaxCode(2), -1);
    BitFeed feed{{0, 1, 0, 0, 1, 0, 1, 1, 1, 1}};
    t.ReadBits = std::ref(feed);
    EXPECT_EQ(t.DecodeSymbol(), 7);   // 0
    EXPECT_EQ(t.DecodeSymbol(), 9);   // 100
    EXPECT_EQ(t.DecodeSymbol(), 11);  // 101
    EXPECT_EQ(t.DecodeSymbol(), -1);  // 111...: no code of up to 16 bits
}

TEST(HuffmanJPEG, DecodeTablesRefuseImpossibleCounts) {
    const struct {
        uint8_t bits[16];
        int count;
        TzalErrorCode error;
    } cases[] = {
        {{3}, 3, EC_DECOMPRESSION},           // three 1-bit codes
        {{0, 5}, 5, EC_DECOMPRESSION},        // five 2-bit codes
        {{0, 2}, 1, EC_HUFFMANCODECOUNT},     // more codes than symbols given
        {{0, 0, 0, 0, 0, 0, 0, 255, 2}, 257, EC_HUFFMANCODECOUNT},
    };
    for (const auto& c : cases) {
        TzalHuffmanJPEG t;
        EXPECT_EQ(t.BuildDecodeTables(c.count, c.bits), c.error);
    }
}

TEST(HuffmanJPEG, EncodeDecodeRoundTrip) {
    TzalHuffmanJPEG t;
    std::mt19937 rng(5);
    std::vector<int> message;
    for (int i = 0; i < 3000; ++i) {
        const int s = int(std::min(255.0, std::abs(std::normal_distribution<>(0, 40)(rng))));
        message.push_back(s);
        t.SetFrequency(s, t.Frequency(s) + 1);
    }
    ASSERT_EQ(t.BuildCodes(), EC_OK);
    std::vector<int> bits;
    for (int s : message) AppendCode(bits, t.Code(s), int(t.CodeSize(s)));
    // A decoder gets BITS and the symbols as a DHT segment carries them.
    TzalHuffmanJPEG d;
    uint8_t counts[16];
    int total = 0;
    for (int n = 0; n < 16; ++n) total += counts[n] = uint8_t(t.GetBits(n));
    for (int k = 0; k < total; ++k) d.SetValue(k, t.Value(k));
    ASSERT_EQ(d.BuildDecodeTables(total, counts), EC_OK);
    BitFeed feed{bits};
    d.ReadBits = std::ref(feed);
    for (int s : message) ASSERT_EQ(d.DecodeSymbol(), s);
}

TEST(HuffmanPNG, EmptyAndSingleSymbolAlphabets) {
    TzalHuffmanPNG t;
    EXPECT_NO_THROW(EXPECT_EQ(t.BuildCodes(15), EC_NOHUFFMANCODES));
    TzalHuffmanPNG one;
    one.SetFrequency(42, 10);
    EXPECT_EQ(one.BuildCodes(15), EC_OK);
    EXPECT_EQ(one.CodeSize(42), 1u);
    EXPECT_EQ(one.Code(42), 0u);
}

TEST(HuffmanPNG, LimitedCodesRiseWithTheSymbolAndDecode) {
    const struct {
        int symbols;
        int maxBits;
    } cases[] = {{19, 7}, {30, 15}, {40, 15}, {286, 15}};
    for (const auto& c : cases) {
        TzalHuffmanPNG t;
        const auto f = Fibonacci(c.symbols);
        for (int s = 0; s < c.symbols; ++s) t.SetFrequency(s, c.symbols < 100 ? f[s] : 1 + (s * 7919) % 1000);
        ASSERT_EQ(t.BuildCodes(c.maxBits), EC_OK);
        EXPECT_EQ(KraftUnits(t, 288, c.maxBits), int64_t(1) << c.maxBits) << c.symbols;
        // Unreverse the codes (they are ready for LSB-first output).
        auto canonical = [&](int s) {
            uint32_t r = 0;
            const int n = int(t.CodeSize(s));
            for (int m = 0; m < n; ++m) r |= ((t.Code(s) >> m) & 1u) << (n - 1 - m);
            return r;
        };
        for (int a = 0; a < c.symbols; ++a) {
            ASSERT_GE(t.CodeSize(a), 1u);
            ASSERT_LE(t.CodeSize(a), uint32_t(c.maxBits));
            for (int b = a + 1; b < c.symbols; ++b) {
                if (t.CodeSize(a) != t.CodeSize(b)) continue;
                ASSERT_LT(canonical(a), canonical(b));
            }
        }
        // The sizes alone rebuild the same code on the decoding side.
        TzalHuffmanPNG d;
        std::vector<int> bits;
        for (int s = 0; s < c.symbols; ++s) {
            d.SetCodeSize(s, t.CodeSize(s));
            AppendCode(bits, canonical(s), int(t.CodeSize(s)));
        }
        ASSERT_EQ(d.InitDecodeTables(c.symbols), EC_OK);
        BitFeed feed{bits};
        d.ReadBits = std::ref(feed);
        for (int s = 0; s < c.symbols; ++s) ASSERT_EQ(d.DecodeSymbol(), s) << c.symbols;
    }
}

TEST(HuffmanPNG, DecodeTablesRefuseOverSubscribedSizes) {
    const std::vector<std::vector<uint32_t>> cases = {
        {1, 1, 1},
        {2, 2, 2, 2, 2},
        {15, 1, 1},
    };
    for (const auto& sizes : cases) {
        TzalHuffmanPNG t;
        for (size_t s = 0; s < sizes.size(); ++s) t.SetCodeSize(int(s), sizes[s]);
        EXPECT_EQ(t.InitDecodeTables(int(sizes.size())), EC_DECOMPRESSION);
    }
    // An incomplete code is legal (one distance code); unused patterns give -1.
    TzalHuffmanPNG t;
    t.SetCodeSize(0, 1);
    ASSERT_EQ(t.InitDecodeTables(30), EC_OK);
    BitFeed feed{{0, 1}};
    t.ReadBits = std::ref(feed);
    EXPECT_EQ(t.DecodeSymbol(), 0);
    EXPECT_EQ(t.DecodeSymbol(), -1);
}

// The compressor's own builder gives the sizes and codes of the general
// one: any difference would change every written file. Counts of the
// shapes a block has (sparse, flat, geometric, with ties everywhere, deep
// enough to be limited and deep enough to be halved), each alphabet size.
TEST(HuffmanPNG, DeflateCodesEqualTheGeneralBuilder) {
    std::mt19937 rng(7);
    const auto f = Fibonacci(45);
    const std::function<uint32_t(int, int)> shapes[] = {
        [&](int, int) { return uint32_t(rng() % 3 == 0 ? 0 : 1 + rng() % 1000); },
        [&](int, int) { return uint32_t(rng() % 5 == 0 ? 1 + rng() % 4 : 0); },
        [&](int, int) { return 7u; },
        [&](int s, int) { return s < 45 ? f[size_t(s)] : 1u; },
        [&](int s, int n) { return s < 45 ? f[size_t(n <= 19 ? s % 19 : s)] : 0u; },
        [&](int s, int) { return uint32_t(std::ldexp(1.0, -(s % 24)) * 65535 * 256) | 1u; },
        [&](int s, int) { return s == 256 ? 1u : rng() % 2 ? uint32_t(rng() % 40000) : 0u; },
        [&](int s, int) { return s == 3 ? 5u : 0u; },
        [&](int, int) { return 0u; },
    };
    const struct {
        int symbols;
        int maxBits;
    } alphabets[] = {{288, 15}, {30, 15}, {19, 7}};
    for (int round = 0; round < 20; ++round)
        for (size_t shape = 0; shape < std::size(shapes); ++shape)
            for (const auto& a : alphabets) {
                uint32_t counts[288] = {};
                for (int s = 0; s < a.symbols; ++s) counts[s] = shapes[shape](s, a.symbols);
                TzalHuffmanPNG general;
                for (int s = 0; s < a.symbols; ++s) general.SetFrequency(s, counts[s]);
                general.BuildCodes(a.maxBits);
                png::DeflateCode own;
                own.Build(counts, a.symbols, a.maxBits);
                for (int s = 0; s < a.symbols; ++s) {
                    ASSERT_EQ(own.CodeSize(s), general.CodeSize(s)) << shape << " " << a.symbols << " " << s;
                    ASSERT_EQ(own.Code(s), general.Code(s)) << shape << " " << a.symbols << " " << s;
                }
            }
}

}  // namespace
