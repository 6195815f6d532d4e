#pragma once
// The one-dimensional flow graphs of the 8x8 DCT, shared by the scalar,
// SSE and AVX2 paths: each is a template over the element type (a float or
// a register of lanes), so every path performs exactly the same rounded
// single-precision operations in the same order and gives the same bytes.
// Everything here is internal to the translation unit that includes it.
#include <cmath>

namespace {

// Rotation constants of the flow graph as exact single-precision literals
// (no run-time initialisation in the translation units built for other
// instruction sets): cos(pi/4), 0.5/cos(pi/8), 0.5/cos(3pi/8), cos(3pi/8),
// each rounded to float; dct_test checks them.
constexpr float kC4 = 0x1.6a09e6p-1f;   // 0.7071068
constexpr float kC6R = 0x1.1517a8p-1f;  // 0.5411961
constexpr float kC2R = 0x1.4e7aeap+0f;  // 1.3065630
constexpr float kC6 = 0x1.87de2ap-2f;   // 0.3826834

// One-dimensional AAN forward DCT over eight values of type T (a float or
// eight SIMD lanes), starting after the first butterfly: tmp[i] = d[i] +
// d[7-i] and tmp[7-i] = d[i] - d[7-i] for i < 4. Every operation is rounded
// to single precision. The outputs go to d[0..7] in frequency order.
template <typename T>
inline void ForwardRest(const T* tmp, T* d) {
    const T tmp0 = tmp[0], tmp1 = tmp[1], tmp2 = tmp[2], tmp3 = tmp[3];
    const T tmp4 = tmp[4], tmp5 = tmp[5], tmp6 = tmp[6], tmp7 = tmp[7];
    T tmp10 = tmp0 + tmp3, tmp13 = tmp0 - tmp3;
    T tmp11 = tmp1 + tmp2, tmp12 = tmp1 - tmp2;
    d[0] = tmp10 + tmp11;
    d[4] = tmp10 - tmp11;
    const T z1 = (tmp12 + tmp13) * kC4;
    d[2] = tmp13 + z1;
    d[6] = tmp13 - z1;

    tmp10 = tmp4 + tmp5;
    tmp11 = tmp5 + tmp6;
    tmp12 = tmp6 + tmp7;
    const T z5 = (tmp10 - tmp12) * kC6;
    const T z2 = tmp10 * kC6R + z5;
    const T z4 = tmp12 * kC2R + z5;
    const T z3 = tmp11 * kC4;
    const T z11 = tmp7 + z3, z13 = tmp7 - z3;
    d[5] = z13 + z2;
    d[3] = z13 - z2;
    d[1] = z11 + z4;
    d[7] = z11 - z4;
}

template <typename T>
inline void Forward1D(T* d) {
    T tmp[8];
    for (int i = 0; i < 4; ++i) {
        tmp[i] = d[i] + d[7 - i];
        tmp[7 - i] = d[i] - d[7 - i];
    }
    ForwardRest(tmp, d);
}

// The transpose of the forward graph: run backwards, each fan-out becoming
// a sum. With the forward scale folded into the input it is the exact
// inverse.
template <typename T>
inline void Inverse1D(T* y) {
    // odd part
    const T z11 = y[1] + y[7], z4 = y[1] - y[7];
    const T z13 = y[5] + y[3], z2 = y[5] - y[3];
    const T t11 = (z11 - z13) * kC4;
    const T w = (z2 + z4) * kC6;
    const T t10 = z2 * kC6R + w;
    const T t12 = z4 * kC2R - w;
    const T tmp4 = t10;
    const T tmp5 = t10 + t11;
    const T tmp6 = t11 + t12;
    const T tmp7 = (z11 + z13) + t12;
    // even part
    const T e10 = y[0] + y[4], e11 = y[0] - y[4];
    const T e12 = (y[2] - y[6]) * kC4;
    const T e13 = (y[2] + y[6]) + e12;
    const T tmp0 = e10 + e13, tmp3 = e10 - e13;
    const T tmp1 = e11 + e12, tmp2 = e11 - e12;
    y[0] = tmp0 + tmp7;
    y[7] = tmp0 - tmp7;
    y[1] = tmp1 + tmp6;
    y[6] = tmp1 - tmp6;
    y[2] = tmp2 + tmp5;
    y[5] = tmp2 - tmp5;
    y[3] = tmp3 + tmp4;
    y[4] = tmp3 - tmp4;
}

}  // namespace
