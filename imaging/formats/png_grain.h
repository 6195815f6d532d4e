#pragma once
// Whether the filtered rows at the start of an input look like grain (a
// texture, a noisy photograph): each position there begins a key of its
// own, while a screenshot's or render's bytes mostly go on from the few
// before them.
#include <cstddef>
#include <cstdint>

namespace png {

// Whether fewer than half of the bytes of data[0, size) equal the byte one,
// three or four places before them (the same byte, or the same sample of
// the pixel before).
bool LooksGrainy(const uint8_t* data, size_t size);

}  // namespace png
