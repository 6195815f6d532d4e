/*
 * Tests the 8x8 DCT with its quantisation: checks it against the textbook formula in double
 * precision and against round trips, and checks clamping, the rotation constants and the order of
 * quantiser entries. It also checks that the scalar, SSE and AVX2 paths give identical bytes.
 * Paths are switched through the static SetUseSIMD and SetUseAVX2 flags, which hold for the whole
 * process, so tests restore them when done. A table must be set with SetForwardQuantTable or
 * SetInverseQuantTable before the matching transform runs.
 */
#include "imaging/formats/dct.h"
#include "imaging/formats/dct_flow.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

namespace {

// A quantisation table with all 64 entries equal to v.
std::array<uint16_t, 64> Table(uint16_t v) {
    std::array<uint16_t, 64> q;
    q.fill(v);
    return q;
}

// Straight from the definition, in double precision.
void ReferenceForward(const uint8_t* s, double* out) {
    for (int u = 0; u < 8; ++u)
        for (int v = 0; v < 8; ++v) {
            double sum = 0;
            for (int y = 0; y < 8; ++y)
                for (int x = 0; x < 8; ++x)
                    sum += (s[y * 8 + x] - 128.0) * std::cos((2 * y + 1) * u * M_PI / 16) *
                           std::cos((2 * x + 1) * v * M_PI / 16);
            const double cu = u == 0 ? M_SQRT1_2 : 1.0, cv = v == 0 ? M_SQRT1_2 : 1.0;
            out[u * 8 + v] = 0.25 * cu * cv * sum;
        }
}

// The parameter picks scalar (false) or SIMD (true). TearDown switches SIMD back on, because the
// flag is global and would leak into later tests.
class DctPaths : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override { TzalDCT::SetUseSIMD(GetParam()); }
    void TearDown() override { TzalDCT::SetUseSIMD(true); }
};

TEST_P(DctPaths, FlatBlockGivesOnlyDcAndComesBack) {
    for (int v : {0, 37, 128, 200, 255}) {
        TzalDCT dct;
        const auto q = Table(3);
        dct.SetForwardQuantTable(q.data());
        std::fill_n(dct.GetSampleBlock(), 64, uint8_t(v));
        int16_t c[64];
        dct.ForwardDCT(c);
        // A flat block has DC (v-128)*8 before quantisation. For v = 200 and an entry of 3, that
        // is 72*8/3 = 192.
        EXPECT_EQ(c[0], std::lrint((v - 128) * 8 / 3.0)) << v;
        for (int k = 1; k < 64; ++k) EXPECT_EQ(c[k], 0) << v << " k=" << k;

        TzalDCT inv;
        const auto ones = Table(1);
        dct.SetForwardQuantTable(ones.data());
        // Recomputes the coefficients unquantised, so the separate inverse object, with a table of
        // ones, must give back v exactly.
        dct.ForwardDCT(c);
        inv.SetInverseQuantTable(ones.data());
        inv.InverseDCT(c);
        for (int k = 0; k < 64; ++k) ASSERT_EQ(inv.GetSampleBlock()[k], v) << k;
    }
}

TEST_P(DctPaths, MatchesTheDefinitionAndInvertsIt) {
    std::mt19937 rng(7);
    TzalDCT fwd, inv;
    const auto ones = Table(1);
    fwd.SetForwardQuantTable(ones.data());
    inv.SetInverseQuantTable(ones.data());
    for (int round = 0; round < 200; ++round) {
        uint8_t s[64];
        for (auto& b : s) b = uint8_t(rng() & 255);
        std::copy_n(s, 64, fwd.GetSampleBlock());
        int16_t c[64];
        fwd.ForwardDCT(c);
        double ref[64];
        ReferenceForward(s, ref);
        // The forward transform must round to within half a step of the exact value, and the
        // inverse must land within 1 of the source sample.
        for (int k = 0; k < 64; ++k) ASSERT_NEAR(c[k], ref[k], 0.51) << k;
        inv.InverseDCT(c);
        for (int k = 0; k < 64; ++k) ASSERT_NEAR(inv.GetSampleBlock()[k], s[k], 1) << k;
    }
}

TEST_P(DctPaths, InverseClampsBothEnds) {
    TzalDCT inv;
    const auto q = Table(16);
    inv.SetInverseQuantTable(q.data());
    int16_t c[64] = {};
    for (int16_t dc : {int16_t(32000), int16_t(-32000)}) {
        c[0] = dc;
        inv.InverseDCT(c);
        // A DC of ±32000 with entries of 16 overflows the sample range and must saturate to 255 or
        // 0.
        for (int k = 0; k < 64; ++k) ASSERT_EQ(inv.GetSampleBlock()[k], dc > 0 ? 255 : 0) << k;
        c[1] = 30000;
        c[63] = -30000;
        inv.InverseDCT(c);
        // With large AC terms added, every sample still lands at one of the two limits rather than
        // wrapping.
        for (int k = 0; k < 64; ++k) ASSERT_TRUE(inv.GetSampleBlock()[k] == 0 || inv.GetSampleBlock()[k] == 255);
        // Clears the AC terms so the next DC value starts from a DC-only block again.
        c[1] = c[63] = 0;
    }
}

INSTANTIATE_TEST_SUITE_P(ScalarAndSimd, DctPaths, ::testing::Bool());

TEST(Dct, RotationConstantsAreTheRoundedCosines) {
    // Exact equality: each constant must be the float rounding of the double-precision expression.
    EXPECT_EQ(kC4, float(std::cos(M_PI / 4)));
    EXPECT_EQ(kC6R, float(0.5 / std::cos(M_PI / 8)));
    EXPECT_EQ(kC2R, float(0.5 / std::cos(3 * M_PI / 8)));
    EXPECT_EQ(kC6, float(std::cos(3 * M_PI / 8)));
}

TEST(Dct, MultipliersTakeTheZigzagEntry) {
    std::array<uint16_t, 64> q;
    for (int k = 0; k < 64; ++k) q[k] = uint16_t(k + 1);  // entry = zigzag position + 1
    TzalDCT dct;
    dct.SetInverseQuantTable(q.data());
    // Natural index 41 is expected to take entry 23 (zigzag position 22), and index 48 entry 22.
    // The inverse multiplier is the entry times the scale factor, and the forward one below is the
    // scale factor divided by the entry.
    EXPECT_FLOAT_EQ(dct.Multipliers()[41], 23 * kAanScale[41]);
    EXPECT_FLOAT_EQ(dct.Multipliers()[48], 22 * kAanScale[48]);
    dct.SetForwardQuantTable(q.data());
    EXPECT_FLOAT_EQ(dct.Multipliers()[41], kAanScale[41] / 23);
    EXPECT_FLOAT_EQ(kAanScale[0], 0.125f);
    EXPECT_NEAR(kAanScale[1], 0.0901200, 1e-7);
}

// The three code paths: scalar, SSE and (where the CPU has it) AVX2.
enum class Path { Scalar, Sse, Avx2 };

// Sse means SIMD on with AVX2 off, and Avx2 asks for both.
void Select(Path p) {
    TzalDCT::SetUseSIMD(p != Path::Scalar);
    TzalDCT::SetUseAVX2(p == Path::Avx2);
}

// Random coefficient blocks of the kinds a decoder meets: DC only (the
// transform is skipped), a few low frequencies, dense blocks, and values up
// to the 16-bit limits that force clamping.
void RandomCoefficients(std::mt19937& rng, int kind, int16_t* coef) {
    std::fill_n(coef, 64, int16_t(0));
    // Values are uniform in [-range/2, range/2): -200..200 for kinds 0 and 1, -1024..1023 for kind
    // 2, and the full int16 range for kind 3.
    const int range = kind == 3 ? 65536 : (kind == 2 ? 2048 : 401);
    const int count = kind == 0 ? 1 : (kind == 1 ? 1 + int(rng() % 6) : 64);
    for (int i = 0; i < count; ++i) {
        // Kind 1 places up to six values among the first 20 natural positions, and a repeated
        // position keeps the later value; kind 2 and kind 3 fill all 64.
        const int k = kind == 0 ? 0 : (kind == 1 ? int(rng() % 20) : i);
        coef[k] = int16_t(int(rng() % unsigned(range)) - range / 2);
    }
}

TEST(Dct, EveryPathGivesIdenticalBytes) {
    std::vector<Path> paths = {Path::Scalar, Path::Sse};
    Select(Path::Avx2);
    // The AVX2 path joins the comparison only if the AVX2 flag still reads true after being
    // requested.
    if (TzalDCT::UseAVX2()) paths.push_back(Path::Avx2);
    std::mt19937 rng(11);
    for (int round = 0; round < 4000; ++round) {
        std::array<uint16_t, 64> q;
        // One round in three draws table entries from 1..255, the others from 1..20. Every 50th
        // round uses a flat table instead: 65535 on multiples of 100, otherwise 1.
        for (auto& e : q) e = uint16_t(1 + rng() % (round % 3 == 0 ? 255 : 20));
        if (round % 50 == 0) q.fill(uint16_t(round % 100 == 0 ? 65535 : 1));  // extreme tables
        uint8_t s[64];
        const int spread = 1 + int(rng() % 256);
        const int base = int(rng() % 256);
        // Samples cluster around a random base within a random spread, clamped to 0..255, so both
        // near-flat and noisy blocks occur.
        for (auto& b : s) b = uint8_t(std::clamp(base + int(rng() % spread) - spread / 2, 0, 255));
        int16_t coef[64];
        RandomCoefficients(rng, round % 4, coef);

        // The same block transposed, as the sequential decoder stores it.
        int16_t transposed[64];
        // Swaps row and column: natural index k = row*8+col moves to col*8+row.
        for (int k = 0; k < 64; ++k) transposed[(k % 8) * 8 + k / 8] = coef[k];
        const bool onlyDc = std::all_of(coef + 1, coef + 64, [](int16_t v) { return v == 0; });

        TzalDCT a;
        int16_t c[3][64];
        uint8_t o[3][16 * 8];   // written with a stride of 16
        uint8_t ot[3][16 * 8];  // the same from the transposed block
        // Every output buffer is first filled with 0x5A, so a path that writes into the stride gap
        // would differ from the others.
        for (size_t p = 0; p < paths.size(); ++p) {
            Select(paths[p]);
            a.SetForwardQuantTable(q.data());
            a.ForwardFrom(s, 8, c[p]);
            a.SetInverseQuantTable(q.data());
            std::fill_n(o[p], sizeof o[p], uint8_t(0x5A));
            a.InverseTo(coef, o[p], 16);
            std::fill_n(ot[p], sizeof ot[p], uint8_t(0x5A));
            a.InverseTransposedTo(transposed, ot[p], 16, onlyDc);
        }
        // Leaves the flags at their widest setting for later tests.
        Select(Path::Avx2);
        for (size_t p = 0; p < paths.size(); ++p) {
            // Path 0 is always scalar, so each path is compared against the scalar results.
            ASSERT_TRUE(std::equal(c[0], c[0] + 64, c[p])) << "forward, path " << p << ", round " << round;
            ASSERT_TRUE(std::equal(o[0], o[0] + sizeof o[0], o[p])) << "inverse, path " << p << ", round " << round;
            ASSERT_TRUE(std::equal(o[0], o[0] + sizeof o[0], ot[p])) << "transposed, path " << p << ", round " << round;
        }
        // Byte 8 of each 16-byte row lies just past the 8-pixel block and must keep the 0x5A fill.
        for (int r = 0; r < 8; ++r)  // the stride's gap is left alone
            ASSERT_EQ(o[0][r * 16 + 8], 0x5A) << round;
    }
}

// The SIMD paths skip the transform of a block without AC coefficients;
// the scalar path always transforms, so agreeing with it over the whole DC
// range proves the shortcut exact.
TEST(Dct, DcOnlyShortcutMatchesTheTransform) {
    TzalDCT a;
    for (uint16_t entry : {uint16_t(1), uint16_t(7), uint16_t(255), uint16_t(65535)}) {
        const auto q = Table(entry);
        a.SetInverseQuantTable(q.data());
        // Steps of 5 across the whole int16 range, under the smallest through the largest table
        // entries.
        for (int dc = -32768; dc <= 32767; dc += 5) {
            int16_t coef[64] = {};
            coef[0] = int16_t(dc);
            uint8_t full[64], shortcut[64];
            Select(Path::Scalar);
            a.InverseTo(coef, full, 8);
            // Turns SIMD back on, so the DC-only shortcut is taken.
            Select(Path::Avx2);
            a.InverseTo(coef, shortcut, 8);
            ASSERT_TRUE(std::equal(full, full + 64, shortcut)) << entry << " " << dc;
        }
    }
}

// Likewise the SIMD paths skip the forward transform of a block of equal
// samples: every sample value under tables from the finest to the coarsest.
TEST(Dct, FlatBlockShortcutMatchesTheTransform) {
    TzalDCT a;
    for (uint16_t entry : {uint16_t(1), uint16_t(3), uint16_t(16), uint16_t(255), uint16_t(65535)}) {
        const auto q = Table(entry);
        a.SetForwardQuantTable(q.data());
        for (int v = 0; v < 256; ++v) {
            // With a stride of 11, the block's rows sit at offsets 0, 11, …, 77, and byte 8 falls
            // between rows 0 and 1.
            uint8_t samples[8 * 11];
            std::fill_n(samples, sizeof samples, uint8_t(v));
            // If the flatness check read this byte, the shortcut would skip a block the scalar
            // transform treats as flat, or the other way round.
            samples[8] = uint8_t(v ^ 1);  // in the stride's gap: not part of the block
            int16_t full[64], shortcut[64];
            Select(Path::Scalar);
            a.ForwardFrom(samples, 11, full);
            Select(Path::Avx2);
            a.ForwardFrom(samples, 11, shortcut);
            ASSERT_TRUE(std::equal(full, full + 64, shortcut)) << entry << " " << v;
        }
    }
}

}  // namespace
