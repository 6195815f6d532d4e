#include "imaging/processing/quick_sort.h"

#include <utility>

namespace {

void QuickSortRange(uint8_t* data, int32_t l, int32_t r) {
    // Recursing on the smaller part and looping on the larger keeps the
    // stack shallow whatever the data; the order of the result is the same.
    while (l < r) {
        const uint8_t pivot = data[l + (r - l) / 2];
        int32_t i = l, j = r;
        do {
            while (data[i] < pivot) ++i;
            while (data[j] > pivot) --j;
            if (i <= j) {
                std::swap(data[i], data[j]);
                ++i;
                --j;
            }
        } while (i <= j);
        if (j - l < r - i) {
            if (l < j) QuickSortRange(data, l, j);
            l = i;
        } else {
            if (i < r) QuickSortRange(data, i, r);
            r = j;
        }
    }
}

}  // namespace

void QuickSort(uint8_t* data, int32_t l, int32_t r) {
    if (data && l < r) QuickSortRange(data, l, r);
}
