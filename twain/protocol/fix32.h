#pragma once
// Conversion between TWAIN's fixed-point numbers and floating point. A
// TW_FIX32 is Whole + Frac/65536 with a signed whole part and an unsigned
// fraction; the application side keeps four decimals of the fraction.
#include "twain/protocol/twain_types.h"

#include <cmath>
#include <cstdint>

// Whole + Frac/65536, the fraction kept to four decimals.
inline double FIX32ToFloat(TW_FIX32 value) {
    // The small addend lifts fractions that are a hair below a fourth
    // decimal (1/65536 steps) onto it before rounding.
    const double fraction = std::nearbyint((value.Frac / 65536.0 + 0.000005) * 10000.0) / 10000.0;
    return value.Whole + fraction;
}

// x * 65536 rounded to the nearest integer (halves to even); the high 16 bits
// are Whole, the low 16 bits Frac. Values beyond the 32-bit range are clamped
// to its ends and NaN gives 0, so no input is undefined.
inline TW_FIX32 FloatToFIX32(double x) {
    double scaled = std::nearbyint(x * 65536.0);
    if (std::isnan(scaled)) scaled = 0;
    if (scaled > double(INT32_MAX)) scaled = double(INT32_MAX);
    if (scaled < double(INT32_MIN)) scaled = double(INT32_MIN);
    const uint32_t bits = uint32_t(int32_t(scaled));
    return TW_FIX32{TW_INT16(uint16_t(bits >> 16)), TW_UINT16(bits & 0xffffu)};
}
