#pragma once
// "Round" is ties-to-even under the default rounding mode; "Trunc" drops
// the fraction. Never std::round, which rounds halves away from zero.
#include <cmath>
#include <cstdint>

namespace platform {

inline int64_t Round(double x) { return std::llrint(x); }
inline int64_t Round(long double x) { return std::llrint(x); }
inline int64_t Trunc(double x) { return static_cast<int64_t>(x); }
inline int64_t Trunc(long double x) { return static_cast<int64_t>(x); }

// Saturating byte store, the common tail of pixel arithmetic.
inline uint8_t ClampByte(int64_t v) { return v < 0 ? 0 : (v > 255 ? 255 : uint8_t(v)); }

}  // namespace platform
