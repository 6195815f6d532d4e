#pragma once
// Division of 16-bit sums by a fixed divisor through a multiply-high and a
// shift, the way SIMD lanes can do it: n div d = (n x Multiplier) shr
// (16 + Shift) for every 0 <= n <= the largest numerator the caller names.
// The pair is searched and then checked against real division for every
// numerator in the range, so it is exact by construction; where no pair
// passes, the caller divides another way.
#include <cstdint>
#include <optional>

struct ExactDivisor16 {
    uint16_t multiplier;
    int shift;  // 0..15
};

// d > 0; largest <= 32767.
std::optional<ExactDivisor16> FindExactDivisor16(int32_t d, int32_t largest);
