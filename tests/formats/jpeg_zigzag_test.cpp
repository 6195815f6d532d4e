#include "imaging/formats/dct.h"
#include "imaging/formats/jpeg_zigzag.h"

#include <gtest/gtest.h>

namespace {

// Both paths put every coefficient where the zigzag table says, negative
// values and the extremes included.
TEST(JpegZigzag, EveryPathFollowsTheTable) {
    int16_t natural[64];
    for (int i = 0; i < 64; ++i) natural[i] = int16_t(i % 2 ? -1000 * i : 1000 * i);
    natural[63] = -32768;
    natural[1] = 32767;
    for (bool simd : {false, true}) {
        TzalDCT::SetUseSIMD(simd);
        int16_t zigzag[64];
        NaturalToZigzag(natural, zigzag);
        for (int k = 0; k < 64; ++k)
            ASSERT_EQ(zigzag[k], natural[kJpegZigzagToNatural[k]]) << "position " << k << (simd ? " (SIMD)" : "");
    }
    TzalDCT::SetUseSIMD(true);
}

}  // namespace
