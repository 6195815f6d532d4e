#pragma once
// Reorders one 8x8 block of coefficients from row order to the zigzag
// order the entropy coder walks.
#include <cstdint>

void NaturalToZigzag(const int16_t* natural, int16_t* zigzag);
