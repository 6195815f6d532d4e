#pragma once
// Ascending sort of a byte array between two inclusive indices.
#include <cstdint>

void QuickSort(uint8_t* data, int32_t l, int32_t r);
