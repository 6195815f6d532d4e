#pragma once
// The AVX2 paths of TzalDCT: one 8x8 block in eight 8-lane registers, with
// the same operations per element as the scalar and SSE paths (identical
// bytes). Callers check Available() first; the code lives in a translation
// unit of its own built for AVX2.
#include <cstddef>
#include <cstdint>

namespace dct_avx2 {

bool Available();
void Forward(const uint8_t* samples, ptrdiff_t stride, const float* mult, int16_t* coefficients);
void Inverse(const int16_t* coefficients, const float* mult, uint8_t* samples, ptrdiff_t stride);
// The same from a transposed block (column after column) and transposed
// multipliers: the loads already give the order the first pass needs.
void InverseTransposed(const int16_t* transposed, const float* multTransposed, uint8_t* samples, ptrdiff_t stride);

}  // namespace dct_avx2
