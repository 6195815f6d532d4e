#include "imaging/formats/dct.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace {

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
        EXPECT_EQ(c[0], std::lrint((v - 128) * 8 / 3.0)) << v;
        for (int k = 1; k < 64; ++k) EXPECT_EQ(c[k], 0) << v << " k=" << k;

        TzalDCT inv;
        const auto ones = Table(1);
        dct.SetForwardQuantTable(ones.data());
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
        for (int k = 0; k < 64; ++k) ASSERT_EQ(inv.GetSampleBlock()[k], dc > 0 ? 255 : 0) << k;
        c[1] = 30000;
        c[63] = -30000;
        inv.InverseDCT(c);
        for (int k = 0; k < 64; ++k) ASSERT_TRUE(inv.GetSampleBlock()[k] == 0 || inv.GetSampleBlock()[k] == 255);
        c[1] = c[63] = 0;
    }
}

INSTANTIATE_TEST_SUITE_P(ScalarAndSimd, DctPaths, ::testing::Bool());

TEST(Dct, MultipliersTakeTheZigzagEntry) {
    std::array<uint16_t, 64> q;
    for (int k = 0; k < 64; ++k) q[k] = uint16_t(k + 1);  // entry = zigzag position + 1
    TzalDCT dct;
    dct.SetInverseQuantTable(q.data());
    EXPECT_FLOAT_EQ(dct.Multipliers()[41], 23 * kAanScale[41]);
    EXPECT_FLOAT_EQ(dct.Multipliers()[48], 22 * kAanScale[48]);
    dct.SetForwardQuantTable(q.data());
    EXPECT_FLOAT_EQ(dct.Multipliers()[41], kAanScale[41] / 23);
    EXPECT_FLOAT_EQ(kAanScale[0], 0.125f);
    EXPECT_NEAR(kAanScale[1], 0.0901200, 1e-7);
}

TEST(Dct, SimdAndScalarGiveIdenticalBytes) {
    std::mt19937 rng(11);
    for (int round = 0; round < 2000; ++round) {
        std::array<uint16_t, 64> q;
        for (auto& e : q) e = uint16_t(1 + rng() % (round % 3 == 0 ? 255 : 20));
        uint8_t s[64];
        const int spread = 1 + int(rng() % 256);
        const int base = int(rng() % 256);
        for (auto& b : s) b = uint8_t(std::clamp(base + int(rng() % spread) - spread / 2, 0, 255));
        TzalDCT a;
        a.SetForwardQuantTable(q.data());
        int16_t c1[64], c2[64];
        TzalDCT::SetUseSIMD(false);
        a.ForwardFrom(s, 8, c1);
        TzalDCT::SetUseSIMD(true);
        a.ForwardFrom(s, 8, c2);
        ASSERT_TRUE(std::equal(c1, c1 + 64, c2)) << round;
        int16_t coef[64];
        for (auto& v : coef) v = int16_t(int(rng() % 401) - 200);
        a.SetInverseQuantTable(q.data());
        uint8_t o1[64], o2[64];
        TzalDCT::SetUseSIMD(false);
        a.InverseTo(coef, o1, 8);
        TzalDCT::SetUseSIMD(true);
        a.InverseTo(coef, o2, 8);
        ASSERT_TRUE(std::equal(o1, o1 + 64, o2)) << round;
    }
}

}  // namespace
