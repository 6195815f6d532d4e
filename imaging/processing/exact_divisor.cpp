#include "imaging/processing/exact_divisor.h"

std::optional<ExactDivisor16> FindExactDivisor16(int32_t d, int32_t largest) {
    if (d <= 0 || largest < 0 || largest > 32767) return std::nullopt;
    for (int shift = 0; shift < 16; ++shift) {
        // The rounded-up reciprocal is the only candidate worth trying: a
        // smaller multiplier already fails at n = d.
        const uint64_t multiplier = ((uint64_t(1) << (16 + shift)) + uint64_t(d) - 1) / uint64_t(d);
        if (multiplier > 0xFFFF) break;
        bool exact = true;
        // From the top: a multiplier that overshoots fails first there.
        for (int32_t n = largest; n >= 0 && exact; --n)
            exact = int32_t((uint64_t(n) * multiplier) >> (16 + shift)) == n / d;
        if (exact) return ExactDivisor16{uint16_t(multiplier), shift};
    }
    return std::nullopt;
}
