#include "imaging/formats/png_grain.h"

namespace png {

bool LooksGrainy(const uint8_t* data, size_t size) {
    if (size < 4) return false;
    // A loop the compiler turns into vector code for any processor.
    size_t repeats = 0;
    for (size_t i = 4; i < size; ++i)
        repeats += size_t((data[i] == data[i - 1]) | (data[i] == data[i - 3]) | (data[i] == data[i - 4]));
    return 2 * repeats < size - 4;
}

}  // namespace png
